// Parking at a loaded airport file: live aircraft taking and contesting
// stands, the parking limit, and static aircraft placed from the learned
// traffic. Small airport files, the fake simulator, ticks run.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "airports/airport_db.h"
#include "support/test_support.h"
#include "traffic/airport_parking.h"
#include "traffic_harness.h"

namespace lks::traffic::test {
namespace {

namespace fs = std::filesystem;
using lks::test::CapturedLog;
using lks::test::TempDir;

// Stands north of a reference point at 47 N 8 E, offsets in metres.
constexpr double kLat0 = 47.0, kLon0 = 8.0;
double latAt(double northM) { return kLat0 + northM / 111194.9; }
double lonAt(double eastM) { return kLon0 + eastM / (111194.9 * std::cos(kLat0 * kDegToRad)); }

struct StandSpec {
    int id;
    std::string name;
    double northM, eastM, heading, radiusM;
    std::string extra = "";
    std::string opts = "";
};

std::string airportXml(const std::vector<StandSpec>& stands) {
    std::string xml = "<root><parameters><parameter name=\"airport_name\" value=\"TEST\"/>"
                      "<parameter name=\"altitude\" value=\"1000\"/></parameters><parkpositions>";
    for (const auto& s : stands)
        xml += fmt::format("<parkpos id=\"{}\" name=\"{}\" latitude=\"{:.7f}\" longitude=\"{:.7f}\" heading=\"{}\" "
                           "radius=\"{}\"{}>{}</parkpos>",
                           s.id, s.name, latAt(s.northM), lonAt(s.eastM), s.heading, s.radiusM, s.extra, s.opts);
    return xml + "</parkpositions></root>";
}

// Half spans by type index: 3 a narrow-body (17 m), 4 a wide-body (32 m), 6 a helicopter (6 m), 7 small (12 m).
class SpanReference : public FakeReference {
public:
    bool isKnownType(ModelIndex type) const override { return type >= 1 && type <= 7; }
    int category(ModelIndex type) const override {
        if (type == 7) return kCategoryLarge;
        return FakeReference::category(type);
    }
    double halfSpan(ModelIndex type) const override {
        static const std::map<int, double> m{{3, 17.0}, {4, 32.0}, {6, 6.0}, {7, 12.0}};
        auto it = m.find(type);
        return (it == m.end() ? 17.0 : it->second) / kMetresPerNm;
    }
};

class ForwardStands : public StandFinder {
public:
    StandFinder* to = nullptr;
    std::optional<LoadedAirport> loadedAirport() const override { return to->loadedAirport(); }
    bool standsKnown() const override { return to->standsKnown(); }
    bool parkedStart(LiveAc& ac) override { return to->parkedStart(ac); }
    void try2Park(LiveAc& ac, bool towed) override { to->try2Park(ac, towed); }
    void releaseStand(int32_t id) override { to->releaseStand(id); }
    void recordStandUse(const LiveAc& ac, int mode) override { to->recordStandUse(ac, mode); }
    bool standExcluded(int32_t id) const override { return to->standExcluded(id); }
    std::string standName(int32_t id) const override { return to->standName(id); }
    void checkMaxPark(int extra) override { to->checkMaxPark(extra); }
    void liveParkedCreated(const LiveAc& ac) override { to->liveParkedCreated(ac); }
    void forget() override { to->forget(); }
};

struct ParkingHarness {
    FakeSim sim;
    SpanReference reference;
    FakeLiveries liveries;
    ForwardStands forward;
    TrafficSettings settings;
    ParkingSettings parkingSettings;
    LiveTraffic traffic{TrafficPorts{sim, reference, liveries, forward}};
    TempDir dir;
    ParkAirport airport{AirportFolders(dir.path())};
    AirportParking parking{airport, traffic, reference, liveries};
    AirportRecord record;
    int64_t slot = (int64_t{20} << 32) | 2;  // Tuesday 10:00

