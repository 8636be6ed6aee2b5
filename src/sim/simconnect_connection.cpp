/*
 * Owns one socket to the simulator, a send path that stamps packet ids and a receive thread that
 * cuts incoming bytes into messages and queues them. The receive thread, senders and close share
 * the error code and the closing flag. The first error is kept, and a shutdown started by closing
 * is not recorded as an error. startReceiving must be called on an object already owned by a
 * shared_ptr.
 */
#include "sim/simconnect_connection.h"

#include <chrono>

namespace lks::sc {

namespace {
// A simulator that stops reading must not freeze the session thread for good.
constexpr int kSendTimeoutMs = 5000;
}  // namespace

Connection::Connection(platform::StreamSocket socket, Transport transport, uint32_t receiveLimit,
                       WindowTarget* window, uint32_t userMessage, EventHandle* event)
    : socket_(std::move(socket)), transport_(transport), receiveLimit_(receiveLimit), window_(window),
      userMessage_(userMessage), event_(event) {
    // The send time-out is set once, so every send can block for at most about 5 seconds.
    socket_.setSendTimeout(kSendTimeoutMs);
}

// The shutdown unblocks a pending receive so the thread can be joined. When the last reference is
// dropped on the receive thread itself, joining would wait on the calling thread, so it detaches
// instead.
Connection::~Connection() {
    closing_ = true;
    socket_.shutdownBoth();
    if (receiver_.joinable()) {
        if (receiver_.get_id() == std::this_thread::get_id()) receiver_.detach();
        else receiver_.join();
    }
}

void Connection::startReceiving() {
    // The thread keeps the connection alive until it has finished.
    receiver_ = std::thread([self = shared_from_this()] { self->receiveLoop(); });
}

HRESULT Connection::send(const ClientBody& body) {
    // The lock keeps packet ids and writes in the same order across threads. The id is consumed
    // even when the write then fails.
    std::lock_guard lock(sendMutex_);
    if (HRESULT e = error_.load(); failed(e)) return e;
    if (!socket_.valid() || closing_) return E_FAIL;
    uint32_t id = nextPacketId(lastPacketId_.load());
    lastPacketId_.store(id);
    std::vector<uint8_t> message = frameClientMessage(body, id);
    int err = socket_.sendAll(message.data(), message.size());
    if (err != 0) {
        HRESULT hr = platform::peerGone(err) ? E_CONNECTION_CLOSED : E_FAIL;
        fail(hr);
        return hr;
    }
    return S_OK;
}

bool Connection::popReceived(std::vector<uint8_t>& message) {
    std::lock_guard lock(queueMutex_);
    if (received_.empty()) return false;
    message = std::move(received_.front());
    received_.pop_front();
    return true;
}

void Connection::fail(HRESULT error) {
    HRESULT expected = S_OK;
    // Only the first error is stored; later ones are dropped.
    error_.compare_exchange_strong(expected, error);
}

void Connection::notify() {
    if (window_ && userMessage_ != 0) window_->postUserMessage(userMessage_);
    if (event_) event_->set();
}

void Connection::receiveLoop() {
    FrameCutter cutter(receiveLimit_);
    std::vector<uint8_t> buffer(65536);
    auto sink = [&](std::vector<uint8_t>&& message) {
        {
            std::lock_guard lock(queueMutex_);
            received_.push_back(std::move(message));
        }
        notify();
    };
    for (;;) {
        ssize_t got = socket_.receive(buffer.data(), buffer.size());
        if (got > 0) {
            if (cutter.feed(buffer.data(), static_cast<size_t>(got), sink) != FrameCutter::Status::Ok) {
                fail(E_BAD_MESSAGE);
                socket_.shutdownBoth();
                break;
            }
            continue;
        }
        // A deliberate shutdown by close or the destructor records no error.
        if (!closing_) fail(got == 0 || platform::peerGone(static_cast<int>(-got)) ? E_CONNECTION_CLOSED : E_FAIL);
        break;
    }
    // The flag is set before the last notify, so a woken waiter can see that the thread has ended.
    receiverDone_ = true;
    notify();
}

// Queued messages are dropped undelivered. It then waits for the receive thread for at most 250 ms
// plus 20 × 250 ms, about 5.25 s, and detaches the thread if it has not finished. The socket is
// closed under the send lock, so it never closes during a send.
bool Connection::close() {
    using namespace std::chrono_literals;
    std::this_thread::sleep_for(100ms);
    {
        std::lock_guard lock(queueMutex_);
        received_.clear();
    }
    closing_ = true;
    socket_.shutdownBoth();
    std::this_thread::sleep_for(250ms);
    for (int i = 0; i < 20 && !receiverDone_; ++i) std::this_thread::sleep_for(250ms);
    if (receiver_.joinable()) {
        if (receiverDone_) receiver_.join();
        else receiver_.detach();
    }
    std::lock_guard lock(sendMutex_);
    return socket_.close() == 0;
}

}  // namespace lks::sc
