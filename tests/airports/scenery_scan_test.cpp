/*
 * Tests the add-on scenery scan. A scanner built from a setup of callbacks walks folders of BGL
 * files, which come either from named fixtures or from a small text description. It reports each
 * airport to a ScanLog and writes one XML file per airport into a folder chosen by how the airport
 * is linked. readAirportXml parses those files back into parameters and stands so the tests can
 * compare exact text. Later tests cover the afolder parameters that choose the folders and
 * runSceneryScan inside a temporary program folder, including the scan log file, the archive and
 * the cleared SCAN_AIRPORTS setting. Tests that touch the process-wide parameters reset them
 * before and after.
 */
#include "airports/scenery_scan.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "airports/bgl_fixture.h"
#include "airports/zip_entries.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/user_error.h"
#include "support/test_support.h"

namespace lks {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Publishers by folder name, as the reference database would tell them.
SceneryScanSetup testSetup(const fs::path& airports, const fs::path& stock, unsigned workers = 2) {
    SceneryScanSetup s;
    // A publisher comes from a substring of the path: paths with the first folder name map to the
    // sim add-on publisher, paths with the second map to a third-party publisher, and all others
    // map to an empty string. The helipad test expects that empty case to be written as publisher
    // "unknown".
    s.publisherOf = [](const fs::path& p) -> std::string {
        const std::string text = p.string();
        if (text.find("ORBX") != std::string::npos) return "simaddon";
        if (text.find("FlyTampa") != std::string::npos) return "FlyTampa";
        return "";
    };
    // Only LOWI counts as a sim add-on airport, and only EHAM and LSZH as third-party airports of
    // that one publisher; any other code, such as KBOS, is unlinked.
    s.isSimAddonAirport = [](std::string_view icao) { return icao == "LOWI"; };
    s.isThirdPartyAirport = [](std::string_view pub, std::string_view icao) {
        return pub == "FlyTampa" && (icao == "EHAM" || icao == "LSZH");
    };
    // By default no airport has an archived file, so the archive comparison never blocks a write;
    // ArchivedFileComparison replaces this callback.
    s.archivedStandCount = [](std::string_view, std::string_view) { return std::optional<int>(); };
    s.stockScenery = stock;
    s.airportsFolder = airports;
    // workers stays at 2 unless a test passes more; the many-files test passes 4 so that several
    // files of one airport are read at the same time.
    s.workers = workers;
    return s;
}

// Every attribute is kept as the text written to the XML, so tests check exact formatting such as
// "52.300000" and "270.0".
struct ParkPos {
    std::string name, latitude, longitude, heading, radius, flags;
};

struct AirportXml {
    std::map<std::string, std::string> parameters;
    std::vector<ParkPos> stands;
};

// Parameters become a name-to-value map, and stands keep file order. Each stand's id is also
// checked to count up from 1 with no gaps.
AirportXml readAirportXml(const fs::path& file) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(file.c_str())) << file;
    AirportXml out;
    for (auto p : doc.child("root").child("parameters").children("parameter"))
        out.parameters[p.attribute("name").as_string()] = p.attribute("value").as_string();
    int id = 0;
    for (auto p : doc.child("root").child("parkpositions").children("parkpos")) {
        EXPECT_EQ(p.attribute("id").as_int(), ++id);
        std::string flags;
        // Only the cargo, ramp and heli attributes that are present are collected, each as
        // "name=value " with a trailing space; a stand with none of them gives "".
        for (const char* f : {"cargo", "ramp", "heli"})
            if (p.attribute(f)) flags += std::string(f) + "=" + p.attribute(f).as_string() + " ";
        out.stands.push_back({p.attribute("name").as_string(), p.attribute("latitude").as_string(),
                              p.attribute("longitude").as_string(), p.attribute("heading").as_string(),
                              p.attribute("radius").as_string(), flags});
    }
    return out;
}

