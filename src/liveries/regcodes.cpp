/*
 * Builds the registration-to-title map from three sources, and the set of titles not to use.
 * readAigRegcodes parses the shipped XML, and parseRegcodeLine with readRegcodeFolder parses the
 * user's text files; each turns its source into RegcodeEntry lists. RegcodeTables merges those
 * lists into map_. applyInline keeps the first title for a registration, apply lets a later source
 * overwrite an earlier one, and applyFleet only fills registrations that are still free.
 * loadRegcodes calls these in that order, so the user's files win. Each reader of the shipped file
 * decrypts it to a plain copy, reads it and deletes the copy.
 */
#include "liveries/regcodes.h"

#include <fmt/format.h>
#include <pugixml.hpp>
#include <system_error>

#include "core/file_utils.h"
#include "core/log.h"
#include "core/text_encoding.h"
#include "core/time_format.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/livery_title.h"
#include "liveries/stream_decrypt.h"

namespace lks {

namespace fs = std::filesystem;

namespace {

// Splits on commas, trims each piece and drops empty pieces, so " A-B , ,C-D," gives "A-B" and
// "C-D". The `<=` bound lets the piece after the last comma be read: when begin equals size, find
// gives npos and the piece is empty, then begin becomes size+1 and the loop ends. Empty text gives
// an empty vector, which later marks a title that is not to be used.
std::vector<std::string> splitRegistrations(std::string_view text) {
    std::vector<std::string> regs;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t comma = text.find(',', begin);
        if (comma == std::string_view::npos) comma = text.size();
        std::string_view piece = trimBlanks(text.substr(begin, comma - begin));
        if (!piece.empty()) regs.emplace_back(piece);
        begin = comma + 1;
    }
    return regs;
}

const char* liveryNoun(std::size_t n) { return n == 1 ? "livery" : "liveries"; }

// Only a four-character extension can match, compared after lowercasing, so "a.TXT" counts but
// "a.txt.bak" has extension ".bak" and is skipped.
bool hasTxtExtension(const fs::path& p) {
    std::string ext = p.extension().string();
    if (ext.size() != 4) return false;
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".txt";
}

// The error_code overload turns a failed removal into a logged warning instead of an exception, so
// the caller goes on.
void removeQuietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
    if (ec) logErrorLine("Warning: could not remove {}, errorcode: {}", p.string(), ec.value());
}

// Decrypts the shipped file next to itself, reads it and removes the plain copy.
// nullopt when it could not be decrypted; `readOk` is false when it did not read.
std::optional<std::vector<RegcodeEntry>> readShippedAig(const LiveryPaths& paths, bool& readOk,
                                                        std::vector<FleetAircraft>* fleet = nullptr) {
    // Set before the decrypt so that the nullopt return on a failed decrypt leaves the caller's
    // flag true; nullopt alone reports that case.
    readOk = true;
    if (!gf_streamDecrypt(paths.aigEncrypted(), paths.aigPlain())) return std::nullopt;
    logLine("Processing file {}", paths.aigPlain().string());
    auto entries = readAigRegcodes(paths.aigPlain(), fleet);
    readOk = entries.has_value();
    // readAigRegcodes already deletes the plain copy when it fails to parse, hence the existence
    // check.
    if (fs::exists(paths.aigPlain())) removeQuietly(paths.aigPlain());
    // A decrypted but unreadable file gives an empty vector rather than nullopt, so callers still
    // enter their branch and report readOk false.
    return entries.value_or(std::vector<RegcodeEntry>{});
}

}  // namespace

