#pragma once
#include <functional>
#include <string>

namespace lks::platform {

// A modal message to the user: the window front end installs a dialog;
// without one the text goes to stderr (on Windows: to the console when the
// program has one, else to a system message box).
void messageBox(const std::string& title, const std::string& text);
void installMessageBox(std::function<void(const std::string&, const std::string&)> show);

}  // namespace lks::platform
