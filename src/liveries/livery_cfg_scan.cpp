/*
 * Turns one aircraft.cfg into Livery records. scanCfgFile reads and decodes the file, checks every
 * [fltsim.N] number, settles the file's model code, then passes each section to FileScan's
 * standard or MTL routine. Both routines collect the section's keys, drop the section on duplicate
 * unique keys, a bad atc_id, missing sibling folders, or an excluded or refused title, and work
 * out an airline. The title is claimed in the shared TitleClaims only as the last step, so the
 * first accepted section with a given title wins. Problems go to the shared ScanReports lists, and
 * SiblingNames caches folder checks for one file.
 */
#include "liveries/livery_cfg_scan.h"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "core/log.h"
#include "core/text_encoding.h"
#include "liveries/aircraft_cfg.h"

namespace lks {

namespace fs = std::filesystem;

bool TitleClaims::claim(const std::string& title) {
    // insert().second is true only for the first insertion of a title, so scan tasks racing on the
    // same title see exactly one winner.
    std::lock_guard lock(mutex_);
    return titles_.insert(title).second;
}

void TitleClaims::clear() {
    std::lock_guard lock(mutex_);
    titles_.clear();
}

// Only registrations of 1 to 5 characters with at least one letter are indexed, so numeric words
// such as "747" or "2010" in a title never match. The map stores views of and pointers to the
// table's records, so the table must outlive this object; a repeated registration keeps its first
// record.
ShortRegistrations::ShortRegistrations(const RegistrationTable& table) {
    for (const auto& r : table.records()) {
        if (!r.registration.empty() && r.registration.size() <= 5 && hasLetter(r.registration)) {
            records_.emplace(r.registration, &r);
        }
    }
}

const RegRecord* ShortRegistrations::findIn(std::string_view text,
                                            const std::function<bool(const RegRecord&)>& accept) const {
    const RegRecord* best = nullptr;
    // Among all whole-word hits that accept takes, the lexicographically smallest registration
    // wins, so word order in the title does not matter: hits "N12" and "C6AB" give "C6AB".
    for (std::string_view word : titleWords(text)) {
        auto it = records_.find(word);
        if (it == records_.end()) continue;
        const RegRecord* r = it->second;
        // A null accept function takes every record.
        if (accept && !accept(*r)) continue;
        if (!best || r->registration < best->registration) best = r;
    }
    return best;
}

std::optional<std::string> readCfgText(const fs::path& file, std::string& problem) {
    // Binary mode keeps the raw bytes, including UTF-16 and CR bytes, for encoding detection.
    std::ifstream in(file, std::ios::binary);
    std::string bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reading to the end sets eof together with failbit, so failure without eof is a real read
    // error; a file that cannot be opened also ends here.
    if (!in && !in.eof()) {
        problem = fmt::format("! Failed reading {}", file.string());
        return std::nullopt;
    }
    // An exception from detection or decoding becomes the "No text encoding detected" problem.
    try {
        TextEncoding encoding = detectTextEncoding(std::string_view(bytes));
        return decodeText(std::move(bytes), encoding);
    } catch (const std::exception&) {
        problem = fmt::format("! No text encoding detected for {}", file.string());
        return std::nullopt;
    }
}

namespace {

// Highest accepted section number; a number outside 0..10000 drops the whole file in scanCfgFile.
constexpr int32_t kMaxSectionNumber = 10000;

// ASCII only: bytes of UTF-8 multibyte characters are left unchanged, so non-ASCII letters keep
// their case.
std::string lowerAscii(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string upperAscii(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Blanks round a title that the key pattern leaves: the no-break space.
std::string_view trimTitle(std::string_view title) {
    constexpr std::string_view kNbsp = "\xC2\xA0";
    // Repeats until a pass changes nothing, because blanks and no-break spaces can alternate, e.g.
    // a blank, then a no-break space, then another blank before the text.
    for (bool changed = true; changed;) {
        changed = false;
        std::string_view t = trimBlanks(title);
        if (t.size() != title.size()) changed = true;
        title = t;
        if (title.starts_with(kNbsp)) {
            title.remove_prefix(kNbsp.size());
            changed = true;
        }
        if (title.ends_with(kNbsp)) {
            title.remove_suffix(kNbsp.size());
            changed = true;
        }
    }
    return title;
}

// Always returns at least one part: "" gives one empty part, "A,,B" gives "A", "", "B", and a
// trailing comma adds an empty last part; callers rely on this when they take front().
std::vector<std::string_view> splitCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t begin = 0;
    while (true) {
        size_t comma = text.find(',', begin);
        parts.push_back(text.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin));
        if (comma == std::string_view::npos) break;
        begin = comma + 1;
    }
    return parts;
}

// The folders and files beside one aircraft.cfg, looked up without regard to
// case as the simulator's file system does, listed once per file.
class SiblingNames {
public:
    explicit SiblingNames(fs::path folder) : folder_(std::move(folder)) {}
    bool exists(const std::string& name) {
        // A name containing a slash or backslash skips both caches and is checked once with
        // backslashes turned into slashes, so its case must match on a case-sensitive file system.
        if (name.find_first_of("/\\") != std::string::npos) {
            std::string native = name;
            std::replace(native.begin(), native.end(), '\\', '/');
            std::error_code ec;
            return fs::exists(folder_ / native, ec);
        }
        // The exact spelling first (one stat, remembered); the folder is listed
        // only when a name differs in case from what is on disk.
        auto [it, added] = exact_.try_emplace(name, false);
        if (added) {
            std::error_code ec;
            it->second = fs::exists(folder_ / name, ec);
        }
        if (it->second) return true;
        if (!listed_) list();
        // The fallback compares lowercased ASCII names, so "Texture.ABC" finds a folder named
        // "texture.abc".
        return names_.count(lowerAscii(name)) > 0;
    }

private:
    // Listed at most once per file; a directory error ends the listing quietly with whatever names
    // were read.
    void list() {
        listed_ = true;
        std::error_code ec;
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            names_.insert(lowerAscii(it->path().filename().string()));
        }
    }
    fs::path folder_;
    bool listed_ = false;
    std::unordered_set<std::string> names_;
    std::unordered_map<std::string, bool> exact_;
};

struct SectionKeys {
    // One slot per CfgKey, indexed by the key's numeric value; an empty optional means the key is
    // absent, which differs from a key present with an empty value.
    std::optional<std::string_view> value[kCfgKeyCount];
};

// Reads the keys of one section; a repeated key that must be unique gives the
// rejection text.
std::optional<std::string> readSectionKeys(const std::vector<std::string_view>& lines, const CfgSection& section,
                                           const std::string& fileText, SectionKeys& keys) {
    // Only the section's own line range [firstLine, endLine) is read.
    for (size_t i = section.firstLine; i < section.endLine; ++i) {
        auto kv = matchAnyCfgKey(lines[i]);
        if (!kv) continue;
        auto& slot = keys.value[static_cast<int>(kv->key)];
        // A second title, atc_parking_types, atc_parking_codes or atc_id rejects the section; any
        // other repeated key keeps its first value.
        if (slot) {
            switch (kv->key) {
                case CfgKey::Title:
                    return fmt::format("{} {} has more than one title key", fileText, section.header);
                case CfgKey::AtcParkingTypes:
                    return fmt::format("{} {} has more than one atc_parking_types key", fileText, section.header);
                case CfgKey::AtcParkingCodes:
                    return fmt::format("{} {} has more than one atc_parking_codes key", fileText, section.header);
                case CfgKey::AtcId:
                    return fmt::format("{}, {}, has more than one atc_id key", fileText, section.header);
                default:
                    continue;  // the first model, texture or sim line counts
            }
        }
        slot = kv->value;
    }
    return std::nullopt;
}

// atc_id: one valid piece is the registration, several give none.
bool readAtcId(std::string_view value, std::string& registration) {
    // Every comma piece must be non-empty, not a single blank, at most 12 characters and free of
    // '*', so an empty atc_id fails. "N123AB" sets the registration; a valid "A,B" returns true
    // but leaves it empty.
    auto pieces = splitCommas(value);
    for (auto p : pieces) {
        if (p.empty() || p == " " || p.size() > 12 || p.find('*') != std::string_view::npos) return false;
    }
    if (pieces.size() == 1) registration = std::string(pieces[0]);
    return true;
}

struct FileScan {
    // Per-file state shared by all sections of the file; the path is held by reference and must
    // outlive the scan.
    const fs::path& file;
    std::string fileText;
    uint16_t priority;
    std::string modelCode;
    CfgScanContext& ctx;
    SiblingNames siblings;