std::optional<std::vector<RegcodeEntry>> readAigRegcodes(const fs::path& xmlFile, std::vector<FleetAircraft>* fleet) {
    pugi::xml_document doc;
    // On a parse failure the file is deleted; on the shipped path that file is the decrypted plain
    // copy.
    if (!doc.load_file(xmlFile.c_str())) {
        logErrorLine("Failed to load {}", xmlFile.string());
        removeQuietly(xmlFile);
        return std::nullopt;
    }
    auto aig = doc.child("root").child("aig");
    if (!aig) {
        logErrorLine("No <aig> node found in XML.");
        return std::nullopt;
    }
    std::vector<RegcodeEntry> entries;
    std::string previous;
    // Duplicates are caught only against the previous kept title. "A","B","A" keeps both A
    // entries, but "A","","A" drops the second, because blank titles are skipped before the
    // comparison.
    for (auto l : aig.children("l")) {
        std::string title(trimBlanks(l.attribute("t").value()));
        if (title.empty()) continue;
        if (title == previous) {
            logErrorLine("Duplicate title '{}' (same as previous)", title);
            continue;
        }
        previous = title;
        // A missing "s" attribute reads as false; the "r" text goes through splitRegistrations, so
        // an empty one marks a don't-use title.
        entries.push_back({title, splitRegistrations(l.attribute("r").value()), l.attribute("s").as_bool(false)});
    }
    logLine("{:5} {} read from {}", entries.size(), liveryNoun(entries.size()), xmlFile.string());
    // Fleet records are appended to the caller's vector, which is not cleared, and only when a
    // vector is passed.
    if (fleet) {
        for (auto f : doc.child("root").child("fleet").children("f")) {
            fleet->push_back({f.attribute("r").value(), f.attribute("a").value(), f.attribute("m").value()});
        }
    }
    return entries;
}

std::optional<RegcodeEntry> parseRegcodeLine(std::string_view line, std::string_view fileName, std::string& warning) {
    warning.clear();
    // Lines shorter than six characters are ignored silently, e.g. "A;B,CD" is read but "A;B,C" is
    // not.
    if (line.size() < 6) return std::nullopt;
    size_t first = line.find(';');
    if (first == std::string_view::npos) return std::nullopt;
    size_t second = line.find(';', first + 1);
    RegcodeEntry entry;
    entry.title = std::string(trimBlanks(line.substr(0, first)));
    if (entry.title.empty()) return std::nullopt;
    // Registrations run from the first ';' to the second, or to the end of the line when there is
    // no second one.
    std::string_view regs = line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                     : second - first - 1);
    entry.registrations = splitRegistrations(regs);
    // The mark is only the text after a second ';'; without one it is empty.
    std::string_view mark = second == std::string_view::npos ? std::string_view{} : trimBlanks(line.substr(second + 1));
    // A single registration makes the entry special by itself and must be 3 to 12 characters long:
    // "Title;AB" is dropped with a warning. Several registrations are special only when the mark
    // is "#". A line with none, such as "Title;", stays non-special and names a don't-use title.
    if (entry.registrations.size() == 1) {
        const std::string& reg = entry.registrations.front();
        if (reg.size() < 3 || reg.size() > 12) {
            warning = fmt::format("wrong regcode length '{}' in {}", reg, fileName);
            return std::nullopt;
        }
        entry.special = true;
    } else if (entry.registrations.size() > 1) {
        entry.special = mark == "#";
    }
    return entry;
}

std::vector<RegcodeEntry> readRegcodeFolder(const fs::path& folder, bool& ok) {
    ok = true;
    std::vector<RegcodeEntry> entries;
    try {
        // Any std::exception inside the loop ends the whole folder read: entries gathered before
        // it are kept and `ok` turns false.
        for (const auto& item : fs::directory_iterator(folder)) {
            if (!item.is_regular_file() || !hasTxtExtension(item.path())) continue;
            std::string fileName = item.path().string();
            for (const auto& line : readTextFile(item.path())) {
                std::string warning;
                auto entry = parseRegcodeLine(line, fileName, warning);
                if (!warning.empty()) logErrorLine(warning);
                if (entry) entries.push_back(std::move(*entry));
            }
        }
    } catch (const std::exception& e) {
        logErrorLine("Error reading regcode files in {}, what: {}", folder.string(), e.what());
        ok = false;
    }
    logLine("{:5} {} read from {}", entries.size(), liveryNoun(entries.size()), folder.string());
    return entries;
}

RegcodeTables::RegcodeTables() {
    // The load factor is set before reserve, because reserve sizes the buckets for 36000 elements
    // under the current maximum load factor.
    map_.max_load_factor(0.7f);
    map_.reserve(36000);
}

// An empty registration returns nullptr without a lookup; a hit returns a pointer to the title
// stored in map_.
const std::string* RegcodeTables::liveryOf(std::string_view registration) const {
    if (registration.empty()) return nullptr;
    auto it = map_.find(std::string(registration));
    return it == map_.end() ? nullptr : &it->second;
}

