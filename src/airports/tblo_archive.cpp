/*
 * Collects the generated third-party airport files that the airport database does not know into an
 * archive folder and zips that folder. archiveThirdPartyAirports empties the folder, copies in
 * each unknown airport file and counts the copies. When there are any, it calls zipFolder; with a
 * window, it also opens the folder and enables the archive button. zipFolder lists the files
 * before creating the archive and reports success by whether the archive closed.
 */
#include "airports/tblo_archive.h"

#include <fmt/format.h>
#include <fstream>
#include <iterator>

#include "airports/zip_writer.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "core/window_port.h"
#include "platform/shell.h"

namespace lks {

namespace fs = std::filesystem;

namespace {

// Control id of the button enabled once an archive has been made.
constexpr uint16_t kTbloButton = 32804;

// Reads every byte; false only when the file cannot be opened or the stream ends in a bad state.
bool readWhole(const fs::path& file, std::vector<uint8_t>& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Counts only regular files directly in the folder with the extension ".xml", matched
// case-sensitively. A listing error stops the count at what was found so far.
std::size_t countXmlFiles(const fs::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_regular_file(typeEc) && it->path().extension() == ".xml") ++n;
    }
    return n;
}

}  // namespace

// Any old archive is removed first. Files that cannot be read or added are logged and left out, so
// the result depends only on whether the archive closed.
bool zipFolder(const fs::path& source, const fs::path& target) {
    logLine("[zip] Source dir : {}", source.string());
    logLine("[zip] Target file: {}", target.string());
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        logLine("[zip] Not a directory: {}", source.string());
        return false;
    }
    if (fs::exists(target, ec)) {
        logLine("[zip] Removing old zip {}", target.string());
        fs::remove(target, ec);
    }
    // Listed before the archive exists, so the archive never packs itself.
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_regular_file(typeEc) && it->path() != target) files.push_back(it->path());
    }
    ZipWriter zip(target);
    if (!zip.isOpen()) {
        logLine("[zip] Could not open archive for writing");
        return false;
    }
    int added = 0;
    for (const fs::path& file : files) {
        std::vector<uint8_t> bytes;
        if (!readWhole(file, bytes)) {
            logLine("[zip] READ FAIL: {}", file.string());
            continue;
        }
        // Entry names are relative to the source folder and use forward slashes, for example
        // "sub/EGLL.xml".
        const std::string name = file.lexically_relative(source).generic_string();
        const std::size_t size = bytes.size();
        logLine("[zip] Adding (data) {} -> {} ({} bytes)", file.string(), name, size);
        if (!zip.addData(name, std::move(bytes))) {
            logLine("[zip] ERROR addData({})", name);
            continue;
        }
        ++added;
    }
    const bool closed = zip.close();
    const bool exists = fs::exists(target, ec);
    // A size that cannot be read is reported as 0.
    const auto size = exists ? fs::file_size(target, ec) : 0;
    logLine("[zip] Added {} files, ok_close={}, exists={}, size={} bytes", added, closed, exists, ec ? 0 : size);
    return closed;
}

// Only airports that isKnownAirport rejects are copied, because known ones need no learning.
// Returns the count of .xml files in the archive folder afterwards; when that is 0, no archive is
// made.
int archiveThirdPartyAirports(const std::vector<std::string>& icaos,
                              const std::function<bool(std::string_view)>& isKnownAirport, const TbloPaths& paths) {
    std::error_code ec;
    fs::create_directories(paths.tblo, ec);
    // Copies of an earlier scan would be mailed again.
    gf_removeXMLFilesFromDirectory(paths.tblo);
    for (const std::string& icao : icaos) {
        if (!isKnownAirport(icao)) continue;
        const fs::path source = paths.thirdParty / (icao + ".xml");
        const fs::path target = paths.tblo / (icao + ".xml");
        // Overwrites any file of the same name. A failed copy is logged and that airport is
        // skipped; `ec` is reused, and each call sets it afresh.
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            logErrorLine("'{}' failed to copy '{}': {}", source.string(), target.string(), ec.message());
            continue;
        }
        logLine("{} copied to {}", source.string(), paths.tblo.string());
        // A .txt beside the airport file is a leftover of an earlier learning round.
        const fs::path marker = paths.thirdParty / (icao + ".txt");
        const bool exists = fs::exists(marker, ec);
        if (ec) {
            logLine("exists({}) failed: {}", marker.string(), ec.message());
        } else if (exists && !fs::remove(marker, ec)) {
            logLine("remove({}) failed: {}", marker.string(), ec.message());
        }
    }
    const std::size_t files = countXmlFiles(paths.tblo);
    if (files == 0) {
        logLine("All your third party airports are recognised, no off line learning needed.");
        return 0;
    }
    if (!zipFolder(paths.tblo, paths.zip())) logErrorLine("Zippen TBLO folder failed");
    // Without a window the archive is still made, but the folder is not opened and no button is
    // enabled.
    if (WindowPort* port = windowPort()) {
        openArchiveFolder(paths);
        port->enableControl(kTbloButton, true);
    }
    logLine("{}", fmt::format("\n! Mail {} to ", paths.zip().string()) + std::string(kSupportAddress) + "\n");
    return static_cast<int>(files);
}

bool openArchiveFolder(const TbloPaths& paths) { return platform::shellOpen(paths.tblo); }

}  // namespace lks
