/*
 * Builds the headless status line from one StatusFields value, mapping each state to a short word.
 * The fixed separators keep lines with equal states equal, so the front end's changed-line check
 * works by comparing strings.
 */
#include "ui/status_line.h"

#include <fmt/format.h>

namespace lks::ui {

namespace {
const char* receiverText(ReceiverState s) {
    switch (s) {
        case ReceiverState::Running: return "running";
        case ReceiverState::Stale: return "no data";
        case ReceiverState::Initial: return "waiting";
        case ReceiverState::Stopped: return "stopped";
    }
    // An out-of-range state reads as stopped, as in the painted colours.
    return "stopped";
}

std::string simText(const StatusFields& s) {
    if (!s.simConnected) return "not connected";
    return s.userAircraftKnown ? "connected, user aircraft known" : "connected, waiting for the user aircraft";
}

std::string realTrafficText(const StatusFields& s) {
    // A missing position server is reported before the connection flag is read.
    if (s.noPositionServer) return "no position server";
    return s.realTrafficConnected ? "connected" : "not connected";
}
}  // namespace

std::string statusLine(const StatusFields& s) {
    return fmt::format("STATUS sim: {} | RealTraffic: {} | weather: {} | traffic: {} | live: {} | qnh: {}", simText(s),
                       realTrafficText(s), receiverText(s.qnhReceiver), receiverText(s.trafficReceiver), s.liveAircraft,
                       s.qnh);
}

}  // namespace lks::ui
