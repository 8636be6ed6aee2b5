/*
 * Paints the whole main window through a Painter. Background rectangles and separator lines come
 * first, then each band's texts from one status snapshot, then the message area, then a black
 * strip at the bottom. All texts except the option labels pass through drawText, which checks them
 * as UTF-8 and logs a text that fails instead of drawing it. Colours carry state: lime green for
 * good, yellow for waiting or pending, red for missing or stopped.
 */
#include "ui/main_window_paint.h"

#include <algorithm>
#include <fmt/format.h>

#include "core/log.h"
#include "core/parameters.h"
#include "core/status.h"
#include "core/text_encoding.h"
#include "core/version.h"

namespace lks::ui {

namespace {
constexpr const char* kCopyright = "(c) 2026 Larkspan";

// Text is checked as UTF-8 before drawing; a bad text is reported, not drawn.
void drawText(Painter& painter, int x, int y, const std::string& text, Rgb colour) {
    // The converted result is thrown away; the conversion serves only as a check that throws on
    // text that is not valid UTF-8.
    try {
        (void)utf8ToWide(text);
    } catch (const std::exception& e) {
        logLineUnlessStopping("TextOut utf8  to wide failed for '{}': {}", text, e.what());
        return;
    }
    painter.text(x, y, text, colour);
}

// Receiving green, waiting or without data yellow, its thread ended red.
Rgb receiverColour(ReceiverState s) {
    switch (s) {
        case ReceiverState::Running: return kLimeGreen;
        case ReceiverState::Initial:
        case ReceiverState::Stale: return kYellow;
        case ReceiverState::Stopped: return kRed;
    }
    // Reached only for a value outside the enumerators, which is then shown as stopped.
    return kRed;
}

void paintTitleBand(Painter& painter) {
    drawText(painter, 3, 7, fmt::format("Version {}", programVersionText()), kLimeGreen);
    drawText(painter, 390, 7, kProgramName, kLimeGreen);
    drawText(painter, 632, 7, kCopyright, kLimeGreen);
}

void paintStatusArea(Painter& painter, const StatusFields& s) {
    const Rgb lamp = simLampColour(s);
    painter.fillRect(kSimLamp, lamp);
    // A non-empty simText from the status replaces both default texts.
    const std::string simText = !s.simText.empty() ? s.simText : (s.simConnected ? "Simulator connected" : "Simulator not connected");
    drawText(painter, 5, 35, simText, lamp);
    const std::string userLine = userAircraftLine(s.userAircraftTitle, s.userStand);
    if (!userLine.empty()) drawText(painter, 5, 63, userLine, kLimeGreen);
    drawText(painter, 398, 63, "Sim", kBlack);
    // The label is lime green when connected, red when there is no position server, and yellow
    // while waiting.
    drawText(painter, 430, 63, "RT", s.realTrafficConnected ? kLimeGreen : (s.noPositionServer ? kRed : kYellow));
    // Without a position server, the connection text and the Weather and Traffic labels are left
    // out altogether; only the red label remains.
    if (!s.noPositionServer) {
        const std::string rtText = s.realTrafficConnected
                                       ? (s.editionText.empty() ? std::string("RealTraffic connected") : s.editionText)
                                       : std::string("Waiting for RealTraffic ...");
        drawText(painter, 458, 35, rtText, s.realTrafficConnected ? kLimeGreen : kYellow);
        drawText(painter, 458, 63, "Weather", receiverColour(s.qnhReceiver));
        drawText(painter, 458, 91, "Traffic", receiverColour(s.trafficReceiver));
    }
    drawText(painter, 5, 91, fmt::format("# liveries: {}", s.liveries), kLimeGreen);
    drawText(painter, 141, 91, fmt::format("# simaddon: {}", s.simAddonAirports), kLimeGreen);
    drawText(painter, 278, 91, fmt::format("# thirdp: {}", s.thirdPartyAirports), kLimeGreen);
    // The width specifiers pad these values to at least four and three characters.
    drawText(painter, 642, 63, fmt::format("qnh: {:4}", s.qnh), kLimeGreen);
    drawText(painter, 642, 91, fmt::format("live: {:3}", s.liveAircraft), kLimeGreen);
}

void paintParkingBand(Painter& painter, const StatusFields& s) {
    const ParkingBandFields& p = s.parking;
    constexpr int first = 399, second = 425;
    if (!p.airportLine.empty()) {
        // The airport line starts further right than the static parking text and carries " (h)"
        // when hourly is set.
        drawText(painter, 85, first, p.airportLine + (p.hourly ? " (h)" : ""), kLimeGreen);
    } else if (!s.staticParkingText.empty()) {
        drawText(painter, 5, first, s.staticParkingText, kLimeGreen);
    }
    const bool week = params::WEEK.value(), soft = params::PARK_SOFT.value();
    // With both options on, the marker is "*WS*"; with only one on, it is "*S*" or "*W*"; with
    // neither, nothing is drawn.
    if (week || soft) drawText(painter, 370, first, week && soft ? "*WS*" : (soft ? "*S*" : "*W*"), kYellow);
    drawText(painter, 430, first, fmt::format("qf: {}", p.qualityFactor), kLimeGreen);
    drawText(painter, 571, first, fmt::format("reserved stand: {}", p.reservedStand),
             p.reservedConfirmed ? kLimeGreen : kRed);
    drawText(painter, 748, first, fmt::format("# updates: {:4}", p.updates), kLimeGreen);

    drawText(painter, 5, second, fmt::format("# stands: {:3}", p.stands), kLimeGreen);
    drawText(painter, 111, second, fmt::format("parked live: {:3}", p.parkedLive), kLimeGreen);
    drawText(painter, 249, second, fmt::format("average fit: {}", p.averageFit), kLimeGreen);
    drawText(painter, 430, second, fmt::format("static: {:3}", p.staticCount), kLimeGreen);
    if (!p.staticPending.empty()) drawText(painter, 500, second, fmt::format(" ({})", p.staticPending), kYellow);
    drawText(painter, 708, second,
             p.maxPark >= 0 ? fmt::format("max park: {:3} (={} %)", p.maxPark, p.maxParkPercent)
                            : std::string("no max park live"),
             kLimeGreen);
}
}  // namespace

Rgb simLampColour(const StatusFields& s) {
    if (!s.simConnected) return kRed;
    return s.userAircraftKnown ? kLimeGreen : kYellow;
}

std::string userAircraftLine(const std::string& title, const std::string& userStand) {
    // At most 48 characters of the title, cut between characters, not inside one.
    size_t bytes = 0;
    int characters = 0;
    // The loop steps one character at a time using the lead byte's length. For "Café", 'C', 'a'
    // and 'f' take one byte each and 'é' (lead 0xC3, below 0xE0) takes two, giving 4 characters in
    // 5 bytes.
    while (bytes < title.size() && characters < 48) {
        const auto lead = static_cast<unsigned char>(title[bytes]);
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The clamp keeps a sequence cut short at the end of the string from running past it.
        bytes = std::min(title.size(), bytes + length);
        ++characters;
    }
    std::string line = title.substr(0, bytes);
    // An empty title with a known stand gives a line that starts with the comma.
    if (!userStand.empty()) line += ", user stand " + userStand;
    return line;
}

void paintMessageArea(Painter& painter, const MessageLines& lines) {
    const bool error = !lines.error.empty();
    const std::string& text = error ? lines.error : lines.message;
    // The area is filled even when the text is empty, so its colour still shows whether an error
    // is set.
    painter.fillRect(kMessageArea, error ? kRed : kLimeGreen);
    if (!text.empty()) drawText(painter, 3, 455, text, kYellow);
}

void paintMainWindow(Painter& painter) {
    painter.fillRect(kTitleBand, kBlack);
    painter.fillRect(kStatusArea, kBlack);
    painter.fillRect(kOptionsArea, kLightBlue);
    painter.fillRect(kParkingBand, kBlack);
    // The separators at 140 and 308 run the full width; the row lines between them stop at x 642.
    for (int y : {140, 308}) painter.line(0, y, kWindowWidth, y, kBlack);
    for (int y : {168, 196, 224, 252, 280}) painter.line(0, y, 642, y, kBlack);

    // One snapshot feeds every band, so all fields show the same moment.
    const StatusFields s = status().snapshot();
    paintTitleBand(painter);
    paintStatusArea(painter, s);
    paintOptionLabels(painter, s);
    paintParkingBand(painter, s);
    paintMessageArea(painter, messageLines());
    // Below the message area the client area has no region of its own: kept black.
    painter.fillRect({0, kMessageArea.bottom, kWindowWidth, kWindowHeight}, kBlack);
}

}  // namespace lks::ui
