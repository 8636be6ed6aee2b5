// The simulator session against the stand-in, and its steps on their own.
#include "core/status.h"
#include "sim/sim_commands.h"
#include "sim/sim_dispatch.h"
#include "sim/sim_ids.h"
#include "sim/sim_session.h"
#include "sim/sim_state.h"
#include "sim_test_env.h"

using namespace lks;
using namespace lks::sim;
using lks::test::eventually;
using namespace std::chrono_literals;

namespace {

class SimSession : public test::SimEnvironment {
protected:
    std::unique_ptr<standin::SimStandin> server;
    test::CapturedLog log;

    void startServer(standin::Options options) {
        options.tcpPort = 0;
        server = std::make_unique<standin::SimStandin>(std::move(options));
        server->start();
        writeTcpConfig(server->tcpPort());
    }
    std::vector<SimEvent> seen;  // every event drained so far
    // Returns every event drained since the test began, not only the new ones. Callers scanning it
    // may therefore find events taken in earlier calls.
    std::vector<SimEvent> drainEvents() {
        std::vector<SimEvent> out;
        simEvents().takeAll(out);
        seen.insert(seen.end(), out.begin(), out.end());
        return seen;
    }
    // Waits until a SimEvent of the kind arrives; returns it.
    std::optional<SimEvent> waitForEvent(SimEventKind kind, int radius = 20000) {
        // Every 100 ms for up to 5 s, a ground-data request with the given radius is sent, and all
        // events seen so far are searched for the first of the kind.
        std::optional<SimEvent> found;
        eventually([&] {
            requestGroundDataByType(static_cast<uint32_t>(radius));
            for (const SimEvent& e : drainEvents())
                if (e.kind == kind && !found) found = e;
            return found.has_value();
        }, 5000ms, 100ms);
        return found;
    }
};

// Stands in for an aircraft record with the fields the control calls read and update. The id 1500
// reappears in the queued flaps event below.
struct FakeAc {
    uint32_t objectId = 1500;
    int category = 2;
    int flapsIdx = 4;
    int throttleIdx = 5;
};

}  // namespace

TEST_F(SimSession, ConnectsDeclaresAndLearnsTheUserAircraft) {
    standin::Options so;
    // The scenario gives the start position, heading and on-ground state, a title with a UTF-8
    // accented letter and a model.
    so.scenario = standin::parseScenario("start 51.4700 -0.4543 83 270 ground\ntitle Standin \xC3\xA9 Jet\nmodel B738\n");
    startServer(std::move(so));
    prepareSimSession(5);
    startSimSessionThread();
    ASSERT_TRUE(waitForUserAircraft());
    UserAircraftState user = userAircraft();
    EXPECT_NEAR(user.latitude, 51.47, 1e-9);
    EXPECT_NEAR(user.longitude, -0.4543, 1e-9);
    // 270 degrees arrive as 270 × π / 180 ≈ 4.712 radians.
    EXPECT_NEAR(user.heading, 270.0 * M_PI / 180.0, 1e-9) << "definition 403 asks for radians";
    EXPECT_EQ(user.groundState, GroundState::OnGround);
    // The simulator time must lie within 5 s of the wall clock.
    EXPECT_NEAR(static_cast<double>(simTime()), static_cast<double>(std::time(nullptr)), 5.0);
    EXPECT_GT(userObjectId(), 0u);
    EXPECT_TRUE(eventually([] { return userTitle() == "Standin \xC3\xA9 Jet"; }, 3000ms)) << "Windows-1252 back to UTF-8";
    EXPECT_TRUE(eventually([] { return userModel() == "B738"; }, 3000ms));
    EXPECT_TRUE(eventually([] { return runState().cycleDue.load(); }, 3000ms)) << "the on-ground answer sets cycleDue";
    EXPECT_TRUE(status().snapshot().simConnected);
    EXPECT_TRUE(log.contains("Prepar3D")) << log.text();
    EXPECT_FALSE(runState().endSession);
    // A stopped session does not look like a running simulator to the next one.
    stopSimSession();
    // After the stop, simRunning no longer reports true.
    EXPECT_FALSE(simRunning());
}

