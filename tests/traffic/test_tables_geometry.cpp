/*
 * Checks the fixed text tables and per-category constants, and the geometry helpers the traffic
 * code builds on. Each text table is indexed by the enumerator's integer value, so the loops pin
 * both the enumerator order and the spelling, and one past the last entry must throw
 * std::out_of_range. The geometry tests work on a sphere where one degree of arc is 60 nm:
 * distance and bearing, destination as their inverse, wrapping over the antimeridian and the
 * poles, signed shortest turns, and a local north/east frame that converts to lat/lon and back.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "traffic/geometry.h"
#include "traffic/live_aircraft.h"

namespace lks::traffic {
namespace {

TEST(TrafficTexts, StatePhaseAndCategoryTextsAreFixed) {
    const char* states[] = {"buffer", "adding2sim", "active", "liveryrespawn", "removingfromsim"};
    // Casting 0..4 in turn ties each LifeState enumerator to its text, so reordering the enum
    // breaks this test as well as the logs that print it.
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(stateText(static_cast<LifeState>(i)), states[i]);
    const char* phases[] = {"pushing_back", "pushed_back", "taxi", "take_off", "flying", "parking", "parked", "birth"};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(phaseText(static_cast<FlightPhase>(i)), phases[i]);
    const char* cats[] = {"Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft"};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(categoryText(i), cats[i]);
}

TEST(TrafficTexts, ValuesOutsideTheTablesAreErrors) {
    // 5, 8 and 6 are each one past the last valid value of their table.
    EXPECT_THROW(stateText(static_cast<LifeState>(5)), std::out_of_range);
    EXPECT_THROW(phaseText(static_cast<FlightPhase>(8)), std::out_of_range);
    EXPECT_THROW(categoryText(6), std::out_of_range);
    try {
        categoryConstants(9);
        FAIL();
    } catch (const std::out_of_range& e) {
        // categoryConstants fails through the map's own lookup, so the expected text is the
        // library's exception message, not one the program writes.
        EXPECT_STREQ(e.what(), "invalid unordered_map<K, T> key");
    }
}

TEST(TrafficTables, CategoryConstantsPerCategory) {
    EXPECT_NEAR(categoryConstants(kCategoryHeavy).maxBank * kRadToDeg, 20.0, 1e-9);
    EXPECT_NEAR(categoryConstants(kCategoryLarge).maxBankChange * kRadToDeg, 0.02, 1e-12);
    EXPECT_NEAR(categoryConstants(kCategoryBuzjets).maxPitchChange * kRadToDeg, 0.0085, 1e-12);
    EXPECT_EQ(categoryConstants(kCategoryHighPerf).referenceSpeed, 220.0);
    EXPECT_EQ(categoryConstants(kCategoryRotorcraft).referenceSpeed, 0.0);
    EXPECT_EQ(categoryConstants(kCategoryHeavy).creationA, 3.0);
    EXPECT_EQ(categoryConstants(kCategoryBuzjets).creationB, 0.75);
}

TEST(TrafficGeometry, OneMinuteOfArcIsOneNauticalMile) {
    // A degree of latitude anywhere, and a degree of longitude on the equator, are both 60 nm, so
    // one minute of arc is one nautical mile.
    EXPECT_NEAR(distanceNm(50.0, 8.0, 51.0, 8.0), 60.0, 1e-9);
    EXPECT_NEAR(distanceNm(0.0, 0.0, 0.0, 1.0), 60.0, 1e-9);
    EXPECT_NEAR(bearingRad(50.0, 8.0, 51.0, 8.0), 0.0, 1e-12);
    EXPECT_NEAR(bearingRad(50.0, 8.0, 49.0, 8.0), kPi, 1e-12);
    // Due west comes back as 1.5π, not −π/2, so bearings lie in [0, 2π).
    EXPECT_NEAR(bearingRad(0.0, 8.0, 0.0, 7.0), 1.5 * kPi, 1e-12);
}

TEST(TrafficGeometry, DestinationIsTheInverseOfDistanceAndBearing) {
    const double feet = 5.0 * kFeetPerNm;
    // Going out 5 nm on a bearing of 1 rad and measuring back must recover both, within 1e-3 nm
    // and 1e-6 rad.
    LatLon p = destination(47.3, 8.5, 1.0, feet);
    EXPECT_NEAR(distanceNm(47.3, 8.5, p.lat, p.lon), 5.0, 1e-3);
    EXPECT_NEAR(bearingRad(47.3, 8.5, p.lat, p.lon), 1.0, 1e-6);
}

TEST(TrafficGeometry, WrappingAndTurns) {
    double lat = 10.0, lon = 181.5;
    wrapPosition(lat, lon);
    // 181.5° east is past the antimeridian, so 360 is taken off: −178.5.
    EXPECT_NEAR(lon, -178.5, 1e-9);
    lat = 90.5;
    lon = 10.0;
    // 90.5° crosses the pole: latitude folds back to 89.5 and longitude moves 180° to the far
    // side, 10 → −170.
    wrapPosition(lat, lon);
    EXPECT_NEAR(lat, 89.5, 1e-9);
    EXPECT_NEAR(lon, -170.0, 1e-9);
    // angleDiff(a, b) is the turn from a to b the short way: 350° → 10° is +20°, and the reverse
    // is −20°.
    EXPECT_NEAR(angleDiff(350 * kDegToRad, 10 * kDegToRad), 20 * kDegToRad, 1e-12);
    EXPECT_NEAR(angleDiff(10 * kDegToRad, 350 * kDegToRad), -20 * kDegToRad, 1e-12);
}

TEST(TrafficGeometry, LocalFrameRoundTrip) {
    LocalFrame f(50.0, 8.0);
    double n, e;
    f.toLocal(50.001, 8.002, n, e);
    // 0.001° north of the origin is about 111.13 m, so toLocal gives metres north and east.
    EXPECT_NEAR(n, 111.13295, 1e-6);
    LatLon back = f.toLatLon(n, e);
    EXPECT_NEAR(back.lat, 50.001, 1e-12);
    EXPECT_NEAR(back.lon, 8.002, 1e-12);
}

}  // namespace
}  // namespace lks::traffic
