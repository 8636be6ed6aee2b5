#include "update/admin_check.h"

#include <fstream>

#include "platform/shell.h"

namespace fs = std::filesystem;

namespace lks::update {

bool folderIsWritable(const fs::path& folder) {
    const fs::path probe = folder / ".write_test.tmp";
    // A path opens as it is on every platform (wide on Windows).
    std::ofstream f(probe, std::ios::binary);
    if (!f) return false;
    f.put('x');
    const bool wrote = static_cast<bool>(f);
    f.close();
    const bool closed = !f.fail();
    std::error_code ec;
    fs::remove(probe, ec);
    return wrote && closed;
}

// Windows also asks whether the folder lies under Program Files; this
// platform has no such folder, so the write test alone decides.
std::string installerNeedsAdmin(const fs::path& folder, bool elevated) {
    return !elevated && !folderIsWritable(folder) ? kNeedsAdminText : kNoAdminText;
}

std::string installerNeedsAdmin(const fs::path& folder) {
    return installerNeedsAdmin(folder, platform::processIsElevated());
}

}  // namespace lks::update
