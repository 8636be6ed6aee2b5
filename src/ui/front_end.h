#pragma once
// The main thread's side: a message loop that receives posted window messages
// and a window (or none). The session reaches it through lks::WindowPort.
#include <functional>
#include <memory>

#include "core/window_port.h"

namespace lks::ui {

class FrontEnd : public WindowPort {
public:
    // Runs until quit(); returns the quit code.
    virtual int runMessageLoop() = 0;
    virtual void quit(int exitCode) = 0;
    // The window's left and top, for saving at the end.
    virtual Rect normalPosition() const = 0;
    // Moves a stored position back onto the screen if it lies off every monitor.
    virtual void keepOnMonitor() {}
};

// What the main thread does with a posted message; false leaves it to the
// front end (a repaint). The program's entry supplies it, so the front ends
// know nothing of the session they drive.
using WindowMessageHandler = std::function<bool(WindowMessage, FrontEnd&)>;

// Without a window: message and error lines go to the console; SIGINT and
// SIGTERM act as the close button.
std::unique_ptr<FrontEnd> makeHeadlessFrontEnd(WindowMessageHandler handler);

}  // namespace lks::ui
