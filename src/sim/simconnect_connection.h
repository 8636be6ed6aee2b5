#pragma once
// One open link to the simulator: the socket, the packet counter, the send
// path and the receive thread with its queue. Internal to the client; the
// session talks to it through simconnect_api.h.
#include "platform/stream_socket.h"
#include "sim/simconnect_api.h"
#include "sim/simconnect_wire.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lks::sc {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(platform::StreamSocket socket, Transport transport, uint32_t receiveLimit, WindowTarget* window,
               uint32_t userMessage, EventHandle* event);
    ~Connection();

    void startReceiving();
    // Stamps the next packet id and writes the message at once.
    HRESULT send(const ClientBody& body);
    uint32_t lastSentPacketId() const { return lastPacketId_.load(); }
    void setLastPacketId(uint32_t id) { lastPacketId_.store(id); }

    // Oldest queued message; false when the queue is empty.
    bool popReceived(std::vector<uint8_t>& message);
    // S_OK while the transport works, else why it stopped.
    HRESULT transportError() const { return error_.load(); }
    Transport transport() const { return transport_; }
    uint32_t receiveLimit() const { return receiveLimit_; }
    std::string peerAddress() const { return socket_.peerAddress(); }

    // The teardown of SimConnect_Close; true when the socket closed cleanly.
    bool close();

private:
    void receiveLoop();
    void notify();
    void fail(HRESULT error);

    platform::StreamSocket socket_;
    Transport transport_;
    uint32_t receiveLimit_;
    WindowTarget* window_;
    uint32_t userMessage_;
    EventHandle* event_;

    std::mutex sendMutex_;
    std::atomic<uint32_t> lastPacketId_{0};
    std::atomic<HRESULT> error_{S_OK};
    std::atomic<bool> closing_{false};
    std::atomic<bool> receiverDone_{false};

    std::mutex queueMutex_;
    std::deque<std::vector<uint8_t>> received_;
    std::thread receiver_;
};

}  // namespace lks::sc
