/*
 * Implements the Windows side of StreamSocket and StreamListener. One int holds either a Winsock
 * socket or an overlapped named-pipe handle. A flag picks which API each call uses: localPipe_ in
 * sockets, a non-empty pipeName_ in listeners. Connections come from connectTcp, connectLocalPipe
 * or StreamListener::accept; for pipes, accept hands the connected instance to the new socket and
 * creates a fresh listening instance under the same name. Pipe reads and writes go through
 * pipeTransfer, which waits out each overlapped operation, so both kinds act as blocking streams.
 * Errors are Winsock or Win32 codes, which socketErrorText turns into text and peerGone
 * classifies.
 */
#include "platform/stream_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/utf16.h"
#include "platform/winsock_win32.h"

namespace lks::platform {

namespace {

// Socket and pipe handles fit in 32 bits on 64-bit Windows (handles are kept
// sign-extendable for 32-bit interop), so they travel as the int the header holds.
SOCKET socketOf(int fd) { return static_cast<SOCKET>(static_cast<std::intptr_t>(fd)); }
// Inverse of fdOf(HANDLE): widening through intptr_t restores a sign-extended handle, and -1 comes
// back as INVALID_HANDLE_VALUE.
HANDLE pipeOf(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }
// -1 stands for no handle, the state that close and the destructors test with fd_ < 0.
int fdOf(SOCKET s) { return s == INVALID_SOCKET ? -1 : static_cast<int>(s); }
int fdOf(HANDLE h) { return h == INVALID_HANDLE_VALUE ? -1 : static_cast<int>(reinterpret_cast<std::intptr_t>(h)); }

// The element-wise copy keeps each UTF-16 unit because wchar_t is 16 bits on Windows. Invalid
// UTF-8 throws from utf8ToUtf16, which connectLocalPipe catches and listenLocalPipe lets
// propagate.
std::wstring wide(const std::string& text) {
    const std::u16string u = utf8ToUtf16(text);
    return std::wstring(u.begin(), u.end());
}

// Any family other than V6 means IPv4.
int familyOf(IpFamily family) { return family == IpFamily::V6 ? AF_INET6 : AF_INET; }

// One overlapped transfer on a pipe opened for overlapped I/O, waited for in
// full. Returns bytes moved or -error; a broken pipe on read is the end (0).
long pipeTransfer(HANDLE pipe, void* data, DWORD size, bool write) {
    OVERLAPPED overlapped{};
    // Manual-reset event, initially unsignalled, that the operation signals on completion; a fresh
    // one is made and closed on every call.
    overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr) return -static_cast<long>(::GetLastError());
    DWORD moved = 0;
    // The byte-count argument is null because, with an OVERLAPPED, the count is read from
    // GetOverlappedResult.
    BOOL ok = write ? ::WriteFile(pipe, data, size, nullptr, &overlapped)
                    : ::ReadFile(pipe, data, size, nullptr, &overlapped);
    DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    if (ok || error == ERROR_IO_PENDING) {
        // Waits with bWait TRUE whether the operation finished at once or is pending, so the stack
        // OVERLAPPED is no longer in use once this returns.
        ok = ::GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
        error = ok ? ERROR_SUCCESS : ::GetLastError();
    }
    ::CloseHandle(overlapped.hEvent);
    // ERROR_MORE_DATA still yields the bytes that were moved.
    if (ok || error == ERROR_MORE_DATA) return static_cast<long>(moved);
    // A writer that hits a broken pipe gets an error instead, which peerGone classifies as the
    // peer gone.
    if (!write && (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED)) return 0;
    return -static_cast<long>(error);
}

}  // namespace

StreamSocket::~StreamSocket() { close(); }

// Closes what this object held first. The source is left with fd_ = -1, so its destructor closes
// nothing.
StreamSocket& StreamSocket::operator=(StreamSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        localPipe_ = other.localPipe_;
        other.fd_ = -1;
    }
    return *this;
}

// Returns 0 once every byte is out, or the first error code as a positive number. Partial
// transfers advance p and loop.
int StreamSocket::sendAll(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // Each call moves at most 2^30 bytes so the count fits both DWORD and send's int; a 3 GiB
        // buffer takes at least three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        long sent;
        if (localPipe_) {
            sent = pipeTransfer(pipeOf(fd_), const_cast<char*>(p), chunk, true);
        } else {
            sent = ::send(socketOf(fd_), p, static_cast<int>(chunk), 0);
            // Negates the Winsock error so both branches share pipeTransfer's negative-is-error
            // convention.
            if (sent < 0) sent = -::WSAGetLastError();
        }
        if (sent < 0) return static_cast<int>(-sent);
        p += sent;
        size -= static_cast<size_t>(sent);
    }
    return 0;
}

