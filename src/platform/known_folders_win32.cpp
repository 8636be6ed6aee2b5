/*
 * Maps each known folder onto a Shell known-folder ID through one helper.
 */
#include "platform/known_folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace lks::platform {

namespace {
std::optional<std::filesystem::path> knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    std::optional<std::filesystem::path> result;
    // The path is copied into the result before the Shell buffer is freed, the buffer is freed
    // whether or not the call succeeded, and an empty path counts as absent.
    if (SUCCEEDED(hr) && path != nullptr && *path != L'\0') result = std::filesystem::path(path);
    ::CoTaskMemFree(path);
    return result;
}
}  // namespace

std::optional<std::filesystem::path> appDataFolder() { return knownFolder(FOLDERID_RoamingAppData); }
std::optional<std::filesystem::path> documentsFolder() { return knownFolder(FOLDERID_Documents); }
std::optional<std::filesystem::path> publicDocumentsFolder() { return knownFolder(FOLDERID_PublicDocuments); }
std::optional<std::filesystem::path> programFilesFolder() { return knownFolder(FOLDERID_ProgramFiles); }

}  // namespace lks::platform
