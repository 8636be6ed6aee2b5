/*
 * Keeps the installed window port in an atomic pointer and passes posts and repaints to it. Calls
 * do nothing while no port is installed.
 */
#include "core/window_port.h"

#include <atomic>

namespace lks {

namespace {
std::atomic<WindowPort*>& port() {
    static std::atomic<WindowPort*> p{nullptr};
    return p;
}
}  // namespace

// Only the pointer is stored, so the front end must keep the port alive for as long as it stays
// installed.
void installWindowPort(WindowPort* p) { port().store(p); }
WindowPort* windowPort() { return port().load(); }

void postToMainWindow(WindowMessage message) {
    if (auto* p = windowPort()) p->post(message);
}

void invalidateArea(const Rect& area) {
    if (auto* p = windowPort()) p->invalidate(area);
}

}  // namespace lks
