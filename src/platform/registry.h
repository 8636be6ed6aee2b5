#pragma once
// The few registry values the program reads. On Windows this is the
// registry itself; elsewhere a stand-in: an INI-style file with one section per
// key path, e.g.
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Lockheed Martin\Prepar3D v5]
//   SetupPath=/opt/Prepar3D v5
//
// The file is $LKS_REGISTRY_FILE, else <AppData>/Larkspan_P3D-registry.ini
// (registryFilePath() is empty on Windows). Key paths compare without regard
// to case, as on Windows.
#include <filesystem>
#include <optional>
#include <string>

namespace lks::platform {

enum class Hive { LocalMachine, CurrentUser };

std::filesystem::path registryFilePath();
bool registryKeyExists(Hive hive, const std::string& keyPath);
std::optional<std::string> registryReadString(Hive hive, const std::string& keyPath, const std::string& valueName);

}  // namespace lks::platform
