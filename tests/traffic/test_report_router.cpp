// Which reports are taken, and which aircraft are created, replaced or dropped.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "traffic_harness.h"

namespace lks::traffic::test {
namespace {

// Tests the report router through the shared Harness, which queues reports with feed(), advances
// the traffic cycle with step() or run(n), and finds aircraft with ac(). Each test builds a fresh
// Harness, changes settings or the user position first, feeds reports, runs ticks, and then checks
// the aircraft table, each record's kept reports and state, and sim.creations. The first tests
// cover single reports that are dropped, thinned or cleaned. The later ones cover the aircraft
// limit, ghost callsigns, callsign changes and a full creation queue. activate() is the shared way
// to bring an aircraft to Active before a test goes on.
TEST(ReportRouter, ASecondReportWithin1SecondIsDropped) {
    Harness h;
    auto a = report(0xABC001, 50.0, 8.0, 10000, 300, 90, true);
    a.timestamp = 1000.0;
    auto b = report(0xABC001, 50.0, 8.01, 10000, 300, 90, true);
    // Only 0.8 s after a, so b is dropped; c, 3 s after a, is kept, which leaves two reports with
    // c last.
    b.timestamp = 1000.8;
    auto c = report(0xABC001, 50.0, 8.02, 10000, 300, 90, true);
    c.timestamp = 1003.0;
    h.feed(a);
    h.feed(b);
    h.feed(c);
    h.run(3);
    ASSERT_NE(h.ac(0xABC001), nullptr);
    EXPECT_EQ(h.ac(0xABC001)->reports.size(), 2u);
    EXPECT_EQ(h.ac(0xABC001)->reports.back().timestamp, 1003.0);
}

struct SpeedCase {
    double last, now;
    bool taken;
};
class SpeedJump : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedJump, ImplausibleJumpsAreDropped) {
    Harness h;
    const auto p = GetParam();
    auto a = report(0xABC002, 50.0, 8.0, 0, p.last, 90, false);
    auto b = report(0xABC002, 50.0, 8.01, 0, p.now, 100, false);  // a turn: not thinned
    // The two reports are 5 s apart on the ground, so only the jump from p.last to p.now decides
    // whether b is kept.
    b.timestamp = 1005.0;
    a.timestamp = 1000.0;
    h.feed(a);
    h.feed(b);
    h.step();
    EXPECT_EQ(h.ac(0xABC002)->reports.size(), p.taken ? 2u : 1u);
}
// Each case gives the last and the new speed and whether the second report is kept: 3 to 90 and 10
// to 100 are dropped while 10 to 95 is kept, 90 to 4 is dropped while 50 to 4 is kept, and 120 to
// 140 is kept.
INSTANTIATE_TEST_SUITE_P(Table, SpeedJump,
                         ::testing::Values(SpeedCase{3, 90, false}, SpeedCase{10, 95, true}, SpeedCase{10, 100, false},
                                           SpeedCase{90, 4, false}, SpeedCase{50, 4, true}, SpeedCase{120, 140, true}));

TEST(ReportRouter, UnknownTypesAndHiddenCategoriesMakeNoRecord) {
    Harness h;
    auto unknown = report(0xABC003, 50.0, 8.0, 10000, 300, 90, true);
    // Index 99 is not a known type, so no record is made even though helicopters are still
    // enabled.
    unknown.typeIdx = 99;
    h.feed(unknown);
    // Helicopters are turned off after the first feed but before the rotorcraft report is fed;
    // neither aircraft may get a record.
    h.settings.helicopters = false;
    auto heli = report(0xABC004, 50.0, 8.0, 10000, 100, 90, true);
    heli.typeIdx = 6;  // rotorcraft
    h.feed(heli);
    h.run(2);
    EXPECT_EQ(h.ac(0xABC003), nullptr);
    EXPECT_EQ(h.ac(0xABC004), nullptr);
}

TEST(ReportRouter, LevelFlightIsThinned) {
    Harness h;
    // 450 m at 300 kt take 2.9 s: a report 2 s later on the same track adds nothing.
    auto a = report(0xABC005, 50.0, 8.0, 10000, 300, 90, true);
    a.timestamp = 1000.0;
    auto b = report(0xABC005, 50.0, 8.005, 10000, 300, 90.5, true);
    b.timestamp = 1002.0;
    auto c = report(0xABC005, 50.0, 8.01, 10000, 300, 90.5, true);
    c.timestamp = 1003.5;
    h.feed(a);
    h.feed(b);
    h.feed(c);
    h.run(2);
    // b is thinned away, so only a and c remain.
    EXPECT_EQ(h.ac(0xABC005)->reports.size(), 2u);
}

// Flies an aircraft until it is active, reports every 5 s along the parallel.
void activate(Harness& h, uint32_t hex, double lon, const std::string& cs, double speed = 300, double step = 0.01) {
    // Three reports of one aircraft with 500, 500 and 2500 ticks between them; the asserts stop
    // the calling test if it never turns Active.
    h.feed(report(hex, 50.0, lon, 10000, speed, 90, true, cs));
    h.run(500);
    h.feed(report(hex, 50.0, lon + step, 10000, speed, 90, true, cs));
    h.run(500);
    h.feed(report(hex, 50.0, lon + 2 * step, 10000, speed, 90, true, cs));
    h.run(2500);
    ASSERT_NE(h.ac(hex), nullptr);
    ASSERT_EQ(h.ac(hex)->state, LifeState::Active);
}

TEST(ReportRouter, MaxLiveSelReplacesTheFarthestOnlyWhenItIsFarther) {
    // Degrees of longitude per nautical mile at 50 N, so 8.0 + 10 * nmLon puts FAR1 10 NM east of
    // the user on the same parallel.
    const double nmLon = 1.0 / (60.0 * std::cos(50.0 * kDegToRad));
    {
        Harness h;
        h.settings.maxLiveSel = 1;
        h.sim.user.latitude = 50.0;
        h.sim.user.longitude = 8.0;
        h.sim.user.groundState = GroundState::Airborne;
        activate(h, 0xA00001, 8.0 + 10 * nmLon, "FAR1");
        // With maxLiveSel 1 the table is full, so NEAR2 at 2 NM can only come in by replacing FAR1
        // at 10 NM, which is expected to disappear.
        h.feed(report(0xA00002, 50.0, 8.0 + 2 * nmLon, 10000, 300, 90, true, "NEAR2"));
        h.run(500);
        h.feed(report(0xA00002, 50.0, 8.0 + 2 * nmLon + 0.01, 10000, 300, 90, true, "NEAR2"));
        h.run(3000);
        EXPECT_EQ(h.ac(0xA00001), nullptr);
        ASSERT_NE(h.ac(0xA00002), nullptr);
        EXPECT_EQ(h.ac(0xA00002)->state, LifeState::Active);
    }
    {
        Harness h;
        h.settings.maxLiveSel = 1;
        h.sim.user.latitude = 50.0;
        h.sim.user.longitude = 8.0;
        h.sim.user.groundState = GroundState::Airborne;
        // Slow and passing the user: about 0.5 NM away when the newcomer is due.
        activate(h, 0xA00001, 8.0 - 0.5 * nmLon, "NEAR1", 100, 0.0004);
        // FAR2 at 2 NM is farther than NEAR1, so it gets no record and NEAR1 stays Active.
        h.feed(report(0xA00002, 50.0, 8.0 + 2 * nmLon, 10000, 300, 90, true, "FAR2"));
        h.run(500);
        h.feed(report(0xA00002, 50.0, 8.0 + 2 * nmLon + 0.01, 10000, 300, 90, true, "FAR2"));
        h.run(3000);
        EXPECT_EQ(h.ac(0xA00002), nullptr);
        EXPECT_EQ(h.ac(0xA00001)->state, LifeState::Active);
    }
}

TEST(ReportRouter, MaxLiveSelZeroCreatesNothing) {
    Harness h;
    // A limit of zero gives the aircraft no record and sends no creation to the simulator.
    h.settings.maxLiveSel = 0;
    h.feed(report(0xA00003, 50.0, 8.0, 10000, 300, 90, true));
    h.run(500);
    h.feed(report(0xA00003, 50.0, 8.01, 10000, 300, 90, true));
    h.run(3000);
    EXPECT_EQ(h.ac(0xA00003), nullptr);
    EXPECT_TRUE(h.sim.creations.empty());
}

TEST(ReportRouter, TheRealAircraftRemovesItsGhostAndTheGhostNeverReturns) {
    Harness h;
    activate(h, 0xB00001, 8.0, "DLH4_");
    // The real flight under its own address, with the ghost's type.
    h.feed(report(0xB00002, 51.0, 8.0, 10000, 300, 90, true, "DLH4"));
    h.run(500);
    h.feed(report(0xB00002, 51.0, 8.01, 10000, 300, 90, true, "DLH4"));
    h.run(3000);
    EXPECT_EQ(h.ac(0xB00002)->state, LifeState::Active);
    EXPECT_EQ(h.ac(0xB00001), nullptr);
    // The ghost callsign stays listed after its aircraft is removed, and that list is what blocks
    // it later.
    EXPECT_EQ(h.traffic.ghostList(), std::vector<std::string>{"DLH4_"});
    // The ghost under yet another address: never created.
    const size_t creations = h.sim.creations.size();
    auto g1 = report(0xB00003, 52.0, 8.0, 10000, 300, 90, true, "DLH4_");
    // Neither the new address nor the type lets the listed ghost back: the count of creations must
    // not change.
    g1.typeIdx = 4;
    h.feed(g1);
    h.run(500);
    g1.longitude = 8.01;
    h.feed(g1);
    h.run(3000);
    EXPECT_EQ(h.ac(0xB00003), nullptr);
    EXPECT_EQ(h.sim.creations.size(), creations);
}

TEST(ReportRouter, CallsignChangeRespawnsOnlyWithGuidChanges) {
    // Both times the callsign and the shown callsign take the new value; only with guidChanges is
    // the aircraft respawned with a new livery.
    for (bool guid : {false, true}) {
        Harness h;
        h.settings.guidChanges = guid;
        activate(h, 0xC00001, 8.0, "OLD1");
        h.feed(report(0xC00001, 50.0, 8.05, 10000, 300, 90, true, "NEW1"));
        h.step();
        LiveAc* ac = h.ac(0xC00001);
        EXPECT_EQ(ac->callsign, "NEW1");
        EXPECT_EQ(ac->shownCallsign, "NEW1");
        EXPECT_EQ(ac->state, guid ? LifeState::LiveryRespawn : LifeState::Active) << guid;
    }
}

TEST(ReportRouter, MoreThanTenQueuedCreationsHoldNewborns) {
    Harness h;
    // Eleven aircraft 0.1 degree apart are fed first; the late aircraft at 45 N comes in 20 ticks
    // after them.
    for (uint32_t i = 0; i < 11; ++i) h.feed(report(0xD00000 + i, 50.0 + i * 0.1, 8.0, 10000, 300, 90, true, fmt::format("Q{}", i)));
    h.run(20);
    const uint32_t late = 0xD000FF;
    h.feed(report(late, 45.0, 8.0, 10000, 300, 90, true, "LATE"));
    h.run(380);
    for (uint32_t i = 0; i < 11; ++i) h.feed(report(0xD00000 + i, 50.0 + i * 0.1, 8.01, 10000, 300, 90, true, fmt::format("Q{}", i)));
    h.feed(report(late, 45.0, 8.01, 10000, 300, 90, true, "LATE"));
    h.run(400);
    h.feed(report(late, 45.0, 8.02, 10000, 300, 90, true, "LATE"));
    // The eleven spawn at tick 2900 and fill the creation queue within 11 ticks.
    while (h.traffic.tick() < 2925) h.step();
    EXPECT_EQ(h.traffic.liveCreationQueue().size(), 11u);
    LiveAc* ac = h.ac(late);
    ASSERT_NE(ac, nullptr);
    EXPECT_EQ(ac->state, LifeState::Buffer);
    EXPECT_EQ(ac->reports.size(), 2u);  // its oldest report was dropped
}

TEST(ReportRouter, JitterOnTheGroundBecomesAStandstill) {
    Harness h;
    auto a = report(0xE00001, 50.0, 8.0, 0, 5, 90, false);
    auto b = report(0xE00001, 50.00005, 8.00005, 0, 3, 90, false);  // about 6 m
    b.timestamp = 1020.0;
    a.timestamp = 1000.0;
    h.feed(a);
    h.feed(b);
    h.step();
    LiveAc* ac = h.ac(0xE00001);
    ASSERT_EQ(ac->reports.size(), 2u);
    EXPECT_TRUE(ac->reports.back().samePos);
    // The 6 m jump on the ground is kept as a standstill: speed zeroed and position held at the
    // first report's latitude.
    EXPECT_EQ(ac->reports.back().groundSpeed, 0.0);
    EXPECT_EQ(ac->reports.back().latitude, 50.0);
    // Airborne reports that close are rejected.
    auto c = report(0xE00002, 50.0, 8.0, 3000, 150, 90, true, "AIR2");
    auto d = report(0xE00002, 50.00005, 8.00005, 3000, 150, 90, true, "AIR2");
    c.timestamp = 1000.0;
    d.timestamp = 1010.0;
    h.feed(c);
    h.feed(d);
    h.step();
    ASSERT_NE(h.ac(0xE00002), nullptr);
    // The same step in the air is rejected, leaving only the first report.
    EXPECT_EQ(h.ac(0xE00002)->reports.size(), 1u);
}

}  // namespace
}  // namespace lks::traffic::test
