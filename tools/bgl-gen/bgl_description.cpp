/*
 * Parses a line-based text description into a FileLayout. Each line is split into tokens, and its
 * first token picks the statement. "airport" starts a new AirportSpec; stand, helipad and
 * subrecord attach to the most recent airport; the other statements set fields of the layout
 * itself. Any error throws std::runtime_error prefixed with the 1-based line number. A Parser is
 * used once, because run moves its layout out.
 */
#include "bgl_description.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <string>
#include <vector>

namespace bglgen {

namespace {

// Splits on spaces, tabs and carriage returns. A quoted token runs to the next quote, or to the
// end of the line if there is none, and may be empty: "a b" c gives [a b, c]. A # starts a comment
// only at the start of a token; inside a word it is kept.
std::vector<std::string> tokens(std::string_view line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
        } else if (line[i] == '#') {
            break;
        } else if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? line.size() : close;
            out.emplace_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            std::size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
            out.emplace_back(line.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

// A prefix's code is its index plus one: "r" is 1 and "g" is 10.
constexpr std::array<std::string_view, 10> kPrefixes{"r", "p", "np", "ep", "sep", "sp", "swp", "wp", "nwp", "g"};
// A type's code is its index: "none" is 0 and "fuel" is 12.
constexpr std::array<std::string_view, 16> kTypes{
    "none",         "ramp_ga",    "ramp_ga_small", "ramp_ga_medium", "ramp_ga_large", "ramp_cargo",
    "ramp_mil_cargo", "ramp_mil_combat", "gate_small", "gate_medium", "gate_heavy", "dock_ga",
    "fuel",         "vehicles",   "ramp_ga_extra", "gate_extra"};

class Parser {
public:
    FileLayout run(std::string_view text) {
        std::size_t start = 0;
        // Looping while start <= size means empty text, or text ending in a newline, still passes
        // a final empty line. Empty lines are counted but do nothing.
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            ++line_;
            statement(tokens(text.substr(start, end - start)));
            start = end + 1;
        }
        return std::move(layout_);
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(fmt::format("line {}: {}", line_, what));
    }
    double number(const std::vector<std::string>& t, std::size_t i) const {
        if (i >= t.size()) fail("a value is missing");
        try {
            // stod reads the leading number and ignores the rest, so "12ft" gives 12.
            return std::stod(t[i]);
        } catch (const std::exception&) {
            fail("'" + t[i] + "' is not a number");
        }
    }
    unsigned long long whole(const std::vector<std::string>& t, std::size_t i) const {
        if (i >= t.size()) fail("a value is missing");
        try {
            // Base 0 accepts decimal, 0x hex and leading-zero octal: "0x10" gives 16 and "010"
            // gives 8.
            return std::stoull(t[i], nullptr, 0);
        } catch (const std::exception&) {
            fail("'" + t[i] + "' is not a whole number");
        }
    }
    AirportSpec& airport() {
        // Stands, helipads and subrecords need an airport line somewhere above them.
        if (layout_.airports.empty()) fail("no airport above this line");
        return layout_.airports.back();
    }
    unsigned prefix(const std::string& p) const {
        // "-" gives 0 and "#n" gives n directly. A single capital letter gives 12 plus its offset
        // from A, so "A" is 12 and "C" is 14, above the named prefixes' 1 to 10.
        if (p == "-") return 0;
        if (p.size() > 1 && p[0] == '#') return static_cast<unsigned>(std::stoul(p.substr(1)));
        for (std::size_t i = 0; i < kPrefixes.size(); ++i)
            if (p == kPrefixes[i]) return static_cast<unsigned>(i + 1);
        if (p.size() == 1 && p[0] >= 'A' && p[0] <= 'Z') return 12u + (p[0] - 'A');
        fail("unknown stand prefix '" + p + "'");
    }
    unsigned type(const std::vector<std::string>& t, std::size_t i) const {
        for (std::size_t k = 0; k < kTypes.size(); ++k)
            if (t.at(i) == kTypes[k]) return static_cast<unsigned>(k);
        // A name that is not in kTypes is read as a whole number, so "3" and "ramp_ga_medium" both
        // give 3.
        return static_cast<unsigned>(whole(t, i));
    }

    void statement(const std::vector<std::string>& t) {
        if (t.empty()) return;
        const std::string& w = t[0];
        if (w == "airport") {
            AirportSpec a;
            if (t.size() < 2) fail("airport needs an ident");
            a.icao = t[1];
            for (std::size_t i = 2; i < t.size(); ++i) {
                // Each option reads its value from the next token and moves i past it.
                if (t[i] == "alt") a.altitudeFt = number(t, ++i);
                else if (t[i] == "alt_mm") a.altitudeMm = static_cast<int32_t>(number(t, ++i));
                else if (t[i] == "name") a.names.push_back(t.at(++i));
                else if (t[i] == "long") a.longVariant = true;
                else if (t[i] == "record_size") a.recordSize = static_cast<uint32_t>(whole(t, ++i));
                else if (t[i] == "parking_count") a.parkingCount = static_cast<uint16_t>(whole(t, ++i));
                else if (t[i] == "ident_raw") a.packedIdent = static_cast<uint32_t>(whole(t, ++i));
                else if (t[i] == "no_parking") a.parkingList = false;
                else fail("unknown airport option '" + t[i] + "'");
            }
            layout_.airports.push_back(std::move(a));
        } else if (w == "stand") {
            if (t.size() < 6) fail("stand <prefix> <number> <type> <lat> <lon> ...");
            StandSpec s;
            s.nameCode = prefix(t[1]);
            s.number = static_cast<unsigned>(whole(t, 2));
            s.type = type(t, 3);
            s.latitude = number(t, 4);
            s.longitude = number(t, 5);
            for (std::size_t i = 6; i < t.size(); ++i) {
                if (t[i] == "radius") s.radiusM = static_cast<float>(number(t, ++i));
                else if (t[i] == "heading") s.headingDeg = static_cast<float>(number(t, ++i));
                else if (t[i] == "airlines") {
                    const std::string list = t.at(++i);
                    std::size_t from = 0;
                    // Empty pieces are dropped: "AB,,CD," gives AB and CD, and an empty list gives
                    // none.
                    while (from <= list.size()) {
                        const std::size_t comma = std::min(list.find(',', from), list.size());
                        if (comma > from) s.airlines.push_back(list.substr(from, comma - from));
                        from = comma + 1;
                    }
                } else fail("unknown stand option '" + t[i] + "'");
            }
            airport().stands.push_back(std::move(s));
        } else if (w == "helipad") {
            HelipadSpec h;
            h.latitude = number(t, 1);
            h.longitude = number(t, 2);
            for (std::size_t i = 3; i < t.size(); ++i) {
                if (t[i] == "length") h.lengthM = static_cast<float>(number(t, ++i));
                else fail("unknown helipad option '" + t[i] + "'");
            }
            airport().helipads.push_back(h);
        } else if (w == "subrecord") {
            RawSubrecord r;
            r.id = static_cast<uint16_t>(whole(t, 1));
            r.claimedSize = static_cast<uint32_t>(whole(t, 2));
            // Without "bytes N" after the id and the size, the subrecord takes 8 bytes.
            r.bytes = t.size() > 4 && t[3] == "bytes" ? static_cast<uint32_t>(whole(t, 4)) : 8;
            airport().rawSubrecords.push_back(r);
        } else if (w == "header_size") {
            layout_.headerSize = static_cast<uint32_t>(whole(t, 1));
        } else if (w == "section_count") {
            layout_.sectionCount = static_cast<uint32_t>(whole(t, 1));
        } else if (w == "records_offset") {
            layout_.recordsOffset = static_cast<uint32_t>(whole(t, 1));
        } else if (w == "subsections_offset") {
            layout_.subsectionsOffset = static_cast<uint32_t>(whole(t, 1));
        } else if (w == "other_section_first") {
            layout_.otherSectionFirst = true;
        } else if (w == "pad") {
            layout_.padBytes = static_cast<uint32_t>(whole(t, 1));
        } else if (w == "empty") {
            layout_.empty = true;
        } else if (w == "text") {
            layout_.rawText = t.at(1);
        } else {
            fail("unknown statement '" + w + "'");
        }
    }

    FileLayout layout_;
    int line_ = 0;
};

}  // namespace

// A fresh Parser per call, so line numbers start at 1 each time.
FileLayout parseDescription(std::string_view text) { return Parser().run(text); }

}  // namespace bglgen
