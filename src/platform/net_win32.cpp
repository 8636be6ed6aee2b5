/*
 * Implements the lks::net calls on Winsock. It covers UDP sockets that bind, send to a host name
 * and receive whole datagrams, and TCP sockets that listen, accept, connect with a time-out and
 * send or receive. A Socket keeps the SOCKET handle in its int fd, and handleOf turns it back for
 * each call. Failures store a code in a per-thread last error that lastSocketError returns, so
 * threads never read each other's codes. A TCP server goes openTcpSocket, listenOn,
 * startListening, then waitReadable and acceptClient.
 */
#include "platform/net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/winsock_win32.h"

namespace lks::net {

namespace {

// Per-thread code of the latest failure; later successes never clear it.
thread_local int tlsLastError = 0;

// Records WSAGetLastError() as the thread's code and returns the failure value.
template <class T>
T fail(T value) {
    // Read at once, before another Winsock call can overwrite it; returning the value lets callers
    // write return fail(x).
    tlsLastError = ::WSAGetLastError();
    return value;
}

// Goes through intptr_t so the int kept in Socket widens to the pointer-sized SOCKET.
SOCKET handleOf(const Socket& socket) { return static_cast<SOCKET>(static_cast<std::intptr_t>(socket.fd())); }

// INVALID_SOCKET becomes an empty Socket with the failure recorded; any other handle is stored as
// an int.
Socket adopt(SOCKET s) { return s == INVALID_SOCKET ? fail(Socket{}) : Socket(static_cast<int>(s)); }

sockaddr_in ipv4Address(bool loopbackOnly, uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    return addr;
}

bool resolveHost(const std::string& host, uint16_t port, sockaddr_in& out) {
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        // Every lookup failure is recorded as WSAHOST_NOT_FOUND, whatever getaddrinfo returned.
        tlsLastError = WSAHOST_NOT_FOUND;
        return false;
    }
    // Only the first IPv4 result is used.
    out.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

}  // namespace

int lastSocketError() { return tlsLastError; }

// Winsock reports its own codes; errno values only reach here from the C
// runtime, and map onto the same codes as elsewhere.
int winsockCodeOf(int e) {
    // Maps a C runtime errno to its Winsock code, e.g. ECONNREFUSED to WSAECONNREFUSED; EPIPE
    // becomes WSAECONNRESET, and an unlisted value comes back unchanged.
    switch (e) {
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EWOULDBLOCK: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return WSAELOOP;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ENOTEMPTY: return WSAENOTEMPTY;
    default: return e;
    }
}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void Socket::close() {
    // -1 marks an empty Socket, so closing twice or closing a moved-from Socket does nothing.
    if (fd_ < 0) return;
    ::shutdown(handleOf(*this), SD_BOTH);
    ::closesocket(handleOf(*this));
    fd_ = -1;
}

void Socket::shutdownBoth() {
    if (fd_ >= 0) ::shutdown(handleOf(*this), SD_BOTH);
}

Socket openUdpSocket() {
    if (!lks::platform::ensureWinsock()) return fail(Socket{});
    return adopt(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
}

bool bindIPv4(const Socket& socket, bool loopbackOnly, uint16_t port) {
    sockaddr_in addr = ipv4Address(loopbackOnly, port);
    if (::bind(handleOf(socket), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return fail(false);
    return true;
}

bool setReceiveTimeout(const Socket& socket, int milliseconds) {
    const DWORD ms = static_cast<DWORD>(milliseconds);  // Winsock takes milliseconds, not a timeval
    if (::setsockopt(handleOf(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) != 0)
        return fail(false);
    return true;
}

long receiveDatagram(const Socket& socket, char* buffer, std::size_t capacity) {
    // Winsock fails a cut datagram with WSAEMSGSIZE and never tells its length;
    // receiving into a buffer that holds any datagram keeps the length exact.
    thread_local std::vector<char> whole(65536);
    // Each read takes up to 65536 bytes, above any UDP payload, into a per-thread buffer.
    int n = ::recv(handleOf(socket), whole.data(), static_cast<int>(whole.size()), 0);
    if (n < 0) return fail(-1L);
    // Copies at most capacity bytes but returns the full length: a 1500-byte datagram with
    // capacity 1024 copies 1024 and returns 1500.
    std::memcpy(buffer, whole.data(), std::min(capacity, static_cast<std::size_t>(n)));
    return n;
}

long sendDatagram(const Socket& socket, const std::string& host, uint16_t port, std::string_view data) {
    sockaddr_in addr{};
    // resolveHost has already stored its code, so -1 is returned without fail.
    if (!resolveHost(host, port, addr)) return -1;
    int n = ::sendto(handleOf(socket), data.data(), static_cast<int>(data.size()), 0,
                     reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    return n < 0 ? fail(-1L) : static_cast<long>(n);
}

uint16_t localPort(const Socket& socket) {
    sockaddr_in addr{};
    int len = sizeof addr;
    if (::getsockname(handleOf(socket), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

// Returns 0 and sets port on success, else WSANOTINITIALISED or getaddrinfo's own code, leaving
// port untouched.
int resolvePassivePort(const std::string& portText, uint16_t& port) {
    if (!lks::platform::ensureWinsock()) return WSANOTINITIALISED;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* result = nullptr;
    // A null host with AI_PASSIVE only parses the port text, numeric such as "8080" or a service
    // name.
    int rc = ::getaddrinfo(nullptr, portText.c_str(), &hints, &result);
    if (rc != 0) return rc;
    port = ntohs(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_port);
    ::freeaddrinfo(result);
    return 0;
}

Socket openTcpSocket() {
    if (!lks::platform::ensureWinsock()) return fail(Socket{});
    return adopt(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
}

bool setBlocking(const Socket& socket, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    // FIONBIO takes the inverse flag: 1 makes the socket non-blocking, 0 blocking.
    if (::ioctlsocket(handleOf(socket), FIONBIO, &nonBlocking) != 0) return fail(false);
    return true;
}

bool setReuseAddress(const Socket& socket) {
    // SO_REUSEADDR on Windows lets a second socket steal a bound port; the
    // exclusive option is what keeps the port ours, as elsewhere.
    BOOL on = TRUE;
    if (::setsockopt(handleOf(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on) !=
        0)
        return fail(false);
    return true;
}

bool setNoDelay(const Socket& socket) {
    BOOL on = TRUE;
    if (::setsockopt(handleOf(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on) != 0)
        return fail(false);
    return true;
}

bool listenOn(const Socket& socket, bool loopbackOnly, uint16_t port) { return bindIPv4(socket, loopbackOnly, port); }

bool startListening(const Socket& socket) {
    if (::listen(handleOf(socket), SOMAXCONN) != 0) return fail(false);
    return true;
}

int waitReadable(const Socket& socket, int timeoutMs) {
    WSAPOLLFD p{handleOf(socket), POLLRDNORM, 0};
    int rc = ::WSAPoll(&p, 1, timeoutMs);
    if (rc < 0) return fail(-1);
    if (rc == 0) {
        // A time-out is recorded as kTimedOut and returns 0, apart from a poll failure, which
        // returns -1.
        tlsLastError = kTimedOut;
        return 0;
    }
    return 1;
}

Socket acceptClient(const Socket& listener) { return adopt(::accept(handleOf(listener), nullptr, nullptr)); }

Socket connectTcp(const std::string& host, uint16_t port, int timeoutMs) {
    if (!lks::platform::ensureWinsock()) return fail(Socket{});
    sockaddr_in addr{};
    if (!resolveHost(host, port, addr)) return Socket{};
    Socket s = openTcpSocket();
    // Non-blocking, so connect returns at once and select can bound the wait by timeoutMs.
    if (!s.valid() || !setBlocking(s, false)) return Socket{};
    if (::connect(handleOf(s), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // WSAEWOULDBLOCK means the attempt is under way; any other code is a real failure.
        if (::WSAGetLastError() != WSAEWOULDBLOCK) return fail(Socket{});
        // A refused connect shows in the exception set, not the write set.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(handleOf(s), &writable);
        FD_SET(handleOf(s), &failed);
        // e.g. 2500 ms gives 2 s and 500000 µs.
        timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        int rc = ::select(0, nullptr, &writable, &failed, &tv);
        if (rc <= 0) {
            // rc 0 is the time-out; a negative rc is a select failure with its own code.
            tlsLastError = rc == 0 ? kTimedOut : ::WSAGetLastError();
            return Socket{};
        }
        int err = 0;
        int len = sizeof err;
        ::getsockopt(handleOf(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
        if (err != 0 || FD_ISSET(handleOf(s), &failed)) {
            // An exception-set socket with no SO_ERROR code still counts as refused.
            tlsLastError = err != 0 ? err : WSAECONNREFUSED;
            return Socket{};
        }
    }
    if (!setBlocking(s, true)) return Socket{};
    return s;
}

long sendAll(const Socket& socket, std::string_view data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        int n = ::send(handleOf(socket), data.data() + sent, static_cast<int>(data.size() - sent), 0);
        if (n < 0) return fail(-1L);
        sent += static_cast<std::size_t>(n);
    }
    return static_cast<long>(sent);
}

long sendWithoutWaiting(const Socket& socket, std::string_view data) {
    // Winsock has no per-call "don't wait" flag: switch the socket for the call.
    if (!setBlocking(socket, false)) return -1;
    std::size_t sent = 0;
    long result = 0;
    while (sent < data.size()) {
        int n = ::send(handleOf(socket), data.data() + sent, static_cast<int>(data.size() - sent), 0);
        if (n < 0) {
            // If WSAEWOULDBLOCK comes first, result stays 0 and the count sent so far is returned.
            if (::WSAGetLastError() != WSAEWOULDBLOCK) result = fail(-1L);
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    // setBlocking records its own failures through fail, so the send's code is saved and restored.
    const int saved = tlsLastError;
    setBlocking(socket, true);
    tlsLastError = saved;
    // Returns -1 on a real failure, else the bytes taken, which may be fewer than data.size() or
    // 0; the socket is left blocking either way.
    return result < 0 ? result : static_cast<long>(sent);
}

long receiveSome(const Socket& socket, char* buffer, std::size_t capacity) {
    // 0 means the peer closed the connection.
    int n = ::recv(handleOf(socket), buffer, static_cast<int>(capacity), 0);
    return n < 0 ? fail(-1L) : static_cast<long>(n);
}

}  // namespace lks::net
