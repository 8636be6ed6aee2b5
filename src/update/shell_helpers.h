#pragma once
// Opening folders and documents for the user in the desktop's file manager.
#include <filesystem>

namespace lks::update {

// The path must exist; its absolute form goes to the shell.
bool openFolder(const std::filesystem::path& path);

// The folder holding parameters.xml; a message box when it fails.
void openParametersFolder();
// docs/Manual.pdf of the program folder; a message box when it fails.
void openManual();

}  // namespace lks::update
