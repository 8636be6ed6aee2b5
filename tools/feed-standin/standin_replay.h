#pragma once
// Replay of a recorded traffic file in real time.
//
// File format (text, UTF-8, one record per line):
//   # comment lines and empty lines are skipped
//   <offset>\t<traffic line>
// <offset> is the time of the line in seconds (decimal) from the start of the
// recording; <traffic line> is the feed's comma-separated line of 29 or more
// fields. On replay the time stamp field (14) is replaced by the current time,
// so a recording of any day plays as live traffic.
#include <optional>
#include <string>
#include <vector>

#include "standin_geo.h"

namespace standin {

struct RecordedLine {
    double offset = 0;
    std::string line;
    LatLon pos;  // fields 2 and 3, for the radius filter
};

class Replay {
public:
    // Throws std::runtime_error naming the file and line on a malformed record.
    static Replay load(const std::string& path);
    static Replay parse(const std::string& text, const std::string& name = "recording");

    // The lines due in (from, to] seconds of the recording, with their time stamp set to now.
    // With looping the recording starts again after its last line.
    std::vector<std::string> due(double from, double to, double now, bool loop) const;
    double duration() const { return lines_.empty() ? 0 : lines_.back().offset; }
    std::size_t size() const { return lines_.size(); }
    const std::vector<RecordedLine>& lines() const { return lines_; }

private:
    std::vector<RecordedLine> lines_;
};

// The line with its time stamp field replaced.
std::string withTimestamp(const std::string& line, double now);

}  // namespace standin
