/*
 * Writes the scan's liveries as an XML document and reads such a file back into Livery records.
 * liveriesXmlText builds root/meta with program and simulator facts, then one <l> element per
 * livery, turning the airline and model indexes into their code text through the given tables.
 * readLiveriesXml reverses this and interns each code, so the returned indexes belong to the
 * tables passed in. Every reading failure is thrown as a UserErrorException with code 99.
 */
#include "liveries/livery_list_xml.h"

#include <ctime>
#include <fmt/format.h>
#include <pugixml.hpp>
#include <sstream>

#include "core/parameters.h"
#include "core/user_error.h"
#include "core/version.h"
#include "platform/utc_time.h"

namespace lks {

namespace {

// Code for errors about the scan's own result file; the text stands alone.
constexpr int kLiveryListError = 99;

// Formats the current UTC time as "YYYY-MM-DD, HH:MM:SS"; each 16-byte buffer holds its 10 or 8
// characters plus the terminator.
std::string creationDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    platform::utcCalendar(now, tm);
    char date[16];
    char time[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
    std::strftime(time, sizeof time, "%H:%M:%S", &tm);
    return fmt::format("{}, {}", date, time);
}

void addInfo(pugi::xml_node meta, const char* name, const std::string& value) {
    auto info = meta.append_child("info");
    info.append_attribute("name") = name;
    info.append_attribute("value") = value.c_str();
}

}  // namespace

std::string liveriesXmlText(const std::vector<Livery>& liveries, const CodeTable& models, const CodeTable& airlines) {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    auto root = doc.append_child("root");
    auto meta = root.append_child("meta");
    addInfo(meta, "author", kProgramName);
    addInfo(meta, "version", programVersionText());
    addInfo(meta, "date", creationDate());
    addInfo(meta, "copyright", fmt::format("Copyright (c) {} developers, all rights reserved", kProgramName));
    addInfo(meta, "sim", std::to_string(params::P3D_VERSION.value()));
    auto list = root.append_child("liveries");
    for (const auto& l : liveries) {
        auto e = list.append_child("l");
        // pugixml takes a C string, so the code text is first copied into a std::string to get a
        // terminated one.
        e.append_attribute("a") = std::string(airlines.text(l.airline)).c_str();
        e.append_attribute("m") = std::string(models.text(l.model)).c_str();
        // c and r are written only when they carry something, so a passenger livery without a
        // registration has just a, m and t; the reader turns the missing ones back into false and
        // empty.
        if (l.cargo) e.append_attribute("c") = true;
        e.append_attribute("t") = l.title.c_str();
        if (!l.registration.empty()) e.append_attribute("r") = l.registration.c_str();
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

std::vector<Livery> readLiveriesXml(const std::filesystem::path& file, CodeTable& models, CodeTable& airlines) {
    std::string name = file.string();
    std::error_code ec;
    // The existence check comes first so that a missing file gets its own message; a file that
    // exists but does not parse gets the <liveries> message below.
    if (!std::filesystem::is_regular_file(file, ec)) {
        throw UserErrorException(kLiveryListError, fmt::format("File {} not found", name));
    }
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_file(file.c_str());
    auto list = doc.child("root").child("liveries");
    if (!parsed || !list) {
        throw UserErrorException(kLiveryListError, fmt::format("{} does not contain a <liveries> section", name));
    }
    std::vector<Livery> liveries;
    for (auto e : list.children("l")) {
        // Only a, m and t are required; e.name() is always "l" here because only <l> children are
        // visited.
        for (const char* required : {"a", "m", "t"}) {
            if (!e.attribute(required)) {
                throw UserErrorException(kLiveryListError,
                                         fmt::format("Missing required attribute '{}' in <{}>", required, e.name()));
            }
        }
        Livery l;
        // Codes the tables do not know yet go through intern as well, so the list may carry
        // airlines or models beyond the reference data.
        l.airline = airlines.intern(e.attribute("a").value());
        l.model = models.intern(e.attribute("m").value());
        l.title = e.attribute("t").value();
        l.registration = e.attribute("r").value();
        // A missing c reads as false, that is a passenger livery.
        l.cargo = e.attribute("c").as_bool(false);
        liveries.push_back(std::move(l));
    }
    // An empty section is an error just like a missing one; the scan itself never stages an empty
    // list.
    if (liveries.empty()) {
        throw UserErrorException(kLiveryListError, fmt::format("{} does not contain liveries", name));
    }
    return liveries;
}

}  // namespace lks
