/*
 * Checks that the shell helpers refuse paths that do not exist. The working folder is an empty
 * temporary folder, and the parameters path points below a folder that is missing. Message boxes
 * are recorded as "title: text" instead of being shown.
 */
#include <gtest/gtest.h>

#include "core/parameter_file.h"
#include "platform/message_box.h"
#include "support/test_support.h"
#include "update/shell_helpers.h"

namespace lks::update {
namespace {

namespace fs = std::filesystem;

// Only paths that do not exist: they never reach the desktop's file manager.
TEST(ShellHelpers, AMissingPathIsNotHandedToTheShellAndTheUserIsTold) {
    test::TempDir dir;
    test::ScopedCurrentDir cwd(dir.path());
    std::vector<std::string> boxes;
    platform::installMessageBox([&](const std::string& title, const std::string& text) {
        boxes.push_back(title + ": " + text);
    });
    const fs::path previous = parametersPath();
    setParametersPath(dir / "gone" / "parameters.xml");

    // openFolder only returns false and shows no box. Both expected boxes come from the two
    // helpers after it.
    EXPECT_FALSE(openFolder(dir / "missing"));
    openManual();
    openParametersFolder();

    setParametersPath(previous);
    platform::installMessageBox({});
    EXPECT_EQ(boxes, (std::vector<std::string>{"LKSP: Could not open local folder with Manual",
                                               "LKSP: Could not open folder with parameters.xml"}));
}

}  // namespace
}  // namespace lks::update
