/*
 * Loads the world airport list from an XML file and answers lookups and the closest-airport
 * search. read decrypts the file to a plain .xml beside it and passes it to readPlain, which calls
 * readXml and turns any error into user error 88. readXml removes the plain file after reading.
 * The records are kept in a vector sorted by ICAO code, with a hash set of the codes for
 * membership tests. loaded_ makes reading one-shot until clear(). findClosestAirport asks an
 * optional stand finder installed from outside, and reports through logNeighbourLines, whose
 * remembered state sits behind a mutex.
 */
#include "airports/airport_db.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstring>
#include <type_traits>
#include <stdexcept>
#include <system_error>

#include "airports/great_circle.h"
#include "core/log.h"
#include "core/user_error.h"
#include "liveries/stream_decrypt.h"

namespace lks {

namespace {
// Every load failure is reported under this user error code.
constexpr int kAirportsErrorCode = 88;
// Initial capacity of both containers; only airports_ is shrunk back after reading.
constexpr std::size_t kReservedAirports = 15000;

// A missing file is not an error, and a failed removal is only logged, so cleanup never fails a
// read.
void removePlainFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    if (!std::filesystem::remove(path, ec) && ec)
        logErrorLine("Warning: could not remove {}, errorcode: {}", path.string(), ec.value());
}

// An empty code is shown as four blanks, so the quoted label in log lines keeps its width.
std::string labelOf(std::string_view code) { return code.empty() ? std::string(4, ' ') : std::string(code); }

// Numbers as pugixml reads them, through the much faster from_chars when the
// text is a plain number.
template <class T>
T numberOf(pugi::xml_attribute attribute, T fallback) {
    // The fast path counts only when from_chars consumes the whole text; anything else, such as "
    // 1416" with a leading blank, goes to pugixml's own conversion with the fallback.
    const char* text = attribute.value();
    const char* end = text + std::strlen(text);
    T value{};
    auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec == std::errc() && ptr == end) return value;
    // Only one branch matches each T; for double the code falls through to as_double.
    if constexpr (std::is_same_v<T, int>) return attribute.as_int(fallback);
    if constexpr (std::is_same_v<T, float>) return attribute.as_float(fallback);
    return attribute.as_double(fallback);
}

// Each handle holds the attribute of the same name, empty when absent; readXml uses them as code,
// IATA, latitude, longitude, elevation and stand count.
struct ApAttributes {
    pugi::xml_attribute c, i, la, lo, a, s;
};

// One pass over the attributes; the first of a repeated name counts, as in a lookup by name.
ApAttributes attributesOf(pugi::xml_node ap) {
    ApAttributes found;
    for (pugi::xml_attribute attribute : ap.attributes()) {
        const char* n = attribute.name();
        pugi::xml_attribute* slot = nullptr;
        // Names must match exactly: "lat" or "cx" fill no slot and are ignored.
        if (n[0] == 'c' && n[1] == '\0') slot = &found.c;
        else if (n[0] == 'i' && n[1] == '\0') slot = &found.i;
        else if (n[0] == 'l' && n[1] == 'a' && n[2] == '\0') slot = &found.la;
        else if (n[0] == 'l' && n[1] == 'o' && n[2] == '\0') slot = &found.lo;
        else if (n[0] == 'a' && n[1] == '\0') slot = &found.a;
        else if (n[0] == 's' && n[1] == '\0') slot = &found.s;
        // Only an empty slot is filled, so of a repeated name the first value stays.
        if (slot && !*slot) *slot = attribute;
    }
    return found;
}
}  // namespace

std::size_t IcaoCodeHash::operator()(const IcaoCode& code) const noexcept {
    // An empty code hashes as four blanks.
    return static_cast<std::size_t>(fnv1a64(code.empty() ? std::string_view("    ") : code.view()));
}

