#include "airports/airport_db.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "airports/great_circle.h"
#include "app/log.h"
#include "app/user_error.h"
#include "liveries/stream_decrypt.h"

namespace lks {

namespace {
constexpr int kAirportsErrorCode = 88;
constexpr std::size_t kReservedAirports = 15000;

void removePlainFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    if (!std::filesystem::remove(path, ec) && ec)
        logErrorLine("Warning: could not remove {}, errorcode: {}", path.string(), ec.value());
}

std::string labelOf(std::string_view code) { return code.empty() ? std::string(4, ' ') : std::string(code); }
}  // namespace

std::size_t IcaoCodeHash::operator()(const IcaoCode& code) const noexcept {
    // An empty code hashes as four blanks.
    return static_cast<std::size_t>(fnv1a64(code.empty() ? std::string_view("    ") : code.view()));
}

bool AirportDatabase::read(const std::filesystem::path& encrypted) {
    if (loaded_) return !airports_.empty();
    auto plain = encrypted;
    plain.replace_extension(".xml");
    try {
        std::error_code ec;
        if (!std::filesystem::exists(encrypted, ec))
            throw std::runtime_error(fmt::format("{} not available", encrypted.string()));
        if (!gf_streamDecrypt(encrypted, plain))
            throw std::runtime_error(fmt::format("{} stream decrypt failed", encrypted.string()));
    } catch (const std::exception& e) {
        logErrorLine("{} exception : {}", "gf_readAirports", e.what());
        throw UserErrorException(kAirportsErrorCode, e.what());
    }
    return readPlain(plain);
}

bool AirportDatabase::readPlain(const std::filesystem::path& xmlFile) {
    if (loaded_) return !airports_.empty();
    try {
        readXml(xmlFile);
    } catch (const std::exception& e) {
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

    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_file(xmlFile.c_str());
    if (!parsed) throw std::runtime_error(xmlFile.string() + " not loaded: " + parsed.description());
    pugi::xml_node list = doc.child("root").child("airports");
    if (!list) throw std::runtime_error("Missing <airports> root in: " + xmlFile.string());

    for (pugi::xml_node ap : list.children("ap")) {
        const std::string codeText = ap.attribute("c").as_string();
        IcaoCode icao(codeText);  // an invalid code ends the whole read
        const std::string label = labelOf(codeText);
        auto la = ap.attribute("la"), lo = ap.attribute("lo"), alt = ap.attribute("a"), stands = ap.attribute("s");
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
        record.standCount = stands.as_int(0);
        record.elevation = alt.as_float(0.0f);
        record.latitude = la.as_double(0.0);
        record.longitude = lo.as_double(0.0);
        if (auto iata = ap.attribute("i")) {
            try {
                record.iata = IataCode(iata.as_string());
            } catch (const std::exception& e) {
                logLine("Error storing airport '{}' '{}': {}", label, iata.as_string(), e.what());
                continue;
            }
        }
        airports_.push_back(record);
        codes_.insert(icao);
    }

    std::sort(airports_.begin(), airports_.end(),
              [](const AirportRecord& a, const AirportRecord& b) { return a.icao < b.icao; });
    logLine("{:5} airports read", airports_.size());
    removePlainFile(xmlFile);
    airports_.shrink_to_fit();
    return !airports_.empty();
}

bool AirportDatabase::isKnownAirport(std::string_view icao) const {
    if (!IcaoCode::isValid(icao)) return false;
    return isKnownAirport(IcaoCode(icao));
}

const AirportRecord* AirportDatabase::find(const IcaoCode& icao) const {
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
    double bestDistance = 100.0;
    for (const auto& airport : airports_) {
        double d = greatCircleNm(latitude, longitude, airport.latitude, airport.longitude);
        if (d <= kClosestRadiusNm && d < bestDistance) {
            neighbour = best;
            best = &airport;
            bestDistance = d;
        }
    }
    if (!best || !neighbour) return best;
    logLine("Airport {} is closest, neighbour is {}", best->icao.view(), neighbour->icao.view());
    if (!nearestStand_) return best;
    // Without stands at either airport there is nothing to compare.
    auto atBest = nearestStand_(*best, latitude, longitude);
    auto atNeighbour = nearestStand_(*neighbour, latitude, longitude);
    if (!atBest || !atNeighbour) return best;
    if (atNeighbour->distanceNm < atBest->distanceNm) {
        logLine("Airport {} is closest, but stand {} at neighbouring airport {} is closer at {:.0F} meters ...",
                best->icao.view(), atNeighbour->name, neighbour->icao.view(), atNeighbour->distanceNm * kMetresPerNm);
        return neighbour;
    }
    return best;
}

void AirportDatabase::setNearestStandFinder(NearestStandFinder finder) { nearestStand_ = std::move(finder); }

void AirportDatabase::clear() {
    airports_.clear();
    codes_.clear();
    loaded_ = false;
}

AirportDatabase& airportDb() {
    static AirportDatabase db;
    return db;
}

bool gf_readAirports() { return airportDb().read(std::filesystem::path("input") / "airports.enc"); }

}  // namespace lks
