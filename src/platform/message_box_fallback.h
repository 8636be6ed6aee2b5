#pragma once
// The platform's own way to show a message when no front end installed one.
#include <string>

namespace lks::platform {

void showFallbackMessage(const std::string& title, const std::string& text);

}  // namespace lks::platform