bool AirportDatabase::read(const std::filesystem::path& encrypted) {
    // Once loaded, returns the earlier result without touching any file; clear() resets this.
    if (loaded_) return !airports_.empty();
    auto plain = encrypted;
    // The plain copy goes beside the encrypted file, e.g. input/airports.enc is decrypted to
    // input/airports.xml.
    plain.replace_extension(".xml");
    try {
        std::error_code ec;
        if (!std::filesystem::exists(encrypted, ec))
            throw std::runtime_error(fmt::format("{} not available", encrypted.string()));
        if (!gf_streamDecrypt(encrypted, plain))
            throw std::runtime_error(fmt::format("{} stream decrypt failed", encrypted.string()));
    } catch (const std::exception& e) {
        logErrorLine("{} exception : {}", "gf_readAirports", e.what());
        // A missing file and a failed decrypt both end here as user error 88, before any XML is
        // read.
        throw UserErrorException(kAirportsErrorCode, e.what());
    }
    return readPlain(plain);
}

bool AirportDatabase::readPlain(const std::filesystem::path& xmlFile) {
    if (loaded_) return !airports_.empty();
    try {
        readXml(xmlFile);
    } catch (const std::exception& e) {
        // On any failure the plain file and the partial lists are dropped; loaded_ stays false, so
        // a later call reads again.
        removePlainFile(xmlFile);
        airports_.clear();
        codes_.clear();
        throw UserErrorException(kAirportsErrorCode, e.what());
    }
    loaded_ = true;
    return !airports_.empty();
}

bool AirportDatabase::readXml(const std::filesystem::path& xmlFile) {
    airports_.clear();
    codes_.clear();
    airports_.reserve(kReservedAirports);
    codes_.reserve(kReservedAirports);

    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_file(xmlFile.c_str());
    // Parse errors throw here and readPlain turns them into code 88.
    if (!parsed) throw std::runtime_error(xmlFile.string() + " not loaded: " + parsed.description());
    pugi::xml_node list = doc.child("root").child("airports");
    if (!list) throw std::runtime_error("Missing <airports> root in: " + xmlFile.string());

    for (pugi::xml_node ap : list.children("ap")) {
        const ApAttributes found = attributesOf(ap);
        const std::string_view codeText = found.c.as_string();
        IcaoCode icao(codeText);  // an invalid code ends the whole read
        const std::string label = labelOf(codeText);
        auto la = found.la, lo = found.lo, alt = found.a, stands = found.s;
        // A missing position or altitude skips only this airport; a missing stand count is logged,
        // and the airport is kept with 0 stands.
        if (!la || !lo) {
            logErrorLine("Missing latLons for airport '{}'", label);
            continue;
        }
        if (!alt) {
            logErrorLine("Missing alt for airport '{}'", label);
            continue;
        }
        if (!stands) logErrorLine("Missing stands for airport '{}'", label);

        AirportRecord record;
        record.icao = icao;
        record.standCount = numberOf<int>(stands, 0);
        record.elevation = numberOf<float>(alt, 0.0f);
        record.latitude = numberOf<double>(la, 0.0);
        record.longitude = numberOf<double>(lo, 0.0);
        // A bad IATA code drops just this airport after logging, instead of failing the file.
        if (auto iata = found.i) {
            try {
                record.iata = IataCode(iata.as_string());
            } catch (const std::exception& e) {
                logLine("Error storing airport '{}' '{}': {}", label, iata.as_string(), e.what());
                continue;
            }
        }
        airports_.push_back(record);
        // A code repeated in the file gives two records in airports_ but one entry in codes_.
        codes_.insert(icao);
    }

    auto byCode = [](const AirportRecord& a, const AirportRecord& b) { return a.icao < b.icao; };
    // The sort is skipped when the file is already in order; stable_sort keeps repeated codes in
    // file order.
    if (!std::is_sorted(airports_.begin(), airports_.end(), byCode))
        std::stable_sort(airports_.begin(), airports_.end(), byCode);
    logLine("{:5} airports read", airports_.size());
    // The plain file is also removed on success, so the decrypted XML exists only while it is
    // being read.
    removePlainFile(xmlFile);
    airports_.shrink_to_fit();
    return !airports_.empty();
}

bool AirportDatabase::isKnownAirport(std::string_view icao) const {
    // Checking validity first means invalid text never reaches the IcaoCode constructor.
    if (!IcaoCode::isValid(icao)) return false;
    return isKnownAirport(IcaoCode(icao));
}

const AirportRecord* AirportDatabase::find(const IcaoCode& icao) const {
    // Scans in sorted order, so for a repeated code the first record is returned.
    for (const auto& airport : airports_)
        if (airport.icao == icao) return &airport;
    return nullptr;
}

