/*
 * Reads the airports out of a BGL image held in memory, in three nested walks. FileWalk checks the
 * header and the section table, visits each airport section's subsection entries and steps through
 * their records. Each airport record gets its own AirportWalk, which steps through its subrecords
 * to pick up the name, the helipads and one parking list. All walks read through Bytes and draw on
 * one StepBudget owned by FileWalk, so their combined work is capped by the file size. Each
 * problem becomes one BglLog line, and what was read before it is kept.
 */
#include "airports/bgl_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <charconv>
#include <unordered_map>
#include <numbers>

namespace lks {

namespace {

// The section table starts at this offset, and the header's own size field at offset 4 must equal
// it.
constexpr uint32_t kHeaderSize = 56;
constexpr uint64_t kSectionEntryBytes = 20;
constexpr uint64_t kSubsectionEntryBytes = 16;
constexpr uint32_t kAirportSection = 3;
constexpr uint32_t kWideSubsectionFlag = 0x10000;
constexpr uint16_t kAirportRecord = 0x3C;
constexpr uint16_t kAirportRecordLong = 0xAB;
constexpr uint16_t kNameSubrecord = 0x19;
constexpr uint16_t kHelipadSubrecord = 0x26;
constexpr uint16_t kParkingSubrecord = 0x3D;
constexpr uint16_t kParkingSubrecordLong = 0xAD;
constexpr int kMaxLoop = 9000;
// A record or subrecord shorter than its id and size fields cannot be stepped over.
constexpr uint32_t kMinRecordBytes = 6;
constexpr std::string_view kSuffixes = "abcdefghij";
// Example: 30480 mm gives 30480 x 0.0032808399 = 99.99999..., which rounds to 100 ft.
constexpr double kFeetPerMillimetre = 3.2808399 / 1000.0;

// Offsets are 64-bit so that no sum of file values can wrap.
class Bytes {
public:
    explicit Bytes(std::span<const uint8_t> data) : data_(data) {}
    uint64_t size() const { return data_.size(); }
    // Written as a subtraction from size(), so offset + length is never formed. An offset at the
    // very end with length 0 passes.
    bool has(uint64_t offset, uint64_t length) const { return offset <= size() && length <= size() - offset; }
    // These little-endian reads check no bounds; callers first prove the range with has() or with
    // an end derived from it.
    uint16_t u16(uint64_t offset) const { return static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8)); }
    uint32_t u32(uint64_t offset) const {
        return static_cast<uint32_t>(data_[offset]) | (static_cast<uint32_t>(data_[offset + 1]) << 8) |
               (static_cast<uint32_t>(data_[offset + 2]) << 16) | (static_cast<uint32_t>(data_[offset + 3]) << 24);
    }
    // The bits are copied into a float, so the result may be NaN or infinite; callers test for
    // both.
    float f32(uint64_t offset) const {
        const uint32_t bits = u32(offset);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Printable ASCII of [offset, end) up to the first NUL; other bytes become '?'.
    std::string text(uint64_t offset, uint64_t end) const {
        std::string out;
        // Stops at end or at the first NUL, so a four-byte field with trailing NULs gives a
        // shorter string and an all-NUL field gives an empty one.
        for (uint64_t i = offset; i < end && data_[i] != 0; ++i) {
            const uint8_t c = data_[i];
            out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
        }
        return out;
    }

private:
    std::span<const uint8_t> data_;
};

// The next record starts `size` bytes on, counted in whole 32-bit words.
uint64_t wholeWords(uint32_t size) { return size & ~uint64_t{3}; }

// The negated conjunction is also true for NaN, so NaN positions are rejected. Points within
// 0.0001 degrees of both zero lines are rejected too.
bool validPosition(double latitude, double longitude) {
    if (!(latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0)) return false;
    return !(std::fabs(latitude) < 0.0001 && std::fabs(longitude) < 0.0001);
}

// Every step of a walk moves on by at least four bytes, so a file read once
// takes at most about size / 2 steps in all. More means that sections or
// subsections point at the same records again and again: a hostile file that
// would keep the scan busy for hours.
class StepBudget {
public:
    // Example: a 1000-byte file allows 1000 / 2 + 2 x 9000 = 18500 steps in all.
    explicit StepBudget(uint64_t fileSize) : left_(fileSize / 2 + 2 * kMaxLoop) {}
    bool take() {
        if (left_ == 0) return false;
        --left_;
        return true;
    }
    bool exhausted() const { return left_ == 0; }

private:
    uint64_t left_;
};

// Fills the BglAirport it is given. It holds the file's Bytes, log and budget by reference, so it
// must not outlive the FileWalk that made it.
class AirportWalk {
public:
    AirportWalk(const Bytes& bytes, BglLog& log, BglAirport& airport, bool longVariant, StepBudget& budget)
        : b_(bytes), log_(log), a_(airport), parkingId_(longVariant ? kParkingSubrecordLong : kParkingSubrecord),
          extraWords_(longVariant ? 1 : 0), budget_(budget) {}

