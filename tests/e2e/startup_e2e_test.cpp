// The built program, run headless in a temporary program folder with a
// temporary per-user folder.
#include <csignal>
#include <gtest/gtest.h>

#include "airports/bgl_fixture.h"
#include "support/process.h"
#include "support/test_support.h"

namespace lks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Builds a throwaway world under one TempDir for each test: a prepared program folder, a per-user
// folder, a simulator install folder with an empty Scenery folder, generated liveries, a parameter
// file pointing at them, and a registry file. start() points the program at these through
// environment variables.
class StartupEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        test::prepareProgramFolder(program());
        fs::create_directories(root / "config");
        fs::create_directories(root / "sim" / "Prepar3D v5" / "Scenery");
        test::generateLiveries(root / "liveries");
        test::writeParameterFile(userFolder() / "parameters.xml", {{"lfolder0", (root / "liveries").string()}});
        // The registry is given as an INI file whose SetupPath names the fake install folder. The
        // program reads it through LKS_REGISTRY_FILE, and the startup test expects this path back
        // as SIM_INSTALL_PATH.
        test::writeFile(root / "registry.ini", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v5]\nSetupPath=" +
                                                   (root / "sim" / "Prepar3D v5").string() + "\n");
    }
    fs::path program() const { return root / "program"; }
    // Matches XDG_CONFIG_HOME plus the program's name, so the parameters the program reads and
    // writes land here.
    fs::path userFolder() const { return root / "config" / "Larkspan_P3D"; }
    std::string log() const { return test::readFile(program() / "Log.txt"); }

    // Starts the built program headless in workingDir, with its console captured in
    // root/outputName. Tests that run two processes pass different names so the outputs stay
    // apart.
    std::unique_ptr<test::Process> start(const fs::path& workingDir, const std::string& outputName = "out.txt",
                                         std::vector<std::string> args = {"--headless"}) {
        test::Process::Options o;
        o.program = test::programPath();
        o.args = std::move(args);
        o.workingDir = workingDir;
        // HOME also points into the TempDir, so the program touches nothing outside it.
        o.env = {{"XDG_CONFIG_HOME", (root / "config").string()},
                 {"LKS_REGISTRY_FILE", (root / "registry.ini").string()},
                 {"HOME", root.path().string()}};
        o.outputFile = root / outputName;
        return std::make_unique<test::Process>(o);
    }

    test::TempDir root;
};

TEST_F(StartupEndToEnd, StartsWritesDefaultsAndEndsCleanlyOnSigterm) {
    auto p = start(program());
    // Start-up is over once the session waits for the simulator.
    ASSERT_TRUE(test::eventually(
        [&] { return test::readFile(root / "out.txt").find("Waiting for Prepar3Dv5 ...") != std::string::npos; }, 30s))
        << log();
    const std::string text = log();
    // The version line starts at offset 24, so the log's first line carries exactly 24 characters
    // before " (utc)".
    EXPECT_EQ(text.find(" (utc) Larkspan_P3D version 11.11.3 for Prepar3D v5/v6\n"), 24u) << text;
    // Without a window the console carries the status line, printed when it changed.
    EXPECT_NE(test::readFile(root / "out.txt")
                  .find("STATUS sim: not connected | RealTraffic: not connected | weather: waiting | traffic: waiting | "
                        "live: 0 | qnh: 1013\n"),
              std::string::npos)
        << test::readFile(root / "out.txt");
    // A first start writes default parameters, including RANGE 40 and the install path taken from
    // the registry file's SetupPath.
    const std::string parameters = test::readFile(userFolder() / "parameters.xml");
    EXPECT_NE(parameters.find("name=\"RANGE\" value=\"40\""), std::string::npos);
    EXPECT_NE(parameters.find("name=\"SIM_INSTALL_PATH\" value=\"" + (root / "sim" / "Prepar3D v5").string()),
              std::string::npos);
    EXPECT_TRUE(fs::is_directory(program() / "airports" / "learned" / "stock"));

    // SIGTERM is handled as the user closing. The exit code is 0, the log says so, and the window
    // position is saved (MAIN_WINDOW_X 400).
    p->signal(SIGTERM);
    const auto code = p->wait(15s);
    ASSERT_TRUE(code.has_value()) << "did not end after SIGTERM";
    EXPECT_EQ(*code, 0);
    EXPECT_NE(log().find("Exiting: USER CLOSED SIM"), std::string::npos) << log();
    EXPECT_NE(test::readFile(userFolder() / "parameters.xml").find("name=\"MAIN_WINDOW_X\" value=\"400\""),
              std::string::npos);
}

TEST_F(StartupEndToEnd, SecondInstanceExitsAtOnceAndWritesNothing) {
    // Waiting for Log.txt makes sure the first instance is well under way before the second
    // starts, from a different prepared folder.
    auto first = start(program());
    ASSERT_TRUE(test::eventually([&] { return fs::exists(program() / "Log.txt"); }, 10s));
    const fs::path other = root / "other";
    test::prepareProgramFolder(other);
    auto second = start(other, "second.txt");
    const auto code = second->wait(10s);
    ASSERT_TRUE(code.has_value());
    // The process returned -1, which the system reports as 255 in the low 8 bits. The missing
    // Log.txt shows it ended before writing anything.
    EXPECT_EQ(*code, 255);  // -1
    EXPECT_FALSE(fs::exists(other / "Log.txt"));
    first->signal(SIGTERM);
    EXPECT_TRUE(first->wait(15s).has_value());
}

