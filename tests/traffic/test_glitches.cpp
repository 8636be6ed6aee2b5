// Single odd reports, the edge of coverage and attitude, as a pilot watching
// the injected aircraft would see them. Each row flies one short path through
// the feed queue, with one glitch in it, and asserts phase, ground mode, the
// sign of the attitude that matters and the position at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "traffic_harness.h"

namespace lks::traffic::test {
namespace {

constexpr double kElev = 1400.0;  // airport elevation and ground, feet
constexpr double kLat0 = 47.45, kLon0 = 8.55;
constexpr uint32_t kHex = 0x4B1234;
constexpr double kCg = 6.5;

// One stretch of a path: its length, speed, turn rate and vertical rate.
struct Stretch {
    double seconds;
    double speedKt;
    double turnDegPerSec = 0.0;
    double fpm = 0.0;
    bool airborne = true;
};

struct Start {
    double lat = kLat0, lon = kLon0, alt = kElev + 3000.0, track = 90.0;
};

// A report every `every` seconds along the stretches (the first at the start).
std::vector<TrafficReport> fly(Start s, const std::vector<Stretch>& path, double every = 1.0) {
    std::vector<TrafficReport> out;
    double lat = s.lat, lon = s.lon, alt = s.alt, track = s.track, t = 0.0, next = 0.0;
    const double dt = 0.1;
    for (const Stretch& st : path) {
        for (double u = 0.0; u < st.seconds - 1e-9; u += dt) {
            if (t >= next - 1e-9) {
                auto r = report(kHex, lat, lon, st.airborne ? alt : 0.0, st.speedKt, track, st.airborne, "SWR12");
                r.verticalRate = st.fpm;
                out.push_back(r);
                next += every;
            }
            track = std::fmod(track + st.turnDegPerSec * dt + 360.0, 360.0);
            const double m = st.speedKt * 1852.0 / 3600.0 * dt;
            lat += m * std::cos(track * kDegToRad) / kMetresPerDegree;
            lon += m * std::sin(track * kDegToRad) / (kMetresPerDegree * std::cos(lat * kDegToRad));
            if (lon > 180.0) lon -= 360.0;
            alt = std::max(kElev, alt + st.fpm / 60.0 * dt);
            t += dt;
        }
    }
    return out;
}

// What the injected aircraft did, tick by tick, seen from the simulator's side.
struct Trace {
    std::vector<Track> points;  // every position written, over every object the aircraft had
    double lowestFt = 1e9;
    double largestStepM = 0.0;  // between consecutive ticks of one object
    int bankLeft = 0, bankRight = 0;  // ticks with |bank| over 2 degrees, by sign as written
    double largestPitchUp = 0.0;      // most nose-up pitch written while on the ground, radians
    double largestVsOnGround = 0.0;   // feet per second
    double largestFpm = 0.0;          // altitude change rate over one second
};

struct Outcome {
    Trace trace;
    bool present = false;
    FlightPhase phase = FlightPhase::Birth;
    bool groundMode = false;
    LifeState state = LifeState::Buffer;
    double lat = 0, lon = 0, alt = 0;
    int groundRequests = 0;
    Harness* h = nullptr;
};

struct Feed {
    std::vector<TrafficReport> reports;
    double every = 1.0;       // seconds between reports
    Tick after = 0;           // ticks run after the last report fell due
    std::function<void(Harness&, size_t)> beforeReport;  // a hook before report k is fed
};

Outcome run(Harness& h, const Feed& feed) {
    h.sim.groundAltitude = kElev;
    h.sim.staticCgFeet = kCg;
    h.stands.airport.elevationFt = kElev;
    h.stands.airport.lat = kLat0;
    h.stands.airport.lon = kLon0;
    h.traffic.refreshSettings();
    Outcome o;
    o.h = &h;
    const Tick every = static_cast<Tick>(feed.every * 100.0);
    std::map<uint32_t, size_t> seen;
    auto observe = [&] {
        for (auto& [id, track] : h.sim.tracks) {
            size_t& k = seen[id];
            for (; k < track.size(); ++k) {
                const Track& p = track[k];
                o.trace.points.push_back(p);
                o.trace.lowestFt = std::min(o.trace.lowestFt, p.pos.altitude);
                if (k > 0) {
                    const auto& q = track[k - 1].pos;
                    o.trace.largestStepM = std::max(o.trace.largestStepM,
                                                    distanceMetres(q.latitude, q.longitude, p.pos.latitude, p.pos.longitude));
                }
                if (k >= 100) {
                    const double fpm = std::fabs(p.pos.altitude - track[k - 100].pos.altitude) * 60.0;
                    o.trace.largestFpm = std::max(o.trace.largestFpm, fpm);
                }
                if (p.pos.bank > 2.0 * kDegToRad) ++o.trace.bankLeft;
                if (p.pos.bank < -2.0 * kDegToRad) ++o.trace.bankRight;
                if (p.pos.altitude <= kElev + kCg + 0.01) {
                    o.trace.largestPitchUp = std::max(o.trace.largestPitchUp, -p.pos.pitch);
                    o.trace.largestVsOnGround = std::max(o.trace.largestVsOnGround, std::fabs(p.pos.verticalSpeed));
                }
            }
        }
    };
    for (size_t k = 0; k < feed.reports.size(); ++k) {
        if (feed.beforeReport) feed.beforeReport(h, k);
        TrafficReport r = feed.reports[k];
        r.timestamp = 1000.0 + static_cast<double>(k) * feed.every;
        h.feed(r);
        h.run(every, observe);
    }
    h.run(kReportDelayTicks + feed.after, observe);
    observe();
    if (LiveAc* ac = h.ac(kHex)) {
        o.present = true;
        o.phase = ac->phase;
        o.groundMode = ac->groundMode;
        o.state = ac->state;
        o.lat = ac->lat;
        o.lon = ac->lon;
        o.alt = ac->alt;
    }
    o.groundRequests = h.sim.groundRequests;
    return o;
}

// ---- the glitches ----

struct Glitch {
    const char* name;
    std::function<Feed()> feed;
    std::function<void(Harness&)> setup;  // optional
    // Expected at the end.
    bool present;
    FlightPhase phase;
    bool groundMode;
    int bankSign;  // of the bank written while turning, as the simulator counts it (left positive); 0: not checked
    // The position at the end lies within `nearM` of the last report (0: not checked).
    double nearM;
    std::function<void(const Outcome&)> more;  // further checks of the row's own glitch
};

// A steady climb (or descent) past the airport, with a noisy reported rate.
Feed steadyClimb(double fpm) {
    Feed f;
    f.every = 3.0;
    f.reports = fly({kLat0 - 0.3, kLon0, kElev + 6000.0, 0.0}, {{150.0, 250.0, 0.0, fpm}}, 3.0);
    for (size_t k = 0; k < f.reports.size(); ++k) f.reports[k].verticalRate = fpm + (k % 2 ? 400.0 : -400.0);
    // Altitudes as a transponder gives them: in steps of 25 ft.
    for (auto& r : f.reports) r.altitude = std::round(r.altitude / 25.0) * 25.0;
    return f;
}

double errorAtDueFt(const Outcome& o, const Feed& f, size_t k0) {
    // The reports fell due 30 s after they were fed, one every `every` seconds from tick 0.
    double worst = 0.0;
    const Tick every = static_cast<Tick>(f.every * 100.0);
    for (size_t k = k0; k < f.reports.size(); ++k) {
        const Tick due = static_cast<Tick>(k) * every + kReportDelayTicks;
        for (const Track& p : o.trace.points)
            if (p.tick == due) worst = std::max(worst, std::fabs(p.pos.altitude - f.reports[k].altitude));
    }
    return worst;
}

std::vector<Glitch> glitches() {
    std::vector<Glitch> g;
    // A right turn shows a negative bank, a left turn a positive one.
    g.push_back({"RightTurnBanksRight",
                 [] {
                     Feed f;
                     f.reports = fly({}, {{45, 250}, {40, 250, 3.0}, {10, 250}});
                     return f;
                 },
                 {}, true, FlightPhase::Flying, false, -1, 30.0, {}});
    g.push_back({"LeftTurnBanksLeft",
                 [] {
                     Feed f;
                     f.reports = fly({}, {{45, 250}, {40, 250, -3.0}, {10, 250}});
                     return f;
                 },
                 {}, true, FlightPhase::Flying, false, +1, 30.0, {}});
    // One report flagged on the ground at 3000 ft: neither a dive nor a landing.
    g.push_back({"OneGroundReportInTheAir",
                 [] {
                     Feed f;
                     f.reports = fly({}, {{70, 250}});
                     f.reports[50].airborne = false;
                     f.reports[50].altitude = 0.0;
                     f.after = 200;
                     return f;
                 },
                 {}, true, FlightPhase::Flying, false, 0, 30.0,
                 [](const Outcome& o) {
                     EXPECT_GT(o.trace.lowestFt, kElev + 2800.0) << "dived towards the ground";
                     EXPECT_LT(o.trace.largestFpm, 1000.0);
                 }});
    // The feed ends 150 ft above the runway: the landing is finished and the
    // aircraft leaves; it never stands on the runway for the holding time.
    g.push_back({"CoverageEndsOnShortFinal",
                 [] {
                     Feed f;
                     f.reports = fly({kLat0, kLon0 - 0.1, kElev + 675.0, 90.0}, {{45, 140, 0.0, -700.0}});
                     f.after = 9000;  // a minute and a half
                     return f;
                 },
                 {}, false, FlightPhase::Birth, false, 0, 0.0,
                 [](const Outcome& o) {
                     EXPECT_GE(o.trace.lowestFt, kElev);
                     // Touched down, with a flare: the last second before touchdown sinks slowly.
                     bool touched = false;
                     for (size_t k = 100; k < o.trace.points.size() && !touched; ++k) {
                         if (o.trace.points[k].pos.altitude > kElev + kCg + 0.01) continue;
                         touched = true;
                         EXPECT_LT((o.trace.points[k - 100].pos.altitude - o.trace.points[k].pos.altitude) * 60.0, 700.0);
                     }
                     EXPECT_TRUE(touched);
                     EXPECT_EQ(o.h->sim.removals.size(), 1u);
                 }});
    // Touch-and-go: three reports on the runway, then a climb.
    g.push_back({"TouchAndGoLiftsOffAgain",
                 [] {
                     Feed f;
                     f.reports = fly({kLat0, kLon0 - 0.1, kElev + 562.0, 90.0},
                                     {{45, 140, 0.0, -750.0}, {1, 130, 0.0, 0.0, false}, {40, 140, 0.0, 1500.0}});
                     return f;
                 },
                 {}, true, FlightPhase::Flying, false, 0, 60.0,
                 [](const Outcome& o) { EXPECT_GT(o.alt, kElev + 700.0); }});
    // Balked landing: down to a few feet over the runway, never a ground report, then away.
    g.push_back({"BalkedLandingClimbsAway",
                 [] {
                     Feed f;
                     f.reports = fly({kLat0, kLon0 - 0.1, kElev + 558.0, 90.0},
                                     {{45, 140, 0.0, -740.0}, {4, 140}, {40, 150, 0.0, 1500.0}});
                     return f;
                 },
                 {}, true, FlightPhase::Flying, false, 0, 60.0,
                 [](const Outcome& o) { EXPECT_GT(o.alt, kElev + 700.0); }});
    // One airborne report while taxiing, and while rolling out after landing.
    g.push_back({"OneAirborneReportWhileTaxiing",
                 [] {
                     Feed f;
                     f.reports = fly({kLat0, kLon0, 0.0, 90.0}, {{70, 40, 0.0, 0.0, false}});
                     f.reports[50].airborne = true;
                     f.reports[50].altitude = kElev + 400.0;
                     f.after = 100;
                     return f;
                 },
                 {}, true, FlightPhase::Taxi, true, 0, 30.0,
                 [](const Outcome& o) { EXPECT_LT(o.trace.largestPitchUp, 5.0 * kDegToRad); }});
    g.push_back({"OneAirborneReportWhileRollingOut",
                 [] {
                     Feed f;
                     f.reports = fly({kLat0, kLon0 - 0.1, kElev + 562.0, 90.0},
                                     {{45, 140, 0.0, -750.0}, {30, 100, 0.0, 0.0, false}});
                     f.reports[55].airborne = true;
                     f.reports[55].altitude = kElev + 300.0;
                     f.after = 100;
                     return f;
                 },
                 {}, true, FlightPhase::Taxi, true, 0, 40.0,
                 // The flare's nose-up attitude, not the climb's.
                 [](const Outcome& o) { EXPECT_LT(o.trace.largestPitchUp, 5.0 * kDegToRad); }});
    // On the roll-out the feed repeats a position when no new fix came in:
    // a missing fix at 100 kt, not a stop followed by a sprint; also for an
    // aircraft first seen on the runway, whose reports queue up before it is
    // created.
    g.push_back({"RepeatedPositionsOnTheRollOut",
                 [] {
                     Feed f;
                     f.every = 2.0;
                     f.reports = fly({kLat0, kLon0 - 0.05, 0.0, 90.0}, {{60, 100, 0.0, 0.0, false}}, 2.0);
                     for (size_t k = 2; k + 1 < f.reports.size(); k += 3) {
                         f.reports[k].latitude = f.reports[k - 1].latitude;
                         f.reports[k].longitude = f.reports[k - 1].longitude;
                     }
                     f.after = 100;
                     return f;
                 },
                 {}, true, FlightPhase::Taxi, true, 0, 40.0,
                 [](const Outcome& o) {
                     // Speed over each second once on the ground.
                     double hi = 0.0;
                     const auto& pts = o.trace.points;
                     for (size_t k = 0; k + 100 < pts.size(); ++k) {
                         if (pts[k].pos.altitude > kElev + kCg + 0.01 || pts[k + 100].tick - pts[k].tick != 100) continue;
                         hi = std::max(hi, distanceMetres(pts[k].pos.latitude, pts[k].pos.longitude,
                                                          pts[k + 100].pos.latitude, pts[k + 100].pos.longitude) *
                                               3600.0 / 1852.0);
                     }
                     EXPECT_LT(hi, 100.0 * 1.1);
                 }});
    // A standing aircraft changes registration: it is created again where it stands.
    g.push_back({"LiveryRespawnOfAStandingAircraft",
                 [] {
                     Feed f;
                     f.reports = fly({kLat0, kLon0, 0.0, 90.0}, {{45, 15, 0.0, 0.0, false}, {60, 0, 0.0, 0.0, false}});
                     for (size_t k = 70; k < f.reports.size(); ++k) f.reports[k].registration = "HB-JBA";
                     f.every = 1.0;
                     f.after = 500;
                     return f;
                 },
                 {}, true, FlightPhase::Taxi, true, 0, 10.0,
                 [](const Outcome& o) {
                     EXPECT_EQ(o.state, LifeState::Active);
                     EXPECT_EQ(o.h->sim.creations.size(), 2u);
                 }});
    // Across the date line the aircraft flies the short way.
    g.push_back({"CrossingTheDateLine",
                 [] {
                     Feed f;
                     f.reports = fly({-17.0, 179.9025, 20000.0, 90.0}, {{70, 450}});
                     return f;
                 },
                 {}, true, FlightPhase::Flying, false, 0, 30.0,
                 [](const Outcome& o) { EXPECT_LT(o.trace.largestStepM, 5.0); }});
    // After a landing the vertical speed written on the ground is 0.
    g.push_back({"NoSinkRateWhileTaxiingAfterLanding",
                 [] {
                     Feed f;
                     f.reports = fly({kLat0, kLon0 - 0.1, kElev + 562.0, 90.0},
                                     {{45, 140, 0.0, -750.0}, {20, 60, 0.0, 0.0, false}, {30, 15, 0.0, 0.0, false}});
                     f.after = 100;
                     return f;
                 },
                 {}, true, FlightPhase::Taxi, true, 0, 30.0,
                 [](const Outcome& o) {
                     const auto& last = o.trace.points.back().pos;
                     EXPECT_EQ(last.verticalSpeed, 0.0);
                 }});
    // A go-around after a report on the runway: the landing is over in the air.
    g.push_back({"GoAroundEndsTheLanding",
                 [] {
                     Feed f;
                     f.reports = fly({kLat0, kLon0 - 0.1, kElev + 560.0, 90.0},
                                     {{45, 140, 0.0, -650.0}, {50, 150, 0.0, 1500.0}});
                     f.reports[45].airborne = false;
                     f.reports[45].altitude = 0.0;
                     return f;
                 },
                 {}, true, FlightPhase::Flying, false, 0, 60.0,
                 [](const Outcome& o) {
                     LiveAc* ac = o.h->ac(kHex);
                     ASSERT_NE(ac, nullptr);
                     EXPECT_FALSE(ac->landing);
                     EXPECT_EQ(ac->flareStage, 0);
                 }});
    // Reported altitudes 600 ft off the reported rates: corrected over several
    // legs, never at thousands of feet a minute.
    g.push_back({"AltitudeCorrectionIsSpread",
                 [] {
                     Feed f;
                     f.reports = fly({kLat0 - 0.3, kLon0, kElev + 15000.0, 0.0}, {{90, 300}});
                     for (size_t k = 50; k < f.reports.size(); ++k) f.reports[k].altitude += 600.0;
                     return f;
                 },
                 {}, true, FlightPhase::Flying, false, 0, 30.0,
                 [](const Outcome& o) {
                     EXPECT_LT(o.trace.largestFpm, 2200.0);
                     EXPECT_NEAR(o.alt, kElev + 15600.0, 60.0);
                 }});
    // Two position sources a few seconds apart: every other report lags 3 s
    // behind. The aircraft neither steps back nor slows down.
    g.push_back({"InterleavedSourcesDoNotPullBack",
                 [] {
                     Feed f;
                     f.every = 5.0;
                     const auto path = fly({}, {{200, 211}}, 1.0);
                     f.reports.push_back(path[5]);
                     for (size_t n = 2; 5 * n < path.size(); ++n)
                         f.reports.push_back(path[n % 2 ? 5 * n - 3 : 5 * n]);  // the odd ones 3 s late
                     return f;
                 },
                 {}, true, FlightPhase::Flying, false, 0, 0.0,
                 [](const Outcome& o) {
                     // Speed over each second while moving between reports.
                     double lo = 1e9, hi = 0.0;
                     const auto& pts = o.trace.points;
                     for (size_t k = 200; k + 100 < pts.size(); k += 100) {
                         if (pts[k + 100].tick - pts[k].tick != 100) continue;
                         const double kt = distanceMetres(pts[k].pos.latitude, pts[k].pos.longitude,
                                                          pts[k + 100].pos.latitude, pts[k + 100].pos.longitude) *
                                           3600.0 / 1852.0;
                         lo = std::min(lo, kt);
                         hi = std::max(hi, kt);
                     }
                     EXPECT_GT(lo, 200.0);
                     EXPECT_LT(hi, 222.0);
                 }});
    return g;
}

void PrintTo(const Glitch& g, std::ostream* os) { *os << g.name; }

class Glitches : public ::testing::TestWithParam<Glitch> {};

TEST_P(Glitches, PhaseGroundModeAttitudeAndPosition) {
    const Glitch& g = GetParam();
    Harness h;
    if (g.setup) g.setup(h);
    const Feed feed = g.feed();
    const Outcome o = run(h, feed);
    ASSERT_EQ(o.present, g.present) << "phase " << phaseText(o.phase);
    if (g.present) {
        EXPECT_EQ(o.phase, g.phase) << phaseText(o.phase);
        EXPECT_EQ(o.groundMode, g.groundMode);
        if (g.nearM > 0.0) {
            const auto& last = feed.reports.back();
            const Tick due = static_cast<Tick>(feed.reports.size() - 1) * static_cast<Tick>(feed.every * 100.0) +
                             kReportDelayTicks;
            const auto at = std::find_if(o.trace.points.begin(), o.trace.points.end(),
                                         [due](const Track& t) { return t.tick >= due; });
            ASSERT_NE(at, o.trace.points.end());
            EXPECT_LT(distanceMetres(at->pos.latitude, at->pos.longitude, last.latitude, last.longitude), g.nearM);
        }
    }
    if (g.bankSign != 0) {
        const int toward = g.bankSign > 0 ? o.trace.bankLeft : o.trace.bankRight;
        const int away = g.bankSign > 0 ? o.trace.bankRight : o.trace.bankLeft;
        EXPECT_GT(toward, 1000);
        EXPECT_LT(away, 50);
    }
    if (g.more) g.more(o);
}

INSTANTIATE_TEST_SUITE_P(Table, Glitches, ::testing::ValuesIn(glitches()),
                         [](const auto& info) { return std::string(info.param.name); });

// Steady climbs and descents: the altitude at each report's due time is the reported one.
TEST(AltitudeAtReports, SteadyClimbsAndDescentsMeetEachReport) {
    for (double fpm : {1800.0, -1200.0}) {
        Harness h;
        const Feed f = steadyClimb(fpm);
        const Outcome o = run(h, f);
        EXPECT_LT(errorAtDueFt(o, f, 4), 60.0) << fpm;
    }
}

// The fast ground-data requests of a flare end when the aircraft is removed before touchdown.
TEST(FastRange, EndsWhenAFlaringAircraftIsRemoved) {
    Harness h;
    h.sim.groundAltitude = kElev;
    h.stands.airport.elevationFt = kElev;
    const auto reports = fly({kLat0, kLon0 - 0.1, kElev + 562.0, 90.0}, {{45, 140, 0.0, -750.0}, {5, 130, 0.0, 0.0, false}});
    for (const TrafficReport& r : reports) {
        h.feed(r);
        h.run(100);
    }
    // Find it flaring, then take it away.
    LiveAc* ac = h.ac(kHex);
    ASSERT_NE(ac, nullptr);
    for (int i = 0; i < 4000 && !ac->fastRange; ++i) h.step();
    ASSERT_TRUE(ac->fastRange);
    h.traffic.removeAircraftFromSim(*ac);
    h.run(200);
    ASSERT_EQ(h.ac(kHex), nullptr);
    const int before = h.sim.groundRequests;
    h.run(1000);
    EXPECT_LE(h.sim.groundRequests - before, 10);
}

// Many aircraft arriving at once are created two a second, the last ones
// seconds after their first report fell due. Each appears where its reports
// put it at that moment and flies on at its reported speed, without a sprint.
TEST(LateCreation, AppearsWhereTheReportsAreAndFliesAtTheirSpeed) {
    Harness h;
    constexpr int kCount = 8;
    std::vector<std::vector<TrafficReport>> paths;
    for (int i = 0; i < kCount; ++i) {
        paths.push_back(fly({kLat0 + 0.02 * i, kLon0, kElev + 5000.0, 90.0}, {{60, 256}}));
        for (auto& r : paths.back()) {
            r.hexid = kHex + i;
            r.callsign = "LATE" + std::to_string(i);
        }
    }
    for (size_t k = 0; k < paths[0].size(); ++k) {
        for (auto& p : paths) {
            p[k].timestamp = 1000.0 + k;
            h.feed(p[k]);
        }
        h.run(100);
    }
    ASSERT_EQ(h.sim.creations.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        const LiveAc* ac = h.ac(kHex + i);
        ASSERT_NE(ac, nullptr);
        const auto& pts = h.sim.tracks.at(ac->objectId);
        double fastest = 0.0;
        for (size_t k = 0; k + 50 < pts.size(); ++k)
            fastest = std::max(fastest, distanceMetres(pts[k].pos.latitude, pts[k].pos.longitude,
                                                       pts[k + 50].pos.latitude, pts[k + 50].pos.longitude) *
                                            2.0 * 3600.0 / 1852.0);
        EXPECT_LT(fastest, 256.0 * 1.1) << i;
        // The first position written lies on the reported path at its time,
        // and the object was created there: no jump when it starts to move.
        const Track& first = pts.front();
        const double k = (static_cast<double>(first.tick) - kReportDelayTicks) / 100.0;
        ASSERT_GE(k, 0.0);
        const auto& a = paths[i][static_cast<size_t>(k)];
        const auto& b = paths[i][static_cast<size_t>(k) + 1];
        const double u = k - std::floor(k);
        const double lat = a.latitude + u * (b.latitude - a.latitude), lon = a.longitude + u * (b.longitude - a.longitude);
        EXPECT_LT(distanceMetres(first.pos.latitude, first.pos.longitude, lat, lon), 30.0) << i;
        const auto created = std::find_if(h.sim.creations.begin(), h.sim.creations.end(),
                                          [&](const sim::AiCreateRequest& r) { return r.key == kHex + i; });
        ASSERT_NE(created, h.sim.creations.end());
        EXPECT_LT(distanceMetres(created->position.latitude, created->position.longitude, first.pos.latitude,
                                 first.pos.longitude),
                  30.0)
            << i;
    }
}

}  // namespace
}  // namespace lks::traffic::test