    void walk(uint64_t first, uint64_t end) {
        uint64_t o3 = first;
        // Each step needs six bytes for the id and size, a size of at least six, and a subrecord
        // that ends within the airport record. A failure ends this airport's walk but keeps what
        // was read.
        for (int loops = 0; o3 < end; ++loops) {
            if (!budget_.take()) return;
            if (loops >= kMaxLoop) {
                log_.line("Error: Maximum loop iterations reached (1)");
                break;
            }
            if (o3 + kMinRecordBytes > end) {
                log_.line(fmt::format("Error: o3={} exceeded data buffer size ({}), aborting.", o3, end));
                break;
            }
            const uint16_t id = b_.u16(o3);
            const uint32_t size = b_.u32(o3 + 2);
            if (size < kMinRecordBytes) {
                log_.line(fmt::format("   Warning: decodeSizeAtBoundary returned 0 at o3 = {}", o3));
                break;
            }
            if (o3 + size > end) {
                log_.line(fmt::format("Error: o3={} exceeded data buffer size ({}), aborting.", o3 + size, end));
                break;
            }
            if (id == kNameSubrecord) {
                name(b_.text(o3 + 6, o3 + size));
            } else if (id == kHelipadSubrecord) {
                helipad(o3, size);
            } else if (id == parkingId_) {
                parking(o3, o3 + size);
                break;  // one parking list per airport
            }
            // wholeWords rounds down to a multiple of four; a size of at least six moves at least
            // four bytes. Example: size 43 moves 40.
            o3 += wholeWords(size);
        }
    }

private:
    // The first name is kept and an equal later name changes nothing. A different name clears it
    // and locks it empty for the rest of the airport.
    void name(std::string text) {
        if (nameConflict_) return;
        if (!haveName_) {
            a_.name = std::move(text);
            haveName_ = true;
        } else if (text != a_.name) {
            a_.name.clear();
            nameConflict_ = true;
        }
    }

    void helipad(uint64_t o3, uint32_t size) {
        // The reads below reach o3 + 32, with the length float at 28, so a shorter subrecord
        // cannot be read.
        if (size < 32) {
            log_.line(fmt::format("Error: helipad at o3 = {} holds {} bytes, too short, skipped", o3, size));
            return;
        }
        const double longitude = decodeBglLongitude(b_.u32(o3 + 12));
        const double latitude = decodeBglLatitude(b_.u32(o3 + 16));
        const std::string where = fmt::format("{:.6f},{:.6f}", latitude, longitude);
        if (!validPosition(latitude, longitude)) {
            log_.line("lat/lon helipad incorrect (skipped): " + where);
            return;
        }
        // A duplicate is skipped before it takes a number, so the names run helipad1, helipad2
        // without gaps.
        for (const auto& s : helipads_) {
            if (std::fabs(s.latitude - latitude) < 1e-8 && std::fabs(s.longitude - longitude) < 1e-8) {
                log_.line("double helipad " + where + " (skipped) ");
                return;
            }
        }
        const float length = b_.f32(o3 + 28);
        BglStand pad;
        pad.name = fmt::format("helipad{}", ++a_.helipads);
        pad.latitude = latitude;
        pad.longitude = longitude;
        // The radius is half the pad's length. A NaN, infinite, zero or negative length gives 0.
        pad.radiusM = std::isfinite(length) && length > 0.0f ? length / 2.0 : 0.0;
        pad.heli = true;
        // Held until finish(), so that helipads come after all parking positions in stands.
        helipads_.push_back(std::move(pad));
    }

