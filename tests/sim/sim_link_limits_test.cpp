// The simulator link where the simulator is slow, far, full or refusing:
// connecting to a host that drops connection attempts, creations that are
// never identified, refusals the user must be able to read, a simulator on
// another machine, and a link that sleeps while nothing arrives.
#include "core/status.h"
#include "platform/stream_socket.h"
#include "sim/flight_plans.h"
#include "sim/sim_commands.h"
#include "sim/sim_dispatch.h"
#include "sim/sim_ids.h"
#include "sim/sim_session.h"
#include "sim/sim_state.h"
#include "sim_test_env.h"

#include <functional>
#include <future>

using namespace lks;
using namespace lks::sim;
using lks::test::eventually;
using namespace std::chrono_literals;

namespace {

class SimLink : public test::SimEnvironment {
protected:
    std::unique_ptr<standin::SimStandin> server;
    test::CapturedLog log;
    std::vector<SimEvent> seen;

    void TearDown() override {
        // Tests shorten the identification timeout and replace the local-address check in the
        // shared simState. Both go back to their normal values before the base TearDown, so later
        // tests see a normal link.
        simState().identificationTimeoutMs = 30000;
        simState().isLocalAddress = &platform::isLocalAddress;
        test::SimEnvironment::TearDown();
    }
    void startServer(standin::Options options) {
        // Port 0 is forced for every server so parallel runs never clash; the chosen port goes to
        // the link's config.
        options.tcpPort = 0;
        server = std::make_unique<standin::SimStandin>(std::move(options));
        server->start();
        writeTcpConfig(server->tcpPort());
    }
    void connect() {
        prepareSimSession(5);
        startSimSessionThread();
        // A failed connect prints the captured log to show why.
        ASSERT_TRUE(waitForUserAircraft()) << log.text();
    }
    // Asks for ground data until an event matches; every event drained is kept in `seen`.
    std::optional<SimEvent> waitForEvent(const std::function<bool(const SimEvent&)>& match,
                                         std::chrono::milliseconds limit = 8000ms) {
        std::optional<SimEvent> found;
        // Every 100 ms, for up to the limit, one ground-data request with a 20000 radius keeps
        // traffic flowing. The drained events are appended to seen, and the first one matching is
        // kept.
        eventually([&] {
            requestGroundDataByType(20000);
            std::vector<SimEvent> out;
            simEvents().takeAll(out);
            seen.insert(seen.end(), out.begin(), out.end());
            for (const SimEvent& e : out)
                if (!found && match(e)) found = e;
            return found.has_value();
        }, limit, 100ms);
        return found;
    }
    static AiCreateRequest creation(uint32_t key, const std::string& callsign) {
        AiCreateRequest r;
        r.position = {47.4650, 8.5500, 1416, 0, 0, 90, 1, 0};
        r.callsign = callsign;
        r.title = "Standin A320 Livery";
        r.key = key;
        return r;
    }
};

// A listening port whose accept queue is full: the kernel drops every further
// connection attempt, as a firewall does, and a connect waits for its SYN retries.
struct SynDroppingPort {
    // The listener is declared first because queued connects to its port; members initialise in
    // declaration order.
    platform::StreamListener listener = platform::StreamListener::listenTcp(platform::IpFamily::V4, "127.0.0.1", 0, 0);
    platform::StreamSocket queued =
        platform::connectTcp(platform::IpFamily::V4, "127.0.0.1", std::to_string(listener.port())).socket;
};

}  // namespace

TEST_F(SimLink, ClosingDoesNotWaitForAHostThatDropsConnectionAttempts) {
    SynDroppingPort port;
    ASSERT_TRUE(port.queued.valid());
    writeTcpConfig(port.listener.port());
    prepareSimSession(5);
    startSimSessionThread();
    // The 300 ms wait puts the session thread inside its connect before the stop is asked for.
    std::this_thread::sleep_for(300ms);  // inside the connect by now
    // Stopping runs on another thread so a hang appears as a failed wait instead of blocking the
    // test.
    auto stopped = std::async(std::launch::async, [] { stopSimSession(); });
    EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready)
        << "closing waits for the kernel's connection attempts (about two minutes)";
}

