#include "ui/close_signals.h"

#include <windows.h>

#include <atomic>

namespace lks::ui {

namespace {
std::atomic<int> gCloseSignals{0};

// Ctrl-C, Ctrl-Break and the console's close button all stand for the close
// button. Windows ends the process soon after this handler returns from a
// close event, so that one waits a moment for the loop to close in order.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        ++gCloseSignals;
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        ++gCloseSignals;
        ::Sleep(4000);
        return TRUE;
    default:
        return FALSE;
    }
}
}  // namespace

void installCloseSignalHandlers() { ::SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

int closeSignalCount() { return gCloseSignals.load(); }

}  // namespace lks::ui
