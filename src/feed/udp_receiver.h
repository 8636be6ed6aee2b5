#pragma once
// The common body of the two feed receivers: a UDP socket on its own thread,
// the receive loop with its stop flag, the duplicate and overrun rules, and
// the error path that ends the session with "READER ERROR".
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace lks {

class UdpReceiver {
public:
    static constexpr std::size_t kBufferSize = 16384;
    static constexpr int kReceiveTimeoutMs = 1000;

    UdpReceiver(std::string threadName, uint16_t port);
    virtual ~UdpReceiver();
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    const std::string& threadName() const { return threadName_; }
    // Port to bind at the next start; 0 lets the system choose (tests).
    void setPort(uint16_t port) { port_ = port; }
    uint16_t port() const { return port_; }
    // The port actually bound, 0 until the socket is bound.
    uint16_t boundPort() const { return boundPort_.load(); }

    // Starts the receiver thread; a thread left from an earlier run is joined first.
    void start(bool realTrafficLocal);
    void requestStop() { stopRequested_.store(true); }
    void clearStop() { stopRequested_.store(false); }
    bool stopRequested() const { return stopRequested_.load(); }
    // Waits for the thread to end: at most about one receive time-out after requestStop.
    void join();
    bool running() const { return running_.load(); }
    // Waits until the socket is bound or the thread has ended; false on time-out.
    bool waitUntilBound(std::chrono::milliseconds timeout) const;

    uint32_t datagramCount() const { return datagramCount_.load(); }
    void resetDatagramCount() { datagramCount_.store(0); }

    // The thread body: set-up, receive loop, and the error handling of the thread.
    void run(bool realTrafficLocal);

protected:
    // Handle one delivered datagram (NUL-terminated in the receive buffer).
    virtual void onDatagram(std::string_view datagram) = 0;
    // Called once when the loop ends.
    virtual void onStopped() = 0;
    // Called once when the thread ends on an error instead.
    virtual void onFailed() = 0;
    // Called once the socket is bound, before the first receive.
    virtual void onConnected() = 0;

private:
    void receiveLoop(bool realTrafficLocal);
    void deliver(std::size_t length, bool realTrafficLocal);

    std::string threadName_;
    uint16_t port_;
    std::atomic<uint16_t> boundPort_{0};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> running_{false};
    std::atomic<uint32_t> datagramCount_{0};
    std::array<char, kBufferSize + 1> buffer_{};
    std::string lastDatagram_;
    std::thread thread_;
};

// Port from an environment variable (tests and the demo move the feed ports), else the default.
uint16_t portFromEnvironment(const char* variable, uint16_t fallback);

}  // namespace lks
