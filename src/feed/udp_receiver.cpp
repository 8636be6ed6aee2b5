/*
 * Runs the UDP receive thread that the feed receivers share. start launches run on a new thread,
 * and run wraps receiveLoop so that any exception ends the thread through onFailed, a user message
 * and, unless a stop was asked for, a session end. receiveLoop opens, binds and sets a time-out on
 * the socket, then publishes the bound port that waitUntilBound polls for, and passes each
 * datagram through deliver to the subclass's onDatagram. The stop flag is checked after every
 * receive, so a stop takes effect within about one receive time-out.
 */
#include "feed/udp_receiver.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "core/bad_input_log.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "platform/net.h"

namespace lks {

UdpReceiver::UdpReceiver(std::string threadName, uint16_t port) : threadName_(std::move(threadName)), port_(port) {}

UdpReceiver::~UdpReceiver() {
    requestStop();
    join();
}

void UdpReceiver::start(bool realTrafficLocal) {
    // Assigning a new thread to a joinable std::thread calls std::terminate, so any thread left
    // from an earlier run is joined first.
    join();
    // running_ is set before the thread exists and boundPort_ is cleared, so a waitUntilBound
    // right after start waits for the new bind instead of returning at once or seeing the old
    // port.
    running_.store(true);
    boundPort_.store(0);
    thread_ = std::thread([this, realTrafficLocal] { run(realTrafficLocal); });
}

void UdpReceiver::join() {
    if (thread_.joinable()) thread_.join();
}

bool UdpReceiver::waitUntilBound(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 5 ms until the socket is bound or the thread has ended; the final check returns
    // false when the thread ended without binding.
    while (boundPort_.load() == 0 && running_.load()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return boundPort_.load() != 0;
}

void UdpReceiver::run(bool realTrafficLocal) {
    running_.store(true);
    try {
        receiveLoop(realTrafficLocal);
    } catch (const std::exception& e) {
        onFailed();
        showMessage(fmt::format("The {} has stopped with error: {}", threadName_, e.what()), true);
        // The session is ended only when neither this receiver nor the program was asked to stop;
        // an error during a requested shutdown is still shown.
        if (!stopRequested() && !lks::stopRequested()) requestSessionEnd(ExitReason::ReaderError, 15);
    } catch (...) {
        onFailed();
        showMessage(fmt::format("The {} has stopped with error: {}", threadName_, "Unknown exception"), true);
        if (!stopRequested() && !lks::stopRequested()) requestSessionEnd(ExitReason::ReaderError, 15);
    }
    running_.store(false);
}

void UdpReceiver::receiveLoop(bool realTrafficLocal) {
    net::Socket socket = net::openUdpSocket();
    if (!socket.valid())
        throw std::runtime_error(
            fmt::format("failed to create the socket, error: {}", net::socketErrorText(net::lastSocketError())));
    if (!net::bindIPv4(socket, realTrafficLocal, port_))
        throw std::runtime_error(
            fmt::format("bind to stream socket failed, error: {}", net::socketErrorText(net::lastSocketError())));
    if (!net::setReceiveTimeout(socket, kReceiveTimeoutMs))
        throw std::runtime_error(
            fmt::format("failed to set the receive time-out, error: {}", net::socketErrorText(net::lastSocketError())));
    lastDatagram_.clear();
    onConnected();
    logLine("{}{} connected", kLogIndent, threadName_);
    // Stored after onConnected, so a caller released by waitUntilBound sees the connected state.
    // It is read from the socket, so it holds the real port when port_ is 0.
    boundPort_.store(net::localPort(socket));

    int failure = 0;
    for (;;) {
        const long n = net::receiveDatagram(socket, buffer_.data(), kBufferSize);
        if (n < 0) {
            const int code = net::lastSocketError();
            // Interrupts, would-block and time-outs are normal: the time-out every
            // kReceiveTimeoutMs only lets the loop check the stop flag. Any other error ends the
            // loop.
            if (code != net::kInterrupted && code != net::kWouldBlock && code != net::kTimedOut) failure = code;
        } else if (static_cast<std::size_t>(n) >= kBufferSize) {
            // Too long for a traffic line or a weather message: one such datagram must not stop the feed.
            logBadInput("buffer overrun", fmt::format("buffer overrun: {} bytes", n));
        } else if (n > 0) {
            deliver(static_cast<std::size_t>(n), realTrafficLocal);
        }
        if (stopRequested() || failure != 0) break;
    }
    socket.close();
    // A receive error is not reported when a stop was requested. When it is thrown, onStopped is
    // skipped and run calls onFailed instead.
    if (failure != 0 && !stopRequested()) {
        throw std::runtime_error(fmt::format("receive error: {}", net::socketErrorText(failure)));
    }
    onStopped();
}

void UdpReceiver::deliver(std::size_t length, bool realTrafficLocal) {
    // buffer_ holds kBufferSize + 1 bytes and length is below kBufferSize here, so the terminating
    // NUL promised to onDatagram always fits.
    buffer_[length] = '\0';
    const std::string_view datagram(buffer_.data(), length);
    // Only the previous datagram is kept, so only back-to-back copies are dropped, and they are
    // not counted. lastDatagram_ is cleared at each connect, so the first datagram of a new run is
    // never taken for a copy.
    if (!realTrafficLocal) {
        // A remote sender's datagrams can arrive twice over the network; the copy is dropped.
        if (datagram == lastDatagram_) return;
        lastDatagram_.assign(datagram);
    }
    datagramCount_.fetch_add(1);
    onDatagram(datagram);
}

uint16_t portFromEnvironment(const char* variable, uint16_t fallback) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // A non-empty end rejects trailing text: "49005x" gives the fallback, as do 0, negatives and
    // values above 65535, while "8080" gives 8080.
    if (*end != '\0' || value <= 0 || value > 65535) return fallback;
    return static_cast<uint16_t>(value);
}

}  // namespace lks