// try_emplace keeps the first title for each registration. A later livery with a different title
// is only recorded in inlineLines_; one with the same title is silent.
void RegcodeTables::applyInline(const std::vector<Livery>& liveries) {
    for (const auto& l : liveries) {
        if (l.registration.empty()) continue;
        try {
            auto [it, added] = map_.try_emplace(l.registration, l.title);
            if (!added && it->second != l.title) {
                inlineLines_.push_back(fmt::format("{} '{}' => already in use by '{}'", l.registration, l.title,
                                                   it->second));
            }
        } catch (const std::exception&) {
            logErrorLine("[{}] {} '{}' not available, system error, should not happen?", l.priority, l.registration,
                         l.title);
        }
    }
}

void RegcodeTables::applyFleet(const std::vector<FleetAircraft>& fleet, const std::vector<Livery>& liveries,
                               const ReferenceDatabase& db) {
    // The views point into `fleet`'s strings and are only used inside this call. emplace keeps the
    // first record of a repeated registration.
    if (fleet.empty()) return;
    std::unordered_map<std::string_view, const FleetAircraft*> byRegistration;
    byRegistration.reserve(fleet.size());
    for (const auto& f : fleet) byRegistration.emplace(f.registration, &f);
    std::size_t bound = 0;
    for (const auto& l : liveries) {
        // Each whole word of a title is tried as a registration. The record's airline must be in
        // the database and equal the livery's airline, and its model must be known and compatible
        // with the livery's model. Only free registrations are bound, and `bound` counts only
        // those.
        for (std::string_view word : titleWords(l.title)) {
            auto it = byRegistration.find(word);
            if (it == byRegistration.end()) continue;
            const FleetAircraft& f = *it->second;
            if (!db.airlineTable().contains(f.airline) || db.airlineTable().find(f.airline) != l.airline) continue;
            if (!db.modelTable().contains(f.model) ||
                !compatibleModels(db, db.modelTable().find(f.model), l.model)) {
                continue;
            }
            if (map_.try_emplace(f.registration, l.title).second) ++bound;
        }
    }
    logLine("{:5} registration{} of real fleets found in livery titles", bound, plural(static_cast<long long>(bound)));
}

// Entries for titles not installed are skipped. A new registration is added; one already mapped to
// another title is overwritten and the clash is recorded in offlineLines_, so the later source
// wins. The same title again is silent.
void RegcodeTables::apply(const std::vector<RegcodeEntry>& entries,
                          const std::unordered_set<std::string_view>& installedTitles) {
    std::size_t added = 0, replaced = 0, special = 0;
    for (const auto& e : entries) {
        if (installedTitles.count(e.title) == 0) continue;
        for (const auto& reg : e.registrations) {
            auto [it, isNew] = map_.try_emplace(reg, e.title);
            if (isNew) {
                ++added;
            } else if (it->second != e.title) {
                offlineLines_.push_back(
                    fmt::format("   regcode {} for '{}', instead of the same for '{}'", reg, e.title, it->second));
                it->second = e.title;
                ++replaced;
            }
        }
        // `special` counts every registration of every special entry, repeats included, while
        // specialRegs_ keeps each only once. unique_ gets only single-registration specials, and
        // specialTitleList_ keeps each special title once, in first-seen order.
        if (e.special && !e.registrations.empty()) {
            for (const auto& reg : e.registrations) {
                specialRegs_.insert(reg);
                ++special;
            }
            if (e.registrations.size() == 1) unique_.insert(e.registrations.front());
            if (specialTitles_.insert(e.title).second) specialTitleList_.push_back(e.title);
        }
    }
    std::string summary = fmt::format("{} new regcode{} added", added, plural(static_cast<long long>(added)));
    if (replaced > 0) summary += fmt::format(", {} regcode{} replaced", replaced, plural(static_cast<long long>(replaced)));
    if (special > 0) {
        summary += fmt::format(", {} regcode{} defined as special", special, plural(static_cast<long long>(special)));
    }
    logLine(summary);
}