// Returns the bytes read, 0 at the end of the stream (a closed socket or a broken pipe), or a
// negative error. It may return fewer bytes than asked.
ssize_t StreamSocket::receive(void* buffer, size_t size) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (localPipe_) return pipeTransfer(pipeOf(fd_), buffer, chunk, false);
    int got = ::recv(socketOf(fd_), static_cast<char*>(buffer), static_cast<int>(chunk), 0);
    return got >= 0 ? got : -::WSAGetLastError();
}

// Returns 1 when a read would not block, 0 on timeout, or a negative error; a negative timeoutMs
// waits without limit on both paths.
int StreamSocket::waitReadable(int timeoutMs) {
    if (!localPipe_) {
        WSAPOLLFD p{socketOf(fd_), POLLRDNORM, 0};
        int r = ::WSAPoll(&p, 1, timeoutMs);
        return r >= 0 ? (r > 0 ? 1 : 0) : -::WSAGetLastError();
    }
    // A pipe has no readiness wait: look at it every few milliseconds. A
    // broken pipe counts as readable so the reader sees the end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        DWORD available = 0;
        // PeekNamedPipe fails once the other end is gone; reporting readable then lets the
        // following receive return the end or the error.
        if (!::PeekNamedPipe(pipeOf(fd_), nullptr, 0, nullptr, &available, nullptr)) return 1;
        if (available > 0) return 1;
        // The deadline is only checked for a non-negative timeout, so -1 keeps polling until data
        // arrives or the peek fails.
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) return 0;
        // The 2 ms sleep bounds how late new data is noticed while keeping the loop from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Leaves fd_ open; a later close still has to release it.
void StreamSocket::shutdownBoth() {
    if (fd_ < 0) return;
    if (localPipe_) ::CancelIoEx(pipeOf(fd_), nullptr);  // wakes a reader blocked on the pipe
    else ::shutdown(socketOf(fd_), SD_BOTH);
}

// Returns 0 or the error of the close. fd_ becomes -1 either way, so a second call returns 0
// without touching the handle.
int StreamSocket::close() {
    if (fd_ < 0) return 0;
    int error = 0;
    // Pending overlapped I/O is cancelled before the handle is closed, so a thread waiting in
    // pipeTransfer returns with an error.
    if (localPipe_) {
        ::CancelIoEx(pipeOf(fd_), nullptr);
        if (!::CloseHandle(pipeOf(fd_))) error = static_cast<int>(::GetLastError());
    } else if (::closesocket(socketOf(fd_)) != 0) {
        error = ::WSAGetLastError();
    }
    fd_ = -1;
    return error;
}

// Pipes have no such option, so the call succeeds without effect; otherwise it returns 0 or the
// Winsock error.
int StreamSocket::setNoDelay(bool on) {
    if (localPipe_) return 0;
    BOOL value = on ? TRUE : FALSE;
    return ::setsockopt(socketOf(fd_), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&value), sizeof value) == 0
               ? 0
               : ::WSAGetLastError();
}

int StreamSocket::setSendTimeout(int milliseconds) {
    if (localPipe_) return 0;
    // Winsock takes SO_SNDTIMEO as a DWORD of milliseconds, where 0 means no timeout.
    const DWORD ms = static_cast<DWORD>(milliseconds);
    return ::setsockopt(socketOf(fd_), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) == 0
               ? 0
               : ::WSAGetLastError();
}

// On failure result.socket stays empty and result.error holds the Win32 code. busy tells a pipe
// whose instances are all in use apart from a missing one.
ConnectResult connectLocalPipe(const std::string& name) {
    ConnectResult result;
    std::wstring path;
    try {
        path = wide(name);
    } catch (const std::exception&) {
        result.error = ERROR_INVALID_NAME;
        return result;
    }
    // Share mode 0 with OPEN_EXISTING opens one existing instance. FILE_FLAG_OVERLAPPED is
    // required because pipeTransfer issues overlapped reads and writes.
    HANDLE pipe = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        result.error = static_cast<int>(::GetLastError());
        // Every instance of the pipe is taken: busy, not missing.
        result.busy = (result.error == ERROR_PIPE_BUSY);
        return result;
    }
    result.socket = StreamSocket(fdOf(pipe), true);
    return result;
}

