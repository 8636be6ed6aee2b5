// How closely the injected aircraft follow their reports, measured in-process:
// the feed stand-in's traffic (a replay of the Zurich recording, converted at
// run time, and its own scenario round Zurich) goes through the program's line
// parser and live traffic into a simulator peer that records every position.
// Printed per source: position error at each report's due time (p50, p95),
// altitude error at airborne reports (p95), the share of turning samples
// banked toward the turn and the largest step of the flown speed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "feed/traffic_line.h"
#include "standin_fleet.h"
#include "standin_replay.h"
#include "standin_runways.h"
#include "standin_scenario.h"
#include "standin_traffic.h"
#include "traffic/geometry.h"
#include "traffic/live_traffic.h"

namespace lks::traffic {
namespace {

namespace fs = std::filesystem;

// A position as the peer received it, with the tick it was queued in.
struct Frame {
    Tick tick;
    double lat, lon, alt, heading, bank;  // degrees, feet, radians
};

// The positions one simulator object received, plus the key from its create request, which ties
// the object back to a report hexid.
struct Object {
    uint32_t key = 0;
    std::vector<Frame> frames;
};

// The simulator as a peer: it creates and removes objects after a few ticks,
// records every position it is given and decides ground contact itself, from
// one flat ground at the airport's elevation.
class PeerSim final : public SimPort {
public:
    // Elevation of the flat ground. cgFeet is returned as static data and also sets the on-ground
    // threshold.
    double ground = 0.0;
    double cgFeet = 6.5;
    Tick now = 0;
    std::map<uint32_t, Object> objects;
    std::deque<TrafficReport> feed;

