// Parking costs at a large airport: calculateStaticParking over 500 stands
// holding a full week of learned traffic, and the stand checks of 500 live
// aircraft in one tick (every aircraft looking for a stand and asking whether
// it may take it, the worst a tick can see).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "airports/airport_file.h"
#include "airports/park_airport.h"
#include "liveries/code_table.h"
#include "traffic/airport_parking.h"
#include "traffic/geometry.h"

namespace lks::traffic {
namespace {

namespace fs = std::filesystem;

// Every simulator call does nothing or returns a fixed answer. positions are always handed over,
// requests never fail and flight plans are refused. The user aircraft has a 0.01 nm half span and
// an empty state. The measured time is then the parking code's alone.
class NullSim final : public SimPort {
public:
    void takeEvents(std::vector<sim::SimEvent>&) override {}
    void createObject(const sim::AiCreateRequest&) override {}
    void removeObject(uint32_t) override {}
    void clientEvent(uint32_t, uint32_t, uint32_t) override {}
    void lights(uint32_t, const std::array<uint32_t, 7>&) override {}
    void engineStart(uint32_t) override {}
    void engineStop(uint32_t) override {}
    void controls(uint32_t, double, double) override {}
    void requestStaticData(uint32_t) override {}
    void requestGroundData(uint32_t) override {}
    void queuePosition(uint32_t, const sim::AiPosition&) override {}
    bool handOverPositions() override { return true; }
    void clearPositions() override {}
    UserAircraftState requestUserPosition() override { return {}; }
    bool userHalfSpan(double& nm) override {
        nm = 0.01;
        return true;
    }
    bool requestFailed() override { return false; }
    bool setFlightPlan(uint32_t, int, std::string_view, std::string_view, std::string_view) override { return false; }
    void removeFlightPlan(uint32_t) override {}
    void takeReports(size_t, std::vector<TrafficReport>&) override {}
    void setFeedOpen(bool) override {}
    void clearReports() override {}
    void sendPositionToFeed(const UserAircraftState&) override {}
    void publishTick(Tick) override {}
};

// Every model is known, of category 2, with a 17 m half span. No registration is ever found, and
// every callsign maps to airline 0.
class Ref final : public ReferenceLookup {
public:
    bool isKnownType(ModelIndex) const override { return true; }
    int category(ModelIndex) const override { return 2; }
    double halfSpan(ModelIndex) const override { return 17.0 / kMetresPerNm; }
    std::optional<Registration> registration(std::string_view) const override { return std::nullopt; }
    AirlineIndex airlineOfCallsign(std::string_view) const override { return 0; }
};

// Every aircraft gets the livery "L".
class Liv final : public LiveryChooser {
public:
    std::optional<std::string_view> choose(const LiveAc&) override { return std::string_view("L"); }
    void creationFailed(const LiveAc&) override {}
};

constexpr double kLat0 = 47.45, kLon0 = 8.55;

// 500 stands on a grid 45 m apart, each used two to four times a day, every day.
AirportFile bigAirport() {
    std::mt19937 rng(5);
    AirportFile f;
    f.header.airportName = "BNCH";
    f.header.altitude = 1400;
    const char* airlines[] = {"SWR", "DLH", "BAW", "AFR", "KLM", "EZY"};
    for (int i = 0; i < 500; ++i) {
        Stand s;
        s.id = i + 1;
        s.name = "S" + std::to_string(i + 1);
        // Stands form 20 rows of 25. The latitude step is 45 m at 111195 m per degree, about
        // 0.000405°. Dividing the longitude step by cos(47.45°) ≈ 0.676 gives about 0.000599°, so
        // stands are also 45 m apart east to west.
        s.lat = kLat0 + (i / 25) * 45.0 / 111195.0;
        s.lon = kLon0 + (i % 25) * 45.0 / (111195.0 * std::cos(kLat0 * kDegToRad));
        s.radius = 20.0 / kMetresPerNm;
        for (int day = 1; day <= 7; ++day) {
            // Seed 5 gives the same learned week on every run: two to four entries per stand per
            // day, 14 to 28 per stand over the 7 days.
            const int uses = std::uniform_int_distribution<int>(2, 4)(rng);
            for (int u = 0; u < uses; ++u) {
                LearnedEntry e;
                e.airline = internAirline(airlines[rng() % 6]);
                e.type = internModel("A320");
                e.callsign = std::string(airlineCode(e.airline)) + std::to_string(rng() % 2000);
                e.registration = "HB-J" + std::to_string(rng() % 100);
                e.day = day;
                const int start = std::uniform_int_distribution<int>(0, 40)(rng);
                // Each entry sets seven consecutive slots. A start of 40 sets slots 40 to 46, so
                // the cap at 47 is never reached with starts up to 40.
                for (int h = start; h <= std::min(47, start + 6); ++h) e.hours.set(static_cast<size_t>(h));
                s.learned.push_back(e);
            }
        }
        f.stands.push_back(std::move(s));
    }
    return f;
}

// Members are built in declaration order. traffic needs sim, ref, liveries and none; airport needs
// dir; parking needs airport and traffic. Reordering them would hand uninitialised objects to
// constructors.
struct Bench {
    NullSim sim;
    Ref ref;
    Liv liveries;
    StandFinder none;
    LiveTraffic traffic{TrafficPorts{sim, ref, liveries, none}};
    // The process id keeps concurrent runs from sharing or deleting each other's folder.
    fs::path dir = fs::temp_directory_path() / ("lks_bench_parking_" + std::to_string(::getpid()));
    ParkAirport airport{AirportFolders(dir)};
    AirportParking parking{airport, traffic, ref, liveries};

