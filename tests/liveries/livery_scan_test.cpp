/*
 * Tests the livery scan at three levels. LiveryScanner::walkFolder reads aircraft.cfg files made
 * by the fixture's writeAircraftFolder, returns the accepted Livery records and files every
 * rejection into a per-kind ScanList report. The steps after a walk (applyRegistrationRecords,
 * keepBestPriority, sortLiveries) are run by hand on prepared vectors. The full gf_scanLiveries is
 * driven through the folder parameters, and the tests check the liveries XML, the report files in
 * the info folder and the UserErrorException codes it throws.
 */
#include "liveries/livery_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/text_encoding.h"
#include "core/user_error.h"
#include "liveries/livery_cfg_scan.h"
#include "liveries/livery_list_xml.h"
#include "livery_fixture.h"

namespace lks {
namespace {

namespace fs = std::filesystem;
using test::CfgSectionText;
using test::writeAircraftFolder;
using testing::HasSubstr;

class LiveryScanTest : public testing::Test {
protected:
    // Walks a folder with the given priority, which each accepted livery carries.
    std::vector<Livery> scan(const fs::path& folder, uint16_t priority = 0) {
        return scanner.walkFolder(folder, priority);
    }
    const Livery* find(const std::vector<Livery>& liveries, const std::string& title) {
        for (const auto& l : liveries) {
            if (l.title == title) return &l;
        }
        return nullptr;
    }
    std::string airline(const Livery& l) { return std::string(ref.airlines().text(l.airline)); }
    std::string model(const Livery& l) { return std::string(ref.models().text(l.model)); }
    // Joins the lines of every report list, cast from 0 up to kScanListCount, into one text used
    // as a failure message.
    std::string allReports() {
        std::string all;
        for (int i = 0; i < kScanListCount; ++i) {
            for (const auto& line : scanner.reports().lines(static_cast<ScanList>(i))) all += line + "\n";
        }
        return all;
    }

    test::CapturedLog log;
    test::TempDir dir;
    test::RefDbFixture ref;
    // The scanner is built with one excluded title, "Do Not Use Me", whose sections are skipped
    // without any remark.
    LiveryScanner scanner{ref.db(), {"Do Not Use Me"}, 2};
};

TEST_F(LiveryScanTest, SectionFieldsAirlineCodesAndRegistrations) {
    // Eight sections are written and five must be accepted. "Reserved" (code RFO) vanishes without
    // any report, "Bad Id" has an invalid atc_id, and "Do Not Use Me" is excluded.
    writeAircraftFolder(dir / "a320", "A320",
                        {
                            {"\xC2\xA0Swiss A320 HB-JLT\xC2\xA0", "SWR", "HB-JLT"},
                            {"BA A320", "BAWC,BAW", "N123,N124"},
                            {"Reserved", "RFO"},
                            {"Bad Id", "SWR", "AB*1"},
                            {"Do Not Use Me", "SWR"},
                            {"Cargo Swiss", "SWRX", "", "GATE,cargo"},
                            {"Generic A320", "ZZZ", "HB-XXX"},
                            {"Unknown airline", "QQQ"},
                        });
    auto liveries = scan(dir.path());
    ASSERT_EQ(liveries.size(), 5u) << allReports();

    const Livery* swiss = find(liveries, "Swiss A320 HB-JLT");
    ASSERT_NE(swiss, nullptr);
    EXPECT_EQ(swiss->registration, "HB-JLT");
    EXPECT_EQ(airline(*swiss), "SWR");
    EXPECT_EQ(model(*swiss), "A320");
    EXPECT_TRUE(log.contains("There are spaces around title"));

    // From the code list "BAWC,BAW" the livery ends up with BAW. With two registrations given, it
    // keeps none.
    const Livery* ba = find(liveries, "BA A320");
    ASSERT_NE(ba, nullptr);
    EXPECT_EQ(airline(*ba), "BAW");
    EXPECT_EQ(ba->registration, "");

    // The SWRX code with a cargo parking code yields airline SWR and a cargo livery.
    const Livery* cargo = find(liveries, "Cargo Swiss");
    ASSERT_NE(cargo, nullptr);
    EXPECT_TRUE(cargo->cargo);
    EXPECT_EQ(airline(*cargo), "SWR");

    const Livery* generic = find(liveries, "Generic A320");
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->registration, "") << "a generic livery carries no registration";