// Joining with newlines lets HasSubstr search the whole log, and a pattern ending in "\n" checks
// that a line ends at that point.
std::string joined(const std::vector<std::string>& lines) { return fmt::format("{}", fmt::join(lines, "\n")); }

// Each test gets a fresh temporary root. stock() lies inside addons(), so a walk of addons()
// reaches the stock folder and must skip it in Addon mode.
class SceneryScanTest : public testing::Test {
protected:
    fs::path addons() const { return root / "addons"; }
    fs::path airports() const { return root / "airports"; }
    fs::path stock() const { return root / "addons" / "sim" / "Scenery"; }
    void put(const std::string& relative, const std::string& fixture) {
        test::writeBytes(addons() / relative, test::bglFixture(fixture));
    }
    test::TempDir root;
    ScanLog log;
};

// Of the eight files placed, three are scanned (filesFound is 3): the two airport files and the
// zero-length broken.bgl. The statics and _heliports folders, the .off extension, the stock folder
// and readme.txt are all skipped.
TEST_F(SceneryScanTest, WalkSkipsAndWritesOneFilePerAirport) {
    put("FlyTampa/EHAM/scenery/AF2_EHAM.bgl", "suffixes_airlines");
    put("ORBX/LOWI/scenery/lowi.BGL", "parking_count_65535");
    put("FlyTampa/EHAM/statics/AF2_EHAM.bgl", "two_airports");     // statics
    put("Other_heliports/scenery/pads.bgl", "two_airports");        // _heliports
    put("FlyTampa/EHAM/scenery/AF2_EHAM.bgl.off", "two_airports");  // not .bgl
    put("sim/Scenery/0301/scenery/APX47.bgl", "two_airports");      // stock, not in add-on mode
    put("FlyTampa/EHAM/scenery/broken.bgl", "zero_length");
    test::writeFile(addons() / "FlyTampa" / "readme.txt", "hello");

    SceneryScanner scanner(testSetup(airports(), stock()), log);
    scanner.walkFolder(addons(), SceneryMode::Addon);

    EXPECT_EQ(scanner.thirdPartyAirports(), (std::set<std::string>{"EHAM"}));
    EXPECT_EQ(scanner.simAddonAirports(), (std::set<std::string>{"LOWI"}));
    EXPECT_EQ(scanner.filesFound(), 3u);
    const auto lines = log.lines();
    const std::string text = joined(lines);
    EXPECT_EQ(lines.at(0), "Scanning for addon  airports in " + addons().string());
    for (const std::string expected :
         {"thirdparty airport EHAM linked to FlyTampa", "Generated EHAM: 4 positions",
          "simaddon airport LOWI linked to sim add-on airports", "Generated LOWI: 3 positions",
          "Error: parking entry 4 of 65535 at ", "broken.bgl is not a valid BGL file (0 bytes), skipped"})
        EXPECT_THAT(text, HasSubstr(expected));
    // The 7 lines are the header, a link line and a Generated line for each of the two airports,
    // the parking-count error and the broken-file line; any extra line means a skipped file was
    // reported.
    EXPECT_EQ(lines.size(), 7u) << text;
    // Every skipped .bgl uses the two_airports fixture, so an LSZH.xml here would show that one of
    // them was read.
    EXPECT_FALSE(fs::exists(airports() / "my_thirdparty" / "LSZH.xml")) << "statics, heliports and stock are skipped";

    // The third-party airport EHAM is written to my_thirdparty, while the sim add-on airport LOWI
    // is written to the other folder checked at the end of this test.
    const AirportXml eham = readAirportXml(airports() / "my_thirdparty" / "EHAM.xml");
    EXPECT_EQ(eham.parameters.at("publisher"), "FlyTampa");
    EXPECT_EQ(eham.parameters.at("airport_name"), "EHAM");
    EXPECT_EQ(eham.parameters.at("num_parkpos"), "4");
    EXPECT_EQ(eham.parameters.at("altitude"), "-11");
    EXPECT_EQ(eham.parameters.at("handmade"), "0");
    // BGLpath records the full path of the file that supplied the stands.
    EXPECT_EQ(eham.parameters.at("BGLpath"), (addons() / "FlyTampa/EHAM/scenery/AF2_EHAM.bgl").string());
    ASSERT_EQ(eham.stands.size(), 4u);
    EXPECT_EQ(eham.stands[0].name, "D5");
    EXPECT_EQ(eham.stands[0].latitude, "52.300000");
    EXPECT_EQ(eham.stands[0].longitude, "4.760000");
    // Latitude and longitude are written with six decimals, and heading and radius with one.
    EXPECT_EQ(eham.stands[0].heading, "270.0");
    EXPECT_EQ(eham.stands[0].radius, "36.0");
    EXPECT_EQ(eham.stands[0].flags, "");  // a heavy gate: no cargo, no ramp
    EXPECT_EQ(eham.stands[3].name, "D7");
    EXPECT_TRUE(fs::exists(airports() / "my_ORBX" / "LOWI.xml"));
}

