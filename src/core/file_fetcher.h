#pragma once
// Fetching one file from the download server, for the layers below the
// downloader (the airport archive reads missing files through it). The
// session installs the real downloader; until then there is none.
#include <filesystem>
#include <string>

namespace lks {

class FileFetcher {
public:
    virtual ~FileFetcher() = default;
    // Downloads the server's base address + remotePath (for example
    // "downloads/P3D/archive/stock/LSZH.xml") into target. True on success;
    // on failure nothing is left at target.
    virtual bool fetch(const std::string& remotePath, const std::filesystem::path& target) = 0;
};

// nullptr removes it. The fetcher must outlive every use.
void installFileFetcher(FileFetcher* fetcher);
// The installed fetcher, or nullptr.
FileFetcher* fileFetcher();

}  // namespace lks