    // An unknown airline is reported, and the livery falls back to PVT.
    const Livery* unknown = find(liveries, "Unknown airline");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(airline(*unknown), "PVT");
    // The report line starts with the unknown code padded by spaces before " in ".
    EXPECT_THAT(scanner.reports().lines(ScanList::InvalidAirlines),
                testing::ElementsAre(testing::StartsWith("QQQ          in ")));

    auto incomplete = scanner.reports().lines(ScanList::IncompleteSections);
    std::string joined = testing::PrintToString(incomplete);
    EXPECT_THAT(joined, HasSubstr("invalid atc_id=AB*1 in: "));
    EXPECT_THAT(joined, Not(HasSubstr("Reserved"))) << "RFO drops silently";
    EXPECT_THAT(joined, Not(HasSubstr("Do Not Use Me")));
    EXPECT_THAT(allReports(), Not(HasSubstr("RFO")));
}

// File-level faults: a cfg with no fltsim section, a section number above 10000 that spoils its
// whole file, and a missing or unknown atc_model. There is also a model that gets fixed, a folder
// under "airports" and a cfg named Sim.CFG.
TEST_F(LiveryScanTest, FileLevelProblems) {
    test::writeFile(dir / "empty" / "aircraft.cfg", "[General]\natc_model=A320\n");
    writeAircraftFolder(dir / "big", "A320", {{"Fine A320", "SWR"}});
    // Appending section 10001 makes the whole file invalid, so "Fine A320" is not returned either.
    test::writeFile(dir / "big" / "aircraft.cfg",
                    test::readFile(dir / "big" / "aircraft.cfg") + "[fltsim.10001]\ntitle=Too far\n");
    writeAircraftFolder(dir / "nomodel", "", {{"No model", "SWR"}});
    writeAircraftFolder(dir / "unknownmodel", "ZZ99", {{"Unknown model", "SWR"}});
    writeAircraftFolder(dir / "fixed", "B77L", {{"Swiss 777", "SWR"}});
    writeAircraftFolder(dir / "airports" / "hidden", "A320", {{"In an airport folder", "SWR"}});
    writeAircraftFolder(dir / "cfgname", "A320", {{"Renamed", "SWR"}});
    fs::rename(dir / "cfgname" / "aircraft.cfg", dir / "cfgname" / "Sim.CFG");

    // Only the fixed B77L livery and the one in Sim.CFG survive. Six cfg files are counted: every
    // one except the file inside the airports folder.
    auto liveries = scan(dir.path());
    std::vector<std::string> titles;
    for (const auto& l : liveries) titles.push_back(l.title);
    EXPECT_THAT(titles, testing::UnorderedElementsAre("Swiss 777", "Renamed"));

    EXPECT_THAT(scanner.reports().lines(ScanList::EmptyCfgFiles),
                testing::ElementsAre((dir / "empty" / "aircraft.cfg").string()));
    std::string invalid = testing::PrintToString(scanner.reports().lines(ScanList::InvalidCfgFiles));
    EXPECT_THAT(invalid, HasSubstr("contains a [fltsim.x] section with a number < 0 or > 10000"));
    EXPECT_THAT(invalid, HasSubstr("Line atc_model= is missing in [General] section of "));
    EXPECT_THAT(scanner.reports().lines(ScanList::InvalidModels), testing::ElementsAre(HasSubstr("ZZ99")));
    EXPECT_THAT(scanner.reports().lines(ScanList::ModelFixes),
                testing::ElementsAre(testing::MatchesRegex("Model fix: B77L found in .* changed into B77W")));
    const Livery* fixed = find(liveries, "Swiss 777");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(model(*fixed), "B77W");
    EXPECT_EQ(scanner.progress().filesFound.load(), 6u) << "the airport folder is not entered";
}

// Every section written on the B744 is rejected for its own reason. A 747 is heavy, and without an
// airline it gets no private fallback. Of the two "Shared title" sections, in different folders,
// only one is kept, and the other is reported as a duplicate.
TEST_F(LiveryScanTest, SectionRejections) {
    std::string longTitle(256, 'T');
    writeAircraftFolder(dir / "one", "B744",
                        {
                            {"Heavy without airline"},
                            {"Heavy unknown reg", "", "HB-ZZZ"},
                            {"Twice", "SWR", "", "", "1", "title=Twice again\n"},
                            {longTitle, "SWR"},
                            {"Missing texture", "SWR"},
                            {"Shared title", "SWR"},
                        });
    fs::remove_all(dir / "one" / "texture.1");
    fs::create_directories(dir / "one" / "texture.1");
    // The cfg text is edited so that the "Missing texture" section points at a texture folder that
    // does not exist.
    test::writeFile(dir / "one" / "aircraft.cfg",
                    [&] {
                        std::string cfg = test::readFile(dir / "one" / "aircraft.cfg");
                        auto pos = cfg.find("title=Missing texture\nsim=x\nmodel=x\ntexture=1");
                        cfg.replace(pos, 44, "title=Missing texture\nsim=x\nmodel=x\ntexture=9");
                        return cfg;
                    }());
    writeAircraftFolder(dir / "two", "A320", {{"Shared title", "BAW"}});

    auto liveries = scan(dir.path());
    ASSERT_EQ(liveries.size(), 1u) << allReports();
    EXPECT_EQ(liveries[0].title, "Shared title");

    std::string joined = testing::PrintToString(scanner.reports().lines(ScanList::IncompleteSections));
    EXPECT_THAT(joined, HasSubstr("'Heavy without airline' '"));
    EXPECT_THAT(joined, HasSubstr("has no airline and no regcode info"));
    EXPECT_THAT(joined, HasSubstr("has no airline and regcode not in dbase"));
    EXPECT_THAT(joined, HasSubstr("has more than one title key"));
    EXPECT_THAT(joined, HasSubstr("too long for the simulator"));
    EXPECT_THAT(joined, HasSubstr(" or related path does not exist: "));
    EXPECT_THAT(joined, HasSubstr("title 'Shared title' already exists"));
}

// A private C172 takes a registration only when a whole word of its title matches a record;
// "Cessna 172 plain" stays PVT with no registration.
TEST_F(LiveryScanTest, PrivateAircraftFindTheirRegistrationInTheTitle) {
    writeAircraftFolder(dir / "c172", "C172", {{"Cessna 172 N123", ""}, {"Cessna 172 plain", ""}});
    auto liveries = scan(dir.path());
    ASSERT_EQ(liveries.size(), 2u) << allReports();
    const Livery* withReg = find(liveries, "Cessna 172 N123");
    ASSERT_NE(withReg, nullptr);
    EXPECT_EQ(withReg->registration, "N123");
    EXPECT_EQ(airline(*withReg), "PVT");
    EXPECT_EQ(airline(*find(liveries, "Cessna 172 plain")), "PVT");
}

// Registrations found in titles, against records like the shipped ones:
// military serials without letters, a serial that is also a year.
TEST(LiveryScanTitles, ARegistrationInATitleIsAWholeWordOfAFittingAircraft) {
    test::CapturedLog log;
    test::TempDir dir;
    // The inline database marks A332, A333 and B748 as heavy and A332 and A333 as similar types.
    // It also holds records for the numeric serials 02, 2020, 747 and 810, and for B-HLM and N123.
    test::writeFile(dir / "db.xml", R"(<root>
  <aircrafts><aircraft types="A332,A333,AN26,B748,C130,C172,GLF5"/></aircrafts>
  <cargo_types><cargo_type types="C130"/></cargo_types>
  <heavy><hvy types="A332,A333,B748"/></heavy><large><lar types="AN26,C130"/></large>
  <buzjet><bzj types="GLF5"/></buzjet><high_performance><hpf types="ZZZZ"/></high_performance>
  <rotorcraft><rot types="ZZZZ"/></rotorcraft>
  <similar_types><similar types="A332,A333"/></similar_types>
  <ICAO_airlines><ICAO codes="CGX,CPA,CTM,HAF,ROF,PVT,ZZZ"/></ICAO_airlines>
  <cargo_operators><ICAO codes="HAF"/></cargo_operators>
  <simaddonsP3D><simaddonP3D arpts="LSZH"/></simaddonsP3D>
  <dbase>
    <d r="02" a="CGX" m="GLF5" o="CGX" c="false"/><d r="2020" a="CTM" m="A332" o="CTM" c="false"/>
    <d r="747" a="HAF" m="C130" o="HAF" c="true"/><d r="810" a="ROF" m="AN26" o="ROF" c="false"/>
    <d r="B-HLM" a="CPA" m="A333" o="CPA" c="false"/><d r="N123" a="PVT" m="C172" o="" c="false"/>
  </dbase>
</root>)");
    CodeTable models("models"), airlines("airlines");
    ReferenceDatabase db(models, airlines);
    ASSERT_TRUE(db.loadPlain(dir / "db.xml"));
    struct Case {
        const char* title;
        const char* atcModel;
        const char* airline;  // "" : rejected
        const char* registration;
    } cases[] = {
        {"Cessna 172 2020 Edition", "C172", "PVT", ""},
        {"Airbus A330-200 2020", "A332", "", ""},
        {"Boeing 747-8 BBJ", "B748", "", ""},
        {"Antonov 810 Private", "AN26", "PVT", ""},
        {"Cessna 172 N123", "C172", "PVT", "N123"},
        {"Cessna 172 XN123", "C172", "PVT", ""},
        {"Airbus A330-343 Cathay B-HLM", "A333", "CPA", "B-HLM"},
        {"Airbus A330-243 Cathay B-HLM", "A332", "CPA", "B-HLM"},
        {"Gulfstream G550 B-HLM", "GLF5", "PVT", ""},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each case gets its own numbered folder, so every title sits in its own aircraft.cfg.
        test::writeAircraftFolder(dir / "pack" / std::to_string(i++), c.atcModel, {{c.title}});
    }
    // No excluded titles here, so every rejection comes from the records or the title rules.
    LiveryScanner scanner(db, {}, 2);
    auto liveries = scanner.walkFolder(dir / "pack", 0);
    for (const auto& c : cases) {
        auto it = std::find_if(liveries.begin(), liveries.end(), [&](const Livery& l) { return l.title == c.title; });
        if (std::string(c.airline).empty()) {
            EXPECT_EQ(it, liveries.end()) << c.title << ": a heavy without airline is not a private aircraft";
            continue;
        }
        ASSERT_NE(it, liveries.end()) << c.title;
        EXPECT_EQ(airlines.text(it->airline), c.airline) << c.title;
        EXPECT_EQ(models.text(it->model), c.atcModel) << c.title;
        EXPECT_EQ(it->registration, c.registration) << c.title;
    }
}

// A lower-case atc_model is upper-cased, and the change is reported as a model fix.
TEST_F(LiveryScanTest, TypeCodesAsPublishersWriteThem) {
    writeAircraftFolder(dir / "lower", "b738", {{"Lower-case type", "SWR"}});
    auto liveries = scan(dir.path());
    ASSERT_NE(find(liveries, "Lower-case type"), nullptr) << allReports();
    EXPECT_EQ(model(*find(liveries, "Lower-case type")), "B738");
    EXPECT_THAT(scanner.reports().lines(ScanList::ModelFixes),
                testing::Contains(testing::MatchesRegex("Model fix: b738 found in .* changed into B738")));
}

TEST_F(LiveryScanTest, Utf16FilesWithAndWithoutByteOrderMark) {
    // Widens each byte to two by adding a zero byte before or after it, which gives correct UTF-16
    // only for ASCII text like the cfg below.
    auto utf16 = [](const std::string& text, bool bigEndian) {
        std::string out;
        for (char c : text) {
            out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        }
        return out;
    };
    const std::string cfg = "[fltsim.0]\r\ntitle=T\r\nsim=x\r\nmodel=x\r\ntexture=1\r\natc_parking_codes=SWR\r\n"
                            "\r\n[General]\r\natc_model=A320\r\n";
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"le-bom", "\xFF\xFE" + utf16(cfg, false)},
        {"le-nobom", utf16(cfg, false)},
        {"be-bom", "\xFE\xFF" + utf16(cfg, true)},
        {"le-bom-odd", "\xFF\xFE" + utf16(cfg, false) + "\x1A"},
    };
    for (const auto& c : cases) {
        writeAircraftFolder(dir / c.name, "A320", {{"T", "SWR"}});
        test::writeFile(dir / c.name / "aircraft.cfg", c.bytes);
        std::string problem;
        auto text = readCfgText(dir / c.name / "aircraft.cfg", problem);
        ASSERT_TRUE(text.has_value()) << c.name << ": " << problem;
        EXPECT_EQ(*text, cfg) << c.name;
    }
}