    // Releases the scheduled events whose tick has come, then every immediate reply (static and
    // ground data) queued since the last call.
    void takeEvents(std::vector<sim::SimEvent>& out) override {
        for (auto it = scheduled_.begin(); it != scheduled_.end();) {
            if (it->first <= now) {
                out.push_back(it->second);
                it = scheduled_.erase(it);
            } else {
                ++it;
            }
        }
        out.insert(out.end(), pending_.begin(), pending_.end());
        pending_.clear();
    }
    // Ids count up from 100. Creation is confirmed 3 ticks later, as LiveCreated when the key is
    // above 10000 and as StaticCreated otherwise.
    void createObject(const sim::AiCreateRequest& r) override {
        const uint32_t id = nextId_++;
        objects[id].key = r.key;
        const bool live = r.key > 10000;
        scheduled_.push_back(
            {now + 3, {id, r.key, 0, live ? sim::SimEventKind::LiveCreated : sim::SimEventKind::StaticCreated, 0.0, 3000.0}});
    }
    // A removed object keeps its frames for the analysis but gets no more ground data.
    void removeObject(uint32_t id) override {
        removed_.insert(id);
        scheduled_.push_back({now + 3, {id, 0, 0, sim::SimEventKind::Removed, 0.0, 0.0}});
    }
    void clientEvent(uint32_t, uint32_t, uint32_t) override {}
    void lights(uint32_t, const std::array<uint32_t, 7>&) override {}
    void engineStart(uint32_t) override {}
    void engineStop(uint32_t) override {}
    void controls(uint32_t, double, double) override {}
    void requestStaticData(uint32_t o) override {
        pending_.push_back({o, 0, 0, sim::SimEventKind::StaticData, cgFeet, 0.0});
    }
    // The height comes from the object's last frame, clamped at 0. Objects above 2500 ft get no
    // reply, and an object counts as on the ground up to cgFeet + 0.5, so 7 ft with the defaults.
    void requestGroundData(uint32_t) override {
        for (const auto& [id, o] : objects) {
            if (o.frames.empty() || removed_.count(id)) continue;
            const double above = std::max(0.0, o.frames.back().alt - ground);
            if (above > 2500.0) continue;
            pending_.push_back({id, above <= cgFeet + 0.5 ? 1u : 0u, 0, sim::SimEventKind::GroundData, ground, above});
        }
    }
    // Indexing with [] creates an entry for an id that was never created, so such positions are
    // recorded as well.
    void queuePosition(uint32_t o, const sim::AiPosition& p) override {
        objects[o].frames.push_back({now, p.latitude, p.longitude, p.altitude, p.heading, p.bank});
    }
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
    // Hands out at most max reports, in feed order.
    void takeReports(size_t max, std::vector<TrafficReport>& out) override {
        while (max-- > 0 && !feed.empty()) {
            out.push_back(std::move(feed.front()));
            feed.pop_front();
        }
    }
    void setFeedOpen(bool) override {}
    void clearReports() override { feed.clear(); }
    void sendPositionToFeed(const UserAircraftState&) override {}
    void publishTick(Tick) override {}

private:
    uint32_t nextId_ = 100;
    std::vector<std::pair<Tick, sim::SimEvent>> scheduled_;
    std::vector<sim::SimEvent> pending_;
    std::set<uint32_t> removed_;
};

class Ref final : public ReferenceLookup {
public:
    bool isKnownType(ModelIndex) const override { return true; }
    int category(ModelIndex) const override { return kCategoryLarge; }
    // A 17 m half span converted to nautical miles.
    double halfSpan(ModelIndex) const override { return 17.0 / kMetresPerNm; }
    std::optional<Registration> registration(std::string_view) const override { return std::nullopt; }
    AirlineIndex airlineOfCallsign(std::string_view) const override { return 0; }
};

class Liv final : public LiveryChooser {
public:
    std::optional<std::string_view> choose(const LiveAc&) override { return std::string_view("L"); }
    void creationFailed(const LiveAc&) override {}
};

// A stand finder that reports a single loaded airport, set by run from the field's reference point
// and elevation.
class Field final : public StandFinder {
public:
    LoadedAirport airport;
    std::optional<LoadedAirport> loadedAirport() const override { return airport; }
};

// What the parser produced for one line, kept to compare against the flown frames.
struct Sent {
    uint32_t hexid;
    double lat, lon, alt, speed;
    bool airborne;
    Tick due;
};

// Nearest-rank percentile on a copy: q 0.95 over 40 values picks index 38. An empty list gives 0.
double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

struct Figures {
    double posP50 = 0, posP95 = 0, altP95 = 0, towardShare = 0, largestStepKt = 0, largestAirStepKt = 0;
    size_t reports = 0, airReports = 0, turning = 0;
    size_t tooFast = 0;  // one-second windows flown faster than the reports allow
    // Arrivals standing 20 s on a runway after their reports ended (the program
    // knows no runways: a departure lining up when its reports end is not counted).
    size_t heldOnRunway = 0;
};

// Lines of traffic for second t of the run (their time stamp set to `now`).
using Source = std::function<std::vector<std::string>(double t, double now)>;

// Runs the traffic at 100 ticks per simulated second. Lines are fed once a second for the given
// time, followed by 120 more seconds without input so aircraft can finish. The parsed reports are
// then compared with the frames the peer recorded.
Figures run(const Source& source, const standin::Airport& field, double seconds) {
    PeerSim sim;
    Ref ref;
    Liv liv;
    Field stands;
    stands.airport = {field.reference.lat, field.reference.lon, field.elevationFt};
    sim.ground = field.elevationFt;
    LiveTraffic t(TrafficPorts{sim, ref, liv, stands});
    TrafficSettings s;
    s.collisionUserAir = s.collisionUserGnd = false;
    s.maxHoldingMinutes = 1;
    t.setSettingsSource([&] { return s; });
    // The program clock reads whole simulated seconds, so tick 250 gives 2.
    t.clock = [&t] { return static_cast<int64_t>(t.tick() / 100); };

    LineContext ctx;
    ctx.referenceLatitude = ctx.airportLatitude = field.reference.lat;
    ctx.referenceLongitude = ctx.airportLongitude = field.reference.lon;
    ctx.rangeNm = 80.0;
    ctx.hasAirport = ctx.hasAirportElevation = true;
    ctx.airportElevation = field.elevationFt;
    // Every aircraft type maps to model 3.
    ctx.internModel = [](std::string_view) { return ModelIndex{3}; };
    std::atomic<double> feedClock{0.0};
    std::vector<std::string_view> fields;
    std::vector<Sent> sent;
    // Feed time stamps are this epoch plus the simulated seconds.
    const double epoch = 1.7e9;
    const Tick end = static_cast<Tick>((seconds + 120.0) * 100.0);
    for (Tick tick = 0; tick < end; ++tick) {
        sim.now = tick;
        if (tick % 100 == 0 && tick < static_cast<Tick>(seconds * 100.0)) {
            for (const std::string& line : source(static_cast<double>(tick) / 100.0, epoch + tick / 100.0)) {
                splitFields(line, fields);
                // Lines with too few fields are skipped, and a line whose parsing throws is
                // dropped alone.
                if (fields.size() < field::kMinimumFields) continue;
                ctx.tick = tick;
                try {
                    if (auto r = parseTrafficLine(fields, line, ctx, feedClock)) {
                        // A copy goes to sent before the report moves into the peer's feed.
                        sent.push_back({r->hexid, r->latitude, r->longitude, r->altitude, r->groundSpeed, r->airborne,
                                        r->dueTick});
                        sim.feed.push_back(std::move(*r));
                    }
                } catch (const std::exception&) {
                }
            }
        }
        // cycleStep runs on every tick and secondStep on every 100th.
        t.cycleStep();
        if (tick % 100 == 0) t.secondStep();
    }

    Figures f;
    std::map<uint32_t, std::vector<const Object*>> byKey;
    // An aircraft can own several objects if it was removed and created again, so frames are
    // grouped by create key.
    for (const auto& [id, o] : sim.objects) byKey[o.key].push_back(&o);
    // A recorded altitude thousands of feet off both its neighbours (36,000 ft
    // in the middle of an approach) is a fault of the recording, not a target.
    std::map<uint32_t, std::vector<size_t>> ofAircraft;
    for (size_t i = 0; i < sent.size(); ++i) ofAircraft[sent[i].hexid].push_back(i);
    std::vector<bool> outlier(sent.size(), false);
    // Only inner reports are tested. The first and last report of an aircraft have a single
    // neighbour and are never outliers.
    for (const auto& [hexid, idx] : ofAircraft)
        for (size_t k = 1; k + 1 < idx.size(); ++k) {
            const double a = sent[idx[k]].alt;
            outlier[idx[k]] = std::fabs(a - sent[idx[k - 1]].alt) > 1000.0 && std::fabs(a - sent[idx[k + 1]].alt) > 1000.0;
        }
    std::vector<double> pos, alt;
    for (size_t i = 0; i < sent.size(); ++i) {
        const Sent& r = sent[i];
        // Across all of the aircraft's objects, uses the frame queued exactly at the report's due
        // tick, skipping each object's first 500 ticks. The nearest such frame wins, and its
        // altitude difference goes with it.
        double best = 1e12, bestAlt = 0.0;
        for (const Object* o : byKey[r.hexid]) {
            // The first seconds place the aircraft.
            if (o->frames.empty() || r.due < o->frames.front().tick + 500) continue;
            auto it = std::lower_bound(o->frames.begin(), o->frames.end(), r.due,
                                       [](const Frame& fr, Tick due) { return fr.tick < due; });
            if (it == o->frames.end() || it->tick != r.due) continue;
            const double m = distanceMetres(it->lat, it->lon, r.lat, r.lon);
            if (m < best) best = m, bestAlt = std::fabs(it->alt - r.alt);
        }
        // Reports that no object flew at that exact tick are left out of every figure.
        if (best > 1e11) continue;
        pos.push_back(best);
        // Altitude error is counted only at airborne reports above 50 kt and more than 300 ft
        // above the field, outliers excluded.
        if (r.airborne && r.speed > 50.0 && r.alt > field.elevationFt + 300.0 && !outlier[i]) alt.push_back(bestAlt);
    }
    std::map<uint32_t, double> fastest;
    std::map<uint32_t, Tick> lastDue;
    std::set<uint32_t> flew;
    for (const Sent& r : sent) {
        fastest[r.hexid] = std::max(fastest[r.hexid], r.speed);
        lastDue[r.hexid] = std::max(lastDue[r.hexid], r.due);
        if (r.airborne) flew.insert(r.hexid);
    }
    // A flat projection with longitude scaled by the cosine of the runway's latitude. A point
    // counts when its foot falls between the runway ends and it lies within 30 m of the centreline
    // (degrees × 60 × 1852 give metres).
    auto onRunway = [&field](double lat, double lon) {
        for (const auto& rw : field.runways) {
            const double k = std::cos(rw.low.lat * kDegToRad);
            const double ex = (rw.high.lon - rw.low.lon) * k, ey = rw.high.lat - rw.low.lat;
            const double px = (lon - rw.low.lon) * k, py = lat - rw.low.lat;
            const double len2 = ex * ex + ey * ey;
            const double u = (px * ex + py * ey) / len2;
            if (u >= 0.0 && u <= 1.0 && std::fabs(px * ey - py * ex) / std::sqrt(len2) * 60.0 * 1852.0 <= 30.0) return true;
        }
        return false;
    };
    size_t toward = 0;
    for (const auto& [id, o] : sim.objects) {
        const auto& fr = o.frames;
        // Checked only for aircraft with at least one airborne report. Frames before the last due
        // tick + 200, or more than 3 m from the frame at from, restart the count. 2000 ticks (20
        // s) still on a runway count once per object.
        for (size_t i = 0, from = 0; flew.count(o.key) && i < fr.size(); ++i) {
            if (fr[i].tick < lastDue[o.key] + 200 || distanceMetres(fr[from].lat, fr[from].lon, fr[i].lat, fr[i].lon) > 3.0) {
                from = i;
                continue;
            }
            if (fr[i].tick - fr[from].tick >= 2000 && onRunway(fr[i].lat, fr[i].lon)) {
                ++f.heldOnRunway;
                if (std::getenv("LKS_FIDELITY_DETAIL"))
                    fmt::print("held on a runway: {:06x} from tick {} (its last report was due at {})\n", o.key,
                               fr[from].tick, lastDue[o.key]);
                break;
            }
        }
        double lastKt = -1.0;
        bool moving = false;
        // Compares frames 100 positions apart, which is 1 s when one position arrives per tick.
        // Any other tick gap resets the speed history.
        for (size_t i = 0; i + 100 < fr.size(); i += 100) {
            const Frame &a = fr[i], &b = fr[i + 100];
            if (b.tick - a.tick != 100) {
                lastKt = -1.0;
                continue;
            }
            const double rate = angleDiff(a.heading, b.heading) * kRadToDeg;  // per second
            const Frame& mid = fr[i + 50];
            // A turning sample needs at least 1.5°/s of heading change, with the middle frame more
            // than 500 ft above the field.
            if (std::fabs(rate) >= 1.5 && mid.alt > field.elevationFt + 500.0) {
                ++f.turning;
                // The simulator counts bank positive to the left.
                if (mid.bank * rate < 0.0 && std::fabs(mid.bank) >= kDegToRad) ++toward;
            }
            // Knots from metres flown in 1 s: 1 m/s gives 3600 / 1852 ≈ 1.94 kt.
            const double kt = distanceMetres(a.lat, a.lon, b.lat, b.lon) * 3600.0 / 1852.0;
            // Speed steps count only after an earlier second was flown above 1 kt.
            if (moving && lastKt >= 0.0) {
                f.largestStepKt = std::max(f.largestStepKt, std::fabs(kt - lastKt));
                if (a.alt > field.elevationFt + 300.0)
                    f.largestAirStepKt = std::max(f.largestAirStepKt, std::fabs(kt - lastKt));
            }
            // An aircraft whose fastest report is 200 kt may fly up to 1.25 × 200 + 20 = 270 kt.
            if (kt > 1.25 * fastest[o.key] + 20.0) ++f.tooFast;
            moving = moving || kt > 1.0;
            lastKt = kt;
        }
    }
    f.reports = pos.size();
    f.airReports = alt.size();
    f.posP50 = percentile(pos, 0.5);
    f.posP95 = percentile(pos, 0.95);
    f.altP95 = percentile(alt, 0.95);
    // With no turning samples, the share is reported as 1.
    f.towardShare = f.turning ? static_cast<double>(toward) / static_cast<double>(f.turning) : 1.0;
    return f;
}

void report(benchmark::State& state, const Figures& f) {
    state.counters["pos_p50_m"] = f.posP50;
    state.counters["pos_p95_m"] = f.posP95;
    state.counters["alt_p95_ft"] = f.altP95;
    state.counters["banked_toward"] = f.towardShare;
    state.counters["turning_samples"] = static_cast<double>(f.turning);
    state.counters["speed_step_kt"] = f.largestStepKt;
    state.counters["air_speed_step_kt"] = f.largestAirStepKt;
    state.counters["too_fast_s"] = static_cast<double>(f.tooFast);
    state.counters["held_on_runway"] = static_cast<double>(f.heldOnRunway);
    state.counters["reports"] = static_cast<double>(f.reports);
    state.counters["air_reports"] = static_cast<double>(f.airReports);
}

std::optional<standin::Airport> zurich() {
    // LKS_SOURCE_DIR comes from the build. An empty optional means no runways were found for LSZH.
    return standin::loadAirport(std::string(LKS_SOURCE_DIR) + "/data/input/runways.csv", "LSZH");
}

void BM_FidelityScenario(benchmark::State& state) {
    auto field = zurich();
    if (!field) {
        state.SkipWithError("no runways for LSZH");
        return;
    }
    for (auto _ : state) {
        standin::ScenarioOptions options;
        standin::Scenario scenario(*field, standin::Fleet::builtIn(), options);
        // Advances the scenario to second t and stamps each of its reports at t with the feed time
        // now.
        const Source source = [&](double t, double now) {
            scenario.advance(t);
            std::vector<std::string> lines;
            for (const auto& a : scenario.reportsAt(t)) lines.push_back(standin::trafficLine(a, now));
            return lines;
        };
        report(state, run(source, *field, static_cast<double>(state.range(0))));
    }
}
// A single iteration of 600 simulated seconds.
BENCHMARK(BM_FidelityScenario)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(1);

// The recording converted at run time; the shared data folder is found as the tests find it.
void BM_FidelityZurichRecording(benchmark::State& state) {
    auto field = zurich();
    // LKS_SHARED_DIR when it is set and not empty, otherwise shared next to the source directory.
    const char* env = std::getenv("LKS_SHARED_DIR");
    const fs::path shared = env && *env ? fs::path(env) : fs::path(LKS_SOURCE_DIR) / ".." / "shared";
    const fs::path recording = shared / "data" / "trajectories" / "lszh-opensky-traffic-sample" / "zurich_airport.json.gz";
    if (!field || !fs::exists(recording)) {
        state.SkipWithError("no recorded trajectories (set LKS_SHARED_DIR)");
        return;
    }
    // The name carries a steady-clock count, so separate runs don't overwrite each other's file.
    const fs::path replayFile = fs::temp_directory_path() / fmt::format("lks_fidelity_{}.txt", std::chrono::steady_clock::now().time_since_epoch().count());
    // Runs the converter with python3 and --stagger 15, discarding its output. A non-zero exit
    // skips the benchmark.
    const std::string command =
        fmt::format("python3 '{}/tools/trajectory-convert/trajectory_convert.py' '{}' '{}' --stagger 15 >/dev/null",
                    LKS_SOURCE_DIR, recording.string(), replayFile.string());
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("conversion failed");
        return;
    }
    const standin::Replay replay = standin::Replay::load(replayFile.string());
    fs::remove(replayFile);
    for (auto _ : state) {
        // Each second takes the replay lines due between t − 1 and t, stamped with now.
        const Source source = [&](double t, double now) { return replay.due(t - 1.0, t, now, false); };
        // The run lasts the replay's duration plus 1 s, and run adds its own 120 s after that.
        report(state, run(source, *field, replay.duration() + 1.0));
    }
}
BENCHMARK(BM_FidelityZurichRecording)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace lks::traffic

BENCHMARK_MAIN();