    explicit ParkingHarness(const std::vector<StandSpec>& stands) {
        forward.to = &parking;
        settings.collisionUserAir = settings.collisionUserGnd = false;
        traffic.setSettingsSource([this] { return settings; });
        traffic.clock = [this] { return static_cast<int64_t>(traffic.tick() / 100); };
        traffic.refreshSettings();
        traffic.staticWorkStep = [this] { return parking.lf_detcs(); };
        parking.setSettingsSource([this] { return parkingSettings; });
        parking.setTimeSlotSource([this] { return slot; });
        parkingSettings.random = false;
        fs::create_directories(dir / "airports/stock");
        lks::test::writeFile(dir / "airports/stock/TEST.xml", airportXml(stands));
        record.icao = IcaoCode("TEST");
        record.latitude = kLat0;
        record.longitude = kLon0;
        record.elevation = 1000;
        EXPECT_TRUE(airport.gf_readApf(record));
    }
    void step() {
        sim.advance(traffic.tick());
        traffic.cycleStep();
    }
    void run(int n) {
        for (int i = 0; i < n; ++i) step();
    }
    LiveAc* ac(uint32_t hex) { return traffic.table().findByHexid(hex); }

    // A live aircraft of `type` created parked on the ground at a position.
    LiveAc& newcomer(uint32_t hex, const std::string& callsign, ModelIndex type, double northM, double eastM) {
        LiveAc ac;
        ac.hexid = hex;
        ac.callsign = callsign;
        ac.registration = "HB-" + callsign;
        ac.typeIdx = type;
        ac.category = static_cast<uint32_t>(reference.category(type));
        ac.halfSpan = reference.halfSpan(type);
        ac.model = defaultModelData(ac.category);
        ac.state = LifeState::Buffer;
        TrafficReport r = report(hex, latAt(northM), lonAt(eastM), 0, 0, 0, false, callsign);
        r.samePos = true;
        ac.reports.push_back(r);
        return traffic.table().append(std::move(ac));
    }
    // Puts a newcomer through a parked start and makes it active on its stand.
    LiveAc& parkedActive(uint32_t hex, const std::string& callsign, ModelIndex type, double northM, double eastM) {
        LiveAc& a = newcomer(hex, callsign, type, northM, eastM);
        EXPECT_TRUE(parking.parkedStart(a)) << callsign;
        a.phase = FlightPhase::Parked;
        a.state = LifeState::Active;
        a.objectId = 700 + (hex & 0xff);
        a.lat = a.standLat;
        a.lon = a.standLon;
        a.parkedSince = static_cast<int64_t>(hex & 0xff);
        a.reports.front().dueTick = traffic.tick();
        traffic.prepareFirstPlacement(a);
        return a;
    }
    // A static aircraft placed from a candidate and confirmed by the simulator.
    void placeStatic(int32_t standId, const std::string& callsign) {
        const_cast<std::vector<ParkingCandidate>&>(parking.workList()).push_back(
            {standId, callsign, "HB-S" + callsign, 0, 3, 0});
        run(400);
    }
};

const std::string kLearnedAt20 = "<opt airl=\"SWR\" type=\"A320\" cs=\"SWR{}\" reg=\"HB-J{}\" day=\"2\" hh=\"18:26\"/>";
std::string learned(int n) { return fmt::format(fmt::runtime(kLearnedAt20), n, n); }

TEST(LiveParking, AnArrivalNeedingAGateWithAStaticAircraftMakesItLeave) {
    ParkingHarness h({{1, "A1", 0, 0, 0, 20}, {2, "A2", 0, 60, 0, 20}});
    h.placeStatic(1, "SWR100");
    ASSERT_EQ(h.traffic.statics().records().size(), 1u);
    ASSERT_EQ(h.traffic.statics().records()[0].state, LifeState::Active);
    const uint32_t staticObject = h.traffic.statics().records()[0].objectId;

    // A live arrival taxis in and comes to rest 15 m short of gate A1.
    LiveAc& a = h.newcomer(0x4B1001, "SWR38", 3, -15, 0);
    a.state = LifeState::Active;
    a.objectId = 900;
    a.phase = FlightPhase::Taxi;
    a.fromRunway = true;
    h.traffic.prepareFirstPlacement(a);
    CapturedLog log;
    h.parking.try2Park(a, false);
    EXPECT_EQ(a.phase, FlightPhase::Parking);
    EXPECT_TRUE(log.contains("A1      : SWR100   HB-SSWR100 makes way for SWR38 HB-SWR38"));
    h.run(3000);
    LiveAc* parked = h.ac(0x4B1001);
    ASSERT_NE(parked, nullptr);
    EXPECT_EQ(parked->phase, FlightPhase::Parked);
    EXPECT_LT(distanceMetres(parked->lat, parked->lon, latAt(0), lonAt(0)), 2.0);
    EXPECT_TRUE(h.sim.removedIds.count(staticObject));
    EXPECT_TRUE(log.contains("A1      : SWR38    arrived at stand"));
    ASSERT_EQ(h.airport.stand(1)->learned.size(), 1u);
    EXPECT_EQ(h.airport.stand(1)->learned[0].callsign, "SWR38");
}

TEST(LiveParking, TwoWideBodiesOnAdjacentStandsDoNotTouch) {
    // A1 holds a wide-body; A2 lies 50 m beside it.
    struct Case {
        ModelIndex type;
        bool taken;
    } cases[] = {{4, false}, {3, false}, {7, true}};
    for (const auto& c : cases) {
        ParkingHarness h({{1, "A1", 0, 0, 0, 35}, {2, "A2", 0, 50, 0, 35}});
        h.parkedActive(0x4B2001, "SWR1", 4, 0, 0);
        LiveAc& b = h.newcomer(0x4B2002, "SWR2", c.type, 0, 50);
        EXPECT_EQ(h.parking.parkedStart(b), c.taken) << c.type;
        EXPECT_EQ(b.eraseNow, !c.taken) << c.type;  // erased, not spawned elsewhere
    }
}

TEST(LiveParking, StandConflictsBetweenCallsigns) {
    struct Case {
        std::string parked, newcomer;
        bool reportedAtStand, taken, parkedRemoved;
    } cases[] = {
        {"SWR1", "SWR1", true, true, true},     // the same aircraft again replaces it
        {"SWR1", "SWR1_", false, false, false},  // a ghost never displaces the real aircraft
        {"SWR1_", "SWR1", true, true, true},     // the real aircraft displaces its ghost
        {"SWR1", "EZY2", true, false, false},    // still reported at its stand: it stays
        {"SWR1", "EZY2", false, true, true},     // silent: the newcomer takes over
    };
    for (const auto& c : cases) {
        ParkingHarness h({{1, "A1", 0, 0, 0, 20}});
        LiveAc& x = h.parkedActive(0x4B3001, c.parked, 3, 0, 0);
        x.reportedAtStand = c.reportedAtStand;
        CapturedLog log;
        EXPECT_EQ(h.parking.canStandBeTaken(1, c.newcomer), c.taken) << c.parked << " vs " << c.newcomer;
        EXPECT_EQ(h.ac(0x4B3001)->state == LifeState::RemovingFromSim, c.parkedRemoved) << c.parked << " vs " << c.newcomer;
    }
}

TEST(LiveParking, StandSizeAndHelipads) {
    struct Case {
        ModelIndex type;
        double northM;  // where the newcomer stands
        int32_t stand;  // 0: none
    } cases[] = {
        {3, -10, 1},   // fits
        {4, -15, 1},   // 15 m too wide for A1 but within 20 m: taken, and A1 grows
        {4, -30, 0},   // too wide and farther than 20 m
        {6, 0, 0},     // a helicopter nearest to a normal stand
        {6, 200, 3},   // a helicopter on the helipad
        {3, 195, 0},   // an aeroplane nearest to the helipad
    };
    for (const auto& c : cases) {
        ParkingHarness h({{1, "A1", 0, 0, 0, 17}, {3, "H1", 200, 0, 0, 10, " heli=\"1\""}});
        LiveAc& a = h.newcomer(0x4B4001, "TST1", c.type, c.northM, 0);
        const bool taken = h.parking.parkedStart(a);
        EXPECT_EQ(taken ? a.standId : 0, c.stand) << c.type << " at " << c.northM;
        if (c.type == 4 && c.stand == 1) {
            EXPECT_NEAR(h.airport.stand(1)->radius * kMetresPerNm, 31.0, 0.01);
            EXPECT_TRUE(h.airport.stand(1)->radiusChanged);
            EXPECT_EQ(h.airport.adjustedStands(), 1);
        }
    }
}

TEST(LiveParking, AtTheLimitAnArrivalMakesTheLongestParkedLeave) {
    ParkingHarness h({{1, "A1", 0, 0, 0, 20}, {2, "A2", 0, 60, 0, 20}, {3, "A3", 0, 120, 0, 20}});
    h.parkingSettings.parkingPercentage = 70;  // 3 stands: limit 2
    h.parking.calculateStaticParking();
    ASSERT_EQ(h.parking.parkingLimitNow(), 2);
    h.parkedActive(0x4B5002, "SWR2", 3, 0, 60).parkedSince = 100;
    h.parkedActive(0x4B5001, "SWR1", 3, 0, 0).parkedSince = 50;  // the longest
    h.parkedActive(0x4B5003, "SWR3", 3, 0, 120).parkedSince = 200;
    CapturedLog log;
    h.parking.checkMaxPark(0);
    EXPECT_EQ(h.ac(0x4B5001)->state, LifeState::RemovingFromSim);
    EXPECT_EQ(h.ac(0x4B5002)->state, LifeState::Active);
    EXPECT_TRUE(log.contains("A1      : SWR1 live max park exceeded, removed"));
}

TEST(StaticParking, TheLimitWithOneAndWithThreeStands) {
    struct Case {
        int stands, maxParkSel;
        size_t placed;
    } cases[] = {{1, 500, 1}, {3, 500, 1}, {3, 0, 0}};
    for (const auto& c : cases) {
        std::vector<StandSpec> specs;
        for (int i = 1; i <= c.stands; ++i)
            specs.push_back({i, fmt::format("A{}", i), 0, 80.0 * i, 0, 20, "", learned(i)});
        ParkingHarness h(specs);
        h.parkingSettings.maxParkSel = c.maxParkSel;
        h.parking.calculateStaticParking();
        h.run(1000);
        size_t active = 0;
        for (const StaticAc& s : h.traffic.statics().records()) active += s.state == LifeState::Active;
        EXPECT_EQ(active, c.placed) << c.stands << " stands, MAX_PARK_SEL " << c.maxParkSel;
    }
}

TEST(StaticParking, NeverBesideALiveAircraftItWouldTouch) {
    ParkingHarness h({{1, "A1", 0, 0, 0, 35, "", learned(1)}, {2, "A2", 0, 50, 0, 35, "", learned(2)}});
    h.parkedActive(0x4B6001, "EZY1", 4, 0, 0);  // a wide-body on A1
    h.parkingSettings.parkingPercentage = 100;
    CapturedLog log;
    h.parking.calculateStaticParking();
    h.run(600);
    EXPECT_TRUE(h.traffic.statics().records().empty()) << log.text();
    EXPECT_TRUE(log.contains("A2      : no static parking for SWR2, live aircraft EZY1 is adjacent at A1, possibly colliding"));
}

TEST(StaticParking, PlacedOnTheStandWithItsHeadingAndTheReservedStandStaysFree) {
    ParkingHarness h({{1, "A1", 0, 0, 90, 20, "", learned(1)},
                      {2, "A2", 0, 80, 270, 20, "", learned(2)},
                      {3, "B34", 0, 160, 0, 20, "", learned(3)}});
    h.parkingSettings.parkingPercentage = 100;
    fs::path list = h.dir / "my_park_airports.txt";
    lks::test::writeFile(list, "TEST,B34\n");
    h.parking.readParkAirports(list);  // TEST is not in the airport database: the list stays empty
    h.parking.flightLoaded();          // no user position: nothing changes
    h.parking.calculateStaticParking();
    h.run(1500);
    ASSERT_EQ(h.traffic.statics().records().size(), 3u);
    for (const StaticAc& s : h.traffic.statics().records()) {
        const auto& req = *std::find_if(h.sim.creations.begin(), h.sim.creations.end(),
                                        [&](const auto& r) { return r.key == s.hexid; });
        const Stand* st = h.airport.stand(s.standId);
        EXPECT_LT(distanceMetres(req.position.latitude, req.position.longitude, st->lat, st->lon), 0.01);
        EXPECT_DOUBLE_EQ(req.position.heading, st->heading);
        EXPECT_EQ(req.position.onGround, 1u);
        EXPECT_GE(s.hexid, 1u);
        EXPECT_LE(s.hexid, 9999u);
    }
}

// The park airport follows the user: loaded when it comes in sight from the
// air, filled, and emptied again (learned file saved) when it drops out of sight.
TEST(StaticParking, TheParkAirportComesAndGoesWithTheUser) {
    ParkingHarness h({{1, "A1", 0, 0, 0, 20, "", learned(1)}, {2, "A2", 0, 80, 0, 20, "", learned(2)},
                      {3, "A3", 0, 160, 0, 20, "", learned(3)}});
    h.airport.clear();
    airportDb().clear();
    lks::test::writeFile(h.dir / "airports.xml",
                         "<root><airports><ap c=\"TEST\" la=\"47.0\" lo=\"8.0\" a=\"1000\" s=\"3\"/></airports></root>");
    ASSERT_TRUE(airportDb().readPlain(h.dir / "airports.xml"));
    lks::test::writeFile(h.dir / "my_park_airports.txt", "TEST\n");
    h.parkingSettings.parkingPercentage = 100;
    std::vector<std::string> changes;
    h.parking.setAirportChanged([&](const ParkAirport& a) { changes.push_back(a.airportSet() ? a.icao() : "-"); });
    CapturedLog log;
    h.parking.readParkAirports(h.dir / "my_park_airports.txt");
    auto fly = [&](double northNm, double altFt) {
        h.sim.user.latitude = kLat0 + northNm / 60.0;
        h.sim.user.longitude = kLon0;
        h.sim.user.altitude = altFt;
        h.sim.user.groundState = GroundState::Airborne;
        h.parking.checkParkAirport();
    };
    fly(30, 8000);  // beyond AIRP_RANGE
    EXPECT_FALSE(h.airport.airportSet());
    fly(15, 25000);  // in range but too high
    EXPECT_FALSE(h.airport.airportSet());
    fly(15, 8000);
    EXPECT_TRUE(h.airport.loaded());
    EXPECT_TRUE(log.contains("TEST in sight at 15.0 nm"));
    h.run(1000);
    EXPECT_EQ(h.traffic.statics().records().size(), 3u);
    fly(21, 8000);
    EXPECT_FALSE(h.airport.airportSet());
    EXPECT_TRUE(log.contains("TEST is out of sight (21.0 nm), parked aircraft will be removed"));
    h.run(200);
    EXPECT_TRUE(h.traffic.statics().records().empty());
    EXPECT_EQ(changes, (std::vector<std::string>{"TEST", "-"}));
    airportDb().clear();
}

// Pushed back from a stand facing north with a neighbour 45 m to the east,
// the reports lead away to the east along the taxilane behind: the tug turns
// the nose east, so the tail swings west, away from the neighbour.
TEST(Pushback, ToTheTaxilaneWithTheTailClearOfTheNeighbour) {
    ParkingHarness h({{1, "A1", 0, 0, 0, 20}, {2, "A2", 0, 45, 0, 20}});
    const uint32_t hex = h.parkedActive(0x4B7001, "SWR9", 3, 0, 0).hexid;
    auto r1 = report(hex, latAt(-100), lonAt(0), 0, 3, 180, false, "SWR9");
    r1.timestamp = 2000;
    r1.registration = "HB-SWR9";
    h.traffic.routeReport(r1);
    h.run(150);
    ASSERT_EQ(h.ac(hex)->phase, FlightPhase::PushingBack);
    auto r2 = report(hex, latAt(-110), lonAt(20), 0, 3, 90, false, "SWR9");
    r2.timestamp = 2010;
    r2.registration = "HB-SWR9";
    r2.hasHeading = true;
    r2.heading = 90.0 * kDegToRad;
    h.traffic.routeReport(r2);
    double closest = 1e9;
    for (int i = 0; i < 4000 && h.ac(hex)->phase == FlightPhase::PushingBack; ++i) {
        h.step();
        const LiveAc* p = h.ac(hex);
        const LatLon tail = destination(p->lat, p->lon, normalizeAngle(p->heading + kPi), 20.0 / 0.3048);
        closest = std::min(closest, distanceMetres(tail.lat, tail.lon, latAt(0), lonAt(45)));
    }
    EXPECT_EQ(h.ac(hex)->phase, FlightPhase::PushedBack);
    h.run(300);  // the nose finishes its turn
    const LiveAc* p = h.ac(hex);
    EXPECT_NEAR(p->heading * kRadToDeg, 90.0, 5.0);  // nose towards the taxilane's way out
    EXPECT_GT(closest, 30.0);  // the tail never came near the neighbour's stand
}

}  // namespace
}  // namespace lks::traffic::test
