/*
 * Finds the simulator install path in the registry and fills the install path box and parameters
 * from it. detectSimulatorInstallation throws user error 99 when both version keys exist or the
 * setup path is missing. It also throws when neither key exists, unless a folder parameter is set.
 * simulatorMajorVersion reads the version off a path.
 */
#include "app/session/simulator_install.h"

#include "core/log.h"
#include "core/messages.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/user_error.h"
#include "core/window_port.h"
#include "platform/registry.h"

namespace lks::session {

namespace {
constexpr const char* kV5Key = "SOFTWARE\\Lockheed Martin\\Prepar3D v5";
constexpr const char* kV6Key = "SOFTWARE\\Lockheed Martin\\Prepar3D v6";
constexpr const char* kNoPathText = "No P3D install path detected. Type the full Install Path above, then press Enter";
constexpr uint16_t kInstallPathBox = 32788;

void clearInstallPath() {
    if (auto* port = windowPort()) port->setEditText(kInstallPathBox, "");
    params::ALL_INSTALL_PATH.set("");
}

bool anyFolderParameterSet() {
    for (const auto& p : params::lfolder)
        if (!p.empty()) return true;
    for (const auto& p : params::afolder)
        if (!p.empty()) return true;
    return false;
}
}  // namespace

void detectSimulatorInstallation() {
    using platform::Hive;
    const bool v5 = platform::registryKeyExists(Hive::LocalMachine, kV5Key);
    const bool v6 = platform::registryKeyExists(Hive::LocalMachine, kV6Key);
    // Both version keys present is ambiguous, so the user must type the path.
    if (v5 && v6)
        throw UserErrorException(
            99, "More than one P3D version detected. Type the full Install Path to the wanted version above, then press Enter");
    if (!v5 && !v6) {
        showMessage("P3D not detected?", true);
        // A set lfolder or afolder entry lets the run go on without an install path.
        if (anyFolderParameterSet()) return;
        clearInstallPath();
        throw UserErrorException(99, kNoPathText);
    }
    logLine("{} detected", v5 ? "P3Dv5" : "P3Dv6");
    const auto path = platform::registryReadString(Hive::LocalMachine, v5 ? kV5Key : kV6Key, "SetupPath");
    // A missing or empty SetupPath clears the box and the parameter before the error, so no stale
    // path stays shown.
    if (!path || path->empty()) {
        clearInstallPath();
        throw UserErrorException(99, kNoPathText);
    }
    if (auto* port = windowPort()) port->setEditText(kInstallPathBox, *path);
    params::ALL_INSTALL_PATH.set(*path);
    // Only SIM_INSTALL_PATH is saved; ALL_INSTALL_PATH is set for this run.
    setAndSave(params::SIM_INSTALL_PATH, *path);
}

int simulatorMajorVersion(const std::string& installPath, int p3dVersionParameter) {
    // v5 is tested first, so a path holding both v5 and v6 gives 5; a path with neither falls back
    // to the parameter.
    if (installPath.find("v5") != std::string::npos || installPath.find("V5") != std::string::npos) return 5;
    if (installPath.find("v6") != std::string::npos || installPath.find("V6") != std::string::npos) return 6;
    return p3dVersionParameter;
}

}  // namespace lks::session