// Stands sort by their number, not as text: the file lists g10, g9, g2 and the XML holds g2, g9,
// g10, whereas text order would put "10" before "2". The flags follow the stand type: ramp_cargo
// gives cargo and ramp, ramp_ga gives ramp only, and gate_small gives neither.
TEST_F(SceneryScanTest, StandsSortedByNumberWithHelipadsLast) {
    put("Misc/a.bgl", "helipad");
    // In the text description, the name prefix g and the number 10 combine into the stand name
    // "g10".
    test::writeBytes(addons() / "FlyTampa" / "b.bgl", test::bglFromText(R"(airport LSZH alt 1416
stand g 10 ramp_cargo 47.45 8.55
stand g 9 ramp_ga 47.4501 8.5501
stand g 2 gate_small 47.4502 8.5502
)"));
    SceneryScanner scanner(testSetup(airports(), stock()), log);
    scanner.walkFolder(addons(), SceneryMode::Addon);
    const AirportXml lszh = readAirportXml(airports() / "my_thirdparty" / "LSZH.xml");
    std::vector<std::string> names, flags;
    for (const auto& s : lszh.stands) names.push_back(s.name), flags.push_back(s.flags);
    EXPECT_EQ(names, (std::vector<std::string>{"g2", "g9", "g10"}));
    EXPECT_EQ(flags, (std::vector<std::string>{"", "ramp=1 ", "cargo=1 ramp=1 "}));
    // EGLC from Misc/a.bgl has no publisher match, yet its file still lands in my_thirdparty.
    const AirportXml eglc = readAirportXml(airports() / "my_thirdparty" / "EGLC.xml");
    // Of EGLC's 3 stands, 2 are helipads; with helipads sorted last, index 0 is the ordinary stand
    // and index 1 is the first helipad. Helipads carry heli=1 and a radius of 15.0.
    ASSERT_EQ(eglc.stands.size(), 3u);
    EXPECT_EQ(eglc.stands[1].name, "helipad1");
    EXPECT_EQ(eglc.stands[1].flags, "heli=1 ");
    EXPECT_EQ(eglc.stands[1].radius, "15.0");
    EXPECT_EQ(eglc.parameters.at("publisher"), "unknown");  // no publisher group matches its path
    EXPECT_THAT(joined(log.lines()), HasSubstr("Generated EGLC: 3 positions, of which 2 helipads"));
}

// Damaged files each give one line naming the file, and the scan goes on.
TEST_F(SceneryScanTest, DamagedFilesGiveOneLineEach) {
    // Each fixture name is also its file name, so counting the log lines that contain "<name>.bgl"
    // checks for exactly one report per damaged file.
    const std::vector<std::string> damaged{"record_too_long", "records_past_end", "subsections_past_end",
                                           "zero_length",     "not_bgl",          "header_size"};
    for (const auto& name : damaged) put("FlyTampa/" + name + ".bgl", name);
    put("FlyTampa/zz_good.bgl", "suffixes_airlines");
    SceneryScanner scanner(testSetup(airports(), stock()), log);
    scanner.walkFolder(addons(), SceneryMode::Addon);
    const auto lines = log.lines();
    for (const auto& name : damaged) {
        const auto n = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(name + ".bgl") != std::string::npos;
        });
        EXPECT_EQ(n, 1) << name << "\n" << joined(lines);
    }
    // EHAM comes from zz_good.bgl, so finding it shows that the damaged files did not stop the
    // walk.
    EXPECT_EQ(scanner.thirdPartyAirports(), (std::set<std::string>{"EHAM"}));
}

