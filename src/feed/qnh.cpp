/*
 * Turns weather messages into a QNH in hectopascals and publishes it to three places: a
 * process-wide atomic, the receiver's own copy and the status window. qnhFromMessage parses the
 * JSON and reads the "QNH" member, whatever JSON type it arrives as. It treats values above 1100
 * as hundredths of inHg, clamps the result to 900..1100, and logs each rejection before returning
 * nothing. handleMessage applies a parsed value. The connection callbacks only move the window's
 * QNH receiver state between Running and Stopped and repaint the status area.
 */
#include "feed/qnh.h"

#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "core/bad_input_log.h"
#include "core/log.h"
#include "core/status.h"
#include "core/window_port.h"

namespace lks {

// A function-local static, so it starts at the standard 1013 on first use from whichever thread
// asks first; all readers and writers share this one object through the returned reference.
std::atomic<int32_t>& currentQnh() {
    static std::atomic<int32_t> qnh{kStandardQnh};
    return qnh;
}

namespace {

// Decimal integer over the whole text (optional sign); nothing on any other character.
std::optional<int64_t> parseDecimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // A bare "+" or "-" has no digits left after the sign and gives nothing.
    std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Checked after every digit, so the int64 accumulator never overflows.
        if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    }
    return text[0] == '-' ? -value : value;
}

}  // namespace

std::optional<int32_t> qnhFromMessage(std::string_view message) {
    try {
        const auto json = nlohmann::json::parse(message);
        int64_t qnh = kStandardQnh;
        const nlohmann::json* value = nullptr;
        // A message that is valid JSON but not an object leaves value null and is logged as
        // carrying no QNH.
        if (json.is_object()) {
            auto it = json.find("QNH");
            if (it != json.end()) value = &*it;
        }
        // An explicit null, {} or [] counts the same as a missing member.
        if (value == nullptr || value->is_null() || (value->is_object() && value->empty()) ||
            (value->is_array() && value->empty())) {
            logBadInput("no QNH", fmt::format("no QNH {}", printableSample(message)));
            return std::nullopt;
        }
        // Unsigned is tested first because nlohmann also reports unsigned numbers as integers;
        // values beyond int32 throw and are logged by the catch below.
        if (value->is_number_unsigned()) {
            const auto u = value->get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) throw std::out_of_range("QNH out of range");
            qnh = static_cast<int64_t>(u);
        } else if (value->is_number_integer()) {
            qnh = value->get<int64_t>();
        } else if (value->is_number_float()) {
            // Rounded to nearest before the range check, e.g. 1012.6 becomes 1013.
            const double d = std::round(value->get<double>());
            if (!std::isfinite(d) || d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
                throw std::out_of_range("QNH out of range");
            qnh = static_cast<int64_t>(d);
        } else if (value->is_string()) {
            // Only plain decimal integers are accepted here, so "1013.2" or " 1013" is logged and
            // gives nothing.
            const auto text = value->get<std::string>();
            const auto parsed = parseDecimal(text);
            if (!parsed) {
                logBadInput("QNH string parse error",
                            fmt::format("QNH string parse error: {} in {}", printableSample(text), printableSample(message)),
                            true);
                return std::nullopt;
            }
            qnh = *parsed;
        } else {
            logBadInput("no QNH", fmt::format("no QNH {}", printableSample(message)));
            return std::nullopt;
        }
        if (qnh < std::numeric_limits<int32_t>::min() || qnh > std::numeric_limits<int32_t>::max())
            throw std::out_of_range("QNH out of range");
        // Example: 2992 * 0.33865307 = 1013.25, which llround makes 1013. The clamps then catch
        // anything still outside, e.g. 850 becomes 900 and 4000 converts to 1354 and becomes 1100.
        if (qnh > 1100) qnh = std::llround(static_cast<double>(qnh) * 0.33865307);  // hundredths of inHg
        if (qnh < 900) qnh = 900;
        if (qnh > 1100) qnh = 1100;
        return static_cast<int32_t>(qnh);
    } catch (const std::exception& e) {
        logBadInput("QNH exception",
                    fmt::format("Exception {}, in {}", printableSample(e.what()), printableSample(message)));
        return std::nullopt;
    }
}

QnhReceiver::QnhReceiver(uint16_t port) : UdpReceiver("QNH Reader", port) {}

void QnhReceiver::handleMessage(std::string_view message) {
    const auto qnh = qnhFromMessage(message);
    if (!qnh) return;
    // 1013 is published again on every message so the window keeps showing the stream as alive.
    if (*qnh == qnh_.load() && *qnh != kStandardQnh) return;
    qnh_.store(*qnh);
    currentQnh().store(*qnh);
    // A message that changes the value also returns a Stale QNH receiver to Running, since data
    // has just arrived.
    status().update([&](StatusFields& f) {
        f.qnh = *qnh;
        if (f.qnhReceiver == ReceiverState::Stale) f.qnhReceiver = ReceiverState::Running;
    });
    invalidateArea(kStatusArea);
}

void QnhReceiver::resetQnh() {
    qnh_.store(kStandardQnh);
    currentQnh().store(kStandardQnh);
    status().update([](StatusFields& f) { f.qnh = kStandardQnh; });
}

// Failure and a normal stop both show Stopped; only onStopped writes a log line.
void QnhReceiver::onConnected() {
    status().update([](StatusFields& f) { f.qnhReceiver = ReceiverState::Running; });
    invalidateArea(kStatusArea);
}

void QnhReceiver::onFailed() {
    status().update([](StatusFields& f) { f.qnhReceiver = ReceiverState::Stopped; });
    invalidateArea(kStatusArea);
}

void QnhReceiver::onStopped() {
    status().update([](StatusFields& f) { f.qnhReceiver = ReceiverState::Stopped; });
    invalidateArea(kStatusArea);
    logLine("QNH Reader has stopped");
}

}  // namespace lks