    void reject(std::string line) { ctx.reports.add(ScanList::IncompleteSections, std::move(line)); }

    // model.<x>, texture.<x> and <sim>.air beside the file; the first missing one.
    std::optional<std::string> missingPath(const SectionKeys& keys) {
        auto folderName = [](std::string_view prefix, const std::optional<std::string_view>& v) {
            // An empty value names the plain folder, as the simulator reads it.
            return v ? fmt::format("{}.{}", prefix, *v) : std::string(prefix);
        };
        // Checked in the order model, texture, air; the first missing one's full path is returned.
        // An absent model key looks for "model", while model=abc looks for "model.abc".
        std::string model = folderName("model", keys.value[static_cast<int>(CfgKey::Model)]);
        if (!siblings.exists(model)) return (file.parent_path() / model).string();
        std::string texture = folderName("texture", keys.value[static_cast<int>(CfgKey::Texture)]);
        if (!siblings.exists(texture)) return (file.parent_path() / texture).string();
        auto sim = keys.value[static_cast<int>(CfgKey::Sim)];
        std::string air = fmt::format("{}.air", sim ? *sim : std::string_view{});
        // An absent sim key always counts as missing, reported as a path ending in ".air".
        if (!sim || !siblings.exists(air)) return (file.parent_path() / air).string();
        return std::nullopt;
    }