// The first title is refused with a Windows-1252 remark and the 256-byte title as too long. The
// 200 two-byte characters pass, because the limit is checked on what the simulator receives, 200
// characters, not on 400 UTF-8 bytes.
TEST_F(LiveryScanTest, TitlesTheSimulatorCannotTakeAreRefusedAtScanTime) {
    std::string accented;  // 200 characters: 400 bytes of UTF-8, 200 in the simulator
    for (int i = 0; i < 200; ++i) accented += "\xC3\xA9";
    std::string tooLong(256, 'T');
    writeAircraftFolder(dir / "titles", "A320",
                        {{"Aeroflot \xD0\x90\xD1\x8D\xD1\x80\xD0\xBE\xD1\x84\xD0\xBB\xD0\xBE\xD1\x82", "SWR", "", "", "1"},
                         {accented, "SWR", "", "", "2"},
                         {tooLong, "SWR", "", "", "3"},
                         {"Caf\xC3\xA9 \xE2\x82\xAC", "SWR", "", "", "4"}});
    auto liveries = scan(dir.path());
    std::vector<std::string> titles;
    for (const auto& l : liveries) titles.push_back(l.title);
    EXPECT_THAT(titles, testing::UnorderedElementsAre(accented, "Caf\xC3\xA9 \xE2\x82\xAC"));
    std::string rejected = testing::PrintToString(scanner.reports().lines(ScanList::IncompleteSections));
    EXPECT_THAT(rejected, HasSubstr("Windows-1252"));
    EXPECT_THAT(rejected, HasSubstr("of 256 bytes is too long for the simulator"));
}

