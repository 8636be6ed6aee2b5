/*
 * Implements the shell calls with the Windows shell, the process token and the multimedia timer.
 */
#include "platform/shell.h"

#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>

namespace lks::platform {

bool shellOpen(const std::filesystem::path& path) {
    // ShellExecute returns a value above 32 on success.
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", path.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

bool processIsElevated() {
    HANDLE token = nullptr;
    // Any failure to open or read the token answers false, not elevated.
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool ok = ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    ::CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0;
}

// Each successful begin must be matched by an end with the same milliseconds.
bool beginTimerResolution(unsigned milliseconds) { return ::timeBeginPeriod(milliseconds) == TIMERR_NOERROR; }
void endTimerResolution(unsigned milliseconds) { ::timeEndPeriod(milliseconds); }

}  // namespace lks::platform
