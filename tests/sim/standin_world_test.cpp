// The simulator stand-in's own world: its terrain and its models' CG heights
// come from its data, not from the rules of the program it serves.
#include "standin.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace lks;

TEST(StandinWorld, TerrainIsTheNearestRunwayPlusTheOffset) {
    standin::Options o;
    o.tcpPort = 0;
    o.runwayFile = (test::sourceDir() / "data" / "input" / "runways.csv").string();
    o.groundOffsetFeet = 4.0;
    standin::SimStandin server(o);
    server.start();
    // Zurich's runways lie at 1390-1402 ft, below the airport's reference elevation of 1416 ft.
    const double zurich = server.groundElevationFt(47.4589, 8.5500);
    EXPECT_GE(zurich, 1390.0 + 4.0);
    EXPECT_LE(zurich, 1402.0 + 4.0);
    EXPECT_DOUBLE_EQ(server.groundElevationFt(-40.0, -30.0), 4.0) << "open sea: sea level and the offset";
}

TEST(StandinWorld, ModelsHaveTheirOwnCgHeights) {
    test::TempDir dir;
    test::writeFile(dir / "A320" / "aircraft.cfg",
                    "[fltsim.0]\ntitle=Standin A320 One\n[fltsim.1]\ntitle = Standin A320 Two\n"
                    "[contact_points]\nstatic_cg_height = 9.2 ; feet\n");
    test::writeFile(dir / "B738" / "aircraft.cfg", "[fltsim.0]\ntitle=Standin B738\n");
    const auto models = standin::readLiveryModels(dir.path().string());
    ASSERT_EQ(models.size(), 3u);
    EXPECT_DOUBLE_EQ(models.at("Standin A320 One"), 9.2);
    EXPECT_DOUBLE_EQ(models.at("Standin A320 Two"), 9.2);
    EXPECT_DOUBLE_EQ(models.at("Standin B738"), standin::drawnCgFeet("B738"));
    for (const char* folder : {"B738", "A320", "DH8D", "C172", "B77W", "E190"}) {
        const double cg = standin::drawnCgFeet(folder);
        EXPECT_GE(cg, 7.5) << folder;
        EXPECT_LE(cg, 13.0) << folder;
    }
}
