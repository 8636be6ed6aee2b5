#include "airports/scanned_airport_writer.h"

#include <algorithm>
#include <fmt/format.h>
#include <pugixml.hpp>
#include <sstream>
#include <tuple>

#include "core/file_utils.h"

namespace lks {

namespace {

// "B34a" -> ("B", 34, "a"): letters before the number, the number, what follows.
std::tuple<std::string_view, unsigned long long, std::string_view> nameParts(std::string_view name) {
    std::size_t digits = 0;
    while (digits < name.size() && (name[digits] < '0' || name[digits] > '9')) ++digits;
    std::size_t end = digits;
    unsigned long long number = 0;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9' && end - digits < 18) {
        number = number * 10 + static_cast<unsigned>(name[end] - '0');
        ++end;
    }
    return {name.substr(0, digits), number, name.substr(end)};
}

void parameter(pugi::xml_node parameters, const char* name, const std::string& value) {
    auto node = parameters.append_child("parameter");
    node.append_attribute("name") = name;
    node.append_attribute("value") = value.c_str();
}

}  // namespace

void sortScannedStands(std::vector<BglStand>& stands) {
    std::stable_sort(stands.begin(), stands.end(), [](const BglStand& a, const BglStand& b) {
        if (a.heli != b.heli) return b.heli;
        return nameParts(a.name) < nameParts(b.name);
    });
}

std::string scannedAirportXml(const ScannedAirportFile& file) {
    pugi::xml_document doc;
    auto root = doc.append_child("root");
    auto parameters = root.append_child("parameters");
    parameter(parameters, "publisher", file.publisher);
    parameter(parameters, "airport_name", file.icao);
    parameter(parameters, "RT_traffic_week", "0");
    parameter(parameters, "num_parkpos", std::to_string(file.stands.size()));
    parameter(parameters, "handmade", "0");
    parameter(parameters, "altitude", std::to_string(file.altitudeFt));
    parameter(parameters, "Qf_real", "0");
    parameter(parameters, "Qf_soft", "0");
    parameter(parameters, "BGLpath", file.bglPath);
    auto positions = root.append_child("parkpositions");
    int id = 0;
    for (const BglStand& s : file.stands) {
        auto p = positions.append_child("parkpos");
        p.append_attribute("id") = ++id;
        p.append_attribute("name") = s.name.c_str();
        p.append_attribute("latitude") = fmt::format("{:.6f}", s.latitude).c_str();
        p.append_attribute("longitude") = fmt::format("{:.6f}", s.longitude).c_str();
        p.append_attribute("heading") = fmt::format("{:.6f}", s.headingRad).c_str();
        p.append_attribute("radius") = fmt::format("{:.1f}", s.radiusM).c_str();
        if (s.cargo) p.append_attribute("cargo") = 1;
        if (!s.gate && !s.heli) p.append_attribute("ramp") = 1;
        if (s.heli) p.append_attribute("heli") = 1;
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

bool writeScannedAirportFile(const std::filesystem::path& target, const ScannedAirportFile& file) {
    return writeFileAtomically(target, scannedAirportXml(file));
}

}  // namespace lks
