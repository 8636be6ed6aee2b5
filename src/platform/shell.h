#pragma once
#include <filesystem>

namespace lks::platform {

// Opens a file or folder with the desktop's handler (xdg-open). False when
// there is none or it failed to start.
bool shellOpen(const std::filesystem::path& path);

// Effective user id 0 stands for an elevated process token.
bool processIsElevated();

// The system timer needs no resolution request here; kept so callers read as on any platform.
bool beginTimerResolution(unsigned milliseconds);
void endTimerResolution(unsigned milliseconds);

}  // namespace lks::platform
