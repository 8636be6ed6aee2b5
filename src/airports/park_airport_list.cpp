/*
 * Reads and edits the park airport list, a text file of "ICAO[,stand]" lines. read keeps the first
 * valid entry per airport. userParkedAt rewrites the file line by line, leaving unrelated lines as
 * they are, and updates the in-memory entries to match. parkingLimit turns a percentage of an
 * airport's stands into a count.
 */
#include "airports/park_airport_list.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include <fstream>
#include <system_error>

#include "core/file_utils.h"
#include "core/fixed_code.h"
#include "core/log.h"

namespace lks {

namespace fs = std::filesystem;

namespace {

// Strips only spaces, tabs and carriage returns at both ends.
std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

// One or two fields, the first exactly four letters or digits.
bool parseLine(const std::string& line, ParkAirportEntry& out) {
    // Without a comma, the whole line is the code. A comma needs a non-empty second field with no
    // further comma: "EDDF, A12" gives stand "A12", while "EDDF," and "EDDF,A,B" are rejected.
    const size_t comma = line.find(',');
    std::string first = trim(std::string_view(line).substr(0, comma));
    std::string second;
    if (comma != std::string::npos) {
        second = trim(std::string_view(line).substr(comma + 1));
        if (second.find(',') != std::string::npos || second.empty()) return false;
    }
    // The stored code is IcaoCode's own text form of the trimmed field.
    if (!IcaoCode::isValid(first)) return false;
    out.icao = IcaoCode(first).str();
    out.reservedStand = second;
    return true;
}

std::vector<std::string> readLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // CRLF files read the same as LF files, and a missing file yields no lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// Entries are rebuilt from scratch and blank lines are skipped silently. A later line for an
// airport already taken counts as double, so the first one wins. Messages give 1-based line
// numbers.
void ParkAirportList::read(const fs::path& path, const std::function<bool(std::string_view)>& isKnownAirport) {
    entries_.clear();
    const std::string file = path.filename().string();
    const auto lines = readLines(path);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (trim(lines[i]).empty()) continue;
        ParkAirportEntry e;
        if (!parseLine(lines[i], e)) {
            logLine("{}:{} wrong syntax, skipped", file, i + 1);
            continue;
        }
        // Without a checker, every code that parses is accepted.
        if (isKnownAirport && !isKnownAirport(e.icao)) {
            logLine("airport {} is unknown", e.icao);
            continue;
        }
        if (find(e.icao)) {
            logLine("{}:{} double, skipped", file, i + 1);
            continue;
        }
        entries_.push_back(std::move(e));
    }
    logLine("\n{:5} park airport{} read from '{}'", entries_.size(), entries_.size() > 1 ? "s" : "", path.string());
    if (entries_.size() > 3000)
        logLine("Warning: There are a lot of airports ({}), that will cost LKSP much cpu time and may cause stutters",
                entries_.size());
}

const ParkAirportEntry* ParkAirportList::find(std::string_view icao) const {
    for (const auto& e : entries_)
        if (e.icao == icao) return &e;
    return nullptr;
}

void ParkAirportList::userParkedAt(const fs::path& path, std::string_view icao, std::string_view standName) {
    const std::string file = path.filename().string();
    std::error_code ec;
    const bool existed = fs::exists(path, ec);
    std::vector<std::string> lines = existed ? readLines(path) : std::vector<std::string>{};
    // The stand is written only when given: "EDDF" or "EDDF,A12".
    const std::string newLine = standName.empty() ? std::string(icao) : fmt::format("{},{}", icao, standName);
    bool changed = false;
    size_t at = lines.size();
    // Only the first line for the airport is examined and possibly replaced.
    for (size_t i = 0; i < lines.size(); ++i) {
        ParkAirportEntry e;
        if (parseLine(lines[i], e) && e.icao == icao) {
            at = i;
            break;
        }
    }
    ParkAirportEntry* entry = nullptr;
    for (auto& e : entries_)
        if (e.icao == icao) entry = &e;
    if (at == lines.size()) {
        lines.push_back(newLine);
        changed = true;
        if (existed) logLine("{}:{} new entry", file, lines.size());
        if (!entry) entries_.push_back({std::string(icao), std::string(standName)});
        else entry->reservedStand = std::string(standName);
    } else {
        ParkAirportEntry e;
        parseLine(lines[at], e);
        // An empty stand name never clears an existing reservation, and an unchanged one leaves
        // the file untouched.
        if (e.reservedStand != standName && !standName.empty()) {
            logLine("{}:{} updated stand", file, at + 1);
            logLine("reserved stand changed from '{}' to '{}'", e.reservedStand, standName);
            lines[at] = newLine;
            changed = true;
            if (entry) entry->reservedStand = std::string(standName);
        }
    }
    if (!changed) {
        logLine("park airports and stands are okay");
        return;
    }
    std::string text;
    // Every line is written back with an LF ending, including lines that did not parse.
    for (const auto& l : lines) text += l + "\n";
    if (!writeFileAtomically(path, text)) {
        logLine("{} saving '{}' did not succeed", "my_park_airports", path.string());
        return;
    }
    if (!existed) logLine("{} created with {}", path.string(), icao);
}

// 10 stands at 30% with maxParkSel 20 give lround(3.0) = 3. 3 stands below 50% give 1, and 3
// stands at 50% give lround(1.5) = 2. The result never exceeds maxParkSel, and a non-positive
// maxParkSel or stand count gives 0.
int32_t parkingLimit(int32_t maxParkSel, int32_t percentage, int32_t standCount) {
    if (maxParkSel <= 0 || standCount <= 0) return 0;
    if (standCount == 1 || (standCount <= 3 && percentage < 50)) return 1;
    const auto byShare = static_cast<int32_t>(std::lround(percentage * static_cast<double>(standCount) / 100.0));
    return std::min(maxParkSel, byShare);
}

}  // namespace lks