    // Checked at scan time: every title the simulator refuses counts toward
    // the limit that ends the run.
    bool titleRefused(const CfgSection& section, const std::string& title) {
        std::string why = titleRefusal(title);
        // An empty refusal text means the simulator takes the title.
        if (why.empty()) return false;
        reject(fmt::format("{} {} title {}: '{}'", fileText, section.header, why, title));
        return true;
    }
    // A registration record speaks for a livery only when its type fits the file's.
    bool recordFits(const RegRecord& r) const {
        // The file's model is looked up with find, so the check itself interns no code.
        return compatibleModels(ctx.db, r.model, ctx.db.modelTable().find(modelCode));
    }

    std::optional<Livery> standardSection(const std::vector<std::string_view>& lines, const CfgSection& section);
    std::optional<Livery> mtlSection(const std::vector<std::string_view>& lines, const CfgSection& section);
    Livery make(std::string title, std::string registration, std::string_view airline, bool cargo) {
        // Interning gives a new airline or model code its index in the shared tables.
        Livery l;
        l.title = std::move(title);
        l.registration = std::move(registration);
        l.airline = ctx.db.airlineTable().intern(airline);
        l.model = ctx.db.modelTable().intern(modelCode);
        l.priority = priority;
        l.cargo = cargo;
        return l;
    }
};

std::optional<Livery> FileScan::standardSection(const std::vector<std::string_view>& lines,
                                                const CfgSection& section) {
    SectionKeys keys;
    if (auto dup = readSectionKeys(lines, section, fileText, keys)) {
        reject(std::move(*dup));
        return std::nullopt;
    }
    auto key = [&](CfgKey k) { return keys.value[static_cast<int>(k)]; };

    std::string title;
    if (auto raw = key(CfgKey::Title)) {
        title = std::string(trimTitle(*raw));
        // The trimmed title is the one used from here on; the change is only logged.
        if (title.size() != raw->size()) {
            logLine("There are spaces around title: \"{}\"", *raw);
            logLine("removed spaces around: \"{}\" -> \"{}\"", *raw, title);
        }
    }
    // Uppercased so that the CARGO test below matches any case.
    std::string parkingTypes = upperAscii(key(CfgKey::AtcParkingTypes).value_or(""));

    std::string airline;
    if (auto codes = key(CfgKey::AtcParkingCodes)) {
        // Only the first comma piece of atc_parking_codes names the airline, trimmed of blanks.
        airline = std::string(trimBlanks(splitCommas(*codes).front()));
        // A four-letter code ending in X or C loses that letter before the check, e.g. "DLHC"
        // becomes "DLH".
        if (airline.size() == 4 && (airline.back() == 'X' || airline.back() == 'C')) airline.pop_back();
        if (!airline.empty() && !ctx.db.isKnownAirline(airline)) {
            // An unknown "RFO" drops the section with no report line.
            if (airline == "RFO") return std::nullopt;
            ctx.reports.add(ScanList::InvalidAirlines, fmt::format("{:12} in {} ", airline, fileText));
            // Other unknown codes are reported, then treated as no airline, so a registration
            // below can still supply one.
            airline.clear();
        }
    }

    std::string registration;
    if (auto id = key(CfgKey::AtcId); id && !readAtcId(*id, registration)) {
        reject(fmt::format("invalid atc_id={} in: {}", *id, fileText));
        return std::nullopt;
    }
    if (airline.empty()) {
        // This only records the problem; the section goes on and can still get an airline from a
        // registration or become PVT.
        reject(fmt::format("{} {} icao_airline is missing, or it has invalid info ", fileText, section.header));
    }
    if (auto missing = missingPath(keys)) {
        reject(fmt::format("{} {} model, texture or air file, or related path does not exist: {}", fileText,
                           section.header, *missing));
        return std::nullopt;
    }
    if (title.empty()) {
        reject(fmt::format("{} {} misses title", fileText, section.header));
        return std::nullopt;
    }
    // Titles on the do-not-use list are dropped without a report.
    if (ctx.dontUseTitles.count(title) > 0) return std::nullopt;
    if (titleRefused(section, title)) return std::nullopt;
    if (airline == "ZZZ") registration.clear();

    // Without atc_id the title's words are searched among short registrations; with atc_id that
    // exact registration is looked up. Either record counts only if its model fits the file's. Its
    // airline wins; otherwise a Heavy model is rejected and any other model becomes private
    // ("PVT").
    if (airline.empty()) {
        bool heavy = ctx.db.category(modelCode) == AircraftCategory::Heavy;
        const RegRecord* record = nullptr;
        bool hadRegistration = !registration.empty();
        if (!hadRegistration) {
            record = ctx.shortRegistrations.findIn(title, [&](const RegRecord& r) { return recordFits(r); });
            if (record) registration = record->registration;
        } else {
            record = ctx.db.findRegistration(registration);
            if (record && !recordFits(*record)) record = nullptr;
        }
        std::string_view recordAirline = record ? ctx.db.airlineTable().text(record->airline) : std::string_view{};
        if (!recordAirline.empty()) {
            airline = std::string(recordAirline);
        } else if (heavy) {
            reject(hadRegistration ? fmt::format("'{}' '{}' has no airline and regcode not in dbase", title, fileText)
                                   : fmt::format("'{}' '{}' has no airline and no regcode info", title, fileText));
            return std::nullopt;
        } else {
            airline = "PVT";
        }
    }
    // Cargo when atc_parking_types contains CARGO anywhere, e.g. "GATE,CARGO", or when the title
    // names a freighter.
    bool cargo = parkingTypes.find("CARGO") != std::string::npos || titleNamesFreighter(title);
    // Claimed last, so a section rejected on an earlier check never takes a title away from a
    // later section with the same title.
    if (!ctx.titles.claim(title)) {
        reject(fmt::format("{} {} title '{}' already exists", fileText, section.header, title));
        return std::nullopt;
    }
    return make(std::move(title), std::move(registration), airline, cargo);
}

// Differs from standardSection: atc_parking_codes is not read, the airline comes from the title's
// first three characters or the atc_id registration, and the livery is never cargo.
std::optional<Livery> FileScan::mtlSection(const std::vector<std::string_view>& lines, const CfgSection& section) {
    SectionKeys keys;
    if (auto dup = readSectionKeys(lines, section, fileText, keys)) {
        reject(std::move(*dup));
        return std::nullopt;
    }
    auto key = [&](CfgKey k) { return keys.value[static_cast<int>(k)]; };

    std::string title;
    if (auto raw = key(CfgKey::Title)) {
        title = std::string(trimTitle(*raw));
        if (title.size() != raw->size()) logLine("removed spaces around title '{}' --> '{}'", *raw, title);
    }
    std::string registration;
    if (auto id = key(CfgKey::AtcId); id && !readAtcId(*id, registration)) {
        reject(fmt::format("invalid atc_id={} in {}", *id, fileText));
        return std::nullopt;
    }
    if (auto missing = missingPath(keys)) {
        reject(fmt::format("{} {} {} does not exist", fileText, section.header, *missing));
        return std::nullopt;
    }
    if (title.empty()) {
        reject(fmt::format("{} {} misses title", fileText, section.header));
        return std::nullopt;
    }
    if (ctx.dontUseTitles.count(title) > 0) return std::nullopt;
    if (titleRefused(section, title)) return std::nullopt;

    // The title begins with the airline: \s*(\w\w\w).*
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::string airline;
    // Only the first three characters count: "KLM Boeing" gives "KLM", while "KL-..." falls
    // through to the registration branch. An unknown prefix is reported and drops the section with
    // no fallback.
    if (title.size() >= 3 && word(title[0]) && word(title[1]) && word(title[2])) {
        airline = title.substr(0, 3);
        if (!ctx.db.isKnownAirline(airline)) {
            ctx.reports.add(ScanList::InvalidAirlines, fmt::format("{:12} in {} ", airline, fileText));
            return std::nullopt;
        }
    } else {
        // Here no title search is made; only the atc_id registration can supply the airline, and
        // only if its model fits.
        const RegRecord* record = registration.empty() ? nullptr : ctx.db.findRegistration(registration);
        if (record && !recordFits(*record)) record = nullptr;
        std::string_view recordAirline = record ? ctx.db.airlineTable().text(record->airline) : std::string_view{};
        if (recordAirline.empty()) {
            reject(fmt::format("{} {} misses airlinecode in title: {}{}", fileText, section.header, title,
                               registration.empty() ? ", and no regcode" : ", and regcode unknown "));
            return std::nullopt;
        }
        airline = std::string(recordAirline);
    }
    if (!ctx.titles.claim(title)) {
        reject(fmt::format("{} {} title already exists: {}", fileText, section.header, title));
        return std::nullopt;
    }
    return make(std::move(title), std::move(registration), airline, false);
}

// The model code of the file, checked against the known models and fixes.
std::optional<std::string> fileModelCode(const std::vector<std::string_view>& lines, const std::string& fileText,
                                         bool mtl, CfgScanContext& ctx) {
    std::string written;
    // MTL files take the code from the package name in the path; other files need atc_model in
    // [General].
    if (mtl) {
        written = mtlModelCode(mtlPackageName(fileText).value_or(""));
    } else {
        auto value = firstKeyValue(lines, CfgKey::AtcModel);
        if (!value) {
            ctx.reports.add(ScanList::InvalidCfgFiles,
                            "Line atc_model= is missing in [General] section of " + fileText);
            return std::nullopt;
        }
        written = std::string(*value);
    }
    // Publishers write the type in either case, some with blanks round it.
    std::string code = upperAscii(trimBlanks(written));
    auto fixedInto = [&](std::string_view to) {
        ctx.reports.add(ScanList::ModelFixes,
                        fmt::format("Model fix: {} found in {} changed into {}", written, fileText, to));
        return std::string(to);
    };
    // A known code is returned; a fix line is reported only when normalizing changed the written
    // text, e.g. " b738" becomes "B738".
    if (ctx.db.isKnownModel(code)) return code == written ? code : fixedInto(code);
    // An unknown code may still map through the database's fix table, and that change is always
    // reported.
    if (auto fixed = ctx.db.fixedModel(code)) return fixedInto(*fixed);
    // The invalid-model report shows the text as written, not the normalized form.
    code = written;
    ctx.reports.add(ScanList::InvalidModels, fmt::format("{:16} in {}", code, fileText));
    return std::nullopt;
}

}  // namespace