const AirportRecord* AirportDatabase::find(std::string_view icao) const {
    if (!IcaoCode::isValid(icao)) return nullptr;
    return find(IcaoCode(icao));
}

const AirportRecord* AirportDatabase::findClosestAirport(double latitude, double longitude) const {
    const AirportRecord* best = nullptr;
    const AirportRecord* neighbour = nullptr;
    // Starts above the 5 NM radius, so the radius test alone decides the first candidate.
    double bestDistance = 100.0;
    // A latitude difference alone already exceeds the radius: no need for the full distance.
    constexpr double kRadiusDegrees = kClosestRadiusNm / 60.0;
    for (const auto& airport : airports_) {
        // kRadiusDegrees is 5/60, about 0.083 degrees: an airport farther than that in latitude
        // alone is skipped before the distance call.
        if (std::abs(airport.latitude - latitude) > kRadiusDegrees) continue;
        double d = greatCircleNm(latitude, longitude, airport.latitude, airport.longitude);
        // neighbour is the previous best, not the second-closest overall: with distances 3, 1, 2
        // in vector order, best ends as 1 and neighbour as 3.
        if (d <= kClosestRadiusNm && d < bestDistance) {
            neighbour = best;
            best = &airport;
            bestDistance = d;
        }
    }
    // With at most one airport in range, the logged pair is reset and best, possibly nullptr, is
    // returned without asking for stands.
    if (!best || !neighbour) {
        logNeighbourLines(nullptr, nullptr, {});
        return best;
    }
    const AirportRecord* chosen = best;
    std::string standLine;
    // Without stands at either airport there is nothing to compare.
    auto atBest = nearestStand_ ? nearestStand_(*best, latitude, longitude) : std::nullopt;
    auto atNeighbour = nearestStand_ ? nearestStand_(*neighbour, latitude, longitude) : std::nullopt;
    // The neighbour is chosen only when both airports answered with a stand and the neighbour's
    // stand is strictly closer.
    if (atBest && atNeighbour && atNeighbour->distanceNm < atBest->distanceNm) {
        standLine = fmt::format(
            "Airport {} is closest, but stand {} at neighbouring airport {} is closer at {:.0F} meters ...",
            best->icao.view(), atNeighbour->name, neighbour->icao.view(), atNeighbour->distanceNm * kMetresPerNm);
        chosen = neighbour;
    }
    logNeighbourLines(best, neighbour, standLine);
    return chosen;
}

void AirportDatabase::logNeighbourLines(const AirportRecord* best, const AirportRecord* neighbour,
                                        const std::string& standLine) const {
    // A missing airport becomes an empty code, so passing two nullptrs resets the remembered pair.
    const IcaoCode bestCode = best ? best->icao : IcaoCode{};
    const IcaoCode neighbourCode = neighbour ? neighbour->icao : IcaoCode{};
    // This const method changes the mutable last-logged fields, and the mutex guards them.
    std::lock_guard lock(lastLoggedMutex_);
    // A new pair clears the remembered stand line, so an unchanged stand line is logged again for
    // the new pair.
    if (bestCode != lastBest_ || neighbourCode != lastNeighbour_) {
        lastBest_ = bestCode;
        lastNeighbour_ = neighbourCode;
        lastStandLine_.clear();
        // A reset to no airport changes the state but writes no line.
        if (best) logLine("Airport {} is closest, neighbour is {}", bestCode.view(), neighbourCode.view());
    }
    // An unchanged stand line writes nothing; an empty line after a non-empty one is remembered
    // but not printed.
    if (standLine == lastStandLine_) return;
    lastStandLine_ = standLine;
    if (!standLine.empty()) logLine(std::string_view(standLine));
}

void AirportDatabase::setNearestStandFinder(NearestStandFinder finder) { nearestStand_ = std::move(finder); }

void AirportDatabase::clear() {
    // Forgets the logged pair, so the first search after a reload logs afresh.
    logNeighbourLines(nullptr, nullptr, {});
    airports_.clear();
    codes_.clear();
    loaded_ = false;
}

AirportDatabase& airportDb() {
    // A function-local static, built on first use.
    static AirportDatabase db;
    return db;
}

// The relative path is resolved against the process's current directory.
bool gf_readAirports() { return airportDb().read(std::filesystem::path("input") / "airports.enc"); }

}  // namespace lks
