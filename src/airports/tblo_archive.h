#pragma once
// The learned-data archive: the airport files of third party sceneries whose
// traffic is still to be learned off line are copied to output/tblo and
// packed into output/tblo/tblo.zip, for the user to mail to us.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lks {

inline constexpr std::string_view kSupportAddress = "support@larkspan-p3d.example";

struct TbloPaths {
    std::filesystem::path thirdParty = std::filesystem::path("airports") / "my_thirdparty";
    std::filesystem::path tblo = std::filesystem::path("output") / "tblo";
    std::filesystem::path zip() const { return tblo / "tblo.zip"; }
};

// Packs every file below `source` (but `target` itself) into a new archive
// `target`, replacing an older one. Logs every step with "[zip] ".
bool zipFolder(const std::filesystem::path& source, const std::filesystem::path& target);

// The airports of `icaos` that `isKnownAirport` knows are copied and zipped.
// Returns how many airports wait for off-line learning (0: nothing to mail).
int archiveThirdPartyAirports(const std::vector<std::string>& icaos,
                              const std::function<bool(std::string_view)>& isKnownAirport, const TbloPaths& paths = {});

// The folder holding tblo.zip, opened in the desktop's file manager.
bool openArchiveFolder(const TbloPaths& paths = {});

}  // namespace lks
