#pragma once
// Where the Windows known folders live on this platform.
//   AppData          $XDG_CONFIG_HOME, else $HOME/.config
//   Documents        $HOME/Documents
//   public Documents $LKS_PUBLIC_DOCUMENTS, else /var/lib/Larkspan_P3D/PublicDocuments
//   Program Files    none
#include <filesystem>
#include <optional>

namespace lks::platform {

std::optional<std::filesystem::path> appDataFolder();
std::optional<std::filesystem::path> documentsFolder();
std::optional<std::filesystem::path> publicDocumentsFolder();
std::optional<std::filesystem::path> programFilesFolder();

}  // namespace lks::platform
