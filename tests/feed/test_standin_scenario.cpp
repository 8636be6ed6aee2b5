// The feed stand-in's synthetic traffic as a function of (airport, seed, time):
// busy from the first minute, a regional airline mix, and movements an
// observer would believe (taxi speeds, runway rolls, the glide path).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "standin_fleet.h"
#include "standin_mix.h"
#include "standin_runways.h"
#include "standin_scenario.h"
#include "support/test_support.h"

namespace {

using namespace standin;
namespace fs = std::filesystem;

// The shipped runway file and reference database; the fleet is read once for all tests.
class StandinScenario : public ::testing::Test {
protected:
    // The reference database is loaded once for the suite, and every Scenario is built on the same
    // Fleet.
    static void SetUpTestSuite() {
        fleet_ = std::make_unique<Fleet>(Fleet::load((lks::test::sourceDir() / "data" / "input" / "dbase.enc").string()));
    }
    static void TearDownTestSuite() { fleet_.reset(); }

    // Throws rather than returning an empty airport. A missing ICAO code then fails the test with
    // the file that was searched.
    static Airport airport(const std::string& icao) {
        const fs::path csv = lks::test::sourceDir() / "data" / "input" / "runways.csv";
        auto a = loadAirport(csv.string(), icao);
        if (!a) throw std::runtime_error("no runways for " + icao + " in " + csv.string());
        return *a;
    }
    // Only the seed and rate are set; other options keep their defaults.
    static Scenario scenario(const std::string& icao, uint32_t seed, double rate = 1) {
        ScenarioOptions o;
        o.seed = seed;
        o.rate = rate;
        return Scenario(airport(icao), *fleet_, o);
    }