    Bench() {
        fs::create_directories(dir / "airports" / "stock");
        // The file is written after airport is constructed and before gf_readApf. The record's
        // code BNCH matches the file name BNCH.xml in the stock folder.
        writeAirportFile(bigAirport(), dir / "airports" / "stock" / "BNCH.xml");
        AirportRecord r;
        r.icao = IcaoCode("BNCH");
        r.latitude = kLat0;
        r.longitude = kLon0;
        airport.gf_readApf(r);
        ParkingSettings ps;
        ps.week = ps.parkSoft = true;
        ps.maxFit = 8;
        ps.parkingPercentage = 60;
        // The lambda captures its own copy of ps, so every call returns the same settings.
        parking.setSettingsSource([ps] { return ps; });
        // The packed value holds 24 in the upper 32 bits and 3 in the lower 32 bits.
        parking.setTimeSlotSource([] { return (int64_t{24} << 32) | 3; });
    }
    ~Bench() { fs::remove_all(dir); }
};

void BM_CalculateStaticParking(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        // forget runs before every calculation, so each iteration starts with no placements
        // instead of building on the previous result.
        b.parking.forget();
        b.parking.calculateStaticParking();
        benchmark::DoNotOptimize(b.parking.workList().size());
    }
    state.counters["stands"] = static_cast<double>(b.airport.stands().size());
    state.counters["placed"] = static_cast<double>(b.parking.workList().size());
}
BENCHMARK(BM_CalculateStaticParking)->Unit(benchmark::kMillisecond);

void BM_StandChecksPerTick500Live(benchmark::State& state) {
    Bench b;
    // Half of them parked on every other stand, half taxiing between the rows.
    for (uint32_t i = 0; i < 500; ++i) {
        LiveAc ac;
        ac.hexid = 0x400000 + i;
        ac.callsign = "TST" + std::to_string(i);
        ac.halfSpan = 17.0 / kMetresPerNm;
        ac.state = LifeState::Active;
        ac.objectId = 100 + i;
        // Index (i * 2) % 500 uses only even stands. Aircraft 0 to 249 take stands 0, 2, …, 498.
        // Aircraft 250 to 499 wrap to the same even stands again.
        const Stand& s = b.airport.stands()[(i * 2) % 500];
        if (i < 250) {
            ac.phase = FlightPhase::Parked;
            ac.standId = s.id;
            ac.lat = s.lat;
            ac.lon = s.lon;
        } else {
            ac.phase = FlightPhase::Taxi;
            // Taxiing aircraft sit 12 m north of the stand a parked aircraft holds, inside its 20
            // m radius. Every stand check therefore meets a nearby occupied stand.
            ac.lat = s.lat + 12.0 / 111195.0;
            ac.lon = s.lon;
        }
        b.traffic.table().append(std::move(ac));
    }
    for (auto _ : state) {
        for (LiveAc& ac : b.traffic.table().records()) {
            const Stand* s = b.parking.findStand(ac.lat, ac.lon, ac, 20.0, true);
            // A stand with no adjacent stands is checked with id 0.
            if (s) benchmark::DoNotOptimize(b.parking.adjacentFree(s->adjacent.empty() ? 0 : s->adjacent[0], ac, *s));
        }
    }
    state.counters["aircraft"] = 500;
}
BENCHMARK(BM_StandChecksPerTick500Live)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lks::traffic

BENCHMARK_MAIN();