    void parking(uint64_t o3, uint64_t end) {
        // The u16 count sits at o3 + 6, so eight bytes must fit before the first entry.
        if (o3 + 8 > end) {
            log_.line(fmt::format("Error: parking list at o3 = {} has no count, skipped", o3));
            return;
        }
        const unsigned count = b_.u16(o3 + 6);
        // A count is only a claim: room for what the record can hold at most.
        const uint64_t fits = (end - o3 - 8) / 36;
        // Example: a count of 65535 in an 80-byte record reserves only (80 - 8) / 36 = 2 places.
        a_.stands.reserve(a_.stands.size() + std::min<uint64_t>(count, fits));
        seen_.reserve(std::min<uint64_t>(count, fits));
        uint64_t pos = o3 + 8;
        for (unsigned n = 0; n < count; ++n) {
            if (!budget_.take()) return;
            // An entry is nine words, plus one word per airline code (the top byte of its first
            // word), plus one word for the long variant. Example: two airlines in the long variant
            // give 12 words, 48 bytes. With under four bytes left, nine words is assumed, and the
            // check below then fails.
            const uint64_t words = pos + 4 <= end ? 9 + (b_.u32(pos) >> 24) + extraWords_ : 9;
            if (pos + words * 4 > end) {
                log_.line(fmt::format("Error: parking entry {} of {} at {} runs past its record end {} in {}", n + 1,
                                      count, pos, end, a_.icao));
                break;
            }
            // entry() runs only after the whole entry is known to fit, so every offset it reads,
            // the airline codes included, lies inside the record.
            entry(pos, (b_.u32(pos) >> 24));
            pos += words * 4;
        }
    }

    // Bits 0-5 of the first word hold the name code, 8-11 the type, 12-23 the number, and the top
    // byte the airline count.
    void entry(uint64_t pos, unsigned airlineCount) {
        const uint32_t w0 = b_.u32(pos);
        const unsigned nameCode = w0 & 0x3F;
        const int type = static_cast<int>((w0 >> 8) & 0xF);
        const unsigned number = (w0 >> 12) & 0xFFF;
        const float radius = b_.f32(pos + 4);
        // The negated range also skips a NaN radius. The radius is tested before the type, so a
        // fuel or vehicle position with a bad radius is still logged.
        if (!(radius > 1.0f && radius < 200.0f)) {
            log_.line(fmt::format("Skipped position with radius {:.1F} m in {}", radius, a_.icao));
            return;
        }
        if (type == 0 || type == 12 || type == 13) return;  // none, fuel, vehicles
        const double longitude = decodeBglLongitude(b_.u32(pos + 28));
        const double latitude = decodeBglLatitude(b_.u32(pos + 32));
        if (!validPosition(latitude, longitude)) {
            log_.line(fmt::format("LatLon {} invalid (skipped)", fmt::format("{:.6f},{:.6f}", latitude, longitude)));
            return;
        }
        // An unknown name code gives an empty prefix, leaving only the number. The number is at
        // most 4095, so the eight-byte buffer suffices.
        std::string name(parkingNamePrefix(nameCode));
        char digits[8];
        name.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
        // Counts are kept per airport and keyed by the unsuffixed name. Example: a third "g12"
        // gets seen = 3 and suffix kSuffixes[1], so the names read g12, g12a, g12b. A twelfth copy
        // finds seen - 2 = 10 and is dropped.
        const int seen = ++seen_[name];
        if (seen > 1) {
            if (seen - 2 >= static_cast<int>(kSuffixes.size())) {
                log_.line(fmt::format("{}Warning: more than 10 duplicate IDs {} in {}", "   ", name, a_.icao));
                return;
            }
            name.push_back(kSuffixes[seen - 2]);
        }
        float heading = b_.f32(pos + 8);
        if (!std::isfinite(heading)) heading = 0.0f;
        BglStand s;
        s.name = std::move(name);
        s.latitude = latitude;
        s.longitude = longitude;
        // A zero or non-finite heading is stored as 2π, not 0; other headings are degrees turned
        // into radians, so 90 gives π/2.
        s.headingRad = heading == 0.0f ? 2.0 * std::numbers::pi : heading * std::numbers::pi / 180.0;
        s.radiusM = radius;
        s.type = type;
        s.cargo = type == 5;
        // Type 5 marks cargo, and types 8 to 11 and 15 mark gates; a stand can be neither.
        s.gate = (type >= 8 && type <= 11) || type == 15;
        for (unsigned i = 0; i < airlineCount; ++i) {
            // Each airline code is a four-byte field; an empty one is not added.
            std::string code = b_.text(pos + 36 + 4ull * i, pos + 40 + 4ull * i);
            if (!code.empty()) s.airlines.push_back(std::move(code));
        }
        a_.stands.push_back(std::move(s));
    }

public:
    // Call once, after walk(), since it moves the held helipads out.
    void finish() {
        for (auto& pad : helipads_) a_.stands.push_back(std::move(pad));
    }

private:
    const Bytes& b_;
    BglLog& log_;
    BglAirport& a_;
    // The subrecord id taken as the parking list; short and long airport records use different
    // ids.
    const uint16_t parkingId_;
    const unsigned extraWords_;
    StepBudget& budget_;
    bool haveName_ = false;
    bool nameConflict_ = false;
    // How often each stand name has come up in this airport; it picks the duplicate suffixes.
    std::unordered_map<std::string, int> seen_;
    std::vector<BglStand> helipads_;
};

// Holds a view of the data, not a copy, so the span must outlive it. It owns the step budget and
// the airports found.
class FileWalk {
public:
    FileWalk(std::span<const uint8_t> data, std::string_view label, BglLog& log)
        : b_(data), label_(label), log_(log), budget_(data.size()) {}

