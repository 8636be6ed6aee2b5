/*
 * Builds a BGL file as little-endian bytes in memory: buildBgl writes a 56-byte file header, one
 * section entry per section and one 16-byte subsection entry, then the airport records that
 * airportRecord builds. Each airport record is built in its own Out, and its size field is patched
 * once its subrecords are written. Each override in FileLayout or AirportSpec is written in place
 * of the value the layout implies, but nothing is moved to match it, so the file disagrees with
 * itself exactly there. packIdent and the two coordinate encoders are also used for the header
 * fields.
 */
#include "bgl_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bglgen {

namespace {

// Byte buffer with little-endian writers; putU16 and putU32 overwrite bytes already written, so
// the offset plus the width must lie inside bytes.
class Out {
public:
    std::vector<uint8_t> bytes;
    std::size_t size() const { return bytes.size(); }
    void u16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    void putU32(std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void putU16(std::size_t at, uint16_t v) {
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void append(const Out& other) { bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end()); }
};

// Rounds up to a multiple of four, for example 13 to 16 and 16 to 16.
uint32_t roundUp4(std::size_t n) { return static_cast<uint32_t>((n + 3) & ~std::size_t{3}); }

void nameSubrecord(Out& out, const std::string& name) {
    // Six header bytes, the name and at least one terminating zero, rounded up; "Zurich" gives 6 +
    // 6 + 1 = 13, so 16 bytes with four zeros after the name.
    const uint32_t size = roundUp4(6 + name.size() + 1);
    out.u16(0x19);
    out.u32(size);
    out.bytes.insert(out.bytes.end(), name.begin(), name.end());
    out.zeros(size - 6 - name.size());
}

void helipadSubrecord(Out& out, const HelipadSpec& h) {
    // The claimed size 36 matches the bytes written: 2 + 4 + 6 + 4 + 4 + 8 + 4 + 4.
    out.u16(0x26);
    out.u32(36);
    out.zeros(6);  // surface, flags, spare
    out.u32(encodeLongitude(h.longitude));
    out.u32(encodeLatitude(h.latitude));
    out.zeros(8);  // altitude, spare
    out.f32(h.lengthM);
    out.f32(h.lengthM);  // width
}

void parkingSubrecord(Out& out, const AirportSpec& a) {
    const std::size_t start = out.size();
    out.u16(a.longVariant ? 0xAD : 0x3D);
    out.u32(0);
    // The count can be overridden, so it may disagree with the entries that follow.
    out.u16(a.parkingCount.value_or(static_cast<uint16_t>(a.stands.size())));
    for (const StandSpec& s : a.stands) {
        const auto k = static_cast<uint32_t>(s.airlines.size());
        // Name code in bits 0-5, type in bits 8-11, number in bits 12-23 and airline count from
        // bit 24; the defaults 10, 8 and 1 give 0x180A.
        out.u32((s.nameCode & 0x3F) | ((s.type & 0xF) << 8) | ((s.number & 0xFFF) << 12) | (k << 24));
        out.f32(s.radiusM);
        out.f32(s.headingDeg);
        out.zeros(16);  // tee offsets
        out.u32(encodeLongitude(s.longitude));
        out.u32(encodeLatitude(s.latitude));
        for (const std::string& code : s.airlines) {
            char c[4] = {0, 0, 0, 0};
            // Codes longer than four characters are cut to four, and shorter ones are padded with
            // zeros.
            std::memcpy(c, code.data(), std::min<std::size_t>(4, code.size()));
            out.bytes.insert(out.bytes.end(), c, c + 4);
        }
        if (a.longVariant) out.u32(0);
    }
    // The size is patched last, from the subrecord's start to the current end: 8 bytes, plus 36
    // per stand, plus 4 per airline and 4 more per stand in the long variant.
    out.putU32(start + 2, static_cast<uint32_t>(out.size() - start));
}

Out airportRecord(const AirportSpec& a) {
    Out out;
    const std::size_t header = a.longVariant ? 60 : 56;
    out.u16(a.longVariant ? 0xAB : 0x3C);
    out.u32(0);
    // The header is zero-filled first so the fields below can be patched at fixed offsets.
    out.zeros(header - 6);
    // Feet to millimetres, rounded; 1416 ft gives 431597 mm.
    const int32_t mm = a.altitudeMm.value_or(static_cast<int32_t>(std::lround(a.altitudeFt * 1000.0 / 3.2808399)));
    out.putU32(20, static_cast<uint32_t>(mm));
    out.putU32(40, a.packedIdent.value_or(packIdent(a.icao)));
    // The record position is the first stand's; an airport with no stands keeps zero there.
    if (!a.stands.empty()) {
        out.putU32(8, encodeLongitude(a.stands.front().longitude));
        out.putU32(12, encodeLatitude(a.stands.front().latitude));
    }
    for (const auto& name : a.names) nameSubrecord(out, name);
    for (const auto& h : a.helipads) helipadSubrecord(out, h);
    for (const auto& raw : a.rawSubrecords) {
        const std::size_t at = out.size();
        // At least six bytes so the id and claimed size fit; the claimed size is left as given,
        // even when it disagrees with the bytes written.
        out.zeros(std::max<uint32_t>(raw.bytes, 6));
        out.putU16(at, raw.id);
        out.putU32(at + 2, raw.claimedSize);
    }
    if (a.parkingList) parkingSubrecord(out, a);
    // Patched after every subrecord so the default size covers them all.
    out.putU32(2, a.recordSize.value_or(static_cast<uint32_t>(out.size())));
    return out;
}

}  // namespace

uint32_t packIdent(const std::string& icao) {
    uint32_t value = 0;
    for (char c : icao) {
        uint32_t digit = 0;
        // Base 38: digits map to 2-11 and letters, either case, to 12-37; any other character
        // counts as 0. "AB" gives 12 * 38 + 13 = 469, shifted to 15008. Four characters stay below
        // 38^4 * 32 = 66724352.
        if (c >= '0' && c <= '9') digit = 2 + (c - '0');
        else if (c >= 'A' && c <= 'Z') digit = 12 + (c - 'A');
        else if (c >= 'a' && c <= 'z') digit = 12 + (c - 'a');
        value = value * 38 + digit;
    }
    return value << 5;
}

uint32_t encodeLatitude(double latitude) {
    // Latitude 90 maps to 0, 0 maps to 268435456 and -90 maps to 536870912.
    return static_cast<uint32_t>(std::llround((90.0 - latitude) * 536870912.0 / 180.0));
}
uint32_t encodeLongitude(double longitude) {
    // Longitude -180 maps to 0, 0 maps to 402653184 and 180 maps to 805306368.
    return static_cast<uint32_t>(std::llround((longitude + 180.0) * 3.0 * 268435456.0 / 360.0));
}

std::vector<uint8_t> buildBgl(const FileLayout& layout) {
    if (layout.empty) return {};
    // A text file is returned as its bytes, with no header.
    if (!layout.rawText.empty()) return {layout.rawText.begin(), layout.rawText.end()};

    Out records;
    for (const auto& a : layout.airports) records.append(airportRecord(a));

    const uint32_t sections = layout.otherSectionFirst ? 2 : 1;
    // The header is 56 bytes and each section entry is 20, so one section puts the subsection
    // entry at 76 and the records at 92; with the other section first they are at 96 and 112.
    const uint32_t subsections = 56 + 20 * sections;
    const uint32_t recordsAt = subsections + 16;

    Out out;
    out.u32(0x19920201);  // the BGL magic of the compiler
    // An override changes only the written value; the entries still start at 56.
    out.u32(layout.headerSize.value_or(56));
    out.zeros(12);
    out.u32(layout.sectionCount.value_or(sections));
    out.zeros(32);
    if (layout.otherSectionFirst) {
        out.u32(0x25);  // scenery objects
        out.u32(1);
        out.u32(0);
        out.u32(0);
        out.u32(0);
    }
    out.u32(3);  // airports
    out.u32(1);
    out.u32(1);  // one subsection
    out.u32(layout.subsectionsOffset.value_or(subsections));
    // This matches the 16-byte subsection entry that follows.
    out.u32(16);
    out.u32(0);  // subsection id
    out.u32(static_cast<uint32_t>(layout.airports.size()));
    out.u32(layout.recordsOffset.value_or(recordsAt));
    out.u32(static_cast<uint32_t>(records.size()));
    out.append(records);
    // The padding goes after the records, outside the size given in the subsection entry.
    out.zeros(layout.padBytes);
    return std::move(out.bytes);
}

}  // namespace bglgen
