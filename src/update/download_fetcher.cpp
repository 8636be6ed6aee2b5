#include "update/download_fetcher.h"

#include "update/downloader.h"

namespace lks::update {

bool DownloadFetcher::fetch(const std::string& remotePath, const std::filesystem::path& target) {
    Downloader downloader;
    return downloader.download(baseAddress() + remotePath, target, true);
}

}  // namespace lks::update