// Tries each address getaddrinfo returns, in order, and keeps the first that connects. When none
// does, result.error is the failure of the last one tried.
ConnectResult connectTcp(IpFamily family, const std::string& host, const std::string& port) {
    ConnectResult result;
    if (!ensureWinsock()) {
        result.error = WSANOTINITIALISED;
        return result;
    }
    addrinfo hints{};
    hints.ai_family = familyOf(family);
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    // An empty host passes null, which without AI_PASSIVE resolves to the loopback address.
    int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0 || !found) {
        // getaddrinfo may succeed with an empty list; that case is reported as WSAHOST_NOT_FOUND.
        result.error = rc != 0 ? rc : WSAHOST_NOT_FOUND;
        return result;
    }
    for (addrinfo* a = found; a; a = a->ai_next) {
        SOCKET s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) {
            result.error = ::WSAGetLastError();
            continue;
        }
        // Wrapping the socket at once means a failed connect closes it when socket leaves scope at
        // the end of the iteration.
        StreamSocket socket(fdOf(s));
        if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
            result.socket = std::move(socket);
            result.error = 0;
            break;
        }
        result.error = ::WSAGetLastError();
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

// Throws std::runtime_error on any failure. fd_ is set right after socket(), so a throw from a
// later step lets the listener's destructor close the socket.
StreamListener StreamListener::listenTcp(IpFamily family, const std::string& host, uint16_t port, int backlog) {
    if (!ensureWinsock()) throw std::runtime_error("WSAStartup failed");
    StreamListener listener;
    SOCKET s = ::socket(familyOf(family), SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) throw std::runtime_error("socket: " + socketErrorText(::WSAGetLastError()));
    listener.fd_ = fdOf(s);
    BOOL one = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_storage storage{};
    int length;
    if (family == IpFamily::V6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        // An empty host binds only the loopback address, not every interface. IPV6_V6ONLY then
        // keeps the IPv6 socket from also taking IPv4 connections.
        if (::inet_pton(AF_INET6, host.empty() ? "::1" : host.c_str(), &a->sin6_addr) != 1)
            throw std::runtime_error("listen: bad IPv6 address " + host);
        ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&one), sizeof one);
        length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        if (::inet_pton(AF_INET, host.empty() ? "127.0.0.1" : host.c_str(), &a->sin_addr) != 1)
            throw std::runtime_error("listen: bad IPv4 address " + host);
        length = sizeof(sockaddr_in);
    }
    // length matches the family's structure: sockaddr_in6 for V6, sockaddr_in otherwise.
    if (::bind(s, reinterpret_cast<sockaddr*>(&storage), length) != 0)
        throw std::runtime_error("bind: " + socketErrorText(::WSAGetLastError()));
    if (::listen(s, backlog) != 0) throw std::runtime_error("listen: " + socketErrorText(::WSAGetLastError()));
    // Reads the bound address back so port_ holds the real port; with port 0 the system picks a
    // free one and port_ gets that number.
    sockaddr_storage bound{};
    int boundLength = sizeof bound;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    listener.port_ = ntohs(family == IpFamily::V6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                  : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return listener;
}

namespace {
// One listening instance of a pipe. Instances are limited to backlog + 1, so a
// backlog of 0 lets one client in and answers the next one busy.
HANDLE newPipeInstance(const std::wstring& path, int backlog, bool first) {
    // The instance count is backlog + 1, so backlog 3 gives 4. From 254 up it becomes
    // PIPE_UNLIMITED_INSTANCES, because a limited count may be at most 254.
    const DWORD instances = backlog >= 254 ? PIPE_UNLIMITED_INSTANCES : static_cast<DWORD>(backlog + 1);
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes the first creation fail if the name already exists, so a
    // second listener cannot join a pipe in use.
    DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    // Byte mode in both directions, with 64 KiB buffers each way.
    return ::CreateNamedPipeW(path.c_str(), openMode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, instances,
                              65536, 65536, 0, nullptr);
}
}  // namespace

