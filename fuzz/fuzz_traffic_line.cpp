// The traffic line from the network: split, parse, filter, altitude rule.
#include <atomic>
#include <exception>
#include <vector>

#include "feed/traffic_line.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto line = lks::fuzz::asText(data, size);
    static std::vector<std::string_view> fields;
    lks::splitFields(line, fields);
    if (fields.size() < 29) return 0;  // the receiver drops these before parsing
    lks::LineContext context;
    context.referenceLatitude = 47.45;
    context.referenceLongitude = 8.56;
    context.rangeNm = 400;
    context.hasAirport = (size & 1) != 0;
    context.airportLatitude = 47.46;
    context.airportLongitude = 8.55;
    context.hasAirportElevation = (size & 2) != 0;
    context.airportElevation = 1416;
    context.airborneOnly = (size & 4) != 0;
    context.internModel = [](std::string_view) { return lks::ModelIndex{1}; };
    context.collectCallsign = [](std::string_view) {};
    std::atomic<double> feedClock{0.0};
    try {
        (void)lks::parseTrafficLine(fields, line, context, feedClock);
    } catch (const std::exception&) {
        // A rejected line is thrown with its reason; the receiver logs it and goes on.
    }
    return 0;
}
