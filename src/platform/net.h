#pragma once
// Thin sockets over BSD sockets. Failures are reported the Winsock way: the
// call returns a failure value and lastSocketError() gives the Winsock code
// (errno mapped onto 10004..11004), so callers keep the Winsock texts and the
// ignore rules (10004, 10035, 10060) that the feed relies on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lks::net {

inline constexpr int kInterrupted = 10004;
inline constexpr int kWouldBlock = 10035;
inline constexpr int kMessageTooLong = 10040;
inline constexpr int kConnectionReset = 10054;
inline constexpr int kTimedOut = 10060;

// Winsock code of the calling thread's last socket failure.
int lastSocketError();
// The Winsock code for an errno value; an errno without a Winsock twin is returned as is.
int winsockCodeOf(int errnoValue);
// "<code> <text>", "<code> Unknown errror code" for codes outside the table.
std::string socketErrorText(int code);

// One socket descriptor, closed on destruction. Moving transfers ownership.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { close(); }
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Shuts both directions down (which wakes a thread blocked on it), then closes.
    // Closing an invalid socket does nothing.
    void close();
    // Shuts down without closing, so a blocked reader wakes while the descriptor stays ours.
    void shutdownBoth();

private:
    int fd_ = -1;
};

// --- UDP ---------------------------------------------------------------------
Socket openUdpSocket();
// Binds to 127.0.0.1 when loopbackOnly, else to every local address.
bool bindIPv4(const Socket& socket, bool loopbackOnly, uint16_t port);
bool setReceiveTimeout(const Socket& socket, int milliseconds);
// Receives one datagram into buffer (at most capacity bytes). Returns the
// datagram's full length, which exceeds capacity when the tail was cut off,
// or -1 on failure.
long receiveDatagram(const Socket& socket, char* buffer, std::size_t capacity);
// Sends one datagram to host:port (IPv4 dotted or a host name). -1 on failure.
long sendDatagram(const Socket& socket, const std::string& host, uint16_t port, std::string_view data);
// Port the socket is bound to (0 when unknown).
uint16_t localPort(const Socket& socket);

// --- TCP ---------------------------------------------------------------------
// Resolves the passive local IPv4 stream address for a port text (getaddrinfo).
// Returns 0 or getaddrinfo's error code; port receives the resolved port.
int resolvePassivePort(const std::string& portText, uint16_t& port);
Socket openTcpSocket();
bool setBlocking(const Socket& socket, bool blocking);
bool setReuseAddress(const Socket& socket);
bool setNoDelay(const Socket& socket);
bool listenOn(const Socket& socket, bool loopbackOnly, uint16_t port);
bool startListening(const Socket& socket);
// Waits up to timeoutMs (0: just look) for the socket to become readable.
// 1 readable, 0 timed out, -1 failure.
int waitReadable(const Socket& socket, int timeoutMs);
// Accepts a pending client; an invalid socket on failure.
Socket acceptClient(const Socket& listener);
// Connects to host:port within timeoutMs; an invalid socket on failure.
Socket connectTcp(const std::string& host, uint16_t port, int timeoutMs);
// Sends the whole text (no SIGPIPE). Returns bytes sent or -1.
long sendAll(const Socket& socket, std::string_view data);
// Sends as much of the text as the socket takes now, never waiting: bytes sent
// (0 when its buffer is full) or -1 on failure.
long sendWithoutWaiting(const Socket& socket, std::string_view data);
// One receive of at most capacity bytes: bytes read, 0 when the peer closed, -1 on failure.
long receiveSome(const Socket& socket, char* buffer, std::size_t capacity);

}  // namespace lks::net