// Throws if the first instance cannot be created. The name and backlog are kept so accept can
// create each following instance.
StreamListener StreamListener::listenLocalPipe(const std::string& name, int backlog) {
    StreamListener listener;
    HANDLE pipe = newPipeInstance(wide(name), backlog, true);
    if (pipe == INVALID_HANDLE_VALUE)
        throw std::runtime_error("bind pipe '" + name + "': " + socketErrorText(static_cast<int>(::GetLastError())));
    listener.fd_ = fdOf(pipe);
    listener.pipeName_ = name;
    listener.backlog_ = backlog;
    return listener;
}

// Returns an empty StreamSocket on timeout, on failure or when the listener is closed.
StreamSocket StreamListener::accept(int timeoutMs) {
    if (fd_ < 0) return StreamSocket();
    if (pipeName_.empty()) {
        WSAPOLLFD p{socketOf(fd_), POLLRDNORM, 0};
        // A timeout and a poll error both return empty; a failed accept also gives an empty
        // socket, through fdOf's -1.
        if (::WSAPoll(&p, 1, timeoutMs) <= 0) return StreamSocket();
        return StreamSocket(fdOf(::accept(socketOf(fd_), nullptr, nullptr)));
    }
    HANDLE pipe = pipeOf(fd_);
    OVERLAPPED overlapped{};
    overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr) return StreamSocket();
    bool connected = false;
    // A synchronous success means connected; otherwise the error tells whether a client is already
    // there, the connect is pending, or it failed.
    if (::ConnectNamedPipe(pipe, &overlapped)) {
        connected = true;
    } else {
        const DWORD error = ::GetLastError();
        if (error == ERROR_PIPE_CONNECTED) {
            connected = true;  // the client came before we asked
        } else if (error == ERROR_IO_PENDING) {
            // A timeoutMs of -1 casts to 0xFFFFFFFF, which is INFINITE.
            if (::WaitForSingleObject(overlapped.hEvent, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0) {
                DWORD ignored = 0;
                connected = ::GetOverlappedResult(pipe, &overlapped, &ignored, FALSE);
            } else {
                ::CancelIoEx(pipe, &overlapped);
                // After cancelling, waits for the operation to end so the stack OVERLAPPED and its
                // event are out of use before the event is closed.
                DWORD ignored = 0;
                ::GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
            }
        }
    }
    ::CloseHandle(overlapped.hEvent);
    // An instance that did not connect stays in fd_ for the next accept.
    if (!connected) return StreamSocket();
    // Hand the connected instance over and listen on a fresh one.
    HANDLE next = newPipeInstance(wide(pipeName_), backlog_, false);
    // If the new instance cannot be created, fd_ becomes -1 and later accepts return an empty
    // socket.
    fd_ = fdOf(next);
    // The connected instance now belongs to the returned socket, flagged as a pipe.
    return StreamSocket(fdOf(pipe), true);
}

// pipeName_ tells the listener's kind: empty means a TCP socket.
void StreamListener::close() {
    if (fd_ < 0) return;
    if (pipeName_.empty()) {
        ::closesocket(socketOf(fd_));
    } else {
        ::CancelIoEx(pipeOf(fd_), nullptr);
        ::CloseHandle(pipeOf(fd_));
    }
    fd_ = -1;
}

// Returns the system text of a Win32 or Winsock code in UTF-8, with trailing line breaks and
// spaces removed. When there is no text, or it cannot be converted, it returns the code in
// decimal.
std::string socketErrorText(int error) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its pointer
    // into text, hence the cast of &text; LocalFree releases it below.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result;
    if (length > 0 && text != nullptr) {
        std::wstring_view view(text, length);
        // System messages end in a line break; trimming leaves one line for the exception texts
        // built from this.
        while (!view.empty() && (view.back() == L'\r' || view.back() == L'\n' || view.back() == L' '))
            view.remove_suffix(1);
        try {
            result = utf16ToUtf8(std::u16string(view.begin(), view.end()));
        } catch (const std::exception&) {
        }
    }
    ::LocalFree(text);
    return result.empty() ? std::to_string(error) : result;
}

// True for codes that mean the other side closed or reset the connection. It mixes Winsock codes
// from sockets with Win32 codes from pipes, since StreamSocket reports both.
bool peerGone(int error) {
    switch (error) {
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN:
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
        return true;
    default:
        return false;
    }
}

}  // namespace lks::platform
