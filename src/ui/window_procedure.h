#pragma once
#include "app/window_port.h"
#include "ui/front_end.h"

namespace lks::ui {

// What the main thread does with each posted message, whatever draws the window.
// Returns false for messages it leaves to the front end (repaints).
bool handleWindowMessage(WindowMessage message, FrontEnd& frontEnd);

}  // namespace lks::ui