TEST_F(SimSession, CreatesPositionsControlsAndRemovesAiAircraft) {
    standin::Options so;
    so.extraTitles = {"Standin A320 Livery"};
    startServer(std::move(so));
    prepareSimSession(5);
    startSimSessionThread();
    ASSERT_TRUE(waitForUserAircraft());

    // A known livery appears as kind 0; an unknown one is refused as kind 6.
    AiCreateRequest good;
    good.position = {47.4650, 8.5500, 1416, 0, 0, 90, 1, 0};
    // Fourteen characters are cut to the first eleven, SWR123ABCDE, as the check of the object's
    // tail shows.
    good.callsign = "SWR123ABCDEFGH";  // longer than a tail number: cut, and still matched
    good.title = "Standin A320 Livery";
    good.key = 0x4B1234;
    AiCreateRequest bad = good;
    bad.title = "No such livery";
    bad.key = 0x4B9999;
    queueCreate(good);
    queueCreate(bad);
    auto created = waitForEvent(SimEventKind::LiveCreated);
    ASSERT_TRUE(created.has_value()) << log.text();
    EXPECT_EQ(created->keyOrValue, 0x4B1234u);
    uint32_t oid = created->objectId;
    // AI objects get ids above the user's.
    EXPECT_GT(oid, userObjectId());
    EXPECT_TRUE(eventually([&] {
        auto objects = server->objects();
        return objects.size() == 1 && objects[0].tail == "SWR123ABCDE";
    }, 2000ms));
    bool refused = false;
    // The refusal may come after the creation, so the test keeps draining for up to 3 s.
    eventually([&] {
        for (auto& e : drainEvents())
            if (e.kind == SimEventKind::CreateRefused && e.keyOrValue == 0x4B9999u) refused = true;
        return refused;
    }, 3000ms);
    EXPECT_TRUE(refused);

    // Positions go out on the next frame; flaps release control around the event.
    AiPosition p{47.4700, 8.5600, 0.01, 0.0, 1.5, 2000, 5, 140};
    queuePosition(oid, p);
    // Positions reach the link only after the hand-over.
    ASSERT_TRUE(handOverPositions());
    FakeAc ac;
    ac.objectId = oid;
    gf_setFlaps(ac, 1);
    queueLights(oid, {1, 1, 0, 1, 0, 1, 1});
    EXPECT_TRUE(eventually([&] {
        auto o = server->objects()[0];
        // At least 12 events means the flaps, lights and control events have all arrived.
        return std::abs(o.latitude - 47.47) < 1e-9 && std::abs(o.heading - 1.5 * 180 / M_PI) < 1e-6 &&
               o.events.size() >= 12;
    }, 3000ms)) << server->tracksJson();
    auto o = server->objects()[0];
    std::vector<std::string> names;
    for (auto& e : o.events) names.push_back(e.name);
    auto flaps = std::find(names.begin(), names.end(), "FLAPS_SET");
    ASSERT_NE(flaps, names.end());
    // Control is released in the events right before and right after FLAPS_SET.
    EXPECT_EQ(*(flaps - 1), "AIReleaseControl");
    EXPECT_EQ(*(flaps + 1), "AIReleaseControl");
    EXPECT_NE(std::find(names.begin(), names.end(), "FREEZE_ALTITUDE_SET"), names.end());

    queueRemove(oid);
    queueRemove(1);  // the user's own id is never removed
    auto removed = waitForEvent(SimEventKind::Removed);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->objectId, oid);
    // The attempt on id 1 is logged, and only the AI object produces a Removed event.
    EXPECT_TRUE(log.contains("SimConnect call to remove ac with objectid 1"));
    EXPECT_FALSE(simLinkBroken());
}

TEST_F(SimSession, KittyHawkIsRefused) {
    standin::Options so;
    so.appName = "KittyHawk";
    startServer(std::move(so));
    prepareSimSession(5);
    startSimSessionThread();
    ASSERT_TRUE(eventually([] { return runState().endSession.load(); }, 5000ms));
    EXPECT_EQ(messageLines().error, "78: KittyHawk, (MSFS) not being P3D connects ... ?");
    EXPECT_EQ(runState().exitReason.load(), ExitReason::SystemError) << "a user error waits for the user";
    EXPECT_FALSE(simRunning());
}

TEST_F(SimSession, WrongVersionIsRefused) {
    standin::Options so;
    so.appName = "Lockheed Martin Prepar3D v4";
    startServer(std::move(so));
    prepareSimSession(5);
    startSimSessionThread();
    ASSERT_TRUE(eventually([] { return runState().endSession.load(); }, 5000ms));
    EXPECT_EQ(messageLines().error.rfind("78: wrong P3D version 'Lockheed Martin Prepar3D v4 (5.3.12.28269)'", 0), 0u)
        << messageLines().error;
}