// In an MTL package the model comes from the folder name (A320) and the airline from the title's
// first word. A title without a code takes its airline from the registration's record, here SWR
// for HB-JLT. "XYZ Bad" is reported and dropped, and the cargo marker is ignored.
TEST_F(LiveryScanTest, MtlPackagesTakeTheAirlineFromTheTitle) {
    fs::path package = dir / "SimObjects" / "IVAO_MTL" / "IVAO_A320w";
    writeAircraftFolder(package, "", {{"SWR Swiss", "", "", "CARGO"}, {"--- no code", "", "HB-JLT"}, {"XYZ Bad"}});
    auto liveries = scan(dir.path());
    ASSERT_EQ(liveries.size(), 2u) << allReports();
    EXPECT_EQ(airline(liveries[0]), "SWR");
    EXPECT_EQ(model(liveries[0]), "A320");
    EXPECT_FALSE(liveries[0].cargo) << "MTL liveries are never cargo";
    EXPECT_EQ(liveries[1].registration, "HB-JLT");
    EXPECT_EQ(airline(liveries[1]), "SWR");
    EXPECT_THAT(scanner.reports().lines(ScanList::InvalidAirlines), testing::ElementsAre(HasSubstr("XYZ")));
}

// applyRegistrationRecords changes only liveries whose airline is PVT, and only when the record's
// model fits. Then keepBestPriority and sortLiveries run on the first five liveries.
TEST(LiveryScanSteps, RegistrationRecordsPriorityAndOrder) {
    test::CapturedLog log;
    test::RefDbFixture ref;
    auto& db = ref.db();
    auto mk = [&](std::string title, std::string reg, const char* a, const char* m, uint16_t prio, bool cargo) {
        return Livery{std::move(title), std::move(reg), db.airlineTable().intern(a), db.modelTable().intern(m),
                      prio, cargo};
    };
    std::vector<Livery> liveries{
        mk("Lufthansa", "D-AIBL", "DLH", "A321", 0, true),
        mk("Swiss cargo 172", "HB-ABC", "SWR", "C172", 0, false),
        mk("BAW from folder 2", "", "BAW", "B738", 1, false),
        mk("BAW from folder 0", "", "BAW", "B738", 0, false),
        mk("BAW A320 folder 2", "", "BAW", "A320", 1, false),
        mk("Private A320", "D-AIBL", "PVT", "A320", 0, false),
        mk("Private jumbo", "HB-JLT", "PVT", "B744", 0, false),
    };
    ScanReports reports;
    applyRegistrationRecords(liveries, db, reports);
    // What a livery's own aircraft.cfg says wins over a record that disagrees.
    EXPECT_EQ(db.airlineTable().text(liveries[0].airline), "DLH");
    EXPECT_EQ(db.modelTable().text(liveries[0].model), "A321");
    EXPECT_TRUE(liveries[0].cargo);
    EXPECT_FALSE(liveries[1].cargo);
    EXPECT_EQ(db.airlineTable().text(liveries[5].airline), "EZY") << "a livery without an airline takes the operator";
    EXPECT_EQ(db.airlineTable().text(liveries[6].airline), "PVT") << "the record of an A320 says nothing of a 747";
    EXPECT_THAT(reports.lines(ScanList::Conversions), testing::ElementsAre("'Private A320' D-AIBL airl PVT => EZY"));
    // Drops the two private liveries so that only the priority and ordering checks follow.
    liveries.resize(5);

    // The two BAW B738 liveries share airline and model, so the one with priority 0 stays and the
    // priority 1 one goes. The BAW A320 at priority 1 has no rival and stays. The sort then orders
    // by airline, then model: BAW A320, BAW B738, DLH, SWR.
    keepBestPriority(liveries);
    sortLiveries(liveries, db);
    std::vector<std::string> titles;
    for (const auto& l : liveries) titles.push_back(l.title);
    EXPECT_THAT(titles, testing::ElementsAre("BAW A320 folder 2", "BAW from folder 0", "Lufthansa", "Swiss cargo 172"));
}

