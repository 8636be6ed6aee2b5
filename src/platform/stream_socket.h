#pragma once
// Byte-stream sockets for the simulator link: a TCP client and server over
// IPv4/IPv6, and the local "named pipe" of the simulator, which on this
// platform is a Unix-domain stream socket in the abstract namespace named by
// the pipe's name. Thin RAII shells over the BSD calls; errors come back as
// errno values so callers decide what they mean.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

namespace lks::platform {

enum class IpFamily { V4, V6 };

class StreamSocket {
public:
    StreamSocket() = default;
    explicit StreamSocket(int fd) : fd_(fd) {}
    ~StreamSocket();
    StreamSocket(StreamSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    StreamSocket& operator=(StreamSocket&& other) noexcept;
    StreamSocket(const StreamSocket&) = delete;
    StreamSocket& operator=(const StreamSocket&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Writes every byte (no SIGPIPE). Returns 0 or the errno of the failure.
    int sendAll(const void* data, size_t size);
    // Bytes read, 0 when the peer closed, -errno on failure (EINTR retried).
    ssize_t receive(void* buffer, size_t size);
    // Waits until data can be read: 1 ready, 0 time-out, -errno failure.
    int waitReadable(int timeoutMs);
    // Wakes a thread blocked in receive() on this socket.
    void shutdownBoth();
    // Returns 0 or the errno of close().
    int close();
    // Returns 0 or errno; harmless on a Unix-domain socket.
    int setNoDelay(bool on);
    int setSendTimeout(int milliseconds);
    // The numeric address of the peer ("127.0.0.1", "::1"); empty when unknown
    // or not an IP socket.
    std::string peerAddress() const;

private:
    int fd_ = -1;
};

struct ConnectResult {
    StreamSocket socket;
    int error = 0;      // errno of the failed step, 0 on success
    bool busy = false;  // the local pipe exists but takes no more connections now
};

// `name` is the whole pipe name; it becomes the abstract socket address.
ConnectResult connectLocalPipe(const std::string& name);
// How long a TCP connect may take, and a question asked while it waits: a
// host that drops connection attempts would otherwise hold the caller for the
// kernel's SYN retries (about two minutes).
struct ConnectLimits {
    int timeoutMs = -1;                // per address tried; -1 waits as long as the kernel does
    std::function<bool()> cancelled;   // asked every few milliseconds; true gives up at once
};
// Resolves host and port (numeric or service) for a TCP stream of the family.
// A time-out fails with ETIMEDOUT, a cancel with ECANCELED.
ConnectResult connectTcp(IpFamily family, const std::string& host, const std::string& port,
                         const ConnectLimits& limits = {});

// Whether a numeric address belongs to this machine: loopback, or an address
// of one of its network interfaces.
bool isLocalAddress(const std::string& numericAddress);

class StreamListener {
public:
    StreamListener() = default;
    ~StreamListener();
    StreamListener(StreamListener&& other) noexcept : fd_(other.fd_), port_(other.port_) { other.fd_ = -1; }
    StreamListener& operator=(StreamListener&& other) noexcept;

    // Port 0 takes an ephemeral port; port() tells which. Throws std::runtime_error.
    static StreamListener listenTcp(IpFamily family, const std::string& host, uint16_t port, int backlog = 16);
    static StreamListener listenLocalPipe(const std::string& name, int backlog = 16);

    bool valid() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }
    int fd() const { return fd_; }
    // Waits up to timeoutMs for a client; an invalid socket on time-out or error.
    StreamSocket accept(int timeoutMs);
    void close();

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// Text of an errno value, for log lines.
std::string socketErrorText(int error);

}  // namespace lks::platform
