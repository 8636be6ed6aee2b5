/*
 * keepOnWorkArea clamps a window rectangle into a work area and does nothing else. moveOntoMonitor
 * first puts back the old coordinates where a stored coordinate sits at its parameter's limit,
 * then clamps the stored position onto the nearest monitor, saves it and moves the window.
 */
#include "ui/monitor_placement.h"

#include <algorithm>

#include "core/parameter_file.h"
#include "core/parameters.h"

namespace lks::ui {

Point keepOnWorkArea(const Rect& window, const Rect& work) {
    const int width = window.right - window.left, height = window.bottom - window.top;
    int x = window.left, y = window.top;
    // A window wider than the work area starts at its left edge. Otherwise, with a work area of 0
    // to 1920, a window 880 wide at x 3000 becomes min(3000, 1872) = 1872, and the max against
    // -832 keeps it there, leaving 48 pixels visible.
    if (width > work.right - work.left) x = work.left;
    if (height > work.bottom - work.top) y = work.top;
    x = std::min(x, work.right - kKeepVisible);
    y = std::min(y, work.bottom - kKeepVisible);
    x = std::max(x, work.left - (width - kKeepVisible));
    y = std::max(y, work.top - (height - kKeepVisible));
    return {x, y};
}

namespace {
void replaceIfAtLimit(IntParameter& p, int old) {
    // A value strictly between the limits is kept as it is.
    if (p.value() != p.minimum() && p.value() != p.maximum()) return;
    p.setClamped(old);
    saveParameter(p);
}

void storeClamped(IntParameter& p, int value) {
    p.setClamped(value);
    saveParameter(p);
}
}  // namespace

void moveOntoMonitor(int oldX, int oldY, MonitorHost& host) {
    replaceIfAtLimit(params::MAIN_WINDOW_X, oldX);
    replaceIfAtLimit(params::MAIN_WINDOW_Y, oldY);
    const Point stored{params::MAIN_WINDOW_X.value(), params::MAIN_WINDOW_Y.value()};
    const Rect window{stored.x, stored.y, stored.x + host.windowWidth(), stored.y + host.windowHeight()};
    const Point placed = keepOnWorkArea(window, host.nearestWorkArea(window));
    // When the window already stands at the clamped position, nothing is saved or moved.
    if (placed == host.windowPosition()) return;
    storeClamped(params::MAIN_WINDOW_X, placed.x);
    storeClamped(params::MAIN_WINDOW_Y, placed.y);
    host.moveWindow(placed);
}

}  // namespace lks::ui