    std::vector<BglAirport> run() {
        // Offsets 4 and 20 are read below, so 24 bytes is the least that can be checked.
        if (!b_.has(0, 24)) {
            log_.line(fmt::format("Error: {} holds {} bytes, too short for a BGL header", label_, b_.size()));
            return {};
        }
        const uint32_t headerSize = b_.u32(4);
        if (headerSize != kHeaderSize) {
            log_.line(fmt::format("Error: header size {} is not {} in {}", headerSize, kHeaderSize, label_));
            return {};
        }
        const uint64_t sections = b_.u32(20);
        // The file's count, up to 2^32 - 1, times 20 in 64 bits cannot wrap, and has() rejects a
        // table that runs past the end.
        if (sections == 0 || !b_.has(kHeaderSize, sections * kSectionEntryBytes)) {
            log_.line(fmt::format("Error: {} sections do not fit in {} ({} bytes)", sections, label_, b_.size()));
            return {};
        }
        // Airports found before the budget ran out are still returned.
        for (uint64_t i = 0; i < sections && !budget_.exhausted(); ++i) section(i, kHeaderSize + i * kSectionEntryBytes);
        if (budget_.exhausted())
            log_.line(fmt::format("Error: {} walks the same records again and again, aborting.", label_));
        return std::move(airports_);
    }

private:
    void section(uint64_t index, uint64_t entry) {
        if (b_.u32(entry) != kAirportSection) return;
        // A section with this flag is skipped whole, since only 16-byte subsection entries are
        // read.
        if (b_.u32(entry + 4) & kWideSubsectionFlag) {
            log_.line(fmt::format("Error: section {} of {} has wide subsection entries, skipped", index, label_));
            return;
        }
        const uint64_t count = b_.u32(entry + 8);
        const uint64_t first = b_.u32(entry + 12);
        if (!b_.has(first, count * kSubsectionEntryBytes)) {
            log_.line(fmt::format("Error: section {} subsections at {} exceed {} ({} bytes), section skipped", index,
                                  first, label_, b_.size()));
            return;
        }
        for (uint64_t j = 0; j < count; ++j) {
            if (!budget_.take()) return;
            const uint64_t sub = first + j * kSubsectionEntryBytes;
            // Each subsection entry holds its records' offset at +8 and length at +12. A failure
            // ends the whole section, but later sections are still visited.
            if (!records(b_.u32(sub + 8), b_.u32(sub + 12))) return;
        }
    }

    // False when a violation ends the section.
    bool records(uint64_t begin, uint64_t length) {
        if (begin >= b_.size()) {
            log_.line(fmt::format("Error: records at {} lie past the end of {} ({} bytes), section skipped", begin,
                                  label_, b_.size()));
            return false;
        }
        // Records the subsection claims beyond the file's end are cut off, and said so.
        const uint64_t declaredEnd = begin + length;
        // The loop runs to the declared end but every read is bounded by end. A subsection cut off
        // by the file's end therefore reaches the check below and stops with a log line.
        const uint64_t end = std::min(declaredEnd, b_.size());
        uint64_t o2 = begin;
        for (int loops = 0; o2 < declaredEnd; ++loops) {
            if (!budget_.take()) return false;
            if (loops >= kMaxLoop) {
                log_.line("Error: Maximum loop iterations reached (2)");
                return false;
            }
            if (o2 + kMinRecordBytes > end) {
                log_.line(fmt::format("Error: record at o2 = {} is cut off at {} in {}", o2, end, label_));
                return false;
            }
            const uint16_t id = b_.u16(o2);
            const uint32_t size = b_.u32(o2 + 2);
            if (size < kMinRecordBytes) {
                log_.line(fmt::format("   Warning: decodeSizeAtBoundary returned {} at o2 = {}", 0, o2));
                return false;
            }
            if (o2 + size > end) {
                log_.line(fmt::format("Error: record at o2 = {} claims {} bytes, {} left in {}", o2, size, end - o2,
                                      label_));
                return false;
            }
            if (id == kAirportRecord || id == kAirportRecordLong) airport(o2, size, id == kAirportRecordLong);
            o2 += wholeWords(size);
        }
        return true;
    }

