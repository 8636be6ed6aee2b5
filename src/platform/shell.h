#pragma once
#include <filesystem>

namespace lks::platform {

// Opens a file or folder with the desktop's handler (the shell's "open" verb
// on Windows, xdg-open elsewhere). False when there is none or it failed to start.
bool shellOpen(const std::filesystem::path& path);

// Whether the process token is elevated (elsewhere: effective user id 0).
bool processIsElevated();

// Asks Windows for a finer system timer while the program runs; elsewhere a no-op.
bool beginTimerResolution(unsigned milliseconds);
void endTimerResolution(unsigned milliseconds);

}  // namespace lks::platform
