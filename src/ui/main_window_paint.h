#pragma once
#include <string>

#include "core/messages.h"
#include "core/status.h"
#include "ui/painter.h"

namespace lks::ui {

inline constexpr int kWindowWidth = 880;
inline constexpr int kWindowHeight = 516;
// The simulator lamp in the status area.
inline constexpr Rect kSimLamp{397, 30, 426, 113};

// The message area: the error line on red, else the message line on lime green.
void paintMessageArea(Painter& painter, const MessageLines& lines);

// The whole window: bands, separators, the status fields, the options'
// labels, the parking band and the message area. The window never erases its
// background: every pixel outside the controls is painted here.
void paintMainWindow(Painter& painter);

// The labels of the options area, yellow or grey where their option says so.
void paintOptionLabels(Painter& painter, const StatusFields& s);

// Lime green: connected with the user aircraft known; yellow: connected without it; red: not connected.
Rgb simLampColour(const StatusFields& s);

// The user aircraft title cut to 48 characters, with ", user stand {}" when a stand is known.
std::string userAircraftLine(const std::string& title, const std::string& userStand);

}  // namespace lks::ui