TEST_F(SimSession, ATeleportEndsTheRunWithNewFlight) {
    standin::Options so;
    // The second line moves the user aircraft at 1.5 s to a distant airport.
    so.scenario = standin::parseScenario("start 47.4647 8.5492 1416 160 ground\nteleport 1.5 48.3538 11.7861 1487 80\n");
    startServer(std::move(so));
    prepareSimSession(5);
    startSimSessionThread();
    ASSERT_TRUE(waitForUserAircraft());
    ASSERT_TRUE(eventually([] {
        // Each poll asks for the user position, which is what lets the jump be seen.
        requestUserPosition();
        return runState().endSession.load();
    }, 5000ms, 200ms));
    EXPECT_EQ(runState().exitReason.load(), ExitReason::NewFlight);
    // A new flight ends the session with a 30 s delay.
    EXPECT_EQ(runState().restartDelay.load(), 30);
    EXPECT_TRUE(log.contains("Teleport"));
}

TEST_F(SimSession, SimulatorQuitClearsSimRunning) {
    standin::Options so;
    so.scenario = standin::parseScenario("quit 1.0\n");
    startServer(std::move(so));
    prepareSimSession(5);
    startSimSessionThread();
    ASSERT_TRUE(eventually([] { return simRunning(); }, 3000ms));
    EXPECT_TRUE(eventually([] { return !simRunning(); }, 3000ms));
}

TEST(SimSteps, TeleportRuleNeedsTwoKnownPositions) {
    struct Case {
        double lat0, lon0, lat1, lon1;
        bool teleport;
    } cases[] = {
        {47.0, 8.0, 47.0, 8.0 + 10.1 / 60 / std::cos(47.0 * M_PI / 180), true},
        {47.0, 8.0, 47.0 + 9.9 / 60, 8.0, false},
        {47.0, 8.0, 47.0 + 10.1 / 60, 8.0, true},
        {0.0, 0.0, 47.0, 8.0, false},  // from an unknown position
        {47.0, 8.0, 0.0, 0.0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isTeleport(c.lat0, c.lon0, c.lat1, c.lon1), c.teleport) << c.lat1 << " " << c.lon1;
}

TEST(SimSteps, SimTimeCountsDaysSince1970) {
    // Days of the year count from 1. Day 1 of 2024 at 3600 s is 1704067200 + 3600. Day 366 at
    // 86399 s adds 365 × 86400 + 86399, the last second of leap year 2024.
    EXPECT_EQ(simTimeOf(0, 1, 1970), 0);
    EXPECT_EQ(simTimeOf(3600, 1, 2024), 1704070800);
    EXPECT_EQ(simTimeOf(86399, 366, 2024), 1735689599);
}

// No server: the calls only fill the command queues in simState, which the tests read under
// commandMutex.
class SimQueues : public test::SimEnvironment {};

TEST_F(SimQueues, FlapsTwiceWithTheSameIndexSendsOneEvent) {
    FakeAc ac;
    gf_setFlaps(ac, 2);
    // A repeat with the same index queues nothing.
    gf_setFlaps(ac, 2);
    FakeAc heli;
    heli.category = 5;
    // A category 5 aircraft queues no flaps event.
    gf_setFlaps(heli, 1);
    std::lock_guard lock(simState().commandMutex);
    ASSERT_EQ(simState().queue.events.size(), 1u);
    EXPECT_EQ(simState().queue.events[0], (ClientEventCommand{1500, EVT_FLAPS_SET, 10240}));
    // The aircraft record keeps the new index.
    EXPECT_EQ(ac.flapsIdx, 2);
}

TEST_F(SimQueues, ControlTables) {
    int flaps = 0, throttle = 5;
    EXPECT_FALSE(flapsCommand(1, 2, flaps, 7).has_value());
    // Index 7 gives no command, but the stored index still changes.
    EXPECT_EQ(flaps, 7) << "an invalid index is still taken";
    EXPECT_EQ(flapsCommand(1, 2, flaps, 4)->data, 0u);
    EXPECT_EQ(throttleCommand(1, throttle, 3)->data, 11468u);
    // Repeating index 3 gives nothing, since the stored value is already 3; index 6 gives nothing
    // yet is stored.
    EXPECT_FALSE(throttleCommand(1, throttle, 3).has_value());
    EXPECT_FALSE(throttleCommand(1, throttle, 6).has_value());
    EXPECT_EQ(throttle, 6);
    EXPECT_EQ(spoilersCommand(1, 2, true)->data, 16383u);
    // With 5 as the second argument, the value the helicopter case uses as its category, there is
    // no spoiler command.
    EXPECT_FALSE(spoilersCommand(1, 5, true).has_value());
    EXPECT_EQ(gearCommand(1, 0, 1)->eventId, EVT_GEAR_SET);
}

TEST_F(SimQueues, PositionHandOverDropsWhenTheCommandMutexIsBusy) {
    queuePosition(1500, AiPosition{});
    {
        // The mutex is held here while another thread tries the hand-over. Locking a std::mutex it
        // already owns is undefined in the same thread, so a second thread is used.
        std::unique_lock busy(simState().commandMutex);
        // A busy mutex makes the hand-over fail instead of wait.
        std::thread other([] { EXPECT_FALSE(handOverPositions()); });
        other.join();
    }
    queuePosition(1501, AiPosition{});
    EXPECT_TRUE(handOverPositions());
    std::lock_guard lock(simState().commandMutex);
    ASSERT_EQ(simState().queue.positionsFront.size(), 1u);
    // Only 1501 arrives, so the position queued before the failed hand-over was dropped, not kept
    // for later.
    EXPECT_EQ(simState().queue.positionsFront[0].objectId, 1501u);
}

TEST_F(SimQueues, ACallsignReportedBackDifferentlyNeverMatches) {
    test::CapturedLog log;
    {
        std::lock_guard lock(simState().commandMutex);
        simState().queue.newObjects = {2001, 2002};
        // Two pending creations, each with its request id, key and callsign.
        simState().queue.pending = {{17, 0x4B1234, "SWR12"}, {18, 42, "STATIC1"}};
    }
    // The arguments are object id, height above ground, ground altitude, on-ground flag and
    // callsign, in the order the log line prints them. SWR12X is not SWR12, so no match; the
    // object is logged as spawned by someone else.
    identificationStep(2001, 0.0, 1400.0, 1, "SWR12X");
    EXPECT_TRUE(log.contains("just spawned, but not by Larkspan_P3D, oid: 2001, callsign 'SWR12X', altaboveGnd:0 ft, onground:1, gnd_alt:1400 ft"))
        << log.text();
    // STATIC1 matches the second pending entry and yields a static creation event with its key 42.
    identificationStep(2002, 3.0, 1400.0, 1, "STATIC1");
    std::vector<SimEvent> events;
    simEvents().takeAll(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SimEventKind::StaticCreated);
    EXPECT_EQ(events[0].keyOrValue, 42u);
    std::lock_guard lock(simState().commandMutex);
    ASSERT_EQ(simState().queue.pending.size(), 1u) << "the unmatched creation stays pending";
    // Three queued events for the matched object are what freezing it takes.
    EXPECT_EQ(simState().queue.events.size(), 3u) << "the matched object is frozen";
}

TEST_F(SimQueues, GroundDataOfKnownAircraftIsFiltered) {
    identificationStep(3000, 100.0, 400.0, 0, "DLH4");
    // At 2600 ft above ground the object is dropped while 100 ft passes.
    identificationStep(3001, 2600.0, 400.0, 0, "DLH5");
    // An empty callsign, a callsign with '*' and the user's own id 1 are dropped too.
    identificationStep(3002, 10.0, 400.0, 1, "");
    identificationStep(3003, 10.0, 400.0, 1, "AB*");
    identificationStep(1, 10.0, 400.0, 1, "USER");
    std::vector<SimEvent> events;
    simEvents().takeAll(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].objectId, 3000u);
    EXPECT_EQ(events[0].kind, SimEventKind::GroundData);
    // a carries the ground altitude and b the height above ground.
    EXPECT_DOUBLE_EQ(events[0].a, 400.0);
    EXPECT_DOUBLE_EQ(events[0].b, 100.0);
}

