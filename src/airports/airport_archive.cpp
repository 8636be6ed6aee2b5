/*
 * Works out where an airport's XML file lives under the base folder's "airports" directory, and
 * fetches it when it is missing. Archive files are looked up in a fixed order of folders, and
 * findOnDisk returns the first hit. When nothing is on disk, findArchive returns a stock path
 * together with a remote path, and that pair is what downloadAirportFile takes. Learned files sit
 * in a sub-folder named by originText of their origin.
 */
#include "airports/airport_archive.h"

#include <system_error>

#include "core/file_fetcher.h"
#include "core/log.h"

namespace lks {

namespace fs = std::filesystem;

// The final return covers a value outside the three enumerators, which a cast can produce, and
// maps it to "stock".
std::string_view originText(AirportOrigin origin) {
    switch (origin) {
    case AirportOrigin::Stock: return "stock";
    case AirportOrigin::SimAddon: return "simaddon";
    case AirportOrigin::ThirdParty: return "thirdparty";
    }
    return "stock";
}

std::optional<ArchiveLocation> AirportFolders::findOnDisk(std::string_view icao) const {
    // The order is the priority: the first folder holding the file wins, so a third-party file
    // hides a sim add-on or stock file of the same airport.
    static const std::pair<const char*, AirportOrigin> kFolders[] = {
        {"my_thirdparty2024", AirportOrigin::ThirdParty},
        {"my_thirdparty", AirportOrigin::ThirdParty},
        {"my_simaddon", AirportOrigin::SimAddon},
        {"stock", AirportOrigin::Stock},
    };
    const std::string name = std::string(icao) + ".xml";
    for (const auto& [folder, origin] : kFolders) {
        // The error_code overload makes a filesystem error count as "not there" instead of
        // throwing.
        std::error_code ec;
        const fs::path p = airports() / folder / name;
        if (fs::is_regular_file(p, ec)) return ArchiveLocation{p, origin, {}};
    }
    return std::nullopt;
}

ArchiveLocation AirportFolders::findArchive(std::string_view icao) const {
    if (auto onDisk = findOnDisk(icao)) return *onDisk;
    const std::string name = std::string(icao) + ".xml";
    // Nothing on disk: the local path is where the download should land and the remote path names
    // the same file on the server, e.g. "EGLL" gives airports/stock/EGLL.xml and
    // "downloads/P3D/archive/stock/EGLL.xml".
    return ArchiveLocation{airports() / "stock" / name, AirportOrigin::Stock, "downloads/P3D/archive/stock/" + name};
}

fs::path AirportFolders::learnedFile(std::string_view icao, AirportOrigin origin) const {
    return airports() / "learned" / std::string(originText(origin)) / (std::string(icao) + ".xml");
}

std::optional<fs::path> AirportFolders::findLearned(std::string_view icao) const {
    for (AirportOrigin o : {AirportOrigin::ThirdParty, AirportOrigin::SimAddon, AirportOrigin::Stock}) {
        std::error_code ec;
        const fs::path p = learnedFile(icao, o);
        if (fs::is_regular_file(p, ec)) return p;
    }
    return std::nullopt;
}

bool downloadAirportFile(const std::string& remotePath, const fs::path& target) {
    bool ok = false;
    try {
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        // With no fetcher installed, ok stays false and the call ends as a failure.
        if (FileFetcher* fetcher = fileFetcher()) ok = fetcher->fetch(remotePath, target);
    } catch (const std::exception& e) {
        logLine("{} exception: {}", "downloadAirportFile", e.what());
        ok = false;
    }
    std::error_code ec;
    // A fetch that reports success but leaves no regular file still counts as a failure.
    if (ok && !fs::is_regular_file(target, ec)) ok = false;
    if (!ok) {
        // Clears any partial file, so a later findOnDisk cannot take it for the stock archive.
        fs::remove(target, ec);
        logLine("failed to download: '{}'", remotePath);
    }
    return ok;
}

}  // namespace lks
