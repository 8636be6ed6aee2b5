#pragma once
// Byte-stream sockets for the simulator link: a TCP client and server over
// IPv4/IPv6, and the local named pipe of the simulator. On Windows the pipe is
// the real named pipe and errors are Win32/Winsock codes; elsewhere it is a
// Unix-domain stream socket in the abstract namespace named by the pipe's
// name and errors are errno values. Callers pass codes back to
// socketErrorText() and peerGone(), never compare them themselves.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <sys/types.h>

namespace lks::platform {

enum class IpFamily { V4, V6 };

class StreamSocket {
public:
    StreamSocket() = default;
    explicit StreamSocket(int fd, bool localPipe = false) : fd_(fd), localPipe_(localPipe) {}
    ~StreamSocket();
    StreamSocket(StreamSocket&& other) noexcept : fd_(other.fd_), localPipe_(other.localPipe_) { other.fd_ = -1; }
    StreamSocket& operator=(StreamSocket&& other) noexcept;
    StreamSocket(const StreamSocket&) = delete;
    StreamSocket& operator=(const StreamSocket&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Writes every byte (no SIGPIPE). Returns 0 or the error code of the failure.
    int sendAll(const void* data, size_t size);
    // Bytes read, 0 when the peer closed, -code on failure (EINTR retried).
    ssize_t receive(void* buffer, size_t size);
    // Waits until data can be read: 1 ready, 0 time-out, -code failure.
    int waitReadable(int timeoutMs);
    // Wakes a thread blocked in receive() on this socket.
    void shutdownBoth();
    // Returns 0 or the error code of close().
    int close();
    // Returns 0 or the error code; harmless on a pipe.
    int setNoDelay(bool on);
    int setSendTimeout(int milliseconds);
    // The numeric address of the peer ("127.0.0.1", "::1"); empty when unknown
    // or not an IP socket.
    std::string peerAddress() const;

private:
    int fd_ = -1;
    bool localPipe_ = false;
};

struct ConnectResult {
    StreamSocket socket;
    int error = 0;      // error code of the failed step, 0 on success
    bool busy = false;  // the local pipe exists but takes no more connections now
};

// `name` is the whole pipe name, e.g. \\.\pipe\Lockheed Martin Prepar3D v5\SimConnect.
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
    StreamListener(StreamListener&& other) noexcept
        : fd_(other.fd_), port_(other.port_), pipeName_(std::move(other.pipeName_)), backlog_(other.backlog_) {
        other.fd_ = -1;
    }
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
    std::string pipeName_;  // set for a local pipe listener
    int backlog_ = 0;
};

// Text of an error code, for log lines.
std::string socketErrorText(int error);
// Whether an error code of sendAll() or -receive() means the peer closed the stream.
bool peerGone(int error);

}  // namespace lks::platform
