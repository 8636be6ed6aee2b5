/*
 * Holds one loaded airport at a time in a process-wide ParkAirport. gf_readApf clears the previous
 * state and reads the learned file. It then either takes that file whole (handmade) or merges it
 * into the archived file, and sets up adjacency and header values. During flights,
 * lf_addRealStandOption marks half-hours of stand use into learned entries and counts updates,
 * enlargeStand grows stands, and lf_searchStands reads the entries back as proposals. saveLearned
 * writes only when updates are pending, unload saves before clearing, and nearest-stand lookups
 * use the loaded stands or another airport's file on disk.
 */
#include "airports/park_airport.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "airports/great_circle.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "liveries/code_table.h"

namespace lks {

namespace fs = std::filesystem;

namespace {

// Learned files stamped with a version older than this lose their learned flights on load, unless
// they are handmade.
constexpr const char* kMinimumLearnedVersion = "11.10.0";
// A stand farther than this from the airport's reference point means the file
// belongs to another place (or has its coordinates wrong).
constexpr double kPlausibleRadiusNm = 10.0;

// Splits a version text into numbers at each dot and stops at the first other character: "11.10.0"
// gives {11,10,0}, "11.9b" gives {11,9}. An empty piece between two dots counts as 0, and a
// trailing dot adds no piece.
std::vector<int> versionNumbers(std::string_view v) {
    std::vector<int> out;
    int cur = 0;
    bool any = false;
    for (char c : v) {
        if (c >= '0' && c <= '9') {
            cur = cur * 10 + (c - '0');
            any = true;
        } else if (c == '.') {
            out.push_back(cur);
            cur = 0;
            any = false;
        } else {
            break;
        }
    }
    if (any) out.push_back(cur);
    return out;
}

// Compares every field except hours, so two entries that match here are combined by joining their
// half-hours.
bool sameEntry(const LearnedEntry& a, const LearnedEntry& b) {
    return a.day == b.day && a.airline == b.airline && a.type == b.type && a.callsign == b.callsign &&
           a.registration == b.registration && a.soft == b.soft;
}

// True when the aircraft is at the stand in `slot` and still there in the next one. Slot 47 has no
// next half-hour within the day, so it only needs itself. Slots outside 0..47 never match, and
// there is no wrap into the next day.
bool hasSlotAndNext(const HalfHours& hours, int32_t slot) {
    if (slot < 0 || slot > 47) return false;
    if (!hours.test(static_cast<size_t>(slot))) return false;
    return slot == 47 || hours.test(static_cast<size_t>(slot + 1));
}

}  // namespace

// Compares the number lists element by element, so 11.9.5 is older than 11.10.0, and a prefix is
// older than its extension: "11.10" is before "11.10.0".
bool versionOlderThan(std::string_view version, std::string_view reference) {
    const auto a = versionNumbers(version), b = versionNumbers(reference);
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// A function-local static, created on first call and shared by every caller.
ParkAirport& parkAirport() {
    static ParkAirport airport;
    return airport;
}

const Stand* ParkAirport::standByName(std::string_view name) const {
    for (const Stand& s : stands_)
        if (s.name == name) return &s;
    return nullptr;
}

// Resets every field except folders_ and origin_; unlike unload, pending updates are dropped
// without saving.
void ParkAirport::clear() {
    record_ = AirportRecord{};
    icao_.clear();
    loaded_ = false;
    elevationFt_ = 0.0;
    header_ = AirportFileHeader{};
    stands_.clear();
    adjustedStands_ = 0;
    updates_ = 0;
    slotsSeen_.clear();
    occupiedSince_.clear();
}

// On a parse error `learned` stays unset and the file is renamed to the same stem with extension
// .0.xml (EDDF.xml becomes EDDF.0.xml). A failed rename is ignored.
bool ParkAirport::readLearned(const fs::path& path, std::optional<AirportFile>& learned) {
    try {
        learned = readAirportFile(path, icao_);
        return true;
    } catch (const AirportFileError& e) {
        fs::path aside = path;
        aside.replace_extension(".0.xml");
        std::error_code ec;
        fs::rename(path, aside, ec);
        logLine("{} found, but could not be loaded, saved as *.0.xml: {}", path.string(), e.what());
        return false;
    }
}

// Folds learned stands into the archived ones by id. A manual stand that the archive lacks is
// copied whole if it has coordinates and a positive radius; one that collides with a non-manual
// archive stand is dropped. For matched stands, a radius or cargo value changed by the program
// wins, exclusion is kept once set, and learned entries are appended or joined with an equal
// entry.
void ParkAirport::merge(AirportFile& archive, AirportFile& learned) {
    for (Stand& ls : learned.stands) {
        Stand* as = findStandById(archive.stands, ls.id);
        if (ls.manual) {
            if (as && !as->manual) {
                logLine("manually created standid {} already exists in {}", ls.id, icao_);
                continue;
            }
            // A zero latitude or longitude counts as missing, and `!(radius > 0)` also rejects
            // NaN.
            if (ls.lat == 0.0 || ls.lon == 0.0 || !(ls.radius > 0.0)) {
                logLine("manually created standid {} misses correct attributes in {}", ls.id, icao_);
                continue;
            }
            if (!as) {
                archive.stands.push_back(ls);
                continue;
            }
        }
        if (!as) {
            logLine("learned stand {} in {} not found?", ls.id, icao_);
            continue;
        }
        // What the program changed about a stand outlives a new archive.
        if (ls.radiusChanged) {
            as->radius = ls.radius;
            as->radiusChanged = true;
        }
        if (ls.cargoChanged) {
            as->cargo = ls.cargo;
            as->cargoChanged = true;
        }
        as->excluded = as->excluded || ls.excluded;
        for (LearnedEntry& e : ls.learned) {
            auto same = std::find_if(as->learned.begin(), as->learned.end(),
                                     [&](const LearnedEntry& x) { return sameEntry(x, e); });
            if (same == as->learned.end()) {
                as->learned.push_back(std::move(e));
                continue;
            }
            if (e.hours.none())
                logLine("learned {}: day:{} {} {} cs:{} reg:{} already in airport file", as->name, e.day, "empty hrs",
                        modelCode(e.type), e.callsign, e.registration);
            else
                logLine("learned {}: day:{} {} {} cs:{} reg:{} already in airport file", as->name, e.day,
                        airlineCode(e.airline), modelCode(e.type), e.callsign, e.registration);
            // Duplicates merge by the union of their half-hours, so nothing learned in either file
            // is lost.
            same->hours |= e.hours;
        }
    }
    // Appended manual stands land at the end, so the list is sorted by id again.
    std::sort(archive.stands.begin(), archive.stands.end(), [](const Stand& a, const Stand& b) { return a.id < b.id; });
    if (!learned.header.airportName.empty() && learned.header.airportName != archive.header.airportName)
        logLine("Warning: learned file airport name: '{}' differs from archived file airport name: '{}'",
                learned.header.airportName, archive.header.airportName);
    // The count of observed half-hours of the week keeps the larger value of the two files.
    archive.header.rtTrafficWeek = std::max(archive.header.rtTrafficWeek, learned.header.rtTrafficWeek);
}

// The learned file is read first because its handmade flag decides whether the archive is read at
// all.
bool ParkAirport::gf_readApf(const AirportRecord& airport) {
    clear();
    record_ = airport;
    icao_ = airport.icao.str();
    elevationFt_ = airport.elevation;
    if (icao_.empty()) {
        logLine("{}: no park airport set", "gf_readApf");
        return false;
    }
    try {
        std::optional<AirportFile> learned;
        const auto learnedPath = folders_.findLearned(icao_);
        if (learnedPath) readLearned(*learnedPath, learned);
        // Handmade files and files without a version keep their flights.
        if (learned && !learned->header.handmade && !learned->header.programVersion.empty() &&
            versionOlderThan(learned->header.programVersion, kMinimumLearnedVersion)) {
            logLine("\nThis learned file was created with and older LKSP version than 11.10.0,\n"
                    "All flights will be cleared, except for a handmade file\n");
            for (Stand& s : learned->stands) s.learned.clear();
        }

        AirportFile file;
        fs::path source;
        if (learned && learned->header.handmade) {
            logLine("A handmade airport file overruled the archived file!");
            file = std::move(*learned);
            source = *learnedPath;
            // The handmade file's origin is the one whose learned-file path equals the found path.
            // The later match in the list wins, and Stock applies when none match, so saveLearned
            // writes back to the same path.
            origin_ = AirportOrigin::Stock;
            for (AirportOrigin o : {AirportOrigin::ThirdParty, AirportOrigin::SimAddon, AirportOrigin::Stock})
                if (folders_.learnedFile(icao_, o) == *learnedPath) origin_ = o;
        } else {
            ArchiveLocation where = folders_.findArchive(icao_);
            // When the archive is only remote, a failed download aborts the load before anything
            // is read.
            if (!where.remotePath.empty() && !downloadAirportFile(where.remotePath, where.path)) return false;
            file = readAirportFile(where.path, icao_);
            for (const Stand& s : file.stands) {
                // A single stand farther than kPlausibleRadiusNm from the airport reference point
                // rejects the whole file; stands_ is still empty from clear().
                if (greatCircleNm(s.lat, s.lon, airport.latitude, airport.longitude) > kPlausibleRadiusNm) {
                    logLine("{}: refused to load", icao_);
                    return false;
                }
            }
            origin_ = where.origin;
            source = where.path;
            if (learned)
                merge(file, *learned);
            else
                logLine("learned does not exist");
        }
        header_ = file.header;
        if (header_.airportName.empty()) header_.airportName = icao_;
        stands_ = std::move(file.stands);
        // Adjacency depends on positions and radii, so it is computed after the merge has settled
        // the radii.
        computeAdjacency(stands_);
        for (const Stand& s : stands_)
            if (s.radiusChanged) ++adjustedStands_;
        // The file's altitude wins when it is nonzero. The record's elevation is kept only when
        // the file says 0 and the record has a value: file 0 and record 364 keep 364.
        if (header_.altitude != 0 || elevationFt_ == 0.0) elevationFt_ = header_.altitude;
        // A file without stands counts as not loaded, so saveLearned will not write it.
        loaded_ = !stands_.empty();
        logSummary(source);
        return loaded_;
    } catch (const AirportFileError& e) {
        logLine("{}", e.what());
    } catch (const std::exception& e) {
        logLine("{} exception: {}", "gf_readApf", e.what());
    }
    // Reached only after an exception.
    stands_.clear();
    loaded_ = false;
    return false;
}

void ParkAirport::logSummary(const fs::path& path) const {
    logLine("Airport file read from '{}' for {}", path.string(), icao_);
    logLine("{:24}: {}", "publisher", header_.publisher);
    logLine("{:24}: {}", "airport name", header_.airportName);
    logLine("{:24}: {} ft", "altitude", header_.altitude);
    logLine("{:24}: {}", "number of stands", stands_.size());
    logLine("{:24}: {}%", "quality factor real", header_.qfReal);
    logLine("{:24}: {}%", "quality factor soft", header_.qfSoft);
    logLine("{:24}: {} (max number of half hours, is {:.1F} hrs decimal)", "RT traffic week", header_.rtTrafficWeek,
            header_.rtTrafficWeek / 2.0);
    if (stands_.empty()) logLine("no stands found");
}

// Radii only grow. adjustedStands_ counts each stand once however often it grows, and every growth
// counts as an update and recomputes adjacency for all stands.
void ParkAirport::enlargeStand(Stand& stand, double radiusNm) {
    if (radiusNm <= stand.radius) return;
    stand.radius = radiusNm;
    if (!stand.radiusChanged) ++adjustedStands_;
    stand.radiusChanged = true;
    ++updates_;
    computeAdjacency(stands_);
}

void ParkAirport::lf_addRealStandOption(int32_t standId, const StandUse& use, int mode, int32_t day,
                                        int32_t halfHour) {
    logLine("{}: hh_now: {}, {}", "lf_addRealStandOption", halfHour, day);
    Stand* s = stand(standId);
    // Unknown stands and out-of-range days or half-hours are ignored before anything is counted.
    if (!s || day < 1 || day > 7 || halfHour < 0 || halfHour > 47) return;
    std::string reg = use.registration;
    if (!reg.empty() && reg.back() == '_') reg.pop_back();
    std::string cs = use.callsign;
    if (!cs.empty() && cs.back() == '_') cs.pop_back();
    // Week slot 0..335: day 1 half-hour 0 is 0, and day 7 half-hour 47 is 335.
    const int32_t now = (day - 1) * 48 + halfHour;
    // rtTrafficWeek grows once per distinct week slot seen in this session, capped at 336, a full
    // week.
    if (slotsSeen_.insert(now).second) header_.rtTrafficWeek = std::min(header_.rtTrafficWeek + 1, 7 * 48);

    auto since = std::find_if(occupiedSince_.begin(), occupiedSince_.end(),
                              [&](const auto& p) { return p.first == standId; });
    int32_t from = now;
    // Arrival and start-parked set the stand's occupation start to now, overwriting any older
    // start, so only the current slot is marked. The other modes mark every slot from the stored
    // start to now.
    if (mode == 0 || mode == 1) {
        if (since == occupiedSince_.end())
            occupiedSince_.emplace_back(standId, now);
        else
            since->second = now;
    } else if (since != occupiedSince_.end()) {
        // Leaving: every half-hour since the aircraft took the stand (a week at most).
        from = since->second;
        occupiedSince_.erase(since);
    }
    int32_t span = now - from;
    // Occupation wraps over the week boundary. From day 7 half-hour 46 (334) to day 1 half-hour 1
    // (1) gives -333 + 336 = 3, which marks slots 334, 335, 0 and 1.
    if (span < 0) span += 7 * 48;
    // At most 336 slots are marked, so a full week never visits a slot twice.
    span = std::min(span, 7 * 48 - 1);
    for (int32_t k = 0; k <= span; ++k) {
        const int32_t slot = (from + k) % (7 * 48);
        const int32_t d = slot / 48 + 1, hh = slot % 48;
        // Only real entries match, keyed by day, registration and callsign. Airline and type are
        // filled in below only while they are still 0.
        auto it = std::find_if(s->learned.begin(), s->learned.end(), [&](const LearnedEntry& e) {
            return !e.soft && e.day == d && e.registration == reg && e.callsign == cs;
        });
        if (it == s->learned.end()) {
            LearnedEntry e;
            e.airline = use.airline;
            e.type = use.type;
            e.callsign = cs;
            e.registration = reg;
            e.day = d;
            s->learned.push_back(e);
            it = s->learned.end() - 1;
        }
        if (!it->hours.test(static_cast<size_t>(hh))) {
            it->hours.set(static_cast<size_t>(hh));
            // Only newly set half-hours count as updates, so repeated reports for the same slot
            // don't cause a save.
            ++updates_;
        }
        if (it->airline == 0) it->airline = use.airline;
        if (it->type == 0) it->type = use.type;
    }
}

// For each stand, collects entries of the requested kind and day that pass hasSlotAndNext at any
// slot within halfHour ± offset; halfHour 20 with offset 1 checks 19, 20 and 21. A stand yields
// one proposal: the first fitting entry, or a uniformly drawn one when `random` is set.
std::vector<StandProposal> ParkAirport::lf_searchStands(int32_t day, int32_t halfHour, int32_t offset,
                                                        EntryKind kind, bool anyDay,
                                                        const std::function<bool(const Stand&)>& skip, bool random,
                                                        std::mt19937& rng) const {
    std::vector<StandProposal> out;
    std::vector<const LearnedEntry*> fits;
    for (const Stand& s : stands_) {
        if (s.excluded || s.learned.empty() || (skip && skip(s))) continue;
        fits.clear();
        for (const LearnedEntry& e : s.learned) {
            if (e.soft != (kind == EntryKind::Soft)) continue;
            if (!anyDay && e.day != day) continue;
            bool fit = false;
            for (int32_t o = -offset; o <= offset && !fit; ++o) fit = hasSlotAndNext(e.hours, halfHour + o);
            if (fit) fits.push_back(&e);
        }
        if (fits.empty()) continue;
        size_t pick = 0;
        // The rng is drawn only when there is a choice, so the random sequence depends on how many
        // stands have several fits.
        if (random && fits.size() > 1) pick = std::uniform_int_distribution<size_t>(0, fits.size() - 1)(rng);
        out.push_back({s.id, *fits[pick]});
    }
    // One line per offset would flood the log with empty passes.
    if (!out.empty()) logLine("{}: day: {}, offset {}: {}", "lf_searchStands", anyDay ? 0 : day, offset, out.size());
    return out;
}

// Returns success without writing when nothing is loaded, or when nothing changed and `force` is
// off.
bool ParkAirport::saveLearned(const RecordedSettings& settings, bool force) {
    if (!loaded_ || (updates_ == 0 && !force)) return true;
    const fs::path path = folders_.learnedFile(icao_, origin_);
    const std::string origin(originText(origin_));
    try {
        fs::create_directories(path.parent_path());
        AirportFile file;
        file.header = header_;
        // The saved file always names the airport by its code, not by the header name shown in the
        // log.
        file.header.airportName = icao_;
        file.header.numParkpos = static_cast<int32_t>(stands_.size());
        // Quality factors are the share of stands with at least one real or soft entry, in whole
        // percent: 3 of 7 stands with real entries gives 300 / 7 = 42. Because n is at least 1, an
        // empty table gives 0.
        int real = 0, soft = 0;
        for (const Stand& s : stands_) {
            bool r = false, so = false;
            for (const LearnedEntry& e : s.learned) (e.soft ? so : r) = true;
            real += r;
            soft += so;
        }
        const int n = std::max<int>(1, static_cast<int>(stands_.size()));
        file.header.qfReal = real * 100 / n;
        file.header.qfSoft = soft * 100 / n;
        file.stands = stands_;
        // The existing file is kept as an older generation before it is overwritten.
        if (fs::exists(path)) gf_saveUpto3GenerationsOf(path);
        if (!writeAirportFile(file, path, &settings)) {
            logLine("{} saving '{}' did not succeed", origin, path.string());
            return false;
        }
        // The header takes the new quality factors, and updates_ resets, only after a successful
        // write, so the next call tries again after a failure.
        header_.qfReal = file.header.qfReal;
        header_.qfSoft = file.header.qfSoft;
        logLine("{}{} '{}' saved with {} update{}", origin, header_.handmade ? " handmade" : "", path.string(), updates_,
                updates_ > 1 ? "s" : "");
        updates_ = 0;
        return true;
    } catch (const std::exception& e) {
        logLine("{} saving '{}' did not succeed", origin, path.string());
        logLine("{} exception: {}", "saveLearned", e.what());
        return false;
    }
}

void ParkAirport::unload(const RecordedSettings& settings) {
    // Saves without force, so an unchanged airport is not rewritten.
    if (loaded_) saveLearned(settings);
    clear();
}

// Linear scan in which the earlier stand wins on equal distances; the result is empty when there
// are no stands.
std::optional<NearestStand> ParkAirport::nearestStand(double lat, double lon) const {
    std::optional<NearestStand> best;
    for (const Stand& s : stands_) {
        const double d = greatCircleNm(lat, lon, s.lat, s.lon);
        if (!best || d < best->distanceNm) best = NearestStand{s.name, d};
    }
    return best;
}

// Prefers the learned file over any other file found on disk. A read error is logged and gives no
// result, as does an airport without any file.
std::optional<NearestStand> gf_readDestApfForClosestStand(const AirportFolders& folders, std::string_view icao,
                                                          double lat, double lon) {
    std::optional<fs::path> path;
    if (auto learned = folders.findLearned(icao)) path = learned;
    if (!path)
        if (auto onDisk = folders.findOnDisk(icao)) path = onDisk->path;
    if (!path) return std::nullopt;
    try {
        const AirportFile file = readAirportFile(*path, icao);
        std::optional<NearestStand> best;
        for (const Stand& s : file.stands) {
            const double d = greatCircleNm(lat, lon, s.lat, s.lon);
            if (!best || d < best->distanceNm) best = NearestStand{s.name, d};
        }
        return best;
    } catch (const AirportFileError& e) {
        logLine("{}: {}", "gf_readDestApfForClosestStand", e.what());
        return std::nullopt;
    }
}

NearestStandFinder nearestStandLookup(const AirportFolders& folders) {
    // `folders` is captured by value. The loaded airport answers from memory only when it has
    // stands and the same code; otherwise the file is read.
    return [folders](const AirportRecord& airport, double lat, double lon) {
        const ParkAirport& loaded = parkAirport();
        if (loaded.loaded() && loaded.record().icao == airport.icao) return loaded.nearestStand(lat, lon);
        return gf_readDestApfForClosestStand(folders, airport.icao.view(), lat, lon);
    };
}

void installNearestStandLookup(const AirportFolders& folders) {
    airportDb().setNearestStandFinder(nearestStandLookup(folders));
}

}  // namespace lks
