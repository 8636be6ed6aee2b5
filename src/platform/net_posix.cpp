/*
 * Implements the socket layer over POSIX calls while reporting errors as Winsock codes. A failing
 * call goes through fail, which stores winsockCodeOf(errno) in a thread-local slot that
 * lastSocketError reads. That code must be read on the same thread before the next failing call
 * replaces it. Name lookups and poll time-outs set the slot directly. Socket owns one descriptor,
 * and the free functions only borrow it.
 */
#include "platform/net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <utility>

namespace lks::net {

namespace {

// Per thread, so concurrent threads do not overwrite each other's codes; successful calls never
// clear it, so it holds the last failure.
thread_local int tlsLastError = 0;

// Records errno as the thread's Winsock code and returns the failure value.
template <class T>
T fail(T value) {
    // errno is read here, so callers must call fail right after the failing call, before anything
    // else can change errno.
    tlsLastError = winsockCodeOf(errno);
    return value;
}

sockaddr_in ipv4Address(bool loopbackOnly, uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    return addr;
}

// Dotted IPv4 text is used directly; anything else goes through an IPv4-only getaddrinfo, and the
// first result is taken. getaddrinfo reports through its return value, not errno, so the code is
// set directly.
bool resolveHost(const std::string& host, uint16_t port, sockaddr_in& out) {
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        tlsLastError = 11001;
        return false;
    }
    out.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

}  // namespace

int lastSocketError() { return tlsLastError; }

// Example: ECONNRESET and EPIPE both become 10054, so a write to a closed peer looks like a reset;
// an unlisted errno such as ENOENT comes back unchanged.
int winsockCodeOf(int e) {
    switch (e) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case EAGAIN: return 10035;  // also EWOULDBLOCK; a receive time-out on Linux
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case EPIPE: return 10054;  // the peer went away while we wrote
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    default: return e;
    }
}

// The self check keeps a self-move from closing the descriptor it would keep; otherwise the old
// descriptor is closed first and the source is left invalid.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Setting fd_ to -1 means a second close, including the destructor's after an explicit close, does
// nothing.
void Socket::close() {
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
}

void Socket::shutdownBoth() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

Socket openUdpSocket() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return fd < 0 ? fail(Socket{}) : Socket(fd);
}

bool bindIPv4(const Socket& socket, bool loopbackOnly, uint16_t port) {
    sockaddr_in addr = ipv4Address(loopbackOnly, port);
    if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return fail(false);
    return true;
}

bool setReceiveTimeout(const Socket& socket, int milliseconds) {
    timeval tv{};
    // Example: 2500 ms becomes 2 s and 500000 µs.
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    if (::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return fail(false);
    return true;
}

long receiveDatagram(const Socket& socket, char* buffer, std::size_t capacity) {
    // MSG_TRUNC makes Linux report the datagram's real length even when it did not fit.
    ssize_t n = ::recv(socket.fd(), buffer, capacity, MSG_TRUNC);
    return n < 0 ? fail(-1L) : static_cast<long>(n);
}

long sendDatagram(const Socket& socket, const std::string& host, uint16_t port, std::string_view data) {
    sockaddr_in addr{};
    if (!resolveHost(host, port, addr)) return -1;
    ssize_t n = ::sendto(socket.fd(), data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                         sizeof addr);
    return n < 0 ? fail(-1L) : static_cast<long>(n);
}

uint16_t localPort(const Socket& socket) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

// Only the first result's port is read; the port text may be a number or a service name.
int resolvePassivePort(const std::string& portText, uint16_t& port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* result = nullptr;
    int rc = ::getaddrinfo(nullptr, portText.c_str(), &hints, &result);
    if (rc != 0) return rc;
    port = ntohs(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_port);
    freeaddrinfo(result);
    return 0;
}

Socket openTcpSocket() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? fail(Socket{}) : Socket(fd);
}

bool setBlocking(const Socket& socket, bool blocking) {
    int flags = ::fcntl(socket.fd(), F_GETFL, 0);
    if (flags < 0) return fail(false);
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (::fcntl(socket.fd(), F_SETFL, flags) != 0) return fail(false);
    return true;
}

bool setReuseAddress(const Socket& socket) {
    int on = 1;
    if (::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return fail(false);
    return true;
}

bool setNoDelay(const Socket& socket) {
    int on = 1;  // Linux wants a full int here; a one-byte option is refused
    if (::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) return fail(false);
    return true;
}

// This only binds; startListening must follow before clients can be accepted.
bool listenOn(const Socket& socket, bool loopbackOnly, uint16_t port) { return bindIPv4(socket, loopbackOnly, port); }

bool startListening(const Socket& socket) {
    if (::listen(socket.fd(), SOMAXCONN) != 0) return fail(false);
    return true;
}

// A time-out of 0 returns at once and a negative one waits without limit, as poll does; a time-out
// records kTimedOut so callers can treat it like the timed-out receive.
int waitReadable(const Socket& socket, int timeoutMs) {
    pollfd p{socket.fd(), POLLIN, 0};
    int rc = ::poll(&p, 1, timeoutMs);
    if (rc < 0) return fail(-1);
    if (rc == 0) {
        tlsLastError = kTimedOut;
        return 0;
    }
    return 1;
}

Socket acceptClient(const Socket& listener) {
    int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? fail(Socket{}) : Socket(fd);
}

// The connect runs non-blocking so poll can bound the wait. Writability means the attempt
// finished, and SO_ERROR says whether it succeeded. The socket is returned in blocking mode. On
// any failure, destroying s closes the half-open socket.
Socket connectTcp(const std::string& host, uint16_t port, int timeoutMs) {
    sockaddr_in addr{};
    if (!resolveHost(host, port, addr)) return Socket{};
    Socket s = openTcpSocket();
    if (!s.valid() || !setBlocking(s, false)) return Socket{};
    if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS) return fail(Socket{});
        pollfd p{s.fd(), POLLOUT, 0};
        int rc = ::poll(&p, 1, timeoutMs);
        if (rc <= 0) {
            tlsLastError = rc == 0 ? kTimedOut : winsockCodeOf(errno);
            return Socket{};
        }
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            tlsLastError = winsockCodeOf(err);
            return Socket{};
        }
    }
    if (!setBlocking(s, true)) return Socket{};
    return s;
}

long sendAll(const Socket& socket, std::string_view data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(socket.fd(), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            // An interrupted or partial send continues with the remaining bytes, so the loop ends
            // only when every byte is out or a real error occurs.
            if (errno == EINTR) continue;
            return fail(-1L);
        }
        sent += static_cast<std::size_t>(n);
    }
    return static_cast<long>(sent);
}

long sendWithoutWaiting(const Socket& socket, std::string_view data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(socket.fd(), data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A full buffer ends the loop with the count sent so far, 0 when nothing fit; the
            // caller keeps whatever was not sent.
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return fail(-1L);
        }
        sent += static_cast<std::size_t>(n);
    }
    return static_cast<long>(sent);
}

long receiveSome(const Socket& socket, char* buffer, std::size_t capacity) {
    ssize_t n = ::recv(socket.fd(), buffer, capacity, 0);
    return n < 0 ? fail(-1L) : static_cast<long>(n);
}

}  // namespace lks::net
