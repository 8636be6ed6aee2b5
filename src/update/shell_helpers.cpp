/*
 * Opens an existing path through the platform shell, and shows a message box when the parameters
 * folder or the manual cannot be opened.
 */
#include "update/shell_helpers.h"

#include "core/parameter_file.h"
#include "platform/message_box.h"
#include "platform/shell.h"

namespace fs = std::filesystem;

namespace lks::update {

bool openFolder(const fs::path& path) {
    std::error_code ec;
    // A missing path fails here, before the shell is asked.
    if (!fs::exists(path, ec)) return false;
    // A relative path is resolved against the current folder.
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return false;
    return platform::shellOpen(absolute);
}

void openParametersFolder() {
    fs::path folder = parametersPath().parent_path();
    // A bare file name has an empty parent; "." stands for the current folder.
    if (folder.empty()) folder = ".";
    if (!openFolder(folder))
        platform::messageBox("LKSP", "Could not open folder with parameters.xml");
}

void openManual() {
    if (!openFolder(fs::path("docs") / "Manual.pdf"))
        platform::messageBox("LKSP", "Could not open local folder with Manual");
}

}  // namespace lks::update
