// Leaving a stand: the drift rule's choice between pulling out and pushing
// back, and the nose during the pushback's first leg.
#include <gtest/gtest.h>

#include <cmath>

#include "traffic_harness.h"

namespace lks::traffic::test {
namespace {

LiveAc& parkedAt(Harness& h, uint32_t hex, double headingDeg) {
    h.stands.stands.push_back({7, 50.0, 8.0, headingDeg * kDegToRad});
    LiveAc ac;
    ac.hexid = hex;
    ac.callsign = "TST123";
    ac.registration = "D-ABCD";
    ac.category = kCategoryLarge;
    ac.model = defaultModelData(kCategoryLarge);
    ac.halfSpan = 17.0 / kMetresPerNm;
    ac.cgHeight = 8.0;
    ac.state = LifeState::Active;
    ac.objectId = 600;
    ac.phase = FlightPhase::Parked;
    ac.standId = 7;
    ac.standLat = 50.0;
    ac.standLon = 8.0;
    ac.standHeading = headingDeg * kDegToRad;
    TrafficReport front = report(hex, 50.0, 8.0, 0, 0, headingDeg, false);
    front.samePos = true;
    front.dueTick = h.traffic.tick();
    ac.reports.push_back(front);
    h.traffic.prepareFirstPlacement(ac);
    return h.traffic.table().append(std::move(ac));
}

// A report `metres` from the stand towards `bearingDeg`.
TrafficReport away(uint32_t hex, double metres, double bearingDeg, double timestamp) {
    const LatLon p = destination(50.0, 8.0, bearingDeg * kDegToRad, metres / 0.3048);
    auto r = report(hex, p.lat, p.lon, 0, 2, bearingDeg, false);
    r.timestamp = timestamp;
    return r;
}

// The reports creep away from the stand, each a few metres farther, without
// ever leaving the 85 m around it: the drift rule decides that the aircraft
// is leaving, and where the reports go decides how.
TEST(StandLeaving, TheDriftRuleLeavesTowardsWhereTheReportsGo) {
    struct Case {
        double standHeading, driftBearing;
        FlightPhase expected;
    } cases[] = {
        {0.0, 180.0, FlightPhase::PushingBack},  // reports behind a stand facing north
        {180.0, 180.0, FlightPhase::Taxi},       // reports ahead of a stand facing south
        {90.0, 270.0, FlightPhase::PushingBack},
        {90.0, 90.0, FlightPhase::Taxi},
        {300.0, 290.0, FlightPhase::Taxi},
    };
    for (const auto& c : cases) {
        Harness h;
        h.settings.straightPbsOnly = true;
        h.traffic.refreshSettings();
        const uint32_t hex = 0x3C0101;
        LiveAc& ac = parkedAt(h, hex, c.standHeading);
        double t = 5000.0;
        for (double m : {2.0, 7.0, 12.0, 20.0}) h.traffic.routeReport(away(hex, m, c.driftBearing, t += 5.0));
        ASSERT_TRUE(ac.leavingStand) << c.standHeading << " " << c.driftBearing;
        h.run(50);
        EXPECT_EQ(h.ac(hex)->phase, c.expected) << "stand " << c.standHeading << ", reports towards " << c.driftBearing;
    }
}

// Pushed straight back from a stand facing north while the reports lead off
// to the south-south-east: the aircraft slides back along its axis, and the
// nose must stay where it is, not yaw towards the reports.
TEST(StandLeaving, TheNoseHoldsStillOnTheFirstPushbackLeg) {
    Harness h;
    h.settings.straightPbsOnly = true;
    h.traffic.refreshSettings();
    const uint32_t hex = 0x3C0102;
    LiveAc& ac = parkedAt(h, hex, 0.0);
    h.traffic.routeReport(away(hex, 100.0, 150.0, 6000.0));
    ASSERT_TRUE(ac.leavingStand);
    double worst = 0.0;
    bool pushed = false;
    for (int i = 0; i < 3000; ++i) {
        h.step();
        LiveAc* a = h.ac(hex);
        if (a->phase != FlightPhase::PushingBack) {
            if (pushed) break;
            continue;
        }
        pushed = true;
        worst = std::max(worst, std::fabs(angleDiff(0.0, a->heading)) * kRadToDeg);
    }
    ASSERT_TRUE(pushed);
    EXPECT_LT(worst, 1.0) << "the nose yawed while pushing straight back";
    EXPECT_NEAR(h.ac(hex)->lon, 8.0, 2e-6);  // straight back, along the stand's axis
    EXPECT_LT(h.ac(hex)->lat, 50.0);
}

}  // namespace
}  // namespace lks::traffic::test
