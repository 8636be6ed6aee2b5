/*
 * Reads and writes one airport's stand file: a header of name/value parameters, then one parkpos
 * element per stand, whose opt children are learned entries. parseAirportFile checks each stand
 * and throws AirportFileError at the first bad one, then sorts the stands by id so findStandById
 * can binary-search them. airportFileXml writes the same structure back. On the way, radii are
 * converted between metres in the file and nautical miles in memory, and hours bitsets to and from
 * text. computeAdjacency rebuilds each stand's list of nearby stand ids from positions and radii.
 */
#include "airports/airport_file.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "airports/great_circle.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "liveries/code_table.h"

namespace lks {

namespace {

// Radii are metres in the file and nautical miles in Stand::radius; this converts between the two.
constexpr double kMetresPerNmLocal = 1852.0;

// A missing attribute yields an empty string, which parseInt and parseDouble reject.
std::string attrText(const pugi::xml_node& node, const char* name) { return node.attribute(name).value(); }

// The whole text must be a finite number: "12abc", "nan" and "inf" fail, while leading blanks pass
// because strtod skips them. out is written even on failure.
bool parseDouble(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

// Decimal only, and the whole text must be used, so "12.0" fails on the '.'; values outside int32
// fail, and on failure out is left unchanged.
bool parseInt(const std::string& text, int32_t& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (!end || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Any non-empty text other than "0" and "false" counts as set, so "no" or "False" read as true.
bool flag(const pugi::xml_node& node, const char* name) {
    const std::string t = attrText(node, name);
    return !t.empty() && t != "0" && t != "false";
}

// Each parkpos must carry all of these, and none may be empty.
const char* const kRequired[] = {"id", "latitude", "longitude", "heading", "radius"};

void readHeader(const pugi::xml_node& root, AirportFileHeader& h) {
    const pugi::xml_node params = root.child("parameters");
    // Takes the first parameter of that name and ignores later ones; a missing required parameter
    // throws, a missing optional one gives nullopt.
    auto value = [&](const char* name, bool required) -> std::optional<std::string> {
        for (const pugi::xml_node p : params.children("parameter"))
            if (std::string_view(p.attribute("name").value()) == name) return std::string(p.attribute("value").value());
        if (required) throw AirportFileError(fmt::format("Parameter {} not found", name));
        return std::nullopt;
    };
    // Read as a double and rounded, so "12.6" gives 13; text that is not a number, or has a
    // magnitude of 2e9 or more, leaves the field unchanged, even for required altitude.
    auto intValue = [&](const char* name, bool required, int32_t& out) {
        if (auto v = value(name, required)) {
            double d = 0.0;
            if (parseDouble(*v, d) && std::fabs(d) < 2e9) out = static_cast<int32_t>(std::lround(d));
        }
    };
    h.airportName = *value("airport_name", true);
    intValue("altitude", true, h.altitude);
    if (auto v = value("publisher", false)) h.publisher = *v;
    intValue("RT_traffic_week", false, h.rtTrafficWeek);
    intValue("num_parkpos", false, h.numParkpos);
    // Only "1" and "true" count here, which is stricter than flag().
    if (auto v = value("handmade", false)) h.handmade = *v == "1" || *v == "true";
    intValue("Qf_real", false, h.qfReal);
    intValue("Qf_soft", false, h.qfSoft);
    if (auto v = value("BGLpath", false)) h.bglPath = *v;
    if (auto v = value("PROGRAM_VERSION", false)) h.programVersion = *v;
}

void readEntries(const pugi::xml_node& pos, Stand& stand) {
    for (const pugi::xml_node opt : pos.children("opt")) {
        LearnedEntry e;
        const std::string airline = attrText(opt, "airl"), type = attrText(opt, "type");
        // An empty airline or type is stored as 0 without touching the code tables.
        e.airline = airline.empty() ? 0 : internAirline(airline);
        e.type = type.empty() ? 0 : internModel(type);
        e.registration = attrText(opt, "reg");
        e.callsign = attrText(opt, "cs");
        int32_t day = 0;
        // A missing or bad day stays 0, which the check below rejects.
        parseInt(attrText(opt, "day"), day);
        e.day = day;
        e.soft = flag(opt, "soft");
        e.cpl = flag(opt, "cpl");
        const std::string hh = attrText(opt, "hh");
        if (hh.empty()) {
            logLine("empty bit set");
            continue;
        }
        e.hours = gf_hours2bitset(hh);
        // Entries with no half-hour set or a day outside 1 to 7 are dropped with a log line; the
        // stand and its other entries still load.
        if (e.hours.none() || day < 1 || day > 7) {
            logLine("bit set problem: {} {} {}", stand.name, e.callsign, hh);
            continue;
        }
        stand.learned.push_back(std::move(e));
    }
}

}  // namespace

// Needs stands sorted by id, as parseAirportFile leaves them: with ids 1, 4, 9, asking for 5 lands
// on 9, fails the equality test and gives nullptr.
const Stand* findStandById(const std::vector<Stand>& stands, int32_t id) {
    auto it = std::lower_bound(stands.begin(), stands.end(), id, [](const Stand& s, int32_t v) { return s.id < v; });
    return it != stands.end() && it->id == id ? &*it : nullptr;
}
// Runs the const search on the same vector; the result points into the caller's non-const vector.
Stand* findStandById(std::vector<Stand>& stands, int32_t id) {
    return const_cast<Stand*>(findStandById(static_cast<const std::vector<Stand>&>(stands), id));
}

AirportFile parseAirportFile(std::string_view xml, std::string_view name) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) throw AirportFileError(fmt::format("{}: could not load file: {}", name, parsed.description()));
    // A buffer that parses but holds no node is reported separately from a parse error.
    if (!doc.first_child()) throw AirportFileError(fmt::format("{}: xml is empty", name));
    pugi::xml_node root = doc.child("root");
    // Without a <root> element the document itself is searched, so parameters and parkpositions
    // may sit at top level.
    if (!root) root = doc;

    AirportFile file;
    readHeader(root, file.header);
    // Ids seen so far; a repeated id fails the whole file.
    std::set<int32_t> seen;
    // A 1-based count taken before any check, so messages match the element's place in the file.
    int index = 0;
    for (const pugi::xml_node pos : root.child("parkpositions").children("parkpos")) {
        ++index;
        for (const char* attr : kRequired) {
            const pugi::xml_attribute a = pos.attribute(attr);
            if (!a) throw AirportFileError(fmt::format("Parking position #{} has no '{}' attribute.", index, attr));
            // Present but empty also fails, e.g. radius="".
            if (std::string_view(a.value()).empty())
                throw AirportFileError(fmt::format("Stand #{} has empty '{}' attribute.", index, attr));
        }
        Stand s;
        // An id such as "1.5" fails parseInt and is reported with the empty-attribute message.
        if (!parseInt(attrText(pos, "id"), s.id))
            throw AirportFileError(fmt::format("Stand #{} has empty '{}' attribute.", index, "id"));
        if (!seen.insert(s.id).second) throw AirportFileError(fmt::format("Stand '{}' appears more than once.", s.id));
        s.name = attrText(pos, "name");
        if (s.name.empty()) s.name = std::to_string(s.id);
        double radiusMetres = 0.0;
        // Coordinates must be numbers within ±90 and ±180, and the point 0,0 is rejected as well.
        if (!parseDouble(attrText(pos, "latitude"), s.lat) || !parseDouble(attrText(pos, "longitude"), s.lon) ||
            std::fabs(s.lat) > 90.0 || std::fabs(s.lon) > 180.0 || (s.lat == 0.0 && s.lon == 0.0))
            throw AirportFileError(fmt::format("stand {} has no valid lat/lon", s.name));
        if (!parseDouble(attrText(pos, "heading"), s.heading))
            throw AirportFileError(fmt::format("Stand #{} has empty '{}' attribute.", index, "heading"));
        // A negative radius fails; zero is accepted.
        if (!parseDouble(attrText(pos, "radius"), radiusMetres) || radiusMetres < 0.0)
            throw AirportFileError(fmt::format("Stand #{} has empty '{}' attribute.", index, "radius"));
        // The double fmod maps any heading into [0,360): -90 gives -90, then 270, then 270; 725
        // gives 5, then 365, then 5.
        s.heading = std::fmod(std::fmod(s.heading, 360.0) + 360.0, 360.0);
        // e.g. a radius of 926 m becomes 0.5 NM.
        s.radius = radiusMetres / kMetresPerNmLocal;
        s.cargo = flag(pos, "cargo");
        int32_t ramp = 0;
        parseInt(attrText(pos, "ramp"), ramp);
        // Clamped into a byte: -3 gives 0 and 300 gives 255; a missing or bad ramp is 0.
        s.ramp = static_cast<uint8_t>(std::clamp(ramp, 0, 255));
        s.heli = flag(pos, "heli");
        s.manual = flag(pos, "manual");
        s.radiusChanged = flag(pos, "radius_change");
        s.cargoChanged = flag(pos, "cargo_change");
        s.excluded = flag(pos, "excluded");
        readEntries(pos, s);
        file.stands.push_back(std::move(s));
    }
    // findStandById depends on this order; ids are already unique, so ties cannot occur.
    std::sort(file.stands.begin(), file.stands.end(), [](const Stand& a, const Stand& b) { return a.id < b.id; });
    return file;
}

AirportFile readAirportFile(const std::filesystem::path& path, std::string_view icao) {
    std::ifstream in(path, std::ios::binary);
    // Any failure to open, not only a missing file, is reported as "File was not found".
    if (!in) throw AirportFileError(fmt::format("{}: could not load file: {}", icao, "File was not found"));
    std::ostringstream text;
    text << in.rdbuf();
    return parseAirportFile(text.str(), icao);
}

// A single run of set bits is written as "first:last" and anything else as a comma list, over bits
// 0 to 47: bits 14 to 17 give "14:17", bits 2, 3, 7 give "2,3,7", a lone bit 5 gives "5:5", and no
// bits give an empty string.
std::string hoursText(const HalfHours& hours) {
    int first = -1, last = -1, count = 0;
    for (int i = 0; i < 48; ++i) {
        if (!hours.test(static_cast<size_t>(i))) continue;
        if (first < 0) first = i;
        last = i;
        ++count;
    }
    if (count == 0) return {};
    if (count == last - first + 1) return fmt::format("{}:{}", first, last);
    std::string out;
    for (int i = 0; i < 48; ++i) {
        if (!hours.test(static_cast<size_t>(i))) continue;
        if (!out.empty()) out += ',';
        out += std::to_string(i);
    }
    return out;
}

std::string airportFileXml(const AirportFile& file, const RecordedSettings* settings) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    pugi::xml_node params = root.append_child("parameters");
    auto param = [&](const std::string& name, const std::string& value) {
        pugi::xml_node p = params.append_child("parameter");
        p.append_attribute("name").set_value(name.c_str());
        p.append_attribute("value").set_value(value.c_str());
    };
    const AirportFileHeader& h = file.header;
    // num_parkpos is written from the actual stand count, not from the header's numParkpos.
    const std::string numStands = std::to_string(file.stands.size());
    // With settings the header comes in this order and each recorded pair is appended after it;
    // without settings the order differs and nothing extra is written.
    if (settings) {
        param("airport_name", h.airportName);
        param("publisher", h.publisher);
        param("handmade", h.handmade ? "1" : "0");
        param("altitude", std::to_string(h.altitude));
        param("num_parkpos", numStands);
        param("Qf_real", std::to_string(h.qfReal));
        param("Qf_soft", std::to_string(h.qfSoft));
        param("BGLpath", h.bglPath);
        param("RT_traffic_week", std::to_string(h.rtTrafficWeek));
        for (const auto& [name, value] : *settings) param(name, value);
    } else {
        param("publisher", h.publisher);
        param("airport_name", h.airportName);
        param("RT_traffic_week", std::to_string(h.rtTrafficWeek));
        param("num_parkpos", numStands);
        param("handmade", h.handmade ? "1" : "0");
        param("altitude", std::to_string(h.altitude));
        param("Qf_real", std::to_string(h.qfReal));
        param("Qf_soft", std::to_string(h.qfSoft));
        param("BGLpath", h.bglPath);
    }
    pugi::xml_node positions = root.append_child("parkpositions");
    for (const Stand& s : file.stands) {
        pugi::xml_node p = positions.append_child("parkpos");
        p.append_attribute("id").set_value(s.id);
        p.append_attribute("name").set_value(s.name.c_str());
        // Six decimals for positions and one for heading and radius; the radius goes back to
        // metres, so 0.5 NM is written as 926.0.
        p.append_attribute("latitude").set_value(fmt::format("{:.6f}", s.lat).c_str());
        p.append_attribute("longitude").set_value(fmt::format("{:.6f}", s.lon).c_str());
        p.append_attribute("heading").set_value(fmt::format("{:.1f}", s.heading).c_str());
        p.append_attribute("radius").set_value(fmt::format("{:.1f}", s.radius * kMetresPerNmLocal).c_str());
        // Flags are written only when set, as 1; flag() reads an absent attribute as false, so
        // writing and reading back gives the same value.
        auto flagAttr = [&](const char* name, bool set) {
            if (set) p.append_attribute(name).set_value(1);
        };
        flagAttr("cargo", s.cargo);
        // A ramp of 0 is left out, and parsing gives 0 for a missing ramp.
        if (s.ramp) p.append_attribute("ramp").set_value(s.ramp);
        flagAttr("heli", s.heli);
        flagAttr("manual", s.manual);
        flagAttr("radius_change", s.radiusChanged);
        flagAttr("cargo_change", s.cargoChanged);
        flagAttr("excluded", s.excluded);
        for (const LearnedEntry& e : s.learned) {
            pugi::xml_node o = p.append_child("opt");
            // Airline and type indices are turned back into text through the code tables.
            o.append_attribute("airl").set_value(std::string(airlineCode(e.airline)).c_str());
            o.append_attribute("type").set_value(std::string(modelCode(e.type)).c_str());
            o.append_attribute("reg").set_value(e.registration.c_str());
            o.append_attribute("cs").set_value(e.callsign.c_str());
            o.append_attribute("day").set_value(e.day);
            o.append_attribute("hh").set_value(hoursText(e.hours).c_str());
            if (e.soft) o.append_attribute("soft").set_value(1);
            if (e.cpl) o.append_attribute("cpl").set_value(1);
        }
    }
    std::ostringstream out;
    // pugixml's own declaration is suppressed, so the fixed UTF-8 declaration added below is the
    // only one.
    doc.save(out, "  ", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + out.str();
}

bool writeAirportFile(const AirportFile& file, const std::filesystem::path& path, const RecordedSettings* settings) {
    // The whole XML text is built in memory first and handed over in a single call.
    return writeFileAtomically(path, airportFileXml(file, settings));
}

// Two stands are adjacent when their distance is at most 1.1 times the sum of their radii plus 10
// m; each list is rebuilt from scratch, symmetric and sorted by id.
void computeAdjacency(std::vector<Stand>& stands) {
    for (Stand& s : stands) s.adjacent.clear();
    // Sorting by latitude bounds the pairs that need a distance.
    std::vector<size_t> order(stands.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return stands[a].lat < stands[b].lat; });
    double maxRadius = 0.0;
    for (const Stand& s : stands) maxRadius = std::max(maxRadius, s.radius);
    // 10 m expressed in nautical miles, about 0.0054.
    const double marginNm = 10.0 / kMetresPerNmLocal;
    // The widest pair that can pass is 1.1 × 2 × maxRadius plus the margin; taking a degree of
    // latitude as 60 NM, a maxRadius of 0.05 NM gives (0.11 + 0.0054) / 60, about 0.0019 degrees;
    // the 1e-9 absorbs rounding.
    const double window = (2.2 * maxRadius + marginNm) / 60.0 + 1e-9;  // degrees of latitude
    for (size_t i = 0; i < order.size(); ++i) {
        Stand& a = stands[order[i]];
        // Starting at i+1 checks each pair once, and both stands' lists are updated.
        for (size_t j = i + 1; j < order.size(); ++j) {
            Stand& b = stands[order[j]];
            // order is sorted by latitude, so once b is outside the window every later stand is
            // too.
            if (b.lat - a.lat > window) break;
            if (greatCircleNm(a.lat, a.lon, b.lat, b.lon) <= 1.1 * (a.radius + b.radius) + marginNm) {
                a.adjacent.push_back(b.id);
                b.adjacent.push_back(a.id);
            }
        }
    }
    // Pairs are found in latitude order; sorting gives each list ascending ids.
    for (Stand& s : stands) std::sort(s.adjacent.begin(), s.adjacent.end());
}

}  // namespace lks
