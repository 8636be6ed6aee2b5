#pragma once
// The downloader behind the base layer's file fetcher, for single files the
// lower layers miss (airport files of the archive).
#include "core/file_fetcher.h"

namespace lks::update {

class DownloadFetcher final : public FileFetcher {
public:
    // Each fetch has a downloader (and so a handle) of its own: scan workers may fetch at once.
    bool fetch(const std::string& remotePath, const std::filesystem::path& target) override;
};

// Escapes what may not stand in a URL path; "%XX" escapes stay.
std::string escapeUrlPath(const std::string& path);

}  // namespace lks::update
