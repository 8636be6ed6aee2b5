#pragma once
// The FLTK window. Kept out of every header the rest includes: FLTK pulls in Xlib.
#include <memory>

#include "ui/front_end.h"

namespace lks::ui {

// Whether a display can be opened; decide before creating the window, as
// FLTK ends the process when it cannot open one.
bool windowSystemAvailable();
std::unique_ptr<FrontEnd> makeWindowFrontEnd(int x, int y, WindowMessageHandler handler);

}  // namespace lks::ui
