#pragma once
// Registration codes: which installed livery the real aircraft with a given
// registration wears. Three sources, a later one replacing an earlier one for
// the same registration: the liveries' own atc_id (in-line), the shipped
// input/AIG-regcodes.enc, the user's text files in input/my_regcodes. The
// same files name titles that must never be used.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "liveries/livery.h"
#include "liveries/livery_paths.h"
#include "liveries/reference_db.h"

namespace lks {

struct RegcodeEntry {
    std::string title;
    std::vector<std::string> registrations;  // empty: the title is not to be used
    bool special = false;                    // reserved for these registrations
};

// A real aircraft: its registration with its airline and type.
struct FleetAircraft {
    std::string registration;
    std::string airline;
    std::string model;
};

// AIG-regcodes.xml (root/aig/l with t, r, s; and root/fleet/f with r, a, m,
// read into `fleet` when given). nullopt when the file does not parse
// ("Failed to load {}", the file is deleted) or has no <aig>.
std::optional<std::vector<RegcodeEntry>> readAigRegcodes(const std::filesystem::path& xmlFile,
                                                         std::vector<FleetAircraft>* fleet = nullptr);

// One line of a my_regcodes text file: "title;reg1,reg2[;#]". nullopt for a
// line that is too short, has no ';', or breaks the length rule (then
// `warning` holds the warning text).
std::optional<RegcodeEntry> parseRegcodeLine(std::string_view line, std::string_view fileName, std::string& warning);
// Every *.txt file of the folder (not recursive), in directory order. `ok`
// turns false when the folder could not be listed.
std::vector<RegcodeEntry> readRegcodeFolder(const std::filesystem::path& folder, bool& ok);

class RegcodeTables {
public:
    RegcodeTables();

    // Step 1: atc_id registrations of the scanned liveries; the first title keeps a registration.
    void applyInline(const std::vector<Livery>& liveries);
    // AIG file or text files; entries for titles not installed are skipped.
    void apply(const std::vector<RegcodeEntry>& entries,
               const std::unordered_set<std::string_view>& installedTitles);

    // Real aircraft whose registration is a whole word of an installed
    // livery's title, of the livery's airline and a fitting type, wear that
    // livery; registrations already mapped keep their title.
    void applyFleet(const std::vector<FleetAircraft>& fleet, const std::vector<Livery>& liveries,
                    const ReferenceDatabase& db);

    // Registration to title.
    const std::string* liveryOf(std::string_view registration) const;
    bool ownsUniqueLivery(std::string_view registration) const { return unique_.count(std::string(registration)) > 0; }
    bool isSpecialRegistration(std::string_view registration) const {
        return specialRegs_.count(std::string(registration)) > 0;
    }
    bool isSpecialTitle(std::string_view title) const { return specialTitles_.count(std::string(title)) > 0; }

    std::size_t size() const { return map_.size(); }
    std::size_t specialCount() const { return specialTitles_.size(); }
    std::size_t uniqueCount() const { return unique_.size(); }
    const std::vector<std::string>& specialTitles() const { return specialTitleList_; }
    const std::vector<std::string>& inlineLines() const { return inlineLines_; }
    const std::vector<std::string>& offlineLines() const { return offlineLines_; }
    void clearOfflineLines() { offlineLines_.clear(); }

private:
    std::unordered_map<std::string, std::string> map_;
    std::unordered_set<std::string> unique_;
    std::unordered_set<std::string> specialRegs_;
    std::unordered_set<std::string> specialTitles_;
    std::vector<std::string> specialTitleList_;
    std::vector<std::string> inlineLines_;
    std::vector<std::string> offlineLines_;
};

// The whole load, once per process, from the livery processing: in-line
// codes, the AIG file (its fleet bound to titles when `db` is given), the
// text files, OfflineRegcodes.txt.
void loadRegcodes(RegcodeTables& tables, const std::vector<Livery>& liveries,
                  const std::unordered_set<std::string_view>& installedTitles, const LiveryPaths& paths,
                  const ReferenceDatabase* db = nullptr);

// Titles never to use, read at the start of every livery scan.
std::unordered_set<std::string> loadDontUseTitles(const LiveryPaths& paths);

}  // namespace lks