// From a folder that is not a prepared program folder, the error shows on the console and the
// process keeps running until SIGTERM. Its log is written in that folder.
TEST_F(StartupEndToEnd, OutsideTheProgramFolderShowsTheErrorUntilClosed) {
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    auto p = start(elsewhere);
    const auto out = [&] { return test::readFile(root / "out.txt"); };
    ASSERT_TRUE(test::eventually(
        [&] { return out().find("ERROR   Larkspan_P3D must be run from the Larkspan_P3D folder!") != std::string::npos; },
        10s))
        << out();
    // The error stays up until the user closes the window.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(p->running());
    p->signal(SIGTERM);
    ASSERT_TRUE(p->wait(15s).has_value());
    EXPECT_NE(test::readFile(elsewhere / "Log.txt").find("Exiting: SYSTEM ERROR"), std::string::npos);
}

// With /PRODUCTION the program ends on its own within 20 s, with the same exit record as a user
// close.
TEST_F(StartupEndToEnd, ProductionModeEndsByItselfAfterStartUp) {
    auto p = start(program(), "out.txt", {"--headless", "/PRODUCTION"});
    const auto code = p->wait(20s);
    ASSERT_TRUE(code.has_value()) << log();
    EXPECT_EQ(*code, 0);
    EXPECT_NE(log().find("Exiting: USER CLOSED SIM"), std::string::npos) << log();
}

// A three-letter DESTINATION is rejected while parameters are read. Only the logged error is
// checked, then the program is stopped.
TEST_F(StartupEndToEnd, ThreeLetterDestinationStopsStartUp) {
    test::writeParameterFile(userFolder() / "parameters.xml",
                             {{"lfolder0", (root / "liveries").string()}, {"DESTINATION", "ZRH"}});
    auto p = start(program());
    ASSERT_TRUE(test::eventually(
        [&] { return log().find("Error FixedCode: invalid string (length/charset)") != std::string::npos; }, 10s))
        << log();
    p->signal(SIGTERM);
    ASSERT_TRUE(p->wait(15s).has_value());
}

// A first start with add-on scenery: the scan runs before the links, writes
// the airport files, its log and the archive, and is not asked for again.
TEST_F(StartupEndToEnd, FirstStartScansTheAddonScenery) {
    // Add-on scenery is placed under the folders named afolder0 and ORBX. A stock-scenery file
    // sits under Scenery, and one broken file claims a record longer than it has.
    const fs::path sim = root / "sim" / "Prepar3D v5";
    test::writeBytes(sim / "Addon Scenery" / "FlyTampa" / "EHAM" / "scenery" / "AF2_EHAM.bgl",
                     test::bglFixture("suffixes_airlines"));
    test::writeBytes(sim / "ORBX" / "LOWI" / "scenery" / "LOWI.bgl", test::bglFixture("parking_count_65535"));
    test::writeBytes(sim / "Scenery" / "0301" / "scenery" / "APX47.bgl", test::bglFixture("two_airports"));
    test::writeBytes(sim / "Addon Scenery" / "FlyTampa" / "EHAM" / "scenery" / "broken.bgl",
                     test::bglFixture("record_too_long"));
    test::writeParameterFile(userFolder() / "parameters.xml", {{"lfolder0", (root / "liveries").string()},
                                                               {"afolder0", sim.string()},
                                                               {"SCAN_AIRPORTS", "true"}});
    auto p = start(program());
    ASSERT_TRUE(test::eventually(
        [&] { return test::readFile(root / "out.txt").find("Waiting for Prepar3Dv5 ...") != std::string::npos; }, 30s))
        << log();
    p->signal(SIGTERM);
    ASSERT_TRUE(p->wait(15s).has_value());

    const std::string text = log();
    EXPECT_NE(text.find("From parameter afolder0: " + sim.string()), std::string::npos) << text;
    EXPECT_NE(text.find("airports scan ends"), std::string::npos) << text;
    const std::string scanLog = test::readFile(program() / "output" / "info" / "AirportsScanLog.txt");
    // Per-airport position counts come from the fixtures. "claims 100000 bytes" is how the broken
    // record is reported, without the scan stopping.
    EXPECT_NE(scanLog.find("Generated EHAM: 4 positions"), std::string::npos) << scanLog;
    EXPECT_NE(scanLog.find("Generated LOWI: 3 positions"), std::string::npos) << scanLog;
    EXPECT_NE(scanLog.find("claims 100000 bytes"), std::string::npos) << scanLog;
    EXPECT_TRUE(fs::exists(program() / "airports" / "my_thirdparty" / "EHAM.xml"));
    EXPECT_TRUE(fs::exists(program() / "airports" / "my_ORBX" / "LOWI.xml"));
    // The stock-scenery fixture yields no output file, confirming only add-on folders are scanned.
    EXPECT_FALSE(fs::exists(program() / "airports" / "my_thirdparty" / "LSZH.xml")) << "stock scenery is not scanned";
    EXPECT_TRUE(fs::exists(program() / "output" / "tblo" / "tblo.zip"));
    // The scan resets SCAN_AIRPORTS to false so the next start skips it.
    EXPECT_NE(test::readFile(userFolder() / "parameters.xml").find(R"(name="SCAN_AIRPORTS" value="false")"),
              std::string::npos);
}

}  // namespace
}  // namespace lks
