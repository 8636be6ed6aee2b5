/*
 * Builds the XML airport file for stands read from scenery. The file has a parameters block with
 * publisher, code, altitude and scenery path, with traffic and quality values set to zero. It then
 * holds one parkpos per stand, numbered from 1 in the order given. sortScannedStands orders the
 * stands beforehand, and the text is built in memory with pugixml and written atomically.
 */
#include "airports/scanned_airport_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <fmt/format.h>
#include <pugixml.hpp>
#include <tuple>

#include "core/file_utils.h"

namespace lks {

namespace {

// "B34a" -> ("B", 34, "a"): letters before the number, the number, what follows.
std::tuple<std::string_view, unsigned long long, std::string_view> nameParts(std::string_view name) {
    // The prefix ends at the first digit. Up to 18 digits are read so the number fits in 64 bits,
    // and any further digits go to the suffix.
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

// Non-heli stands come first, then stands sort by prefix, by number compared numerically, and by
// suffix: A9 comes before A10, and B2 after A10. Names equal in all three parts, such as A09 and
// A9, keep their input order.
void sortScannedStands(std::vector<BglStand>& stands) {
    std::stable_sort(stands.begin(), stands.end(), [](const BglStand& a, const BglStand& b) {
        if (a.heli != b.heli) return b.heli;
        return nameParts(a.name) < nameParts(b.name);
    });
}

namespace {

// Collects pugixml's output in one string, without a stream in between.
class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : out_(out) {}
    void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

private:
    std::string& out_;
};

// The number as text in a buffer that lives as long as the call that sets the attribute.
template <class... Args>
const char* text(char (&buffer)[40], fmt::format_string<Args...> format, Args&&... args) {
    // At most 39 characters are written and the text is terminated there; the same buffer is
    // reused by the next attribute.
    const auto end = fmt::format_to_n(buffer, sizeof buffer - 1, format, std::forward<Args>(args)...).out;
    *end = '\0';
    return buffer;
}

}  // namespace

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
    char buffer[40];
    for (const BglStand& s : file.stands) {
        auto p = positions.append_child("parkpos");
        p.append_attribute("id") = ++id;
        p.append_attribute("name") = s.name.c_str();
        p.append_attribute("latitude") = text(buffer, "{:.6f}", s.latitude);
        p.append_attribute("longitude") = text(buffer, "{:.6f}", s.longitude);
        // Airport files carry headings in degrees, like the shipped and handmade ones.
        p.append_attribute("heading") = text(buffer, "{:.1f}", std::fmod(s.headingRad * 180.0 / std::numbers::pi, 360.0));
        p.append_attribute("radius") = text(buffer, "{:.1f}", s.radiusM);
        if (s.cargo) p.append_attribute("cargo") = 1;
        // Ramp marks stands that are neither gate nor heli.
        if (!s.gate && !s.heli) p.append_attribute("ramp") = 1;
        if (s.heli) p.append_attribute("heli") = 1;
    }
    std::string out;
    // A rough size estimate, so the string seldom reallocates while pugixml writes into it.
    out.reserve(1024 + 160 * file.stands.size());
    StringWriter writer(out);
    doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    return out;
}

bool writeScannedAirportFile(const std::filesystem::path& target, const ScannedAirportFile& file) {
    return writeFileAtomically(target, scannedAirportXml(file));
}

}  // namespace lks