    static std::unique_ptr<Fleet> fleet_;
};
std::unique_ptr<Fleet> StandinScenario::fleet_;

// True when the registration's prefix is one of the prefixes of the region LSZH maps to. That
// region is looked up only once.
bool european(const std::string& registration) {
    static const Region europe = regionOf("LSZH");
    const std::string mark = registrationPrefix(registration);
    for (const auto& m : europe.registrationPrefixes)
        if (m == mark) return true;
    return false;
}

// For four seeds, every aircraft reported within 10 nm of the airport reference in the first 60 s
// is sorted by what it is doing. It counts as on the ground, descending below -300 or climbing
// above 300. The sets hold callsigns, so repeated reports count once. One aircraft may appear in
// more than one set over the minute.
TEST_F(StandinScenario, ZurichIsBusyFromTheFirstMinute) {
    for (uint32_t seed : {1u, 7u, 42u, 2024u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Scenario s = scenario("LSZH", seed);
        const LatLon centre = s.airport().reference;
        std::set<std::string> near, onGround, descending, climbing;
        for (int t = 0; t <= 60; ++t) {
            // Each second the scenario is advanced first, then asked for that second's reports.
            s.advance(t);
            for (const auto& r : s.reportsAt(t)) {
                if (distanceNm(centre, {r.lat, r.lon}) > 10) continue;
                near.insert(r.callsign);
                if (r.onGround) onGround.insert(r.callsign);
                else if (r.verticalRate < -300) descending.insert(r.callsign);
                else if (r.verticalRate > 300) climbing.insert(r.callsign);
            }
        }
        EXPECT_GE(near.size(), 6u);
        EXPECT_GE(onGround.size(), 2u);
        EXPECT_GE(descending.size(), 2u) << "arrivals on base and final";
        EXPECT_GE(climbing.size(), 1u) << "departures climbing out";
    }
}

// Over 30 minutes in 5 s steps, each new registration is counted once, leaving out overflights.
// The first three letters of its callsign name its airline. With 60 registrations, 45 to 58 would
// need a European prefix (75 % to 97 %) and at least 9 the HB prefix. Ten or more distinct
// airlines are also required.
TEST_F(StandinScenario, AirlineMixFollowsTheRegion) {
    Scenario s = scenario("LSZH", 7);
    std::set<std::string> registrations;
    std::map<std::string, int> airlines;
    for (int t = 0; t <= 1800; t += 5) {
        s.advance(t);
        for (const auto& a : s.aircraft())
            if (a.kind != "overflight" && registrations.insert(a.identity.registration).second)
                ++airlines[a.identity.callsign.substr(0, 3)];
    }
    ASSERT_GT(registrations.size(), 40u);
    int europeanCount = 0, swiss = 0;
    for (const auto& r : registrations) {
        europeanCount += european(r);
        swiss += registrationPrefix(r) == "HB";
    }
    const double n = static_cast<double>(registrations.size());
    EXPECT_GE(europeanCount / n, 0.75);
    EXPECT_LE(europeanCount / n, 0.97) << "a hub sees long-haul carriers too";
    EXPECT_GE(swiss / n, 0.15);
    EXPECT_GE(airlines.size(), 10u) << "not one airline over and over";

    // The same table puts New York's traffic on N and C registrations.
    Scenario jfk = scenario("KJFK", 7);
    // Only aircraft present after advance(0) are checked, and overflights and helicopters are left
    // out. At least 60 % of more than 20 scheduled aircraft must have an N or C prefix.
    jfk.advance(0);
    int american = 0, scheduled = 0;
    for (const auto& a : jfk.aircraft()) {
        if (a.kind == "overflight" || a.kind == "helicopter") continue;
        ++scheduled;
        const std::string mark = registrationPrefix(a.identity.registration);
        american += mark == "N" || mark == "C";
    }
    ASSERT_GT(scheduled, 20);
    EXPECT_GE(american / double(scheduled), 0.6);
}

// Each ICAO code maps to a region name and the first of its home prefixes. The unknown code falls
// back to "world" with no home prefix, which is compared here as an empty string.
TEST_F(StandinScenario, RegionTable) {
    struct Case {
        const char* icao;
        const char* region;
        const char* home;
    } cases[] = {{"LSZH", "Europe", "HB"},    {"EDDF", "Europe", "D"},       {"EGLL", "Europe", "G"},
                 {"KJFK", "North America", "N"}, {"CYYZ", "North America", "C"}, {"OMDB", "Middle East", "A6"},
                 {"RJTT", "East Asia", "JA"}, {"LLBG", "Middle East", "4X"}, {"XXXX", "world", ""}};
    for (const auto& c : cases) {
        const Region r = regionOf(c.icao);
        EXPECT_EQ(r.name, c.region) << c.icao;
        EXPECT_EQ(r.homePrefixes.empty() ? "" : r.homePrefixes.front(), c.home) << c.icao;
    }
    // The cases cover a hyphenated mark, one that begins with a digit, and marks written without a
    // hyphen.
    EXPECT_EQ(registrationPrefix("HB-JLT"), "HB");
    EXPECT_EQ(registrationPrefix("N641UA"), "N");
    EXPECT_EQ(registrationPrefix("9H-XFW"), "9H");
    EXPECT_EQ(registrationPrefix("JA8089"), "JA");
}

// Every aircraft at every second of a quarter of an hour, at a hub, a parallel-runway
// airport, a US hub and a single-runway airport.
TEST_F(StandinScenario, MovementsArePlausible) {
    // Four airports with seed 11 are checked every second for 900 s. Each present aircraft's state
    // must stay within hard limits. ASSERT stops at the first implausible state and reports its
    // kind, callsign and second.
    for (const char* icao : {"LSZH", "EGLL", "KJFK", "LSZB"}) {
        SCOPED_TRACE(icao);
        Scenario s = scenario(icao, 11);
        const Airfield& field = s.airfield();
        const RunwayInUse& landing = field.arrivalRunway();
        // Altitudes are measured against the landing runway's elevation, not against the airport
        // reference.
        const double elev = landing.elevationFt;
        int onGlide = 0, fastOnRunway = 0;
        for (int t = 0; t <= 900; ++t) {
            s.advance(t);
            for (const auto& a : s.aircraft()) {
                if (!a.presentAt(t)) continue;
                const AircraftState r = a.stateAt(t);
                const LatLon p{r.lat, r.lon};
                const std::string what = a.kind + " " + r.callsign + " at " + std::to_string(t) + " s";
                ASSERT_TRUE(std::isfinite(r.lat) && std::isfinite(r.groundSpeed) && std::isfinite(r.verticalRate)) << what;
                // On the ground an aircraft must be within 3 nm of the field with no vertical
                // rate. It may reach at most 26 when more than 0.03 from a runway, and 170
                // anywhere. Speeds above 60 are counted as runway rolls.
                if (r.onGround) {
                    ASSERT_LE(distanceNm(field.reference(), p), 3.0) << what;
                    ASSERT_EQ(r.verticalRate, 0.0) << what;
                    if (field.distanceToRunway(p) > 0.03) {
                        ASSERT_LE(r.groundSpeed, 26.0) << what << " taxiing";
                    }
                    ASSERT_LE(r.groundSpeed, 170.0) << what;
                    fastOnRunway += r.groundSpeed > 60;
                    continue;
                }
                // In the air the limits are: ground speed up to 500, and at least 55 except for
                // helicopters. Vertical rate stays within 4000 either way, and altitude between
                // 100 below the runway and 41000.
                ASSERT_LE(r.groundSpeed, 500.0) << what;
                if (a.role != Role::Helicopter) {
                    ASSERT_GE(r.groundSpeed, 55.0) << what;
                }
                ASSERT_LE(std::abs(r.verticalRate), 4000.0) << what;
                ASSERT_GE(r.altitude, elev - 100) << what;
                ASSERT_LE(r.altitude, 41000.0) << what;
                // Arrivals on the final approach (light aircraft fly a short one): on the extended
                // centre line and the 3-degree path.
                const AlongAcross aa = alongAcross(landing.threshold, landing.heading, p);
                // along is negative before the threshold. A point is on final when it is 0.5 to 8
                // out (3 for light aircraft) and within 0.05 of the centre line.
                const double finalNm = a.role == Role::Light ? 3 : 8;
                if (a.kind == "arrival" && aa.along < -0.5 && aa.along > -finalNm && std::abs(aa.across) < 0.05) {
                    // At 4 out, along is -4, so the expected altitude is elev + 50 + 4 ×
                    // kGlideFeetPerNm, give or take 60. remainder folds the track error into
                    // -180..180: a track of 359 against a heading of 1 gives a difference of 358,
                    // which folds to -2.
                    ASSERT_NEAR(r.altitude, elev + 50 - aa.along * kGlideFeetPerNm, 60.0) << what;
                    ASSERT_LT(r.verticalRate, -300.0) << what;
                    ASSERT_NEAR(std::remainder(r.track - landing.heading, 360.0), 0.0, 1.0) << what;
                    ++onGlide;
                }
            }
        }
        // Each second on final counts separately. More than 100 means the path was flown for a
        // while, not met once by chance.
        EXPECT_GT(onGlide, 100);
        EXPECT_GT(fastOnRunway, 20) << "take-off and landing rolls";
    }
}

// Each second, every aircraft on the ground must appear in that second's reports. An aircraft
// airborne in each of the last three seconds must have exactly one report across them.
TEST_F(StandinScenario, GroundTrafficReportsEverySecondAirborneEveryFew) {
    Scenario s = scenario("LSZH", 3);
    std::map<std::string, std::vector<int>> groundSeconds, airSeconds;
    for (int t = 0; t < 60; ++t) {
        s.advance(t);
        std::set<std::string> reported;
        for (const auto& r : s.reportsAt(t)) reported.insert(r.callsign);
        for (const auto& st : s.statesAt(t)) {
            (st.onGround ? groundSeconds : airSeconds)[st.callsign].push_back(t);
            if (st.onGround) {
                EXPECT_TRUE(reported.count(st.callsign)) << st.callsign << " at " << t;
            }
        }
        // Seconds are appended in rising order. If the third-last entry is t - 2, the last three
        // are t - 2, t - 1 and t.
        for (const auto& [callsign, seconds] : airSeconds)
            if (seconds.size() >= 3 && seconds.back() == t && seconds[seconds.size() - 3] == t - 2) {
                // three seconds in a row in the air: reported in one of them, not in all
                int count = 0;
                for (int k = t - 2; k <= t; ++k) {
                    for (const auto& r : s.reportsAt(k)) count += r.callsign == callsign;
                }
                EXPECT_EQ(count, 1) << callsign << " up to " << t;
            }
    }
    EXPECT_FALSE(groundSeconds.empty());
    EXPECT_FALSE(airSeconds.empty());
}

// fine steps one second at a time, coarse jumps from 0 to 600, and other uses seed 6. The
// formatted lines at 600 s must match for fine and coarse and differ for other. So the traffic
// depends on seed and time, not on how time was stepped.
TEST_F(StandinScenario, SameSeedSameTrafficWhateverTheSteps) {
    Scenario fine = scenario("LSZH", 5), coarse = scenario("LSZH", 5), other = scenario("LSZH", 6);
    for (int t = 0; t <= 600; ++t) fine.advance(t);
    coarse.advance(0);
    coarse.advance(600);
    other.advance(600);
    // The lines go into a set, so the order in which aircraft are listed does not matter.
    auto lines = [](const Scenario& s) {
        std::set<std::string> out;
        for (const auto& r : s.statesAt(600)) out.insert(trafficLine(r, 0));
        return out;
    };
    EXPECT_EQ(lines(fine), lines(coarse));
    EXPECT_NE(lines(fine), lines(other));
}

// Distinct callsigns sampled every 10 s over 15 minutes must grow by more than half when the rate
// doubles. With 40 at rate 1, rate 2 needs more than 60. A rate of 0 is refused with
// invalid_argument.
TEST_F(StandinScenario, RateScalesTheFlow) {
    // Takes the Scenario by value, so each call steps its own scenario.
    auto distinct = [](Scenario s) {
        std::set<std::string> seen;
        for (int t = 0; t <= 900; t += 10) {
            s.advance(t);
            for (const auto& r : s.statesAt(t)) seen.insert(r.callsign);
        }
        return seen.size();
    };
    const auto normal = distinct(scenario("LSZH", 9, 1)), double_ = distinct(scenario("LSZH", 9, 2));
    EXPECT_GT(double_, normal * 3 / 2);
    EXPECT_THROW(scenario("LSZH", 9, 0), std::invalid_argument);
}

}  // namespace
