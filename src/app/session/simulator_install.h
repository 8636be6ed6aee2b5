#pragma once
// Where the simulator is installed: read from the registry when the user has
// not typed a path.
#include <string>

namespace lks::session {

// Throws UserErrorException when no or two simulators are found and no
// folder parameters stand in for them.
void detectSimulatorInstallation();

// "5" or "6": from the install path, else P3D_VERSION.
int simulatorMajorVersion(const std::string& installPath, int p3dVersionParameter);

}  // namespace lks::session
