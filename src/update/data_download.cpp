/*
 * Builds the server address of a data file under the program's major version; for major version 3
 * this is base + "downloads/3/" + name. The file is then fetched through a Downloader. Files
 * ending in ".enc" get a check that reads the whole downloaded part and passes it to
 * streamVerifyComplete; a throw from that check makes the Downloader reject the download.
 */
#include "update/data_download.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/log.h"
#include "core/version.h"
#include "liveries/stream_decrypt.h"

namespace fs = std::filesystem;

namespace lks::update {

namespace {
void verifyEncrypted(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only a stream error counts as a read failure here; reaching the end of the file is the
    // normal stop.
    if (in.bad()) throw std::runtime_error("cannot read " + file.string());
    streamVerifyComplete(content);
}
}  // namespace

std::string dataFileUrl(const std::string& remoteName) {
    return baseAddress() + "downloads/" + std::to_string(kProgramVersion.major) + "/" + remoteName;
}

bool downloadDataFile(Downloader& downloader, const std::string& remoteName, const fs::path& target) {
    const std::string url = dataFileUrl(remoteName);
    Downloader::Check check;
    // Any other extension leaves check empty, and download then skips the check.
    if (target.extension() == ".enc") check = &verifyEncrypted;
    if (downloader.download(url, target, true, check)) {
        logLine("Downloaded '{}' to '{}'", url, target.string());
        return true;
    }
    logErrorLine("Downloading '{}' failed !", url);
    return false;
}

}  // namespace lks::update
