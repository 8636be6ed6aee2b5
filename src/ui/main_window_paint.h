#pragma once
#include "core/messages.h"
#include "ui/painter.h"

namespace lks::ui {

inline constexpr int kWindowWidth = 880;
inline constexpr int kWindowHeight = 516;

// The message area: the error line on red, else the message line on lime green.
void paintMessageArea(Painter& painter, const MessageLines& lines);

// The whole window as far as this build shows it: bands, separators, status
// texts and the message area.
void paintMainWindow(Painter& painter);

}  // namespace lks::ui
