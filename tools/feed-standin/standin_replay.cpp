/*
 * Replays a recording of timed feed lines. load reads the whole file and hands it to parse. parse
 * checks each record, keeps its offset, text and position, and stably sorts the records by offset.
 * due relies on that order to binary-search a time window and returns matching lines with a fresh
 * time stamp. In loop mode it maps the window onto the recording repeating with period duration()
 * + 1.
 */
#include "standin_replay.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

namespace standin {

namespace {

// Empty fields are kept: "a,,b," yields four fields, and an empty line yields one empty field.
std::vector<std::string> splitComma(const std::string& line) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        f.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return f;
        start = comma + 1;
    }
}

}  // namespace

Replay Replay::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open the recording " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), path);
}

Replay Replay::parse(const std::string& text, const std::string& name) {
    Replay r;
    std::stringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        // Strips the carriage return of CRLF files before the empty and comment tests.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (raw.empty() || raw[0] == '#') continue;
        const std::size_t tab = raw.find('\t');
        try {
            if (tab == std::string::npos) throw std::invalid_argument("no tab");
            RecordedLine rec;
            rec.offset = std::stod(raw.substr(0, tab));
            rec.line = raw.substr(tab + 1);
            const auto f = splitComma(rec.line);
            if (f.size() < 29) throw std::invalid_argument("fewer than 29 fields");
            // std::stod throws on a non-numeric field. The catch below turns that into an error
            // naming the file and line number.
            rec.pos = {std::stod(f[2]), std::stod(f[3])};
            if (!std::isfinite(rec.offset)) throw std::invalid_argument("offset");
            r.lines_.push_back(std::move(rec));
        } catch (const std::exception& e) {
            throw std::runtime_error(fmt::format("{}:{}: malformed record ({})", name, number, e.what()));
        }
    }
    // A stable sort keeps file order among lines with equal offsets, and due's binary search needs
    // this ascending order.
    std::stable_sort(r.lines_.begin(), r.lines_.end(),
                     [](const RecordedLine& a, const RecordedLine& b) { return a.offset < b.offset; });
    return r;
}

std::string withTimestamp(const std::string& line, double now) {
    auto f = splitComma(line);
    // Field 14 exists because parse accepted only lines with at least 29 fields.
    f[14] = fmt::format("{:.2f}", now);
    std::string out;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (i) out += ',';
        out += f[i];
    }
    return out;
}

std::vector<std::string> Replay::due(double from, double to, double now, bool loop) const {
    std::vector<std::string> out;
    if (lines_.empty() || to <= from) return out;
    // Example: duration 100 gives period 101. The window (200, 203] maps to a = 99 and b = 102, so
    // it collects (99, 101] and then (-1, 1], which includes offset 0.
    const double period = duration() + 1.0;
    auto collect = [&](double a, double b) {
        auto it = std::upper_bound(lines_.begin(), lines_.end(), a,
                                   [](double v, const RecordedLine& l) { return v < l.offset; });
        for (; it != lines_.end() && it->offset <= b; ++it) out.push_back(withTimestamp(it->line, now));
    };
    if (!loop) {
        collect(from, to);
        return out;
    }
    // Map the window onto the recording, wrapping at its end.
    const double a = std::fmod(from, period);
    const double b = a + (to - from);
    if (b <= period) {
        collect(a, b);
    } else {
        collect(a, period);
        collect(-1.0, b - period);
    }
    return out;
}

}  // namespace standin
