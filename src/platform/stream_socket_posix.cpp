/*
 * Implements StreamSocket and StreamListener on POSIX sockets: TCP over IPv4 or IPv6, and the
 * simulator's local pipe as a Unix stream socket in the abstract namespace. Both types own a
 * descriptor, close it on destruction and hand it over on move, leaving -1 behind. Failures come
 * back as errno values, negated by receive and waitReadable, for socketErrorText and peerGone.
 * connectTcp tries each resolved address through connectWithin, which waits in short polls so a
 * time-out or cancel takes effect; listeners throw on setup failure.
 */
#include "platform/stream_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace lks::platform {

namespace {

// The abstract namespace: a leading NUL, then the name without terminator.
socklen_t abstractAddress(const std::string& name, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // Names longer than sun_path minus one are cut; the length counts only bytes used, e.g. "abc"
    // gives the offset plus 4.
    size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

int familyOf(IpFamily family) { return family == IpFamily::V6 ? AF_INET6 : AF_INET; }

std::string numericText(const sockaddr* a) {
    char text[INET6_ADDRSTRLEN] = {};
    // Families other than IPv4 and IPv6 give an empty string.
    if (a->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    else if (a->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    return text;
}

// One connect without blocking; 0 or the errno of the failure.
int connectWithin(int fd, const sockaddr* address, socklen_t length, const ConnectLimits& limits) {
    using clock = std::chrono::steady_clock;
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int r;
    do {
        r = ::connect(fd, address, length);
    } while (r != 0 && errno == EINTR);
    // EINPROGRESS means the attempt is under way; any other failure is returned straight away.
    if (r != 0 && errno != EINPROGRESS) return errno;
    if (r != 0) {
        // A short slice, so that a cancel is seen at once without a wake-up channel.
        constexpr int kSliceMs = 20;
        // With timeoutMs -1 the deadline is never read and the loop polls in 20 ms slices until
        // the connect ends or is cancelled.
        const auto deadline = clock::now() + std::chrono::milliseconds(limits.timeoutMs);
        for (;;) {
            if (limits.cancelled && limits.cancelled()) return ECANCELED;
            int wait = kSliceMs;
            if (limits.timeoutMs >= 0) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
                if (left <= 0) return ETIMEDOUT;
                // e.g. 50 ms polls 20, 20, then 10 ms, and then reports ETIMEDOUT.
                wait = static_cast<int>(std::min<long long>(left, kSliceMs));
            }
            pollfd p{fd, POLLOUT, 0};
            int ready = ::poll(&p, 1, wait);
            if (ready < 0 && errno != EINTR) return errno;
            if (ready > 0) break;
        }
        int error = 0;
        socklen_t size = sizeof error;
        // Turning writable only means the attempt ended; SO_ERROR tells whether it connected.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
        if (error != 0) return error;
    }
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return 0;
}

}  // namespace

StreamSocket::~StreamSocket() { close(); }

StreamSocket& StreamSocket::operator=(StreamSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        localPipe_ = other.localPipe_;
        other.fd_ = -1;
    }
    return *this;
}

int StreamSocket::sendAll(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE signal.
        ssize_t sent = ::send(fd_, p, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += sent;
        size -= static_cast<size_t>(sent);
    }
    return 0;
}

ssize_t StreamSocket::receive(void* buffer, size_t size) {
    for (;;) {
        ssize_t got = ::recv(fd_, buffer, size, 0);
        if (got >= 0) return got;
        // Negated, e.g. ECONNRESET as -ECONNRESET, so errors never look like byte counts.
        if (errno != EINTR) return -errno;
    }
}

int StreamSocket::waitReadable(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        // An interrupted poll is retried with the same timeoutMs.
        if (r >= 0) return r > 0 ? 1 : 0;
        if (errno != EINTR) return -errno;
    }
}

void StreamSocket::shutdownBoth() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

int StreamSocket::close() {
    if (fd_ < 0) return 0;
    int r = ::close(fd_);
    // fd_ is cleared even when close fails, so the descriptor is never closed twice.
    fd_ = -1;
    return r == 0 ? 0 : errno;
}

int StreamSocket::setNoDelay(bool on) {
    int value = on ? 1 : 0;
    return ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0 ? 0 : errno;
}

int StreamSocket::setSendTimeout(int milliseconds) {
    // e.g. 1500 ms gives 1 s and 500000 µs.
    timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0 ? 0 : errno;
}

std::string StreamSocket::peerAddress() const {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // A closed socket gives an empty string, as does a Unix-socket peer through numericText.
    if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
    return numericText(reinterpret_cast<const sockaddr*>(&peer));
}