// The archived file of a linked airport decides whether a new file is worth writing.
TEST_F(SceneryScanTest, ArchivedFileComparison) {
    // The fixture yields 4 stands. With no archived file, the new file is written. An archived
    // count of 3 is smaller, so the file is written and the "has more" line logged. Counts of 4
    // and 9 are equal or larger, so nothing is written and no line appears.
    struct Case {
        std::optional<int> archived;
        bool generated;
        bool larger;  // the "has more" line
    };
    for (const Case& c : {Case{std::nullopt, true, false}, Case{3, true, true}, Case{4, false, false},
                          Case{9, false, false}}) {
        // Each case gets its own folder and log, so a file written by one case cannot satisfy the
        // check of another.
        test::TempDir folder;
        ScanLog lines;
        auto setup = testSetup(folder / "airports", folder / "sim");
        // The replacement callback also checks that the scanner asks with the airport's code and
        // its publisher.
        setup.archivedStandCount = [&](std::string_view icao, std::string_view source) {
            EXPECT_EQ(icao, "EHAM");
            EXPECT_EQ(source, "FlyTampa");
            return c.archived;
        };
        SceneryScanner scanner(setup, lines);
        test::writeBytes(folder / "FlyTampa" / "x.bgl", test::bglFixture("suffixes_airlines"));
        // scanFile scans one file directly, with no folder walk.
        scanner.scanFile(folder / "FlyTampa" / "x.bgl", SceneryMode::Addon);
        const std::string text = joined(lines.lines());
        EXPECT_EQ(fs::exists(folder / "airports" / "my_thirdparty" / "EHAM.xml"), c.generated) << text;
        EXPECT_EQ(text.find("   EHAM has 4 parkpos while archived one has 3") != std::string::npos, c.larger) << text;
    }
}