TEST_F(SimLink, AConnectToAHostThatDropsAttemptsTimesOutOrGivesUp) {
    SynDroppingPort port;
    ASSERT_TRUE(port.queued.valid());
    const std::string portText = std::to_string(port.listener.port());
    auto timedOut = std::async(std::launch::async, [&] {
        // With 300 and no stop check, the connect ends with ETIMEDOUT.
        return platform::connectTcp(platform::IpFamily::V4, "127.0.0.1", portText, {300, {}}).error;
    });
    ASSERT_EQ(timedOut.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(timedOut.get(), ETIMEDOUT);
    std::atomic<bool> stop{false};
    auto cancelled = std::async(std::launch::async, [&] {
        // With -1 and a stop check, the connect runs until the check returns true, 100 ms later,
        // and ends with ECANCELED.
        return platform::connectTcp(platform::IpFamily::V4, "127.0.0.1", portText, {-1, [&] { return stop.load(); }})
            .error;
    });
    std::this_thread::sleep_for(100ms);
    stop = true;
    ASSERT_EQ(cancelled.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(cancelled.get(), ECANCELED);
}

TEST_F(SimLink, DispatchSleepsWhileNothingArrives) {
    // A paused simulator sends no frames; nothing asks for data.
    standin::Options so;
    so.scenario = standin::parseScenario("running 0 0\n");
    startServer(std::move(so));
    prepareSimSession(5);
    startSimSessionThread();
    ASSERT_TRUE(eventually([] { return lks::status().snapshot().simConnected; }, 5000ms)) << log.text();
    // The 200 ms wait lets start-up traffic settle before counting.
    std::this_thread::sleep_for(200ms);
    const uint64_t before = simState().dispatchPasses;
    std::this_thread::sleep_for(500ms);
    const uint64_t passes = simState().dispatchPasses - before;
    // Fewer than 20 passes in 500 ms means at most one pass per 25 ms while the simulator sends
    // nothing.
    EXPECT_LT(passes, 20u) << "the link polls while the simulator sends nothing";
}

TEST_F(SimLink, RefusalsByTheSimulatorStayForTheUserToRead) {
    struct Case {
        const char* what;
        std::function<void(standin::Options&)> setUp;
        std::string error;
    };
    // An application name of KittyHawk gives error 78; refusing the Open for version 35 gives
    // error 95.
    const Case cases[] = {
        {"an MSFS simulator", [](standin::Options& o) { o.appName = "KittyHawk"; },
         "78: KittyHawk, (MSFS) not being P3D connects ... ?"},
        {"an Open of our version refused", [](standin::Options& o) { o.refuseOpenVersion = 35; },
         "95: SimConnect Version Mismatch, dwIndex: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standin::Options so;
        c.setUp(so);
        startServer(std::move(so));
        prepareSimSession(5);
        startSimSessionThread();
        ASSERT_TRUE(eventually([] { return runState().endSession.load(); }, 5000ms));
        EXPECT_EQ(messageLines().error, c.error);
        // A user error keeps its message until the user closes the window;
        // "SIM WAS CLOSED" would close it within a second.
        EXPECT_EQ(runState().exitReason.load(), ExitReason::SystemError);
        EXPECT_FALSE(simRunning());
        // Each case stops the link, drops the server and resets the session and run state, so the
        // next case connects from scratch.
        stopSimSession();
        server.reset();
        resetSimSession();
        test::resetRunState();
    }
}

TEST_F(SimLink, UnidentifiedCreationsAreGivenUpInBoundedTime) {
    struct Case {
        const char* what;
        std::function<void(standin::Options&)> setUp;
        bool objectMade;
    };
    const Case cases[] = {
        {"too many objects", [](standin::Options& o) { o.maxObjects = 0; }, false},
        {"created beyond the request radius", [](standin::Options& o) { o.createOffsetMeters = 60000; }, true},
        {"an id below the user's", [](standin::Options& o) { o.userObjectId = 5000, o.firstAiObjectId = 4000; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standin::Options so;
        so.extraTitles = {"Standin A320 Livery"};
        c.setUp(so);
        startServer(std::move(so));
        // A 1000 ms timeout bounds how long a creation may wait for identification; the log line
        // below reports it as 1 s.
        simState().identificationTimeoutMs = 1000;
        connect();
        // The log persists across cases, so the count before the creation is the baseline.
        const size_t linesBefore = log.count("creation given up");
        queueCreate(creation(0x4B1234, "SWR123"));
        auto gaveUp = waitForEvent([](const SimEvent& e) { return e.keyOrValue == 0x4B1234u; });
        ASSERT_TRUE(gaveUp.has_value()) << "the aircraft stays in adding2sim for good\n" << log.text();
        EXPECT_EQ(gaveUp->kind, SimEventKind::CreateAbandoned);
        // The key 0x4B1234 appears in decimal: 75 × 65536 + 4660 = 4919860.
        const std::string line = "SWR123 (key 4919860) not identified by the simulator within 1 s, creation given up";
        EXPECT_TRUE(eventually([&] { return log.count(line) == linesBefore + 1; }, 1000ms)) << log.text();
        // When an object was made for the abandoned creation, the client must remove it from the
        // simulator.
        if (c.objectMade) {
            EXPECT_TRUE(eventually([&] {
                auto objects = server->objects();
                return objects.size() == 1 && objects[0].removedBy == standin::Removal::ByClient;
            }, 3000ms)) << "the object made for it stays in the simulator";
        }
        {
            std::lock_guard lock(simState().commandMutex);
            // A given-up creation must not stay pending.
            EXPECT_TRUE(simState().queue.pending.empty());
        }
        stopSimSession();
        server.reset();
        resetSimSession();
        seen.clear();
    }
}

TEST_F(SimLink, NewObjectsForgetWhatWasRemoved) {
    auto addRemove = [](uint32_t eventId, uint32_t objectId) {
        // A 28-byte message is built by hand and fed straight to handleMessage without any server.
        // The first twelve bytes are given as a literal; put32 fills the four fields after them.
        uint8_t m[28] = {28, 0, 0, 0, 35, 0, 0, 0, 5, 0, 0, 0};
        sc::put32(m + 12, sc::kUnused);
        sc::put32(m + 16, eventId);
        sc::put32(m + 20, objectId);
        sc::put32(m + 24, static_cast<uint32_t>(sc::ObjectType::Aircraft));
        handleMessage(m, sizeof m);
    };
    addRemove(EVT_OBJECT_ADDED, 2001);
    addRemove(EVT_OBJECT_ADDED, 2002);
    // Removing 2001 after it was added takes it out of newObjects, leaving only 2002.
    addRemove(EVT_OBJECT_REMOVED, 2001);
    std::lock_guard lock(simState().commandMutex);
    ASSERT_EQ(simState().queue.newObjects.size(), 1u);
    EXPECT_EQ(simState().queue.newObjects[0].objectId, 2002u);
}

TEST_F(SimLink, NothingInRangeIsNotAShortMessage) {
    standin::Options so;
    so.emptyByTypeAnswer = true;
    startServer(std::move(so));
    connect();
    for (int i = 0; i < 3; ++i) requestGroundDataByType(20000);
    // The test waits until answers have been sent and the user was logged, then 500 ms more for
    // late answers. Only then does it check that none were taken as too short.
    EXPECT_TRUE(eventually([&] { return server->counters().messagesOut > 0 && log.contains("SimConnect: User"); }, 2000ms));
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(log.contains("too short")) << log.text();
}

TEST_F(SimLink, FlightPlansGoOnlyToASimulatorOnThisMachine) {
    for (bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote simulator" : "local simulator");
        standin::Options so;
        so.extraTitles = {"Standin A320 Livery"};
        so.remoteMachine = remote;
        startServer(std::move(so));
        // Reaching another machine needs one; the test lets the loopback stand for it.
        if (remote) simState().isLocalAddress = [](const std::string&) { return false; };
        ASSERT_TRUE(gf_createFlightPlanFolder(dir_ / "base"));
        connect();
        queueCreate(creation(0x4B1234, "SWR123"));
        auto created = waitForEvent([](const SimEvent& e) { return e.kind == SimEventKind::LiveCreated; });
        ASSERT_TRUE(created.has_value()) << log.text();
        const uint32_t oid = created->objectId;
        // Both calls succeed only for a local simulator; for a remote one no file is written and
        // nothing is sent.
        EXPECT_EQ(setFlightPlan(oid, 2, "ZRH", "JFK", "SWR LX16"), !remote);
        EXPECT_EQ(setFlightPlan(oid, 2, "ZRH", "BOS", "SWR LX17"), !remote);
        EXPECT_EQ(std::filesystem::exists(flightPlanPath(oid)), !remote);
        auto planned = [&] {
            const auto objects = server->objects();
            for (const auto& e : objects.at(0).events)
                if (e.name == "flightplan IFR ZRH-BOS") return true;
            return false;
        };
        // The remote case waits only 1 s because the event must never come.
        EXPECT_EQ(eventually(planned, remote ? 1000ms : 3000ms), !remote);
        EXPECT_FALSE(log.contains("load flight plan failed")) << log.text();
        // The remote notice is logged once although setFlightPlan was called twice.
        EXPECT_EQ(log.count("The simulator runs on another machine: no flight plans are sent to it"), remote ? 1u : 0u);
        stopSimSession();
        server.reset();
        resetSimSession();
        gf_removeFlightPlanFolder();
        seen.clear();
    }
}

using SimLinkDeathTest = SimLink;

TEST_F(SimLinkDeathTest, AProcessEndingWhileTheLinkRunsEndsCleanly) {
    // The threadsafe style runs the child in a fresh process, because the link starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            standin::Options so;
            startServer(std::move(so));
            prepareSimSession(5);
            startSimSessionThread();
            if (!waitForUserAircraft()) std::exit(3);
            // No closing down: the exit handlers run while the SimClient thread is up.
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PeerAddress, OnlyThisMachinesAddressesAreLocal) {
    struct Case {
        const char* address;
        bool local;
    };
    const Case cases[] = {
        {"127.0.0.1", true}, {"127.3.2.1", true},    {"::1", true},      {"::ffff:127.0.0.1", true},
        {"192.0.2.10", false}, {"2001:db8::7", false}, {"", false},      {"p3d-host", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::isLocalAddress(c.address), c.local) << c.address;
}
