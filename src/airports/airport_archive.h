#pragma once
// Where airport files live: the archive folders on disk, the download of a
// missing archive file, and the learned files the program writes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lks {

enum class AirportOrigin { Stock, SimAddon, ThirdParty };
// "stock", "simaddon", "thirdparty": also the learned sub-folder.
std::string_view originText(AirportOrigin origin);

struct ArchiveLocation {
    std::filesystem::path path;  // where the file is (or will be once downloaded)
    AirportOrigin origin = AirportOrigin::Stock;
    std::string remotePath;      // empty when the file is on disk
};

class AirportFolders {
public:
    // `base` is the folder holding "airports" (the program folder; tests use their own).
    explicit AirportFolders(std::filesystem::path base = {}) : base_(std::move(base)) {}
    const std::filesystem::path& base() const { return base_; }
    std::filesystem::path airports() const { return base_ / "airports"; }

    // The archive file of an airport: the first of my_thirdparty2024, my_thirdparty,
    // my_simaddon and stock that holds "<ICAO>.xml" (add-on scenery replaces stock);
    // else the stock file of the download server's archive.
    ArchiveLocation findArchive(std::string_view icao) const;
    // The archive file on disk only; nullopt when none.
    std::optional<ArchiveLocation> findOnDisk(std::string_view icao) const;
    std::filesystem::path learnedFile(std::string_view icao, AirportOrigin origin) const;
    // The first learned file of the airport in any learned folder.
    std::optional<std::filesystem::path> findLearned(std::string_view icao) const;

private:
    std::filesystem::path base_;
};

// Fetches a missing archive file through the installed file fetcher. On any
// failure logs "failed to download: '{}'" and leaves nothing at `target`.
bool downloadAirportFile(const std::string& remotePath, const std::filesystem::path& target);

}  // namespace lks
