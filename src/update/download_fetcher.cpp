#include "update/download_fetcher.h"

#include <cctype>
#include <fmt/format.h>

#include "update/downloader.h"

namespace lks::update {

// Archive names may carry spaces (listed as "%20" or plain); the URL gets
// every such byte escaped, and an escape already there stays as it is.
std::string escapeUrlPath(const std::string& path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        const bool escaped = c == '%' && i + 2 < path.size() &&
                             std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
                             std::isxdigit(static_cast<unsigned char>(path[i + 2]));
        const bool plain = std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain || escaped) out += static_cast<char>(c);
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

bool DownloadFetcher::fetch(const std::string& remotePath, const std::filesystem::path& target) {
    Downloader downloader;
    return downloader.download(baseAddress() + escapeUrlPath(remotePath), target, true);
}

}  // namespace lks::update
