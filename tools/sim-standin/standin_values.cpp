/*
 * Translates between a client's data definition (named variables with units and wire types) and a
 * Body. encodeData walks the definition and appends each datum at the next offset: text comes from
 * text() and numbers from numeric(), multiplied by unitFactor. decodeData reads fixed-width datums
 * back in the same order and hands the writable ones to setNumeric, which divides by the same
 * factor. definitionSize gives the byte count a SetData block must have.
 */
#include "standin_values.h"

#include <cmath>

namespace lks::standin {

namespace {

constexpr double kPi = 3.14159265358979323846;

// This relies on the text types sitting together in the enum, from String8 to StringV.
bool isText(sc::DataType t) {
    return t >= sc::DataType::String8 && t <= sc::DataType::StringV;
}

// Internal unit -> requested unit factor for the variable's kind.
double unitFactor(const std::string& name, const std::string& units) {
    bool angle = name.find("latitude") != std::string::npos || name.find("longitude") != std::string::npos ||
                 name.find("pitch") != std::string::npos || name.find("bank") != std::string::npos ||
                 name.find("heading") != std::string::npos;
    if (angle) return units.find("radian") != std::string::npos ? kPi / 180.0 : 1.0;
    if (units == "meter" || units == "meters") return 0.3048;
    if (units == "feet per minute") return 60.0;
    if (units == "meters per second" || units == "m/s") return 0.514444;
    return 1.0;
}

// Unknown names give 0. Zulu time is floored to whole seconds, and static pitch is a fixed value.
double numeric(const Datum& d, const Body& b) {
    const std::string& n = d.name;
    double v = 0.0;
    if (n == "plane latitude") v = b.latitude;
    else if (n == "plane longitude") v = b.longitude;
    else if (n == "plane altitude") v = b.altitude;
    else if (n == "plane pitch degrees") v = b.pitch;
    else if (n == "plane bank degrees") v = b.bank;
    else if (n == "plane heading degrees true" || n == "plane heading degrees magnetic") v = b.heading;
    else if (n == "plane alt above ground") v = b.altAboveGround;
    else if (n == "ground altitude") v = b.groundAltitude;
    else if (n == "ground velocity") v = b.groundSpeed;
    else if (n == "airspeed true" || n == "airspeed indicated") v = b.airspeed;
    else if (n == "vertical speed") v = b.verticalSpeed;
    else if (n == "sim on ground") v = b.onGround ? 1 : 0;
    else if (n == "light states" || n == "light on states") v = static_cast<double>(b.lights);
    else if (n == "zulu time") v = std::floor(b.zuluTime);
    else if (n == "zulu day of year") v = static_cast<double>(b.dayOfYear);
    else if (n == "zulu year") v = static_cast<double>(b.year);
    else if (n == "static cg to ground") v = b.staticCgFeet;
    else if (n == "static pitch") v = 0.02;
    return v * unitFactor(n, d.units);
}

std::string text(const Datum& d, const Body& b) {
    if (d.name == "title") return b.title;
    if (d.name == "atc model") return b.model;
    if (d.name == "atc id") return b.atcId;
    return {};
}

// Only these eight names are written; any other datum in a SetData block is read and dropped.
// Dividing undoes unitFactor, so 304.8 "meters" sets 1000 ft.
void setNumeric(const Datum& d, double value, Body& b) {
    double v = value / unitFactor(d.name, d.units);
    const std::string& n = d.name;
    if (n == "plane latitude") b.latitude = v;
    else if (n == "plane longitude") b.longitude = v;
    else if (n == "plane altitude") b.altitude = v;
    else if (n == "plane pitch degrees") b.pitch = v;
    else if (n == "plane bank degrees") b.bank = v;
    else if (n == "plane heading degrees true") b.heading = v;
    else if (n == "vertical speed") b.verticalSpeed = v;
    else if (n == "airspeed true") b.airspeed = v;
}

}  // namespace

std::vector<uint8_t> encodeData(const std::vector<Datum>& definition, const Body& body) {
    std::vector<uint8_t> out;
    for (const Datum& d : definition) {
        size_t at = out.size();
        if (d.type == sc::DataType::StringV) {
            std::string t = text(d, body);
            // The text plus its terminator, rounded up to 4 bytes. "abcde" takes 8 bytes, and an
            // empty string takes 4 zero bytes.
            size_t padded = (t.size() + 1 + 3) / 4 * 4;
            out.resize(at + padded, 0);
            std::memcpy(&out[at], t.data(), t.size());
            continue;
        }
        uint32_t size = sc::dataTypeSize(d.type);
        out.resize(at + size, 0);
        if (isText(d.type)) {
            std::string t = text(d, body);
            // This keeps at least one zero byte at the end. With an 8-byte field, "ABCDEFGHIJ" is
            // written as "ABCDEFG".
            if (t.size() >= size) t.resize(size - 1);
            std::memcpy(&out[at], t.data(), t.size());
            continue;
        }
        double v = numeric(d, body);
        switch (d.type) {
            // Values are rounded to the nearest integer before the cast, so 2.5 becomes 3.
            case sc::DataType::Int32: sc::put32(&out[at], static_cast<uint32_t>(static_cast<int32_t>(std::llround(v)))); break;
            case sc::DataType::Int64: sc::put64(&out[at], static_cast<uint64_t>(std::llround(v))); break;
            case sc::DataType::Float32: sc::putF32(&out[at], static_cast<float>(v)); break;
            case sc::DataType::Float64: sc::putF64(&out[at], v); break;
            default: break;  // structures are not served: zeros
        }
    }
    return out;
}

uint32_t definitionSize(const std::vector<Datum>& definition) {
    uint32_t total = 0;
    for (const Datum& d : definition) {
        // A variable-length datum means no fixed size, so 0 is returned at once.
        if (d.type == sc::DataType::StringV) return 0;
        total += sc::dataTypeSize(d.type);
    }
    return total;
}

// A datum whose type has no fixed width, or one running past size, fails the whole decode. Fields
// set before that point stay changed. Text datums use up their bytes but set nothing, and bytes
// beyond the definition are ignored.
bool decodeData(const std::vector<Datum>& definition, const uint8_t* data, size_t size, Body& body) {
    size_t at = 0;
    for (const Datum& d : definition) {
        uint32_t width = sc::dataTypeSize(d.type);
        if (width == 0 || at + width > size) return false;
        const uint8_t* p = data + at;
        switch (d.type) {
            case sc::DataType::Int32: setNumeric(d, static_cast<int32_t>(sc::get32(p)), body); break;
            case sc::DataType::Int64: setNumeric(d, static_cast<double>(static_cast<int64_t>(sc::get64(p))), body); break;
            case sc::DataType::Float32: setNumeric(d, sc::getF32(p), body); break;
            case sc::DataType::Float64: setNumeric(d, sc::getF64(p), body); break;
            default: break;
        }
        at += width;
    }
    return true;
}

}  // namespace lks::standin