// KBOS is in no publisher's list, so the log says it does not exist for that publisher, yet its
// file is still generated. The "1 position\n" pattern checks the singular wording. KJFK has no
// parking, so it is only named in the log and gets no XML.
TEST_F(SceneryScanTest, UnlinkedAndEmptyAirports) {
    test::writeBytes(addons() / "FlyTampa" / "x.bgl", test::bglFromText(R"(airport KBOS
stand g 1 gate_small 42.36 -71.0
airport KJFK no_parking
)"));
    SceneryScanner scanner(testSetup(airports(), stock()), log);
    scanner.walkFolder(addons(), SceneryMode::Addon);
    const std::string text = joined(log.lines());
    EXPECT_THAT(text, HasSubstr("thirdparty FlyTampa KBOS does not exist"));
    EXPECT_THAT(text, HasSubstr("Generated KBOS: 1 position\n"));
    EXPECT_THAT(text, HasSubstr("KJFK in "));
    EXPECT_FALSE(fs::exists(airports() / "my_thirdparty" / "KJFK.xml"));
}

// Several files of one airport, read at once: each generation of the file
// waits for the one before, the file is always whole, and the largest list wins.
TEST_F(SceneryScanTest, OneAirportInManyFilesGivesOneWholeFile) {
    // File n holds n*20 stands, from 20 up to 480. Its name uses (n*7)%24; since 7 and 24 share no
    // factor, the 24 files get the distinct names part00 to part23. For example n=1 becomes part07
    // with 20 stands and n=24 becomes part00 with 480, so the largest file is not last by name.
    for (int n = 1; n <= 24; ++n) {
        std::string description = "airport LSZH alt 1416\n";
        for (int i = 0; i < n * 20; ++i) description += fmt::format("stand g {} 8 47.45 8.55\n", i + 1);
        test::writeBytes(addons() / "FlyTampa" / fmt::format("part{:02}.bgl", (n * 7) % 24), test::bglFromText(description));
    }
    SceneryScanner scanner(testSetup(airports(), stock(), 4), log);
    scanner.walkFolder(addons(), SceneryMode::Addon);
    const AirportXml lszh = readAirportXml(airports() / "my_thirdparty" / "LSZH.xml");
    // 480 stands is the largest list, from n=24, and the file must hold exactly that many: it
    // cannot mix stands from several files.
    EXPECT_EQ(lszh.stands.size(), 480u);
    EXPECT_EQ(lszh.parameters.at("num_parkpos"), "480");
    // Every entry in the folder must be LSZH.xml, so any temporary file left by a concurrent write
    // fails this loop.
    for (const auto& entry : fs::directory_iterator(airports() / "my_thirdparty"))
        EXPECT_EQ(entry.path().filename(), "LSZH.xml") << "no temporary file is left";
}

// afolder3 is rejected with code 99 when it is the stock Scenery folder, lies below it, or is the
// same path in different case. A sibling folder whose name only starts with "Scenery" is accepted,
// as is an unrelated folder.
TEST(SceneryFolders, ParameterErrors) {
    resetParametersToDefaults();
    test::TempDir dir;
    test::CapturedLog captured;
    const fs::path stock = dir / "Prepar3D v5" / "Scenery";
    struct Case {
        std::string value;
        int code;  // 0: accepted
    };
    for (const Case& c : {Case{(dir / "Addon Scenery").string(), 0}, Case{stock.string(), 99},
                          Case{(stock / "0301").string(), 99}, Case{(dir / "prepar3d v5" / "SCENERY" / "x").string(), 99},
                          Case{(dir / "Prepar3D v5" / "Scenery2").string(), 0}}) {
        // Index 3 of params::afolder is the parameter named "afolder3" in the messages.
        params::afolder[3].set(c.value);
        try {
            const auto folders = collectAirportFolders(stock);
            // This check fails when a path that should be rejected is accepted instead.
            EXPECT_EQ(c.code, 0) << c.value;
            ASSERT_EQ(folders.size(), 1u);
            EXPECT_EQ(folders[0].parameter, "afolder3");
        } catch (const UserErrorException& e) {
            EXPECT_EQ(e.code(), c.code) << c.value;
            EXPECT_STREQ(e.what(), "parameter afolder3 points to stock airports instead of add-on airports!");
        }
    }
    EXPECT_TRUE(captured.contains("From parameter afolder3: " + (dir / "Addon Scenery").string()));
    // After the reset only afolder3 was set, so clearing it leaves no add-on folder and the call
    // must throw code 48.
    params::afolder[3].set("");
    try {
        collectAirportFolders(stock);
        FAIL() << "expected 48";
    } catch (const UserErrorException& e) {
        EXPECT_EQ(e.code(), 48);
        EXPECT_STREQ(e.what(), "Exit Larkspan_P3D first!   Then set one or more afolder parameters to your add-on "
                               "airports, see Manual 6.2");
    }
    // Resetting again keeps these values away from later tests in the same process.
    resetParametersToDefaults();
}

}  // namespace
}  // namespace lks

