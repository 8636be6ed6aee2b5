#pragma once
// Keeping the window on a monitor: a stored position from a monitor no longer
// attached is pulled back so that the user can reach the window.
#include "core/window_port.h"

namespace lks::ui {

struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};

inline constexpr int kKeepVisible = 48;

// The window's new top-left: aligned to the work area's left or top where it
// is wider or taller than it, and with at least 48 pixels inside on every side.
Point keepOnWorkArea(const Rect& window, const Rect& workArea);

// What a front end knows of the screen: the work area of the monitor nearest
// to a rectangle, and where the window stands.
class MonitorHost {
public:
    virtual ~MonitorHost() = default;
    virtual Rect nearestWorkArea(const Rect& window) const = 0;
    virtual Point windowPosition() const = 0;
    virtual int windowWidth() const = 0;
    virtual int windowHeight() const = 0;
    // Without resizing, without changing the z-order, without activating.
    virtual void moveWindow(Point topLeft) = 0;
};

// A stored position at its parameter's minimum or maximum is replaced by the
// old values (clamped, saved); a position moved onto the monitor is stored in
// MAIN_WINDOW_X/Y (clamped, saved) and the window moved there.
void moveOntoMonitor(int oldX, int oldY, MonitorHost& host);

}  // namespace lks::ui
