// Our SimConnect client against the stand-in over real sockets.
#include "platform/stream_socket.h"
#include "sim/simconnect_api.h"
#include "sim_test_env.h"

#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace lks;
using namespace lks::sc;
using lks::test::eventually;
using namespace std::chrono_literals;

namespace {

// Keeps a copy of every dispatched message in arrival order; has() compares the 32-bit field at
// offset 8 with the receive id.
struct Received {
    std::vector<std::vector<uint8_t>> messages;
    static void collect(const uint8_t* data, uint32_t size, void* context) {
        static_cast<Received*>(context)->messages.emplace_back(data, data + size);
    }
    bool has(RecvId id) const {
        for (auto& m : messages)
            if (get32(&m[8]) == static_cast<uint32_t>(id)) return true;
        return false;
    }
};

// Dispatches until the predicate holds (or 3 s pass); the last dispatch result in *hr.
template <class F>
bool dispatchUntil(HANDLE h, Received& r, F&& done, HRESULT* hr = nullptr) {
    // Each poll dispatches once before evaluating done(), so the predicate sees what that call
    // just collected, and hr holds the result of the latest dispatch.
    return eventually([&] {
        HRESULT result = SimConnect_CallDispatch(h, Received::collect, &r);
        if (hr) *hr = result;
        return done();
    }, 3000ms, 10ms);
}

// Only the transport and port are set; the address stays empty.
OpenOptions tcpOptions(uint16_t port) {
    OpenOptions o;
    o.config.transport = Transport::IPv4;
    o.config.port = std::to_string(port);
    return o;
}

// The process id in the name keeps pipes of parallel test processes apart.
std::string uniquePipe(const char* what) {
    return std::string("\\\\.\\pipe\\lks-test-") + what + "-" + std::to_string(::getpid());
}

}  // namespace

TEST(SimConnectTransport, OpensOverTcpAndDispatchesTheAnswer) {
    standin::Options so;
    // Port 0 lets the server pick a free port, read back through tcpPort().
    so.tcpPort = 0;
    standin::SimStandin server(so);
    server.start();
    EventHandle event;
    HANDLE h = nullptr;
    ASSERT_EQ(openWithOptions(&h, "Larkspan_P3D", nullptr, 0, &event, tcpOptions(server.tcpPort())), S_OK);
    EXPECT_EQ(connectedTransport(h), Transport::IPv4);
    EXPECT_TRUE(event.waitFor(3s)) << "the receive thread signals the event";
    Received r;
    ASSERT_TRUE(dispatchUntil(h, r, [&] { return r.has(RecvId::Open); }));
    const auto& open = r.messages.front();
    // The Open reply is 308 bytes long, and its 256-byte name field starts at offset 12.
    EXPECT_EQ(get32(&open[0]), 308u);
    EXPECT_EQ(getText(&open[12], 256), "Lockheed Martin\xAE Prepar3D\xAE v5");
    uint32_t id = 0;
    ASSERT_EQ(SimConnect_GetLastSentPacketID(h, &id), S_OK);
    EXPECT_EQ(id, 1u) << "the Open is packet 1, never 0";

    // The counter wraps past 0 to 1.
    setLastPacketIdForTest(h, 4294967295u);
    // With the counter forced to the maximum, this send wraps to 1 because 0 is skipped.
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 201, "Sim"), S_OK);
    ASSERT_EQ(SimConnect_GetLastSentPacketID(h, &id), S_OK);
    EXPECT_EQ(id, 1u);
    ASSERT_TRUE(dispatchUntil(h, r, [&] { return r.has(RecvId::Event); }));

    // A text as wide as its field is refused locally and uses no packet id.
    EXPECT_EQ(SimConnect_SubscribeToSystemEvent(h, 202, std::string(256, 'x').c_str()), E_TEXT_TOO_LONG);
    ASSERT_EQ(SimConnect_GetLastSentPacketID(h, &id), S_OK);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(SimConnect_Close(h), S_OK);
    EXPECT_EQ(SimConnect_CallDispatch(h, Received::collect, &r), E_FAIL) << "a closed handle is refused";
}

TEST(SimConnectTransport, OpensOverTheLocalPipe) {
    standin::Options so;
    so.tcpPort = -1;
    so.pipeName = uniquePipe("pipe");
    standin::SimStandin server(so);
    server.start();
    OpenOptions o;
    // The pipe port is the name without its pipe prefix; the connection plan adds the prefix back.
    o.config.port = so.pipeName.substr(std::string("\\\\.\\pipe\\").size());
    HANDLE h = nullptr;
    ASSERT_EQ(openWithOptions(&h, "Larkspan_P3D", nullptr, 0, nullptr, o), S_OK);
    EXPECT_EQ(connectedTransport(h), Transport::Pipe);
    Received r;
    EXPECT_TRUE(dispatchUntil(h, r, [&] { return r.has(RecvId::Open); }));
    SimConnect_Close(h);
}