namespace lks {
namespace {

// The whole scan in a program folder: the scan log file, the counts, the
// archive and the cleared setting.
TEST(SceneryScanEntry, ScanOfTwoFoldersEndToEnd) {
    resetParametersToDefaults();
    test::TempDir program;
    test::TempDir scenery;
    test::CapturedLog log;
    // The parameters path and the current directory both point into program, so the scan's
    // relative paths, such as the "airports" folder given to testSetup and output/info, resolve
    // there.
    setParametersPath(program / "parameters.xml");
    test::ScopedCurrentDir cwd(program.path());
    fs::create_directories(program / "output" / "info");
    // The leftover log and XML stand for a previous scan: the log must be replaced rather than
    // appended to, and OLD1.xml must be deleted.
    test::writeFile(program / "output" / "info" / "AirportsScanLog.txt", "previous scan\n");
    test::writeFile(program / "airports" / "my_thirdparty" / "OLD1.xml", "from the previous scan");
    test::writeBytes(scenery / "FlyTampa" / "EHAM" / "AF2_EHAM.bgl", test::bglFixture("suffixes_airlines"));
    test::writeBytes(scenery / "ORBX" / "LOWI" / "LOWI.bgl", test::bglFixture("parking_count_65535"));
    // Three folders are set, one of them missing, which gives "3 folders" in the log and a skip
    // line for the missing one.
    params::afolder[0].set((scenery / "FlyTampa").string());
    params::afolder[1].set((scenery / "missing").string());
    params::afolder[4].set((scenery / "ORBX").string());
    params::SCAN_AIRPORTS.set(true);

    // The second argument treats every airport as known. Even so, the archive holds only EHAM,
    // because LOWI is linked as a sim add-on airport rather than a third-party one.
    runSceneryScan(testSetup("airports", scenery / "sim" / "Scenery"), [](std::string_view) { return true; });

    EXPECT_FALSE(params::SCAN_AIRPORTS.value());
    EXPECT_FALSE(fs::exists(program / "airports" / "my_thirdparty" / "OLD1.xml"));
    EXPECT_TRUE(fs::exists(program / "airports" / "my_ORBX" / "LOWI.xml"));
    const std::string scanLog = test::readFile(program / "output" / "info" / "AirportsScanLog.txt");
    EXPECT_THAT(scanLog, testing::Not(HasSubstr("previous scan")));
    EXPECT_THAT(scanLog, HasSubstr("missing does not exist, skipped!\n"));
    EXPECT_THAT(scanLog, HasSubstr("Generated EHAM: 4 positions\n"));
    EXPECT_THAT(scanLog, HasSubstr("Generated LOWI: 3 positions\n"));
    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr("++++++++++++++++++++++++ airports scan manual  starts"));
    EXPECT_THAT(text, HasSubstr("The scan will search 3 folders"));
    EXPECT_THAT(text, HasSubstr(fs::path("output/info/AirportsScanLog.txt").string() + " written"));
    EXPECT_THAT(text, HasSubstr("-------------------------- airports scan ends"));
    EXPECT_EQ(test::zipEntries(program / "output" / "tblo" / "tblo.zip").size(), 1u);  // EHAM only: LOWI is the vendor's
    // The cleared SCAN_AIRPORTS is checked both in memory and in the saved parameters.xml.
    EXPECT_THAT(test::readFile(program / "parameters.xml"), HasSubstr(R"(name="SCAN_AIRPORTS" value="false")"));
    resetParametersToDefaults();
}

// With only an empty folder to scan, no airport is found: the whole tblo folder, including the old
// zip, is removed, a warning is logged and SCAN_AIRPORTS is still cleared.
TEST(SceneryScanEntry, NothingFoundRemovesTheArchiveFolder) {
    resetParametersToDefaults();
    test::TempDir program;
    test::CapturedLog log;
    setParametersPath(program / "parameters.xml");
    test::ScopedCurrentDir cwd(program.path());
    test::writeFile(program / "output" / "tblo" / "tblo.zip", "old");
    fs::create_directories(program / "empty");
    params::afolder[0].set((program / "empty").string());
    runSceneryScan(testSetup("airports", program / "sim" / "Scenery"), [](std::string_view) { return true; });
    EXPECT_FALSE(fs::exists(program / "output" / "tblo"));
    EXPECT_TRUE(log.contains("Warning: Scan has not found any add-on airports"));
    EXPECT_FALSE(params::SCAN_AIRPORTS.value());
    resetParametersToDefaults();
}

}  // namespace
}  // namespace lks
