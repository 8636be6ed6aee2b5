#include "platform/winsock_win32.h"

#include <winsock2.h>

namespace lks::platform {

bool ensureWinsock() {
    // Never cleaned up: the process ends with its sockets, and a WSACleanup at
    // exit would race threads still blocked in a receive.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

}  // namespace lks::platform