std::vector<Livery> scanCfgFile(const fs::path& file, uint16_t priority, bool mtl, CfgScanContext& ctx) {
    std::string fileText = file.string();
    std::string problem;
    auto text = readCfgText(file, problem);
    if (!text) {
        logLine(problem);
        ctx.reports.add(ScanList::InvalidCfgFiles, problem);
        return {};
    }
    std::vector<std::string_view> lines = splitLines(*text);
    std::vector<CfgSection> sections = findFltsimSections(lines);
    // Every section number is checked before any section is read, so one bad number drops the
    // whole file; an unparsable number is only logged, not added to the reports.
    for (const auto& s : sections) {
        auto number = parseSectionNumber(s.digits);
        if (!number) {
            logErrorLine("fltsim num {} incorrect", s.header);
            return {};
        }
        if (*number < 0 || *number > kMaxSectionNumber) {
            ctx.reports.add(ScanList::InvalidCfgFiles,
                            fmt::format("{} contains a [fltsim.x] section with a number < 0 or > {}", fileText,
                                        kMaxSectionNumber));
            return {};
        }
    }
    if (sections.empty()) {
        ctx.reports.add(ScanList::EmptyCfgFiles, fileText);
        return {};
    }
    auto model = fileModelCode(lines, fileText, mtl, ctx);
    if (!model) return {};

    // One SiblingNames for the file, so all its sections share the folder listing.
    FileScan scan{file, fileText, priority, std::move(*model), ctx, SiblingNames(file.parent_path())};
    std::vector<Livery> liveries;
    for (const auto& section : sections) {
        // An exception in one section is logged and skips only that section.
        try {
            auto livery = mtl ? scan.mtlSection(lines, section) : scan.standardSection(lines, section);
            if (livery) liveries.push_back(std::move(*livery));
        } catch (const std::exception& e) {
            logErrorLine("Exception in lf_procesFltSimSection: {}, file: {}", e.what(), fileText);
        }
    }
    return liveries;
}

}  // namespace lks
