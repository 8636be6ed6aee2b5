#pragma once
// "QNH Reader": the weather message from UDP 49004 and the published QNH.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "feed/udp_receiver.h"

namespace lks {

inline constexpr uint16_t kQnhPort = 49004;
inline constexpr int32_t kStandardQnh = 1013;

// The QNH (hPa) the live traffic reads.
std::atomic<int32_t>& currentQnh();

// The QNH a weather message carries, converted and clamped to 900..1100, or
// nothing when it carries none (each case is logged as the feed has always done).
std::optional<int32_t> qnhFromMessage(std::string_view message);

class QnhReceiver final : public UdpReceiver {
public:
    explicit QnhReceiver(uint16_t port = kQnhPort);

    // QNH handling for one message. Public for tests.
    void handleMessage(std::string_view message);
    // The stored copy (hPa).
    int32_t qnh() const { return qnh_.load(); }
    // Every copy back to 1013, as when the feed restarts.
    void resetQnh();

protected:
    void onDatagram(std::string_view datagram) override { handleMessage(datagram); }
    void onStopped() override;
    void onFailed() override;
    void onConnected() override;

private:
    std::atomic<int32_t> qnh_{kStandardQnh};
};

}  // namespace lks
