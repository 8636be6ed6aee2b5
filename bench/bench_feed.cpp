// Traffic line handling throughput: split, parse and filter a realistic mix of
// accepted and rejected lines, against a baseline that only splits them.
#include <benchmark/benchmark.h>

#include <atomic>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "feed/traffic_line.h"

namespace {

// About 60 % accepted; the rest out of range, ground traffic away from the
// airport, filtered types, unnamed, and a few faulty lines that throw.
std::vector<std::string> makeLines() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-0.4, 0.4);
    std::vector<std::string> lines;
    for (int i = 0; i < 4096; ++i) {
        double lat = 47.46 + jitter(rng), lon = 8.55 + jitter(rng);
        std::string alt = fmt::format("{}", 2000 + (i * 37) % 30000);
        std::string gs = "250.3", callsign = fmt::format("SWR{}", i % 900), type = "A320", category = "A3";
        std::string hexid = std::to_string(4500000 + i), reg = "HB-JLT";
        switch (i % 20) {
        case 0: lat += 5.0; break;                                   // out of range
        case 1: lat += 0.3; alt = "0"; gs = "12"; break;              // ground, away from the airport
        case 2: type = "GLID"; category = "A1"; break;               // not an aircraft we show
        case 3: category = "B1"; break;
        case 4: hexid = "9000"; break;                               // static id range
        case 5: callsign = "null"; reg = "null"; break;              // no name
        case 6: alt = "0"; gs = "8"; lat = 47.464; lon = 8.549; break;  // ground at the airport
        case 7: if (i % 140 == 7) hexid = "x12"; break;              // faulty, throws
        default: break;
        }
        lines.push_back(fmt::format("RTTFC,{},{:.6f},{:.6f},{},-512,0,137.4,{},{},{},{},ZRH,LHR,1700000000.25,,,"
                                    "adsb_icao,,,-1,,,1.5,,138.2,,,{}",
                                    hexid, lat, lon, alt, gs, callsign, type, reg, category));
    }
    return lines;
}

lks::LineContext context() {
    lks::LineContext c;
    c.referenceLatitude = 47.4647;
    c.referenceLongitude = 8.5492;
    c.rangeNm = 60;
    c.hasAirport = true;
    c.airportLatitude = 47.4647;
    c.airportLongitude = 8.5492;
    c.hasAirportElevation = true;
    c.airportElevation = 1416;
    c.internModel = [](std::string_view t) -> lks::ModelIndex { return static_cast<lks::ModelIndex>(t.size()); };
    return c;
}

void BM_SplitOnly(benchmark::State& state) {
    const auto lines = makeLines();
    std::vector<std::string_view> fields;
    fields.reserve(64);
    std::size_t i = 0, total = 0;
    for (auto _ : state) {
        lks::splitFields(lines[i++ & 4095], fields);
        total += fields.size();
        benchmark::DoNotOptimize(fields.data());
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_ParseAndFilter(benchmark::State& state) {
    const auto lines = makeLines();
    const auto ctx = context();
    std::atomic<double> clock{0};
    std::vector<std::string_view> fields;
    fields.reserve(64);
    std::size_t i = 0, accepted = 0, faulty = 0;
    for (auto _ : state) {
        const std::string& line = lines[i++ & 4095];
        lks::splitFields(line, fields);
        try {
            auto r = lks::parseTrafficLine(fields, line, ctx, clock);
            if (r) ++accepted;
            benchmark::DoNotOptimize(r);
        } catch (const std::exception&) {
            ++faulty;
        }
    }
    state.counters["accepted_share"] =
        benchmark::Counter(static_cast<double>(accepted) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    benchmark::DoNotOptimize(faulty);
}

BENCHMARK(BM_SplitOnly);
BENCHMARK(BM_ParseAndFilter);

}  // namespace

BENCHMARK_MAIN();
