/*
 * Derives the known folders from environment variables; fromEnv treats an unset variable and an
 * empty one alike as absent.
 */
#include "platform/known_folders.h"

#include <cstdlib>

namespace lks::platform {

namespace {
std::optional<std::filesystem::path> fromEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::filesystem::path(v);
}
}  // namespace

std::optional<std::filesystem::path> appDataFolder() {
    if (auto xdg = fromEnv("XDG_CONFIG_HOME")) return xdg;
    if (auto home = fromEnv("HOME")) return *home / ".config";
    return std::nullopt;
}

std::optional<std::filesystem::path> documentsFolder() {
    if (auto home = fromEnv("HOME")) return *home / "Documents";
    return std::nullopt;
}

std::optional<std::filesystem::path> publicDocumentsFolder() {
    if (auto p = fromEnv("LKS_PUBLIC_DOCUMENTS")) return p;
    // The public documents folder always has a value: a fixed path when the variable is unset or
    // empty.
    return std::filesystem::path("/var/lib/Larkspan_P3D/PublicDocuments");
}

std::optional<std::filesystem::path> programFilesFolder() { return std::nullopt; }

}  // namespace lks::platform