// The whole scan through the folder parameters, into a program folder.
class FullScanTest : public testing::Test {
protected:
    // Parameters are reset and saved into the program folder, because a full scan both reads the
    // lfolder parameters and writes SCAN_LIVERIES back.
    void SetUp() override {
        resetParametersToDefaults();
        setParametersPath(program / "parameters.xml");
        paths.root = program.path();
    }
    void TearDown() override { resetParametersToDefaults(); }

    test::CapturedLog log;
    test::TempDir program;
    test::TempDir liveries;
    test::RefDbFixture ref;
    LiveryPaths paths;
};

TEST_F(FullScanTest, PrioritizedScanWritesTheListAndReports) {
    // With prioritising on, "BA 737 second" from folder 2 is dropped in favour of "BA 737 first"
    // from folder 0, which has the same airline and model.
    writeAircraftFolder(liveries / "first" / "b738", "B738", {{"BA 737 first", "BAW"}, {"Swiss 737", "SWR"}});
    writeAircraftFolder(liveries / "second" / "b738", "B738", {{"BA 737 second", "BAW"}, {"Bad", "QQQ"}});
    params::lfolder[0].set((liveries / "first").string());
    params::lfolder[2].set((liveries / "second").string());
    params::LIG_PRIORITIZE.set(true);
    params::SCAN_LIVERIES.set(true);
    // A stale Fixes.txt is planted to check that a report whose list is now empty gets removed.
    test::writeFile(paths.info() / "Fixes.txt", "stale\n");

    // A saved scan clears SCAN_LIVERIES and leaves no ".new" file beside the liveries XML.
    EXPECT_EQ(gf_scanLiveries(ref.db(), paths, 2), ScanOutcome::Saved);
    EXPECT_FALSE(params::SCAN_LIVERIES.value());

    auto read = readLiveriesXml(paths.liveriesXml(), ref.models(), ref.airlines());
    std::vector<std::string> titles;
    for (const auto& l : read) titles.push_back(l.title);
    // "Bad" has an unknown airline and becomes a private aircraft (PVT).
    EXPECT_THAT(titles, testing::ElementsAre("BA 737 first", "Bad", "Swiss 737"));
    std::string xml = test::readFile(paths.liveriesXml());
    EXPECT_THAT(xml, HasSubstr(R"(<info name="author" value="Larkspan_P3D")"));
    EXPECT_TRUE(fs::exists(paths.info() / "InvalidAirlineCodes.txt"));
    EXPECT_FALSE(fs::exists(paths.info() / "Fixes.txt")) << "a stale report of an empty list is removed";
    EXPECT_FALSE(fs::exists(paths.liveriesXml().string() + ".new"));
    EXPECT_TRUE(log.contains("    1 invalid airline code, see "));
    EXPECT_TRUE(log.contains("3 liveries in "));
}