TEST(SimConnectTransport, BusyPipeFallsThroughToIPv6AndIPv4) {
    // A pipe whose listener takes no more connections stays busy.
    std::string name = uniquePipe("busy");
    // The listener takes no backlog, so up to eight held connections fill it, and the loop stops
    // at the first busy answer.
    auto busy = platform::StreamListener::listenLocalPipe(name, 0);
    std::vector<platform::StreamSocket> filling;
    for (int i = 0; i < 8; ++i) {
        auto c = platform::connectLocalPipe(name);
        if (c.busy) break;
        filling.push_back(std::move(c.socket));
    }
    ASSERT_TRUE(platform::connectLocalPipe(name).busy);

    standin::Options so;
    so.tcpPort = 0;
    standin::SimStandin server(so);
    server.start();
    OpenOptions o;
    o.config.port = name.substr(std::string("\\\\.\\pipe\\").size());
    o.ports.ipv6 = "1";  // nothing listens there
    o.ports.ipv4 = std::to_string(server.tcpPort());
    // The client waits this long on the busy pipe before moving on, which the elapsed-time check
    // below confirms.
    o.pipeBusyWaitMs = 300;
    auto start = std::chrono::steady_clock::now();
    HANDLE h = nullptr;
    ASSERT_EQ(openWithOptions(&h, "Larkspan_P3D", nullptr, 0, nullptr, o), S_OK);
    EXPECT_EQ(connectedTransport(h), Transport::IPv4);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms) << "the busy pipe was waited for";
    SimConnect_Close(h);
}

// The connection chain ends at the simulator's default pipe, which another test
// of this suite listens on: tests that touch it take turns across processes.
class DefaultPipeTurn {
public:
    // An exclusive flock on a fixed file in /tmp makes tests in different processes take turns;
    // closing the descriptor releases it, and if the open fails the test runs without the lock.
    DefaultPipeTurn() : fd_(::open("/tmp/lks-default-pipe-test.lock", O_RDWR | O_CREAT, 0666)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~DefaultPipeTurn() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_;
};

TEST(SimConnectTransport, NothingListeningFailsTheOpen) {
    DefaultPipeTurn turn;
    OpenOptions o;
    o.config.port = "lks-nobody-" + std::to_string(::getpid());
    // A non-null starting value shows that a failed open clears the handle.
    HANDLE h = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(openWithOptions(&h, "Larkspan_P3D", nullptr, 0, nullptr, o), E_FAIL);
    EXPECT_EQ(h, nullptr);
    // A null out-pointer for the handle gives E_INVALIDARG.
    EXPECT_EQ(SimConnect_Open(nullptr, "x", nullptr, 0, nullptr, 0), E_INVALIDARG);
}

// Runs in the isolated environment, so no config file or registry file of the machine changes the
// default chain.
class SimConnectDefaultPipe : public test::SimEnvironment {};

TEST_F(SimConnectDefaultPipe, NoConfigurationConnectsOverTheDefaultPipe) {
    DefaultPipeTurn turn;
    standin::Options so;
    so.tcpPort = -1;
    so.pipeName = defaultPipeName();
    standin::SimStandin server(so);
    // Binding the default pipe throws when something else holds it, and the test is then skipped
    // rather than failed.
    try {
        server.start();
    } catch (const std::exception& e) {
        GTEST_SKIP() << "the default pipe is taken on this machine: " << e.what();
    }
    HANDLE h = nullptr;
    ASSERT_EQ(SimConnect_Open(&h, "Larkspan_P3D", nullptr, 0, nullptr, 0), S_OK);
    EXPECT_EQ(connectedTransport(h), Transport::Pipe);
    // With no configuration the receive limit stays at 41088.
    EXPECT_EQ(receiveLimit(h), 41088u);
    SimConnect_Close(h);
}

// Framing faults end dispatch with the case's error, while a well-framed but odd message is either
// dropped or passed on and dispatch keeps returning S_OK.
TEST(SimConnectTransport, MalformedStreamsFromTheSimulator) {
    struct Case {
        standin::FaultMode mode;
        HRESULT finalResult;
        bool unknownIdDispatched;
    } cases[] = {
        {standin::FaultMode::ZeroSize, E_BAD_MESSAGE, false},
        {standin::FaultMode::OverLimit, E_BAD_MESSAGE, false},
        {standin::FaultMode::Truncated, E_CONNECTION_CLOSED, false},
        {standin::FaultMode::UnknownId, S_OK, true},
        {standin::FaultMode::Tiny, S_OK, false},
        {standin::FaultMode::ShortLayout, S_OK, false},
    };
    for (const auto& c : cases) {
        // Tags each iteration with the numeric fault mode so a failing case can be identified.
        SCOPED_TRACE(static_cast<int>(c.mode));
        standin::Options so;
        so.fault = c.mode;
        standin::SimStandin server(so);
        server.start();
        HANDLE h = nullptr;
        ASSERT_EQ(openWithOptions(&h, "Larkspan_P3D", nullptr, 0, nullptr, tcpOptions(server.tcpPort())), S_OK);
        Received r;
        HRESULT hr = S_OK;
        // Failing cases poll until a dispatch returns the expected error.
        if (c.finalResult != S_OK) {
            EXPECT_TRUE(dispatchUntil(h, r, [&] { return hr == c.finalResult; }, &hr));
        } else {
            // Stay connected and dispatch a while: frames keep coming after the bad message.
            ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 204, "Frame"), S_OK);
            EXPECT_TRUE(dispatchUntil(h, r, [&] { return r.has(RecvId::EventFrame); }, &hr));
            EXPECT_EQ(hr, S_OK);
        }
        bool unknown = false;
        for (auto& m : r.messages) {
            EXPECT_GT(m.size(), 11u) << "nothing below a whole header is dispatched";
            // Only the UnknownId case expects a message with id 99 to reach the callback.
            if (get32(&m[8]) == 99) unknown = true;
        }
        EXPECT_EQ(unknown, c.unknownIdDispatched);
        SimConnect_Close(h);
    }
}