TEST_F(SimQueues, CreateFailedExceptionRefusesThePendingCreation) {
    {
        std::lock_guard lock(simState().commandMutex);
        simState().queue.pending = {{19, 0x4B0001, "A"}, {20, 0x4B0002, "B"}};
    }
    const uint8_t bytes[] = {0x18, 0, 0, 0, 0x23, 0, 0, 0, 1, 0, 0, 0, 0x16, 0, 0, 0, 0x14, 0, 0, 0, 1, 0, 0, 0};
    // Only the pending creation the exception points at is refused: its key 0x4B0002 is reported
    // and no event comes for the other.
    handleMessage(bytes, sizeof bytes);
    std::vector<SimEvent> events;
    simEvents().takeAll(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SimEventKind::CreateRefused);
    EXPECT_EQ(events[0].keyOrValue, 0x4B0002u);
}

TEST_F(SimQueues, ShortMessagesAreLoggedAndSkipped) {
    test::CapturedLog log;
    uint8_t data[20] = {20, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0};  // SIMOBJECT_DATA of 20 bytes
    handleMessage(data, sizeof data);
    // An unknown dispatch id is logged with its number and skipped.
    uint8_t unknown[16] = {16, 0, 0, 0, 4, 0, 0, 0, 99, 0, 0, 0};
    handleMessage(unknown, sizeof unknown);
    EXPECT_TRUE(log.contains("too short")) << log.text();
    EXPECT_TRUE(log.contains("! Unknown Dispatch dwID 99"));
}