// A missing lfolder path throws 243 and naming the parameter. When lfolder1 is cleared again the
// scan throws 48. A folder without liveries throws 53, leaves the previous liveries XML as it was
// and keeps SCAN_LIVERIES set.
TEST_F(FullScanTest, FolderErrorsAndAFailedScanKeepThePreviousResult) {
    params::lfolder[1].set((liveries / "missing").string());
    try {
        gf_scanLiveries(ref.db(), paths, 2);
        FAIL() << "expected 243";
    } catch (const UserErrorException& e) {
        EXPECT_EQ(e.code(), 243);
        EXPECT_STREQ(e.what(), "the path pointed to by parameter 'lfolder1' does not exist, see Log.txt!");
    }
    params::lfolder[1].set("");
    try {
        gf_scanLiveries(ref.db(), paths, 2);
        FAIL() << "expected 48";
    } catch (const UserErrorException& e) {
        EXPECT_EQ(e.code(), 48);
    }

    test::writeFile(paths.liveriesXml(), "previous");
    fs::create_directories(liveries / "nothing");
    params::lfolder[0].set((liveries / "nothing").string());
    params::SCAN_LIVERIES.set(true);
    try {
        gf_scanLiveries(ref.db(), paths, 2);
        FAIL() << "expected 53";
    } catch (const UserErrorException& e) {
        EXPECT_EQ(e.code(), 53);
        EXPECT_STREQ(e.what(), "no liveries found");
    }
    EXPECT_EQ(test::readFile(paths.liveriesXml()), "previous");
    EXPECT_TRUE(params::SCAN_LIVERIES.value());
}

// Even when no livery is accepted and error 53 is thrown, the invalid-type and no-fltsim reports
// are written in full, with no ".new" file left behind.
TEST_F(FullScanTest, AScanThatFindsNothingStillWritesItsReports) {
    writeAircraftFolder(liveries / "pack" / "a", "QQ77", {{"Unknown type", "SWR"}});
    test::writeFile(liveries / "pack" / "b" / "aircraft.cfg", "[General]\natc_model=A320\n");
    params::lfolder[0].set((liveries / "pack").string());
    try {
        gf_scanLiveries(ref.db(), paths, 2);
        FAIL() << "expected 53";
    } catch (const UserErrorException& e) {
        EXPECT_EQ(e.code(), 53);
    }
    ASSERT_TRUE(fs::exists(paths.info() / "InvalidAircraftCodes.txt"));
    EXPECT_THAT(test::readFile(paths.info() / "InvalidAircraftCodes.txt"), HasSubstr("QQ77"));
    EXPECT_TRUE(fs::exists(paths.info() / "AircraftCfgWithNoFltsimSection.txt"));
    EXPECT_FALSE(fs::exists(paths.info() / "InvalidAircraftCodes.txt.new"));
}

}  // namespace
}  // namespace lks
