#pragma once
// The headless front end's status: one console line, printed when it changed.
#include <string>

#include "core/status.h"

namespace lks::ui {

// "STATUS sim: {} | RealTraffic: {} | weather: {} | traffic: {} | live: {} | qnh: {}"
std::string statusLine(const StatusFields& s);

}  // namespace lks::ui
