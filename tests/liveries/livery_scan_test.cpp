#include "liveries/livery_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/user_error.h"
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
    LiveryScanner scanner{ref.db(), {"Do Not Use Me"}, 2};
};

TEST_F(LiveryScanTest, SectionFieldsAirlineCodesAndRegistrations) {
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

    const Livery* ba = find(liveries, "BA A320");
    ASSERT_NE(ba, nullptr);
    EXPECT_EQ(airline(*ba), "BAW");
    EXPECT_EQ(ba->registration, "");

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
    EXPECT_THAT(scanner.reports().lines(ScanList::InvalidAirlines),
                testing::ElementsAre(testing::StartsWith("QQQ          in ")));

    auto incomplete = scanner.reports().lines(ScanList::IncompleteSections);
    std::string joined = testing::PrintToString(incomplete);
    EXPECT_THAT(joined, HasSubstr("invalid atc_id=AB*1 in: "));
    EXPECT_THAT(joined, Not(HasSubstr("Reserved"))) << "RFO drops silently";
    EXPECT_THAT(joined, Not(HasSubstr("Do Not Use Me")));
    EXPECT_THAT(allReports(), Not(HasSubstr("RFO")));
}

TEST_F(LiveryScanTest, FileLevelProblems) {
    test::writeFile(dir / "empty" / "aircraft.cfg", "[General]\natc_model=A320\n");
    writeAircraftFolder(dir / "big", "A320", {{"Fine A320", "SWR"}});
    test::writeFile(dir / "big" / "aircraft.cfg",
                    test::readFile(dir / "big" / "aircraft.cfg") + "[fltsim.10001]\ntitle=Too far\n");
    writeAircraftFolder(dir / "nomodel", "", {{"No model", "SWR"}});
    writeAircraftFolder(dir / "unknownmodel", "ZZ99", {{"Unknown model", "SWR"}});
    writeAircraftFolder(dir / "fixed", "B77L", {{"Swiss 777", "SWR"}});
    writeAircraftFolder(dir / "airports" / "hidden", "A320", {{"In an airport folder", "SWR"}});
    writeAircraftFolder(dir / "cfgname", "A320", {{"Renamed", "SWR"}});
    fs::rename(dir / "cfgname" / "aircraft.cfg", dir / "cfgname" / "Sim.CFG");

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
    };
    ScanReports reports;
    applyRegistrationRecords(liveries, db, reports);
    EXPECT_EQ(db.airlineTable().text(liveries[0].airline), "EZY") << "the operator comes first";
    EXPECT_EQ(db.modelTable().text(liveries[0].model), "A320");
    EXPECT_FALSE(liveries[0].cargo);
    EXPECT_TRUE(liveries[1].cargo);
    EXPECT_THAT(reports.lines(ScanList::Conversions),
                testing::ElementsAre("'Lufthansa' D-AIBL cargo true => false", "'Lufthansa' D-AIBL airl DLH => EZY",
                                     "'Lufthansa' D-AIBL model A321 => A320",
                                     "'Swiss cargo 172' HB-ABC cargo false => true"));

    keepBestPriority(liveries);
    sortLiveries(liveries, db);
    std::vector<std::string> titles;
    for (const auto& l : liveries) titles.push_back(l.title);
    EXPECT_THAT(titles, testing::ElementsAre("BAW A320 folder 2", "BAW from folder 0", "Lufthansa", "Swiss cargo 172"));
}

// The whole scan through the folder parameters, into a program folder.
class FullScanTest : public testing::Test {
protected:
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
    writeAircraftFolder(liveries / "first" / "b738", "B738", {{"BA 737 first", "BAW"}, {"Swiss 737", "SWR"}});
    writeAircraftFolder(liveries / "second" / "b738", "B738", {{"BA 737 second", "BAW"}, {"Bad", "QQQ"}});
    params::lfolder[0].set((liveries / "first").string());
    params::lfolder[2].set((liveries / "second").string());
    params::LIG_PRIORITIZE.set(true);
    params::SCAN_LIVERIES.set(true);
    test::writeFile(paths.info() / "Fixes.txt", "stale\n");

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

}  // namespace
}  // namespace lks
