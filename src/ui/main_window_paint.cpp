#include "ui/main_window_paint.h"

#include <fmt/format.h>

#include "core/log.h"
#include "core/status.h"
#include "core/text_encoding.h"
#include "core/version.h"

namespace lks::ui {

namespace {
// Text is checked as UTF-8 before drawing; a bad text is reported, not drawn.
void drawText(Painter& painter, int x, int y, const std::string& text, Rgb colour) {
    try {
        (void)utf8ToWide(text);
    } catch (const std::exception& e) {
        logLineUnlessStopping("TextOut utf8  to wide failed for '{}': {}", text, e.what());
        return;
    }
    painter.text(x, y, text, colour);
}

const char* receiverText(ReceiverState s) {
    switch (s) {
        case ReceiverState::Running: return "running";
        case ReceiverState::Stale: return "no data";
        case ReceiverState::Initial: return "waiting";
        case ReceiverState::Stopped: return "stopped";
    }
    return "";
}
}  // namespace

void paintMessageArea(Painter& painter, const MessageLines& lines) {
    const bool error = !lines.error.empty();
    const std::string& text = error ? lines.error : lines.message;
    painter.fillRect(kMessageArea, error ? kRed : kLimeGreen);
    if (!text.empty()) drawText(painter, 3, 455, text, kYellow);
}

void paintMainWindow(Painter& painter) {
    painter.fillRect(kTitleBand, kBlack);
    painter.fillRect(kStatusArea, kBlack);
    painter.fillRect(kOptionsArea, kLightBlue);
    painter.fillRect(kParkingBand, kBlack);
    for (int y : {140, 308}) painter.line(0, y, kWindowWidth, y, kBlack);
    for (int y : {168, 196, 224, 252, 280}) painter.line(0, y, 642, y, kBlack);

    const StatusFields s = status().snapshot();
    drawText(painter, 5, 6, fmt::format("{} {} for {}", kProgramName, programVersionText(), kSimulatorNames), kWhite);
    if (!s.editionText.empty()) drawText(painter, 500, 6, s.editionText, kWhite);
    drawText(painter, 5, 34, fmt::format("Simulator: {}", s.simConnected ? (s.simText.empty() ? "connected" : s.simText) : "not connected"),
             s.simConnected ? kLimeGreen : kYellow);
    drawText(painter, 5, 52,
             s.noPositionServer ? std::string("RealTraffic: no position server")
                                : fmt::format("RealTraffic: {}", s.realTrafficConnected ? "connected" : "not connected"),
             s.realTrafficConnected ? kLimeGreen : kYellow);
    drawText(painter, 5, 70,
             fmt::format("Traffic {}  Weather {}  QNH {} hPa", receiverText(s.trafficReceiver),
                         receiverText(s.qnhReceiver), s.qnh),
             kWhite);
    drawText(painter, 5, 88,
             fmt::format("Live aircraft {}  Liveries {}  Add-on airports {} / {}", s.liveAircraft, s.liveries,
                         s.simAddonAirports, s.thirdPartyAirports),
             kWhite);
    if (!s.userStand.empty()) drawText(painter, 500, 34, fmt::format("Stand {}", s.userStand), kWhite);
    if (!s.staticParkingText.empty()) drawText(painter, 5, 400, s.staticParkingText, kWhite);
    paintMessageArea(painter, messageLines());
}

}  // namespace lks::ui
