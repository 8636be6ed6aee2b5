#pragma once
// The main thread's side: a message loop that receives posted window messages
// and a window (or none). The session reaches it through lks::WindowPort.
//
// What a front end (the FLTK window, the console, a native Windows window)
// implements, and nothing more:
//
//   1. A message loop on the main thread: post() from any thread queues a
//      WindowMessage; the loop hands each to the WindowMessageHandler, and
//      repaints when the handler leaves it (returns false).
//   2. Native controls built from controlTable() (ui/controls.h) in its
//      order: kind, place, size, caption, list height, created enabled or not.
//   3. Control state lives in the WindowModel (ui/window_model.h), not in the
//      native controls. WindowPort's control calls (setCheck, setEditText,
//      fillCombo, selectCombo, enableControl, setTopmost) come from any thread:
//      ModelFrontEnd below stores them in the model and calls
//      controlsChanged(); the front end then brings its native controls up to
//      date on the main thread (model.revision() tells when).
//   4. Each user action becomes one Command to model.handleCommand() on the
//      main thread: a check box click (the front end does not toggle it
//      itself), a combo box selection (entry index), Enter in an edit box
//      (with the box's text), a button click. Afterwards the controls are
//      brought up to date again.
//   5. Painting: paintMainWindow() (ui/main_window_paint.h) through the
//      front end's Painter (ui/painter.h), then the native controls on top.
//   6. The window position: normalPosition() and keepOnMonitor() (with
//      moveOntoMonitor of ui/monitor_placement.h).
#include <functional>
#include <memory>

#include "core/window_port.h"
#include "ui/window_model.h"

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

// The control half of WindowPort, kept in the model for every front end.
class ModelFrontEnd : public FrontEnd {
public:
    void setCheck(uint16_t id, bool checked) override {
        model_.setCheck(id, checked);
        controlsChanged();
    }
    void setEditText(uint16_t id, const std::string& text) override {
        model_.setEditText(id, text);
        controlsChanged();
    }
    void fillCombo(uint16_t id, const std::vector<std::string>& entries, const std::string& selected) override {
        model_.fillCombo(id, entries, selected);
        controlsChanged();
    }
    void selectCombo(uint16_t id, const std::string& selected) override {
        model_.selectCombo(id, selected);
        controlsChanged();
    }
    void enableControl(uint16_t id, bool enabled) override {
        model_.setEnabled(id, enabled);
        controlsChanged();
    }
    void setTopmost(bool topmost) override {
        model_.setTopmost(topmost);
        controlsChanged();
    }
    WindowModel& model() { return model_; }

protected:
    // Called on the calling thread after the model changed.
    virtual void controlsChanged() {}

    WindowModel model_;
};

// What the main thread does with a posted message; false leaves it to the
// front end (a repaint). The program's entry supplies it, so the front ends
// know nothing of the session they drive.
using WindowMessageHandler = std::function<bool(WindowMessage, FrontEnd&)>;

// Without a window: message and error lines go to the console, and once a
// second a status line when it changed; SIGINT and SIGTERM act as the close button.
std::unique_ptr<FrontEnd> makeHeadlessFrontEnd(WindowMessageHandler handler);

}  // namespace lks::ui