void loadRegcodes(RegcodeTables& tables, const std::vector<Livery>& liveries,
                  const std::unordered_set<std::string_view>& installedTitles, const LiveryPaths& paths,
                  const ReferenceDatabase* db) {
    // The order matters: in-line codes first, then the AIG entries and fleet, then the user's
    // files, so each later source can replace what an earlier one set.
    tables.applyInline(liveries);
    std::error_code ec;
    // The clash report is written only when there are clashes; otherwise a report left from an
    // earlier run is removed.
    if (!tables.inlineLines().empty()) {
        fs::create_directories(paths.info(), ec);
        std::string text;
        for (const auto& line : tables.inlineLines()) text += line + "\n";
        if (!writeFileAtomically(paths.inlineRegcodes(), text)) {
            logErrorLine("Failed to write file {}", paths.inlineRegcodes().string());
        }
        logLine("{:5} in-line regcode clashes, see '{}'", tables.inlineLines().size(),
                paths.inlineRegcodes().string());
    } else if (fs::exists(paths.inlineRegcodes(), ec)) {
        removeQuietly(paths.inlineRegcodes());
    }

    // A source that cannot be read is skipped; the user's files still count.
    tables.clearOfflineLines();
    bool readOk = true;
    std::vector<FleetAircraft> fleet;
    if (auto aig = readShippedAig(paths, readOk, &fleet)) {
        if (!readOk) {
            logErrorLine("There were errors processing the AIG-regcode file '{}', see Log.txt",
                         paths.aigEncrypted().string());
        }
        tables.apply(*aig, installedTitles);
        // Fleet binding runs after the AIG entries and before the user's files. It only fills
        // registrations still free, and the user's files can still replace them.
        if (db) tables.applyFleet(fleet, liveries, *db);
    }

    if (fs::is_directory(paths.myRegcodes(), ec)) {
        logLine("Processing files in {}", paths.myRegcodes().string());
        bool ok = true;
        auto entries = readRegcodeFolder(paths.myRegcodes(), ok);
        if (!ok) {
            logErrorLine("There were errors processing the regcode files in folder '{}', see Log.txt",
                         paths.myRegcodes().string());
        }
        tables.apply(entries, installedTitles);
    }

    // The old report is removed first and rewritten only when this load recorded clashes.
    if (fs::exists(paths.offlineRegcodes(), ec)) removeQuietly(paths.offlineRegcodes());
    if (!tables.offlineLines().empty()) {
        fs::create_directories(paths.info(), ec);
        std::string text;
        for (const auto& line : tables.offlineLines()) text += line + "\n";
        if (!writeFileAtomically(paths.offlineRegcodes(), text)) {
            logErrorLine("Failed to write file {}", paths.offlineRegcodes().string());
        }
    }
    if (tables.specialCount() > 0) logLine("{:5} special liveries", tables.specialCount());
    if (tables.uniqueCount() > 0) logLine("{:5} unique liveries", tables.uniqueCount());
}

// Only entries without registrations count. The set drops titles repeated across the two sources,
// and each logged count includes only titles new to the set. The shipped file is decrypted again
// here, separately from loadRegcodes.
std::unordered_set<std::string> loadDontUseTitles(const LiveryPaths& paths) {
    std::unordered_set<std::string> titles;
    auto addFrom = [&](const std::vector<RegcodeEntry>& entries) {
        std::size_t n = 0;
        for (const auto& e : entries) {
            if (e.registrations.empty() && titles.insert(e.title).second) ++n;
        }
        return n;
    };
    bool readOk = true;
    if (auto aig = readShippedAig(paths, readOk)) {
        if (!readOk) {
            logErrorLine("There were errors in processing the file '{}', see the Log.txt",
                         paths.aigEncrypted().string());
        }
        std::size_t n = addFrom(*aig);
        logLine("{:5} don't use title{} read", n, plural(static_cast<long long>(n)));
    }
    std::error_code ec;
    if (fs::is_directory(paths.myRegcodes(), ec)) {
        bool ok = true;
        auto entries = readRegcodeFolder(paths.myRegcodes(), ok);
        if (!ok) {
            logErrorLine("There were errors in processing the regcode files in folder '{}', see the Log.txt",
                         paths.myRegcodes().string());
        }
        std::size_t n = addFrom(entries);
        logLine("{:5} don't use title{} read from files in {}", n, plural(static_cast<long long>(n)),
                paths.myRegcodes().string());
    }
    return titles;
}

}  // namespace lks
