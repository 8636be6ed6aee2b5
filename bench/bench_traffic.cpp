// Cost of the live traffic tick step with many aircraft moving: 500 active
// aircraft, half in the air and half taxiing, fed by fake ports.
#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <vector>

#include "traffic/geometry.h"
#include "traffic/live_traffic.h"

namespace lks::traffic {
namespace {

// A simulator port that does nothing but count queued positions, so the timing covers the live
// traffic code alone. The hand-over always succeeds.
class NullSim final : public SimPort {
public:
    size_t positions = 0;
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
    void queuePosition(uint32_t, const sim::AiPosition&) override { ++positions; }
    bool handOverPositions() override { return true; }
    void clearPositions() override {}
    UserAircraftState requestUserPosition() override { return {}; }
    // Always succeeds, with a fixed user half span of 0.01.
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

// Reference data that treats every model as known, of category 2 and half span 0.01, with no
// registrations and airline 0 for every callsign.
class Ref final : public ReferenceLookup {
public:
    bool isKnownType(ModelIndex) const override { return true; }
    int category(ModelIndex) const override { return 2; }
    double halfSpan(ModelIndex) const override { return 0.01; }
    std::optional<Registration> registration(std::string_view) const override { return std::nullopt; }
    AirlineIndex airlineOfCallsign(std::string_view) const override { return 0; }
};

// Gives every aircraft the livery "L" and ignores creation failures.
class Liv final : public LiveryChooser {
public:
    std::optional<std::string_view> choose(const LiveAc&) override { return std::string_view("L"); }
    void creationFailed(const LiveAc&) override {}
};

// 500 active aircraft with 30 s of reports each (one every 5 s), half
// airborne and half taxiing in slow turns.
void fill(LiveTraffic& t, int count) {
    // Even i fly and odd i taxi. Each record starts already Active with an object id from 100 up,
    // so no creation round-trip runs during the timing.
    for (int i = 0; i < count; ++i) {
        const bool air = i % 2 == 0;
        LiveAc ac;
        ac.hexid = 0x100000 + static_cast<uint32_t>(i);
        ac.callsign = "B" + std::to_string(i);
        ac.category = kCategoryLarge;
        ac.model = defaultModelData(kCategoryLarge);
        ac.halfSpan = 0.01;
        ac.state = LifeState::Active;
        ac.objectId = 100 + static_cast<uint32_t>(i);
        ac.phase = air ? FlightPhase::Flying : FlightPhase::Taxi;
        const double lat0 = 40.0 + i * 0.01, lon0 = 8.0;
        const double speed = air ? 300.0 : 15.0;
        // Builds 400 reports per aircraft, each due 500 ticks and stamped 5 s after the one
        // before.
        for (int k = 0; k < 400; ++k) {
            TrafficReport r;
            r.hexid = ac.hexid;
            const double ang = k * 0.05;
            // One 5 s step in degrees at 60 nm per degree: at 300 kt that is 300 × 5 / 3600 / 60 ≈
            // 0.00694°, and at 15 kt ≈ 0.000347°. Longitude advances one step per report while
            // latitude swings in a sine three steps wide, so the track keeps turning.
            const double stepDeg = speed * 5.0 / 3600.0 / 60.0;
            r.latitude = lat0 + std::sin(ang) * stepDeg * 3;
            r.longitude = lon0 + k * stepDeg;
            r.altitude = air ? 10000 : 0;
            r.groundSpeed = speed;
            r.track = 90;
            r.airborne = air;
            r.dueTick = t.tick() + static_cast<Tick>(k) * 500;
            r.timestamp = 1000.0 + 5.0 * k;
            ac.reports.push_back(r);
        }
        // Placement is prepared while the record is still local, before it moves into the table.
        t.prepareFirstPlacement(ac);
        t.table().append(std::move(ac));
    }
}

// Traffic is built once outside the timed loop, so later iterations step the same aircraft further
// along their reports.
void BM_CycleStep(benchmark::State& state) {
    NullSim sim;
    Ref ref;
    Liv liv;
    StandFinder stands;
    LiveTraffic t(TrafficPorts{sim, ref, liv, stands});
    TrafficSettings s;
    // The user's collision checks are off. The settings lambda captures s by reference.
    s.collisionUserAir = s.collisionUserGnd = false;
    t.setSettingsSource([&] { return s; });
    const int count = static_cast<int>(state.range(0));
    fill(t, count);
    for (auto _ : state) t.cycleStep();
    size_t active = 0, curves = 0;
    for (const LiveAc& ac : t.table().records()) {
        active += ac.state == LifeState::Active;
        curves += ac.curve.active();
    }
    state.counters["active"] = static_cast<double>(active);
    // Positions handed to the simulator, averaged over all iterations.
    state.counters["positions_per_tick"] = static_cast<double>(sim.positions) / static_cast<double>(state.iterations());
    // An inverted rate, so this reads as the time per aircraft-step: total time over iterations ×
    // count.
    state.counters["ns_per_ac"] = benchmark::Counter(static_cast<double>(state.iterations() * count),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // A record with the 6 to 10 reports that 30 s of feed hold (strings short enough for the small-string buffer).
    state.counters["bytes_per_ac_10_reports"] = static_cast<double>(sizeof(LiveAc) + 10 * sizeof(TrafficReport));
    state.SetItemsProcessed(state.iterations() * count);
}
// A fixed 20,000 ticks each at 100 and 500 aircraft, so both sizes cover the same stretch of
// reports.
BENCHMARK(BM_CycleStep)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace
}  // namespace lks::traffic

BENCHMARK_MAIN();
