#pragma once
#include <FL/Fl_Window.H>

namespace lks::ui {

// Asks the window manager to keep the window above others (or not). Without
// a window manager nothing happens.
void setWindowTopmost(Fl_Window& window, bool topmost);

}  // namespace lks::ui
