// Creation and removal of live aircraft through the tick step.
#include <gtest/gtest.h>

#include "core/user_error.h"
#include "sim/flight_plans.h"
#include "traffic_harness.h"

namespace lks::traffic::test {
namespace {

// Key used by most tests. The refusal test adds 0 to 19 to it to get twenty distinct keys, and the
// other extra aircraft use keys of their own, so each h.ac lookup finds exactly one entry.
constexpr uint32_t kHex = 0x4B1234;

// Two airborne reports 5 s apart; the aircraft is created about 30 s later.
void feedFlight(Harness& h, uint32_t hex = kHex, const std::string& cs = "TST123") {
    // 500 ticks between the two feeds stand for the 5 s spacing, so 100 ticks make one second
    // here. The second report moves 0.01 degrees east at the same height, speed and track.
    h.feed(report(hex, 50.0, 8.0, 10000, 300, 90, true, cs));
    h.run(500);
    h.feed(report(hex, 50.0, 8.01, 10000, 300, 90, true, cs));
}

// A lone report is not enough to create an aircraft. After 2899 ticks it still sits in the buffer,
// and two ticks later, once that report has fallen due, it is gone without any creation ever
// reaching the simulator.
TEST(Lifecycle, AnAircraftWhoseOnlyReportBecomesDueIsDroppedUnseen) {
    Harness h;
    h.feed(report(kHex, 50.0, 8.0, 10000, 300, 90, true));
    h.run(2899);
    ASSERT_NE(h.ac(kHex), nullptr);
    EXPECT_EQ(h.ac(kHex)->state, LifeState::Buffer);
    h.run(2);
    EXPECT_EQ(h.ac(kHex), nullptr);
    EXPECT_TRUE(h.sim.creations.empty());
}

TEST(Lifecycle, CreatedAfterConfirmationAndActive200TicksLater) {
    Harness h;
    feedFlight(h);
    // 3000 ticks after the second report cover creation, the fake simulator's confirmation and the
    // 200-tick settling, so exactly one creation with the fed key and callsign is expected.
    h.run(3000);
    ASSERT_EQ(h.sim.creations.size(), 1u);
    EXPECT_EQ(h.sim.creations[0].key, kHex);
    EXPECT_EQ(h.sim.creations[0].callsign, "TST123");
    EXPECT_EQ(h.sim.creations[0].position.onGround, 0u);
    LiveAc* ac = h.ac(kHex);
    ASSERT_NE(ac, nullptr);
    EXPECT_EQ(ac->state, LifeState::Active);
    EXPECT_EQ(ac->phase, FlightPhase::Flying);
    // Two light toggles while settling, then the airborne light set.
    int toggles = 0;
    // The fake simulator records every client event, and exactly two of them must be the
    // all-lights toggle.
    for (auto& e : h.sim.clientEvents) toggles += e.eventId == sim::EVT_ALL_LIGHTS_TOGGLE;
    EXPECT_EQ(toggles, 2);
    ASSERT_FALSE(h.sim.lightSets.empty());
    // The first light set sent is compared as a whole seven-value array, in which only the fourth
    // entry is zero.
    EXPECT_EQ(h.sim.lightSets[0].second, (std::array<uint32_t, 7>{1, 1, 1, 0, 1, 1, 1}));
}

TEST(Lifecycle, RemovalWhileTheRequestIsQueuedWithdrawsIt) {
    Harness h;
    // Hold the request in the live creation queue: pacing sends at multiples of 50.
    feedFlight(h);
    LiveAc* ac = nullptr;
    // Steps one tick at a time until the aircraft is in Adding2Sim while its request still waits
    // in the queue. The 3000-step bound makes a failure end in the asserts below instead of
    // looping forever.
    for (int i = 0; i < 3000 && !(ac && ac->state == LifeState::Adding2Sim && !h.traffic.liveCreationQueue().empty()); ++i) {
        h.step();
        ac = h.ac(kHex);
    }
    ASSERT_NE(ac, nullptr);
    ASSERT_EQ(h.traffic.liveCreationQueue().size(), 1u);
    // Removal while queued takes effect at once: eraseQueued is set and the queue is emptied.
    // After 400 more ticks the aircraft is gone, and neither a creation nor a removal ever reached
    // the simulator.
    h.traffic.removeAircraftFromSim(*ac);
    EXPECT_TRUE(ac->eraseQueued);
    EXPECT_TRUE(h.traffic.liveCreationQueue().empty());
    h.run(400);
    EXPECT_EQ(h.ac(kHex), nullptr);
    EXPECT_TRUE(h.sim.creations.empty());
    EXPECT_TRUE(h.sim.removals.empty());
}

TEST(Lifecycle, RemovalAfterTheRequestWentOutTakesEffect200TicksAfterConfirmation) {
    Harness h;
    feedFlight(h);
    while (h.sim.creations.empty()) h.step();
    // The creation has gone out but is not yet confirmed, so removal is deferred and only marked
    // with removeWhenCreated.
    h.traffic.removeAircraftFromSim(*h.ac(kHex));
    EXPECT_TRUE(h.ac(kHex)->removeWhenCreated);
    // Confirmation arrives after confirmDelay ticks; the created list counts 200 from there.
    const Tick sent = h.traffic.tick();
    while (h.sim.removals.empty() && h.traffic.tick() < sent + 1000) h.step();
    ASSERT_EQ(h.sim.removals.size(), 1u);
    const Tick removedAt = h.traffic.tick();
    // Worked window: if sent were 3100 and confirmDelay 5, the removal must land between tick 3305
    // and tick 3317.
    EXPECT_GE(removedAt, sent + h.sim.confirmDelay + 200);
    EXPECT_LE(removedAt, sent + h.sim.confirmDelay + 200 + 12);  // one removal per 10 ticks
    h.run(20);
    EXPECT_EQ(h.ac(kHex), nullptr);
}

TEST(Lifecycle, ObjectRemovedDuringLiveryRespawnGoesBackToBuffer) {
    Harness h;
    feedFlight(h);
    h.run(3000);
    h.feed(report(kHex, 50.0, 8.05, 10000, 300, 90, true));
    h.run(500);
    h.feed(report(kHex, 50.0, 8.06, 10000, 300, 90, true));
    h.step();
    LiveAc* ac = h.ac(kHex);
    ASSERT_EQ(ac->state, LifeState::Active);
    const uint32_t oid = ac->objectId;
    // With auto-confirmation off, the fake simulator does not answer the removal by itself; the
    // Removed event is injected by hand below.
    h.sim.autoConfirm = false;
    h.traffic.liveryRespawn(*ac);
    EXPECT_EQ(ac->state, LifeState::LiveryRespawn);
    h.run(20);
    ASSERT_EQ(h.sim.removals.size(), 1u);
    EXPECT_EQ(h.sim.removals[0], oid);
    // The Removed event names the old object id. While respawning, the aircraft is expected back
    // in the buffer with no object id and its throttle and flaps indices reset to 5 and 4.
    h.traffic.onSimEvent({oid, 0, 0, sim::SimEventKind::Removed, 0, 0});
    ac = h.ac(kHex);
    ASSERT_NE(ac, nullptr);
    EXPECT_EQ(ac->state, LifeState::Buffer);
    EXPECT_EQ(ac->objectId, 0u);
    EXPECT_EQ(ac->throttleIdx, 5u);
    EXPECT_EQ(ac->flapsIdx, 4u);
    // Created again through the buffer, where the old object was.
    const double lon = ac->lon;
    h.run(2500);
    ASSERT_EQ(h.sim.creations.size(), 2u);
    // The new object must appear at the longitude the aircraft held when it returned to the
    // buffer, to within 1e-9 degrees.
    EXPECT_NEAR(h.sim.creations[1].position.longitude, lon, 1e-9);
}

TEST(Lifecycle, CreationFailedErasesAndReportsTheLivery) {
    Harness h;
    // The creation is left unconfirmed, so the refusal pushed below is the simulator's only answer
    // to it.
    h.sim.autoConfirm = false;
    feedFlight(h);
    while (h.sim.creations.empty()) h.step();
    // The refusal carries the aircraft's key with object id 0, because no object was ever
    // confirmed for it.
    h.sim.push({0, kHex, 0, sim::SimEventKind::CreateRefused, 0, 0});
    h.step();
    EXPECT_EQ(h.ac(kHex), nullptr);
    EXPECT_EQ(h.liveries.failed, std::vector<uint32_t>{kHex});
}

TEST(Lifecycle, TheTwentiethRefusedLiveryEndsTheRunAndLeavesNoRecord) {
    Harness h;
    h.sim.autoConfirm = false;
    // Each callsign gets a livery of its own; every refusal goes through the
    // simulator link's own report, which counts the refused titles.
    h.liveries.titlePerCallsign = true;
    std::set<std::string> refused;
    h.liveries.onFailed = [&](const LiveAc& ac) {
        // The counting callback returns how many distinct titles have been refused so far. With
        // one title per callsign, that count rises from 1 to 20 across the twenty refusals.
        sim::reportLiveryNotCreatable(ac.callsign, ac.livery, "SWR A320", [&](std::string_view title, std::string_view) {
            refused.insert(std::string(title));
            return refused.size();
        });
    };
    std::vector<uint32_t> hexids;
    for (uint32_t i = 0; i < 20; ++i) {
        hexids.push_back(kHex + i);
        h.feed(report(kHex + i, 50.0 + 0.02 * i, 8.0, 10000, 300, 90, true, "RFS" + std::to_string(i)));
    }
    h.run(500);
    for (uint32_t i = 0; i < 20; ++i)
        h.feed(report(kHex + i, 50.0 + 0.02 * i, 8.01, 10000, 300, 90, true, "RFS" + std::to_string(i)));
    // Bounded wait until all twenty creations have gone out. The 20000-step cap turns a stall into
    // an assert failure.
    for (int i = 0; i < 20000 && h.sim.creations.size() < 20; ++i) h.step();
    ASSERT_EQ(h.sim.creations.size(), 20u);

    // The simulator refuses every one of them in the same frame.
    for (uint32_t hex : hexids) h.sim.push({0, hex, 0, sim::SimEventKind::CreateRefused, 0, 0});
    // All twenty refusals are handled in a single step, and the twentieth must throw error code
    // 81. Because failed still lists every key in feed order, each refusal is recorded before the
    // throw.
    try {
        h.step();
        FAIL() << "the 20th refused livery did not end the run";
    } catch (const UserErrorException& e) {
        EXPECT_EQ(e.code(), 81);
    }
    EXPECT_EQ(h.liveries.failed, hexids);
    for (uint32_t hex : hexids) EXPECT_EQ(h.ac(hex), nullptr) << std::hex << hex;
}

TEST(Lifecycle, AFlightPlanIsAskedWithTheCodesTheFeedGave) {
    struct Case {
        const char* origin;
        const char* destination;
    };
    // An empty string leaves that code unset on the report. The flight-plan request must then
    // carry an empty string in its place and the given code on the other side.
    for (const Case c : {Case{"ZRH", ""}, Case{"", "JFK"}, Case{"ZRH", "JFK"}}) {
        Harness h;
        TrafficReport first = report(kHex, 50.0, 8.0, 10000, 300, 90, true);
        // Only a non-empty string, tested by its first character, sets the code; otherwise the
        // report keeps its default.
        if (*c.origin) first.origin = IataCode(c.origin);
        if (*c.destination) first.destination = IataCode(c.destination);
        TrafficReport second = first;
        second.longitude = 8.01;
        h.feed(first);
        h.run(500);
        h.feed(second);
        h.run(3000);
        ASSERT_EQ(h.sim.flightPlanCodes.size(), 1u) << c.origin << "-" << c.destination;
        EXPECT_EQ(h.sim.flightPlanCodes[0], std::make_pair(std::string(c.origin), std::string(c.destination)));
    }
}

// The blocked active aircraft must produce one removal for the simulator. The buffered one, which
// never had an object, is erased without sending any removal, which is why only one removal is
// expected.
TEST(Lifecycle, BlockedCallsignRemovesActiveAndErasesBuffered) {
    Harness h;
    feedFlight(h);
    h.run(3000);
    h.feed(report(0x111111, 51.0, 8.0, 10000, 300, 90, true, "BUF1"));
    h.step();
    ASSERT_EQ(h.ac(0x111111)->state, LifeState::Buffer);
    h.sim.push({0, kHex, 0, sim::SimEventKind::CallsignBlocked, 0, 0});
    h.sim.push({0, 0x111111, 0, sim::SimEventKind::CallsignBlocked, 0, 0});
    h.run(20);
    EXPECT_EQ(h.ac(0x111111), nullptr);
    ASSERT_EQ(h.sim.removals.size(), 1u);
}

TEST(Lifecycle, CallsignListNamesActiveAircraftWithTheirObjectIds) {
    Harness h;
    feedFlight(h);
    h.run(3000);
    h.feed(report(0x111111, 51.0, 8.0, 10000, 300, 90, true, "BUF1"));
    h.step();
    std::vector<std::vector<std::string>> lists;
    h.traffic.callsignListSink = [&](std::vector<std::string> list) { lists.push_back(std::move(list)); };
    h.traffic.postWindowRequest(WindowRequest::ListCallsigns);
    // postWindowRequest only records the request; the list is built inside the traffic step, so
    // nothing reaches the sink until h.step runs.
    EXPECT_TRUE(lists.empty()) << "carried out by the next step, not by the window's thread";
    h.step();
    ASSERT_EQ(lists.size(), 1u);
    // Only the active aircraft is listed, as its callsign, a space and its object id; the buffered
    // BUF1 is left out.
    EXPECT_EQ(lists[0], std::vector<std::string>{"TST123 " + std::to_string(h.ac(kHex)->objectId)});
}

TEST(Lifecycle, StaticDataIsClampedAndGroundedAircraftUseIt) {
    Harness h;
    feedFlight(h);
    h.run(3000);
    LiveAc* ac = h.ac(kHex);
    // Out-of-range static data: 50 ft of CG height is expected to become 0, and a 3-degree pitch
    // to become 0.7 degrees. The next event, 9.5 ft at -0.5 degrees, is kept exactly as sent.
    h.sim.push({ac->objectId, 0, 0, sim::SimEventKind::StaticData, 50.0, 3.0 * kDegToRad});
    h.step();
    EXPECT_EQ(ac->cgHeight, 0.0);
    EXPECT_NEAR(ac->staticPitch, 0.7 * kDegToRad, 1e-12);
    h.sim.push({ac->objectId, 0, 0, sim::SimEventKind::StaticData, 9.5, -0.5 * kDegToRad});
    h.step();
    EXPECT_EQ(ac->cgHeight, 9.5);
    EXPECT_NEAR(ac->staticPitch, -0.5 * kDegToRad, 1e-12);
}

TEST(Lifecycle, RemoveAllAndReset) {
    Harness h;
    feedFlight(h);
    h.run(3000);
    h.feed(report(0x222222, 51.0, 8.0, 10000, 300, 90, true, "BUF2"));
    h.step();
    // Removing everything erases the buffered aircraft at once but moves the active one into
    // RemovingFromSim. The table is empty only after the removal has gone out, which happens
    // within 30 ticks.
    h.traffic.removeAllLiveAircraft();
    EXPECT_EQ(h.ac(0x222222), nullptr);
    EXPECT_EQ(h.ac(kHex)->state, LifeState::RemovingFromSim);
    h.run(30);
    EXPECT_TRUE(h.traffic.table().empty());
    h.feed(report(0x333333, 51.0, 8.0, 10000, 300, 90, true, "BUF3"));
    h.step();
    // A reset empties the table at once and also clears the fake simulator's pending feed queue.
    h.traffic.resetLiveTraffic();
    EXPECT_TRUE(h.traffic.table().empty());
    EXPECT_TRUE(h.sim.feed.empty());
}

}  // namespace
}  // namespace lks::traffic::test