bool isLocalAddress(const std::string& numericAddress) {
    in_addr v4{};
    in6_addr v6{};
    bool isV4 = ::inet_pton(AF_INET, numericAddress.c_str(), &v4) == 1;
    if (!isV4 && ::inet_pton(AF_INET6, numericAddress.c_str(), &v6) != 1) return false;
    if (!isV4 && IN6_IS_ADDR_V4MAPPED(&v6)) {
        // An IPv4 address written the IPv6 way is judged as the IPv4 address.
        std::memcpy(&v4, &v6.s6_addr[12], sizeof v4);
        isV4 = true;
    }
    // Every 127.x.x.x address is loopback for IPv4; for IPv6 only ::1.
    if (isV4 ? (ntohl(v4.s_addr) >> 24) == 127 : IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool local = false;
    // The scan stops at the first interface address that matches exactly.
    for (ifaddrs* i = list; i && !local; i = i->ifa_next) {
        if (!i->ifa_addr) continue;
        if (isV4 && i->ifa_addr->sa_family == AF_INET)
            local = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == v4.s_addr;
        else if (!isV4 && i->ifa_addr->sa_family == AF_INET6)
            local = std::memcmp(&reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr, &v6, sizeof v6) == 0;
    }
    ::freeifaddrs(list);
    return local;
}

ConnectResult connectLocalPipe(const std::string& name) {
    ConnectResult result;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    StreamSocket socket(fd, true);
    sockaddr_un address;
    socklen_t length = abstractAddress(name, address);
    // Non-blocking, so a listener whose backlog is full answers EAGAIN at once:
    // that is the pipe being busy, not missing.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        result.error = errno;
        // busy is set only for EAGAIN; any other errno, such as ECONNREFUSED for a missing name,
        // leaves it false.
        result.busy = (errno == EAGAIN);
        // Returning drops socket, which closes fd.
        return result;
    }
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    result.socket = std::move(socket);
    return result;
}

ConnectResult connectTcp(IpFamily family, const std::string& host, const std::string& port,
                         const ConnectLimits& limits) {
    ConnectResult result;
    addrinfo hints{};
    hints.ai_family = familyOf(family);
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    // An empty host passes null, which getaddrinfo resolves to loopback since no passive flag is
    // set.
    int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0 || !found) {
        // Only EAI_SYSTEM carries an errno; every other lookup failure is reported as
        // EHOSTUNREACH.
        result.error = (rc == EAI_SYSTEM) ? errno : EHOSTUNREACH;
        return result;
    }
    // Addresses are tried in the order returned and the last error is kept; a failed socket closes
    // as it leaves scope.
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            result.error = errno;
            continue;
        }
        StreamSocket socket(fd);
        int error = connectWithin(fd, a->ai_addr, a->ai_addrlen, limits);
        if (error == 0) {
            result.socket = std::move(socket);
            result.error = 0;
            break;
        }
        result.error = error;
        // A cancel ends the whole attempt, not just this address.
        if (error == ECANCELED) break;
    }
    ::freeaddrinfo(found);
    return result;
}

StreamListener::~StreamListener() { close(); }

StreamListener& StreamListener::operator=(StreamListener&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        port_ = other.port_;
        pipeName_ = std::move(other.pipeName_);
        backlog_ = other.backlog_;
        other.fd_ = -1;
    }
    return *this;
}

StreamListener StreamListener::listenTcp(IpFamily family, const std::string& host, uint16_t port, int backlog) {
    StreamListener listener;
    int fd = ::socket(familyOf(family), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket: " + socketErrorText(errno));
    // Stored before any throw so the listener's destructor closes fd during unwinding.
    listener.fd_ = fd;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage storage{};
    socklen_t length;
    if (family == IpFamily::V6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        // An empty host listens on loopback only.
        if (::inet_pton(AF_INET6, host.empty() ? "::1" : host.c_str(), &a->sin6_addr) != 1)
            throw std::runtime_error("listen: bad IPv6 address " + host);
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        if (::inet_pton(AF_INET, host.empty() ? "127.0.0.1" : host.c_str(), &a->sin_addr) != 1)
            throw std::runtime_error("listen: bad IPv4 address " + host);
        length = sizeof(sockaddr_in);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0)
        throw std::runtime_error("bind: " + socketErrorText(errno));
    if (::listen(fd, backlog) != 0) throw std::runtime_error("listen: " + socketErrorText(errno));
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    // Reads back the port actually bound, which differs from the argument when port was 0.
    listener.port_ = ntohs(family == IpFamily::V6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                  : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return listener;
}

StreamListener StreamListener::listenLocalPipe(const std::string& name, int backlog) {
    StreamListener listener;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket: " + socketErrorText(errno));
    listener.fd_ = fd;
    // A non-empty pipeName_ marks accepted sockets as local pipes.
    listener.pipeName_ = name;
    sockaddr_un address;
    socklen_t length = abstractAddress(name, address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
        throw std::runtime_error("bind pipe '" + name + "': " + socketErrorText(errno));
    if (::listen(fd, backlog) != 0) throw std::runtime_error("listen: " + socketErrorText(errno));
    return listener;
}

StreamSocket StreamListener::accept(int timeoutMs) {
    if (fd_ < 0) return StreamSocket();
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    // A time-out and a poll failure both give an invalid socket; no code is kept.
    if (r <= 0) return StreamSocket();
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept4 passes -1, giving an invalid socket.
    return StreamSocket(fd, !pipeName_.empty());
}

void StreamListener::close() {
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
}

std::string socketErrorText(int error) {
    char buffer[256];
    // This form returns a pointer to buffer or to a static string, so text is used rather than
    // buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return text ? std::string(text) : std::to_string(error);
}

// Only EPIPE and ECONNRESET count as the peer closing.
bool peerGone(int error) { return error == EPIPE || error == ECONNRESET; }

}  // namespace lks::platform
