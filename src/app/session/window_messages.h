#pragma once
#include "core/window_port.h"
#include "ui/front_end.h"

namespace lks::session {

// What the main thread does with each posted message, whatever draws the window:
// start a session, end the program, the close button. Returns false for
// messages it leaves to the front end (repaints).
bool handleWindowMessage(WindowMessage message, ui::FrontEnd& frontEnd);

}  // namespace lks::session