    void airport(uint64_t o2, uint32_t size, bool longVariant) {
        // The long variant's header is four bytes longer, and its subrecords start right after it.
        const uint64_t header = longVariant ? 60 : 56;
        if (size < header) {
            log_.line(fmt::format("Error: airport record at o2 = {} holds {} bytes, less than its {} byte header in {}",
                                  o2, size, header, label_));
            return;
        }
        BglAirport a;
        const uint32_t packed = b_.u32(o2 + 40);
        a.icao = decodePackedIdent(packed);
        // A record whose ident does not decode is dropped along with all its stands.
        if (a.icao.empty()) {
            log_.line(fmt::format("Error: airport ident {:#010x} at o2 = {} is not valid in {}, skipped", packed, o2,
                                  label_));
            return;
        }
        const auto millimetres = static_cast<int32_t>(b_.u32(o2 + 20));
        const double feet = std::round(millimetres * kFeetPerMillimetre);
        // Elevations that round to below -20 or above 10000 ft are stored as 0.
        a.altitudeFt = feet < -20.0 || feet > 10000.0 ? 0 : static_cast<int32_t>(feet);
        AirportWalk walk(b_, log_, a, longVariant, budget_);
        walk.walk(o2 + header, o2 + size);
        walk.finish();
        airports_.push_back(std::move(a));
    }

    Bytes b_;
    std::string_view label_;
    BglLog& log_;
    StepBudget budget_;
    std::vector<BglAirport> airports_;
};

}  // namespace

std::string decodePackedIdent(uint32_t packed) {
    // The low five bits are dropped, and the rest is read as base-38 digits, least significant
    // first, so the string is built reversed. Digits 2-11 give '0'-'9' and 12-37 give 'A'-'Z'; a
    // digit of 0 or 1 rejects the value. Example: 469 gives 13 ('B'), then 12 ('A'), so "AB",
    // which is rejected for having two characters.
    uint32_t value = packed >> 5;
    std::string reversed;
    while (value != 0) {
        const uint32_t digit = value % 38;
        value /= 38;
        if (digit < 2 || reversed.size() == 10) return {};
        reversed.push_back(digit < 12 ? static_cast<char>('0' + digit - 2) : static_cast<char>('A' + digit - 12));
    }
    if (reversed.size() != 4) return {};
    return {reversed.rbegin(), reversed.rend()};
}

// Example: 0 gives 90, 268435456 gives 0 and 536870912 gives -90. Larger inputs fall below -90 and
// fail validPosition.
double decodeBglLatitude(uint32_t value) { return 90.0 - value * 180.0 / 536870912.0; }
// Example: 0 gives -180, 402653184 gives 0 and 805306368 gives 180.
double decodeBglLongitude(uint32_t value) { return value * 360.0 / (3.0 * 268435456.0) - 180.0; }

std::string_view parkingNamePrefix(unsigned code) {
    static constexpr std::array<std::string_view, 10> kNames{"r", "p", "np", "ep", "sep", "sp", "swp", "wp", "nwp", "g"};
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Code 11 lies between the two ranges and, like 0 and codes above 37, gives an empty prefix.
    // Example: 12 gives "A".
    if (code >= 1 && code <= 10) return kNames[code - 1];
    if (code >= 12 && code <= 37) return kLetters.substr(code - 12, 1);
    return {};
}

BglHead checkBglHead(std::span<const uint8_t> head, uint64_t fileSize) {
    // The file must be longer than its 56-byte header, and the head must reach the section count
    // at offset 20.
    if (fileSize < 57 || head.size() < 24) return BglHead::Damaged;
    const Bytes b(head);
    const uint64_t sections = b.u32(20);
    // Example: a 116-byte file allows at most (116 - 56) / 20 = 3 sections.
    if (sections < 1 || sections > (fileSize - kHeaderSize) / kSectionEntryBytes) return BglHead::Damaged;
    for (uint64_t i = 0; i < sections; ++i) {
        const uint64_t entry = kHeaderSize + i * kSectionEntryBytes;
        // Types are read in table order. If head ends before a type-3 entry turns up, the file
        // counts as Damaged.
        if (!b.has(entry, 4)) return BglHead::Damaged;
        if (b.u32(entry) == kAirportSection) return BglHead::Airports;
    }
    return BglHead::NoAirports;
}

std::vector<BglAirport> readBglAirports(std::span<const uint8_t> data, std::string_view fileLabel, BglLog& log) {
    // The walk lives only for this call; the returned airports hold their own strings, so data is
    // not needed afterwards.
    return FileWalk(data, fileLabel, log).run();
}

}  // namespace lks
