// Landing, roll-out and taxi fed as the live feed sends them: 1 s reports,
// altitude 0 on the ground, positions that often repeat, and ground speeds
// that are real or left at the approach speed. The injected aircraft
// must stay on the reported track after touchdown and go only once its own
// reports have ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "traffic_harness.h"

namespace lks::traffic::test {
namespace {

constexpr double kGround = 1400.0;  // airport elevation as the program knows it, feet
constexpr double kRunwayAbove = 12.0;  // the simulator's runway lies this much higher
constexpr double kLat0 = 47.457, kLon0 = 8.60;
constexpr uint32_t kHex = 0x4B18B8;

enum class GroundSpeeds { Real, Stale };

struct Fed {
    TrafficReport report;
    double lat, lon;  // the position as sent, before any filtering
};

// One report a second: 20 s of final approach at 140 kt, touchdown, a roll-out
// decelerating at 3 kt/s along 270 degrees, a right turn off the runway, a
// taxi north at 18 kt, a stop and 20 s standing. Every third ground report
// repeats the previous position, as the feed does when no new fix came in.
std::vector<Fed> landingScript(GroundSpeeds mode) {
    std::vector<Fed> out;
    double lat = kLat0, lon = kLon0, heading = 270.0, speed = 140.0;
    const double lonPerMetre = 1.0 / (111132.95 * std::cos(kLat0 * kDegToRad));
    const double latPerMetre = 1.0 / 111132.95;
    double shownLat = lat, shownLon = lon;
    for (int t = 0; t < 160; ++t) {
        const bool air = t < 20;
        double alt = 0.0;
        if (air) alt = kGround + 250.0 - 12.5 * t;
        if (!air) {
            if (t < 58) speed = std::max(20.0, 140.0 - 3.0 * (t - 20));
            else if (t < 63) heading = std::min(360.0, heading + 18.0), speed = 18.0;
            else if (t < 120) speed = 18.0;
            else if (t < 135) speed = std::max(0.0, speed - 1.5);
            else speed = 0.0;
        }
        const double m = speed * 1852.0 / 3600.0;
        lat += m * std::cos(heading * kDegToRad) * latPerMetre;
        lon += m * std::sin(heading * kDegToRad) * lonPerMetre;
        const bool repeat = !air && t % 3 == 1;
        if (!repeat) {
            shownLat = lat;
            shownLon = lon;
        }
        double sentSpeed = speed;
        if (!air && mode == GroundSpeeds::Stale) sentSpeed = 139.8;
        auto r = report(kHex, shownLat, shownLon, alt, sentSpeed, mode == GroundSpeeds::Stale ? 270.0 : heading, air,
                        "EDW229");
        r.verticalRate = air ? -768.0 : 0.0;
        out.push_back({r, shownLat, shownLon});
    }
    return out;
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

class LandingRollout : public ::testing::TestWithParam<GroundSpeeds> {};

TEST_P(LandingRollout, TracksTheGroundReportsAndGoesOnlyWhenTheyEnd) {
    Harness h;
    h.sim.groundAltitude = kGround;
    h.sim.groundOffsetFt = kRunwayAbove;
    h.stands.airport.elevationFt = kGround;
    h.stands.airport.lat = kLat0;
    h.stands.airport.lon = kLon0 - 0.02;
    h.settings.maxHoldingMinutes = 1;
    h.traffic.refreshSettings();

    // Two approach reports before the script so that the aircraft is in the
    // simulator when the script starts.
    std::vector<Fed> script = landingScript(GetParam());
    std::vector<std::pair<Tick, Fed>> sent;
    const double lonPerSecond = 140.0 * 1852.0 / 3600.0 / (111132.95 * std::cos(kLat0 * kDegToRad));
    for (int k = 8; k >= 1; --k) {
        auto r = report(kHex, kLat0, kLon0 + k * lonPerSecond * 5.0, kGround + 250.0 + 64.0 * k, 140.0, 270.0, true,
                        "EDW229");
        r.verticalRate = -768.0;
        h.feed(r);
        h.run(500);
    }
    for (const Fed& f : script) {
        h.feed(f.report);
        sent.push_back({h.sim.feed.back().dueTick, f});
        h.run(100);
    }
    h.run(12000);

    ASSERT_FALSE(h.sim.tracks.empty());
    const auto& [oid, track] = *h.sim.tracks.begin();
    std::vector<double> ground, air;
    for (const auto& [due, f] : sent) {
        const auto it = std::find_if(track.begin(), track.end(), [due = due](const Track& t) { return t.tick >= due; });
        ASSERT_NE(it, track.end()) << "removed before the report due at tick " << due << " was reached";
        const double d = distanceMetres(it->pos.latitude, it->pos.longitude, f.lat, f.lon);
        (f.report.airborne ? air : ground).push_back(d);
    }
    EXPECT_LT(percentile(air, 0.9), 60.0);
    EXPECT_LT(percentile(ground, 0.5), 40.0);
    EXPECT_LT(percentile(ground, 0.9), 100.0);
    // Touched down on the simulator's runway, not through it.
    const double runway = kGround + kRunwayAbove, cg = h.sim.staticCgFeet;
    const auto touchdown = std::find_if(track.begin(), track.end(),
                                        [&](const Track& t) { return t.pos.altitude <= runway + cg + 0.01; });
    ASSERT_NE(touchdown, track.end());
    EXPECT_GE(std::min_element(track.begin(), track.end(), [](const Track& a, const Track& b) {
                  return a.pos.altitude < b.pos.altitude;
              })->pos.altitude,
              runway);
    // And it is gone once its reports have ended (holding is bounded).
    EXPECT_EQ(h.ac(kHex), nullptr);
    EXPECT_EQ(h.sim.removals.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Speeds, LandingRollout,
                         ::testing::Values(GroundSpeeds::Real, GroundSpeeds::Stale),
                         [](const auto& info) {
                             return std::string(info.param == GroundSpeeds::Real ? "RealSpeeds"
                                                                                 : "StaleApproachSpeed");
                         });

}  // namespace
}  // namespace lks::traffic::test
