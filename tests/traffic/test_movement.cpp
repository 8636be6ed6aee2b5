// Scenarios: reports in, ticks run, positions and headings asserted.
#include <gtest/gtest.h>

#include "traffic_harness.h"

namespace lks::traffic::test {
namespace {

// 0.6427876 is cos 50°, so one degree of longitude at 50 N is 60 × 0.6428 = 38.57 NM, which gives
// about 0.02593 degrees per NM.
constexpr double kNmLon50 = 1.0 / (60.0 * 0.6427876096865394);  // degrees of longitude per NM at 50 N

// Builds an aircraft that is already Active with a fixed object id, skipping the buffer and the
// creation steps. For example, 0x3C0002 gives object id 502. The front report is due now, and
// placement is prepared before append moves the aircraft. The returned reference points into the
// table.
LiveAc& addActive(Harness& h, uint32_t hex, TrafficReport front, FlightPhase phase) {
    LiveAc ac;
    ac.hexid = hex;
    ac.callsign = front.callsign;
    ac.registration = front.registration;
    ac.category = kCategoryLarge;
    ac.model = defaultModelData(kCategoryLarge);
    ac.halfSpan = 17.0 / kMetresPerNm;
    ac.cgHeight = 8.0;
    ac.state = LifeState::Active;
    ac.objectId = 500 + (hex & 0xFF);
    ac.phase = phase;
    front.dueTick = h.traffic.tick();
    ac.reports.push_back(front);
    h.traffic.prepareFirstPlacement(ac);
    return h.traffic.table().append(std::move(ac));
}

// Sets the due tick by hand instead of taking the one h.feed would assign, so a test can place a
// report at any tick.
void queueAt(LiveAc& ac, TrafficReport r, Tick due) {
    r.dueTick = due;
    ac.reports.push_back(r);
}

TEST(AirMovement, AnAirTrackReachesEachReportAtItsDueTick) {
    Harness h;
    const uint32_t hex = 0x3C0001;
    // 300 kt for 5 s is 0.4167 NM, which is about 0.0108 degrees of longitude at 50 N.
    const double step = 300.0 * 5.0 / 3600.0 * kNmLon50;  // 300 kt for 5 s
    std::vector<TrafficReport> sent;
    for (int k = 0; k < 14; ++k) {
        auto r = report(hex, 50.0, 8.0 + k * step, 10000 + 50 * k, 300, 90, true);
        r.verticalRate = 600;
        h.feed(r);
        sent.push_back(h.sim.feed.back());
        h.run(500);
    }
    LiveAc* ac = h.ac(hex);
    ASSERT_NE(ac, nullptr);
    ASSERT_EQ(ac->state, LifeState::Active);
    const auto& track = h.sim.tracks.at(ac->objectId);
    int checked = 0;
    // Each report from the third on is checked on the track sample one tick before it falls due,
    // which must lie within 2 m and 60 ft of it. At least six matches are required, since early
    // reports can fall before the object exists.
    for (size_t k = 2; k < sent.size(); ++k) {
        for (const auto& t : track) {
            if (t.tick != sent[k].dueTick - 1) continue;
            EXPECT_LT(distanceMetres(t.pos.latitude, t.pos.longitude, sent[k].latitude, sent[k].longitude), 2.0) << k;
            EXPECT_NEAR(t.pos.altitude, sent[k].altitude, 60.0) << k;
            ++checked;
        }
    }
    EXPECT_GE(checked, 6);
    EXPECT_NEAR(ac->heading * kRadToDeg, 90.0, 1.0);
}

// The target is 0.001 degrees east, about 71.6 m at 50 N. After the 10 ticks it was given, the
// aircraft must still be more than 20 m short; by tick 25 it must be within 1 cm, so a leg takes
// at least 25 ticks.
TEST(AirMovement, AReportDueIn10TicksStillTakes25) {
    Harness h;
    LiveAc& ac = addActive(h, 0x3C0002, report(0x3C0002, 50.0, 8.0, 5000, 200, 90, true), FlightPhase::Flying);
    auto target = report(0x3C0002, 50.0, 8.001, 5000, 200, 90, true);
    queueAt(ac, target, h.traffic.tick() + 10);
    queueAt(ac, report(0x3C0002, 50.0, 8.01, 5000, 200, 90, true), h.traffic.tick() + 2000);
    const uint32_t oid = ac.objectId;
    h.run(10);
    EXPECT_GT(distanceMetres(h.sim.last(oid)->latitude, h.sim.last(oid)->longitude, 50.0, 8.001), 20.0);
    h.run(15);
    EXPECT_LT(distanceMetres(h.sim.last(oid)->latitude, h.sim.last(oid)->longitude, 50.0, 8.001), 0.01);
}

TEST(GroundMovement, HeadingDoesNotMoveForHalfADegreeOrLess) {
    Harness h;
    LiveAc& ac = addActive(h, 0x3C0003, report(0x3C0003, 50.0, 8.0, 0, 10, 90, false), FlightPhase::Parking);
    queueAt(ac, report(0x3C0003, 50.0, 8.001, 0, 10, 90, false), h.traffic.tick() + 1000);
    // The heading is reset before each single moveStep. Offsets of 0.4 and 0.5 degrees must leave
    // it unchanged, while 0.6 and 5 degrees must turn it by the offset or by groundTurnStep,
    // whichever is smaller.
    for (double off : {0.4, 0.5, 0.6, 5.0}) {
        ac.heading = 90.0 * kDegToRad;
        ac.legBearing = (90.0 + off) * kDegToRad;
        h.traffic.moveStep(ac);
        const double moved = (ac.heading - 90.0 * kDegToRad) * kRadToDeg;
        if (off <= 0.5)
            EXPECT_EQ(moved, 0.0) << off;
        else
            EXPECT_NEAR(moved, std::min(off, ac.model.groundTurnStep * kRadToDeg), 1e-9) << off;
    }
}

TEST(GroundMovement, TaxiCornerIsCutByACurveThatEndsAtTheThirdReport) {
    Harness h;
    LiveAc& ac = addActive(h, 0x3C0004, report(0x3C0004, 50.0, 8.0, 0, 15, 90, false), FlightPhase::Taxi);
    const Tick t0 = h.traffic.tick();
    queueAt(ac, report(0x3C0004, 50.0, 8.002, 0, 15, 90, false), t0 + 2000);
    queueAt(ac, report(0x3C0004, 50.0013, 8.002, 0, 15, 0, false), t0 + 3000);
    queueAt(ac, report(0x3C0004, 50.003, 8.002, 0, 15, 0, false), t0 + 5000);
    // At tick 3000 the second report falls due. The aircraft must then be within 3 m of that
    // corner and already facing north to within 5 degrees.
    h.run(3000);
    EXPECT_LT(distanceMetres(ac.lat, ac.lon, 50.0013, 8.002), 3.0);
    EXPECT_NEAR(angleDiff(ac.heading, 0.0) * kRadToDeg, 0.0, 5.0);  // turned north
}

// A parked aircraft at a stand facing north; its reports then lead away
// behind the stand, first with a heading to the east.
struct PushbackRun {
    // Heading 300 ticks after the pushback phase ended.
    double headingAfter;
    // The first heading seen once the curve passed its half-way point, or 0 if the curve never got
    // that far.
    double headingMidCurve;
    double lat, lon;
    FlightPhase phase;
};
// Three identical stationary reports at the stand, 20 s apart by timestamp, followed by 3300
// ticks, leave the aircraft created and Parked before the pushback reports are routed.
PushbackRun runPushback(bool straightOnly) {
    Harness h;
    h.settings.straightPbsOnly = straightOnly;
    h.stands.stands.push_back({7, 50.0, 8.0, 0.0});
    const uint32_t hex = 0x3C0005;
    for (int i = 0; i < 3; ++i) {
        auto r = report(hex, 50.0, 8.0, 0, 0, 0, false);
        r.timestamp = 1000.0 + 20 * i;
        h.feed(r);
        h.run(100);
    }
    h.run(3300);
    LiveAc* ac = h.ac(hex);
    EXPECT_EQ(ac->phase, FlightPhase::Parked);
    EXPECT_EQ(ac->state, LifeState::Active);
    // 100 m south: leaves the stand; then the tug turns it east.
    auto away = report(hex, 49.9991, 8.0, 0, 3, 90, false);
    away.timestamp = 2000.0;
    // The report is routed straight into the aircraft's queue, and leavingStand is expected to be
    // set at once, before any tick runs.
    h.traffic.routeReport(away);
    EXPECT_TRUE(ac->leavingStand);
    h.run(150);
    EXPECT_EQ(ac->phase, FlightPhase::PushingBack);
    auto turned = report(hex, 49.9990, 8.0002, 0, 3, 90, false);
    turned.timestamp = 2010.0;
    turned.hasHeading = true;
    turned.heading = 90.0 * kDegToRad;
    h.traffic.routeReport(turned);
    double mid = 0.0;
    // Steps until the phase leaves PushingBack, capped at 4000 steps.
    for (int i = 0; i < 4000 && ac->phase == FlightPhase::PushingBack; ++i) {
        h.step();
        if (ac->curve.active() && ac->curve.t > 0.5 && mid == 0.0) mid = ac->heading;
    }
    h.run(300);
    return {ac->heading, mid, ac->lat, ac->lon, ac->phase};
}

TEST(Pushback, StraightPushbacksOnlyNeverTurn) {
    // With only straight pushbacks allowed, the eastward heading is not followed: the nose stays
    // north, the aircraft moves more than 15 m south, and its longitude stays within 1e-7 degrees.
    PushbackRun r = runPushback(true);
    EXPECT_EQ(r.phase, FlightPhase::PushedBack);
    EXPECT_NEAR(angleDiff(0.0, r.headingAfter), 0.0, 1e-9);
    EXPECT_LT(r.lat, 50.0 - 15.0 / kMetresPerDegree);  // pushed back more than 15 m
    EXPECT_NEAR(r.lon, 8.0, 1e-7);
}

TEST(Pushback, TheQuarterTurnTakesTheModelsTurnTime) {
    PushbackRun r = runPushback(false);
    EXPECT_EQ(r.phase, FlightPhase::PushedBack);
    EXPECT_NEAR(angleDiff(0.0, r.headingAfter) * kRadToDeg, 90.0, 3.0);
    // Half way along the curve the nose is part way round: the curve runs in
    // seconds (here 10 s at 0.0015 rad per tick), not in ticks.
    EXPECT_GT(r.headingMidCurve * kRadToDeg, 20.0);
    EXPECT_LT(r.headingMidCurve * kRadToDeg, 75.0);
    EXPECT_LT(r.lon, 8.0);  // the tail swung to the west
    // The expected values fit a quarter turn at 100 ticks a second: 0.0015 rad per tick is 0.15
    // rad/s, so π/2 takes about 10.5 s, given as 10. A very fast rate and a zero rate both give 1.
    EXPECT_EQ(pushbackCurveSeconds(0.0015), 10);
    EXPECT_EQ(pushbackCurveSeconds(1.0), 1);  // never 0
    EXPECT_EQ(pushbackCurveSeconds(0.0), 1);
}

TEST(GroundMovement, ParkedAircraftLeavesItsStandAt100mAndIsRemovedAt250m) {
    for (double metres : {100.0, 250.0}) {
        Harness h;
        h.stands.stands.push_back({7, 50.0, 8.0, 0.0});
        LiveAc& ac = addActive(h, 0x3C0006, report(0x3C0006, 50.0, 8.0, 0, 0, 0, false), FlightPhase::Parked);
        ac.standId = 7;
        ac.standLat = 50.0;
        ac.standLon = 8.0;
        auto r = report(0x3C0006, 50.0 + metres / kMetresPerDegree, 8.0, 0, 5, 0, false);
        r.timestamp = 5000;
        h.traffic.routeReport(r);
        // At 100 m the aircraft stays Active, leaves the stand and records stand use 2. At 250 m
        // it is removed and records use 3. In both cases stand 7 is released once.
        if (metres < 200) {
            EXPECT_TRUE(ac.leavingStand);
            EXPECT_EQ(ac.state, LifeState::Active);
            EXPECT_EQ(h.stands.uses.back().second, 2);
        } else {
            EXPECT_EQ(ac.state, LifeState::RemovingFromSim);
            EXPECT_EQ(h.stands.uses.back().second, 3);
        }
        EXPECT_EQ(h.stands.released, std::vector<int32_t>{7});
    }
}

TEST(GroundMovement, AirborneOnlyGivesUpHoldingAtTheSecondHold) {
    for (bool airborneOnly : {false, true}) {
        Harness h;
        h.settings.airborneOnly = airborneOnly;
        h.traffic.refreshSettings();
        LiveAc& ac = addActive(h, 0x3C0007, report(0x3C0007, 50.0, 8.0, 0, 0, 0, false), FlightPhase::Taxi);
        // With a single report, the first extendPath call starts holding by appending a report at
        // the same position. After the front report is popped, a second call succeeds unless
        // airborneOnly is set.
        EXPECT_TRUE(h.traffic.extendPath(ac));
        EXPECT_TRUE(ac.holding);
        EXPECT_EQ(ac.reports.size(), 2u);
        EXPECT_TRUE(ac.reports.back().samePos);
        ac.reports.pop_front();
        EXPECT_EQ(h.traffic.extendPath(ac), !airborneOnly);
    }
}

TEST(GroundMovement, HoldingEndsAfterMaxHoldingMinutes) {
    Harness h;
    h.settings.maxHoldingMinutes = 1;
    h.traffic.refreshSettings();
    LiveAc& ac = addActive(h, 0x3C0008, report(0x3C0008, 50.0, 8.0, 0, 0, 0, false), FlightPhase::Taxi);
    EXPECT_TRUE(h.traffic.extendPath(ac));
    // With a one-minute limit, 6000 ticks (60 s) of holding are still allowed, but one tick more
    // ends the holding.
    h.traffic.setTick(h.traffic.tick() + 6000);
    EXPECT_TRUE(h.traffic.extendPath(ac));
    h.traffic.setTick(h.traffic.tick() + 1);
    EXPECT_FALSE(h.traffic.extendPath(ac));
}

TEST(GroundMovement, Drive2StandFallsBackToTheCategoryTaxiSpeed) {
    Harness h;
    LiveAc& ac = addActive(h, 0x3C0009, report(0x3C0009, 50.0, 8.0, 0, 10, 0, false), FlightPhase::Parking);
    ac.model.taxiSpeed = 0.0;
    const Tick t = h.traffic.tick();
    h.traffic.drive2Stand(ac, 50.0 + 0.1 / 60.0, 8.0);  // 0.1 NM
    ASSERT_EQ(ac.reports.size(), 2u);
    const double taxi = defaultModelData(kCategoryLarge).taxiSpeed;
    // 360000 is the number of ticks in an hour at 100 ticks a second, so the due tick is distance
    // over speed in hours, times ticks. At a taxi speed of 20 kt, for example, 0.1 NM takes 0.005
    // h, or 1800 ticks.
    EXPECT_EQ(ac.reports.back().dueTick, t + static_cast<Tick>(0.1 * 360000.0 / taxi));
    ac.reports.clear();
    // A stand at the aircraft's own position appends no report.
    h.traffic.drive2Stand(ac, 50.0, 8.0);  // logged, nothing appended
    EXPECT_TRUE(ac.reports.empty());
}

TEST(TakeOffAndLanding, TakeOffRunRotationAndClimbOut) {
    Harness h;
    LiveAc& ac = addActive(h, 0x3C000A, report(0x3C000A, 50.0, 8.0, 0, 20, 90, false), FlightPhase::Taxi);
    ac.groundAltKnown = true;
    const double speeds[] = {30, 60, 100, 140};
    Tick due = h.traffic.tick();
    double lon = 8.0;
    for (double s : speeds) {
        lon += s * 5.0 / 3600.0 * kNmLon50;
        due += 500;
        auto r = report(0x3C000A, 50.0, lon, 0, s, 90, false);
        // Each timestamp is the due tick divided by 100, so the report times agree with the tick
        // clock.
        r.timestamp = static_cast<double>(due) / 100.0;
        r.dueTick = due;
        h.traffic.addReport(ac, r);
    }
    // Four ground reports accelerating from 30 to 140 kt are enough for addReport to flag a
    // take-off run before any tick has run.
    EXPECT_TRUE(ac.takeoffRun);
    for (int k = 1; k <= 6; ++k) {
        lon += 160 * 5.0 / 3600.0 * kNmLon50;
        due += 500;
        auto r = report(0x3C000A, 50.0, lon, 200.0 * k, 160, 90, true);
        r.verticalRate = 2400;
        r.timestamp = static_cast<double>(due) / 100.0;
        r.dueTick = due;
        h.traffic.addReport(ac, r);
    }
    bool sawTakeOff = false;
    for (int i = 0; i < 5000; ++i) {
        h.step();
        sawTakeOff = sawTakeOff || ac.phase == FlightPhase::TakeOff;
    }
    // After 5000 steps the aircraft must have passed through TakeOff and ended Flying, out of
    // ground mode, above 300 ft and pitched near its model's climb pitch.
    EXPECT_TRUE(sawTakeOff);
    EXPECT_EQ(ac.phase, FlightPhase::Flying);
    EXPECT_FALSE(ac.groundMode);
    EXPECT_GT(ac.alt, 300.0);
    EXPECT_NEAR(ac.pitch, ac.model.climbPitch, 0.05);
}

TEST(TakeOffAndLanding, FlareStagesThenTouchdownAndLandingRoll) {
    Harness h;
    LiveAc& ac = addActive(h, 0x3C000B, report(0x3C000B, 50.0, 8.0, 100, 140, 90, true), FlightPhase::Flying);
    ac.groundAltKnown = true;
    ac.groundAlt = 0.0;
    ac.heightAboveGround = 100.0;
    Tick due = h.traffic.tick();
    double lon = 8.0, alt = 100.0;
    for (int k = 0; k < 4; ++k) {
        lon += 140 * 5.0 / 3600.0 * kNmLon50;
        due += 500;
        alt = std::max(0.0, alt - 60.0);
        // Heights go 40, 0, 0, 0; only the first report is airborne, and speeds drop from 140 to
        // 100 kt after the second report.
        auto r = report(0x3C000B, 50.0, lon, alt, k < 2 ? 140 : 100, 90, k < 1);
        r.verticalRate = -700;
        r.timestamp = static_cast<double>(due) / 100.0;
        r.dueTick = due;
        h.traffic.addReport(ac, r);
    }
    EXPECT_TRUE(ac.landing);
    int maxStage = 0;
    for (int i = 0; i < 2000 && !ac.landingRoll; ++i) {
        h.step();
        maxStage = std::max(maxStage, ac.flareStage);
    }
    // All four flare stages must be reached before the landing roll starts. The aircraft then sits
    // exactly at its CG height over ground altitude 0, taxiing, with one entry in the landed list.
    EXPECT_EQ(maxStage, 4);
    EXPECT_TRUE(ac.landingRoll);
    EXPECT_TRUE(ac.groundMode);
    EXPECT_EQ(ac.phase, FlightPhase::Taxi);
    EXPECT_NEAR(ac.alt, ac.cgHeight, 1e-9);
    EXPECT_EQ(h.traffic.landedList().size(), 1u);
}

TEST(Collisions, TaxiingBesideTheCentreLineAheadOfAUserOnFinal) {
    for (double lateralFeet : {40.0, 80.0}) {
        Harness h;
        h.settings.collisionUserAir = true;
        h.sim.user.latitude = 50.0;
        h.sim.user.longitude = 8.0;
        h.sim.user.heading = 90.0 * kDegToRad;
        h.sim.user.altitude = 300.0;
        h.sim.user.altitudeAboveGround = 300.0;
        h.sim.user.groundState = GroundState::Airborne;
        h.traffic.refreshUser();
        // Feet to NM, then NM to degrees of latitude at 60 NM per degree, puts the aircraft 40 or
        // 80 ft north of the user's eastbound line, 0.5 NM ahead.
        const double north = lateralFeet / kFeetPerNm / 60.0;
        LiveAc& ac = addActive(h, 0x3C000C, report(0x3C000C, 50.0 + north, 8.0 + 0.5 * kNmLon50, 0, 10, 90, false),
                               FlightPhase::Taxi);
        h.traffic.secondStep();
        // The test draws the line at 50 ft: the aircraft 40 ft off the line must be removed by
        // secondStep, while the one 80 ft off must stay.
        EXPECT_EQ(ac.state == LifeState::RemovingFromSim, lateralFeet <= 50.0) << lateralFeet;
    }
}

TEST(Collisions, AirborneConflictOnlyWhenTheUserIsBehind) {
    Harness h;
    h.sim.user.latitude = 50.0;
    h.sim.user.longitude = 8.0;
    h.sim.user.altitude = 5000.0;
    h.sim.user.groundState = GroundState::Airborne;
    h.traffic.refreshUser();
    // 2 NM east, heading east: the user is behind it.
    EXPECT_TRUE(h.traffic.airConflict(50.0, 8.0 + 2 * kNmLon50, 5200, 90 * kDegToRad, false));
    // Heading west, towards the user: not behind.
    EXPECT_FALSE(h.traffic.airConflict(50.0, 8.0 + 2 * kNmLon50, 5200, 270 * kDegToRad, false));
    // 1500 ft apart: only at spawn.
    EXPECT_FALSE(h.traffic.airConflict(50.0, 8.0 + 2 * kNmLon50, 6500, 90 * kDegToRad, false));
    // The last argument marks a check made at spawn, which is the only case where a 1500 ft height
    // gap still counts as a conflict.
    EXPECT_TRUE(h.traffic.airConflict(50.0, 8.0 + 2 * kNmLon50, 6500, 90 * kDegToRad, true));
}

struct RangeCase {
    double distance;
    int range;
};
class AutoRange : public ::testing::TestWithParam<RangeCase> {};
class FixedDistance : public FakeStands {
public:
    double d = 0;
    // Ignores both arguments and returns d, so the automatic range depends on this distance alone.
    double firstParkAirportDistanceNm(double, double) const override { return d; }
};
TEST_P(AutoRange, ByDistanceToTheFirstParkAirport) {
    FakeSim sim;
    FakeReference ref;
    FakeLiveries liv;
    FixedDistance stands;
    stands.d = GetParam().distance;
    // Built on bare fakes rather than the Harness so that FixedDistance can serve as the stands
    // port.
    LiveTraffic t(TrafficPorts{sim, ref, liv, stands});
    TrafficSettings s;
    t.setSettingsSource([&] { return s; });
    sim.user.latitude = 50.0;
    sim.user.altitude = 3000;
    sim.user.groundState = GroundState::Airborne;
    t.refreshUser();
    EXPECT_EQ(t.computeAutoRange(), GetParam().range) << GetParam().distance;
}
// The pairs sit on both sides of steps, for example 36.7 NM gives 35 while 37.0 gives 40, and any
// larger distance stays at 40.
INSTANTIATE_TEST_SUITE_P(Table, AutoRange,
                         ::testing::Values(RangeCase{7.0, 10}, RangeCase{7.4, 8}, RangeCase{8.6, 10}, RangeCase{12.4, 12},
                                           RangeCase{21.0, 20}, RangeCase{27.4, 25}, RangeCase{32.0, 30},
                                           RangeCase{36.4, 35}, RangeCase{36.7, 35}, RangeCase{37.0, 40},
                                           RangeCase{10000.0, 40}));

TEST(AutoRangeRules, GroundAndHeightComeFirst) {
    Harness h;
    h.sim.user.latitude = 50.0;
    h.sim.user.groundState = GroundState::OnGround;
    h.traffic.refreshUser();
    // On the ground the range is 10; airborne at 49000 ft it is 100, and at 20000 ft it is 40. No
    // stand distance is set for these checks.
    EXPECT_EQ(h.traffic.computeAutoRange(), 10);
    h.sim.user.groundState = GroundState::Airborne;
    h.sim.user.altitude = 49000;
    h.traffic.refreshUser();
    EXPECT_EQ(h.traffic.computeAutoRange(), 100);
    h.sim.user.altitude = 20000;
    h.traffic.refreshUser();
    EXPECT_EQ(h.traffic.computeAutoRange(), 40);
}

}  // namespace
}  // namespace lks::traffic::test
