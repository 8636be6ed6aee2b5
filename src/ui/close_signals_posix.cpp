/*
 * Counts each SIGINT and SIGTERM in a volatile sig_atomic_t; polling loops treat any change in the
 * count as a close request.
 */
#include "ui/close_signals.h"

#include <csignal>

namespace lks::ui {

namespace {
volatile std::sig_atomic_t gCloseSignals = 0;
extern "C" void onCloseSignal(int) { gCloseSignals = gCloseSignals + 1; }
}  // namespace

void installCloseSignalHandlers() {
    std::signal(SIGINT, onCloseSignal);
    std::signal(SIGTERM, onCloseSignal);
}

int closeSignalCount() { return gCloseSignals; }

}  // namespace lks::ui
