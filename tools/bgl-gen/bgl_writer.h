#pragma once
// Builds the bytes of a scenery file (BGL) holding airport records, from
// plain values. Overrides put faults into the file on purpose, so that a test
// gets exactly the damage it is about.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bglgen {

struct StandSpec {
    unsigned nameCode = 10;  // 10 is "g"
    unsigned number = 1;
    unsigned type = 8;  // gate small
    double latitude = 0.0;
    double longitude = 0.0;
    float radiusM = 20.0f;
    float headingDeg = 90.0f;
    std::vector<std::string> airlines;  // up to four characters each
};

struct HelipadSpec {
    double latitude = 0.0;
    double longitude = 0.0;
    float lengthM = 20.0f;
};

// A subrecord of any id and claimed size, filled with zero bytes.
struct RawSubrecord {
    uint16_t id = 0;
    uint32_t claimedSize = 0;
    uint32_t bytes = 8;
};

struct AirportSpec {
    std::string icao = "ZZZZ";
    std::vector<std::string> names;  // one name subrecord each
    double altitudeFt = 0.0;
    std::optional<int32_t> altitudeMm;  // written as is when set
    std::optional<uint32_t> packedIdent;
    bool longVariant = false;  // record 0xAB with parking 0xAD
    std::vector<StandSpec> stands;
    std::vector<HelipadSpec> helipads;
    std::vector<RawSubrecord> rawSubrecords;  // written before the parking list
    bool parkingList = true;
    std::optional<uint32_t> recordSize;
    std::optional<uint16_t> parkingCount;
};

struct FileLayout {
    std::vector<AirportSpec> airports;
    bool empty = false;         // zero bytes
    std::string rawText;        // not a BGL: these bytes only
    std::optional<uint32_t> headerSize;
    std::optional<uint32_t> sectionCount;
    std::optional<uint32_t> recordsOffset;     // where the subsection entry says the records are
    std::optional<uint32_t> subsectionsOffset;  // where the section entry says its subsections are
    bool otherSectionFirst = false;  // a section of another type before the airports
    uint32_t padBytes = 0;           // zero bytes after the records
};

std::vector<uint8_t> buildBgl(const FileLayout& layout);

uint32_t packIdent(const std::string& icao);
uint32_t encodeLatitude(double latitude);
uint32_t encodeLongitude(double longitude);

}  // namespace bglgen
