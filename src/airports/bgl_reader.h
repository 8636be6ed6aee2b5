#pragma once
// Reads the airports of one compiled scenery file (BGL) held in memory: the
// airport records with their elevation, ident and name, the taxiway parking
// positions and the helipads. The reader never trusts a size or an offset of
// the file: each one is checked against the file and the record that encloses
// it, and a bad one ends that section, record or file with one log line.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lks {

struct BglStand {
    std::string name;  // "g12", "B34a", "helipad1"
    double latitude = 0.0;
    double longitude = 0.0;
    double headingRad = 0.0;
    double radiusM = 0.0;
    int type = 0;  // BGL parking type 1..15; 0 for a helipad
    bool cargo = false;
    bool gate = false;
    bool heli = false;
    std::vector<std::string> airlines;  // airline codes of the parking entry
};

struct BglAirport {
    std::string icao;
    std::string name;
    int32_t altitudeFt = 0;
    std::vector<BglStand> stands;  // parking positions first, then helipads
    int helipads = 0;
};

// Where the reader's lines go (the scan log); plain text, one line per call.
class BglLog {
public:
    virtual ~BglLog() = default;
    virtual void line(std::string text) = 0;
};

// Collects the lines in a vector (tests, tools).
class BglLogLines : public BglLog {
public:
    void line(std::string text) override { lines.push_back(std::move(text)); }
    std::vector<std::string> lines;
};

// The quick look at a file before it is read: at least 57 bytes and a section
// count from 1 to (size - 56) / 20, else Damaged; then Airports when one entry
// of the section table has type 3. `head` holds the file's first bytes, at
// least up to the end of its section table when the file is that long.
enum class BglHead { Airports, NoAirports, Damaged };
BglHead checkBglHead(std::span<const uint8_t> head, uint64_t fileSize);
inline BglHead checkBglHead(std::span<const uint8_t> data) { return checkBglHead(data, data.size()); }

// Every airport of the file, in file order. `fileLabel` names the file in log lines.
std::vector<BglAirport> readBglAirports(std::span<const uint8_t> data, std::string_view fileLabel, BglLog& log);

// Decoding helpers, shared with the fixture writer's tests.
// The ident packed in an airport record; empty when it is not four letters or digits.
std::string decodePackedIdent(uint32_t packed);
double decodeBglLatitude(uint32_t value);
double decodeBglLongitude(uint32_t value);
// "r", "p", ..., "g" for 1..10, "A".."Z" for 12..37, empty otherwise.
std::string_view parkingNamePrefix(unsigned code);

}  // namespace lks
