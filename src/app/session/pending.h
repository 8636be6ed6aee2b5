#pragma once
#include <string_view>

namespace lks::session {

// A step whose subsystem this build does not have yet: says so once per
// process in the log and does nothing else.
void pendingStep(std::string_view what);

}  // namespace lks::session
