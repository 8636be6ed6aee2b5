// The program's version check against a download server on loopback: a newer
// reference database is fetched before it is read, and start-up goes on.
#include <csignal>
#include <gtest/gtest.h>

#include "liveries/stream_decrypt.h"
#include "support/http_server.h"
#include "support/process.h"
#include "support/test_support.h"
#include "support/zip_maker.h"

namespace lks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets its own fixture: a temporary root holding the program folder, an empty Scenery
// folder, generated liveries, the parameter file and a registry file, plus a loopback HTTP server
// whose base URL the program is pointed at.
class UpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        test::prepareProgramFolder(program());
        fs::create_directories(root / "sim" / "Prepar3D v5" / "Scenery");
        test::generateLiveries(root / "liveries");
        // DBASE_VERSION 1.0.0 is older than the 2.0.0 that the first test's versions.json
        // announces, so a database download is due.
        test::writeParameterFile(parameters(), {{"lfolder0", (root / "liveries").string()},
                                                {"DOWNLOAD_URL", server.baseUrl()},
                                                {"DBASE_VERSION", "1.0.0"},
                                                {"SCAN_AIRPORTS", "false"}});
        // start() passes this file through LKS_REGISTRY_FILE; its SetupPath is the folder in which
        // SetUp created Scenery.
        test::writeFile(root / "registry.ini",
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v5]\nSetupPath=" +
                            (root / "sim" / "Prepar3D v5").string() + "\n");
    }
    void TearDown() override {
        // The second test's program normally ends by itself, so SIGTERM and the 15 s wait only go
        // to one still running.
        if (app && app->running()) {
            app->signal(SIGTERM);
            app->wait(15s);
        }
        if (HasFailure()) std::cerr << "---- Log.txt\n" << log() << "\n---- output\n" << output() << std::endl;
    }
    // Runs the built program headless from the program folder. XDG_CONFIG_HOME makes root/config
    // the base of parameters(), and HOME points into root as well.
    void start() {
        test::Process::Options o;
        o.program = test::programPath();
        o.args = {"--headless"};
        o.workingDir = program();
        o.env = {{"XDG_CONFIG_HOME", (root / "config").string()},
                 {"LKS_REGISTRY_FILE", (root / "registry.ini").string()},
                 {"HOME", root.path().string()}};
        o.outputFile = root / "out.txt";
        app = std::make_unique<test::Process>(o);
    }
    fs::path program() const { return root / "program"; }
    fs::path parameters() const { return root / "config" / "Larkspan_P3D" / "parameters.xml"; }
    std::string log() const { return test::readFile(program() / "Log.txt"); }
    std::string output() const { return test::readFile(root / "out.txt"); }

    test::TempDir root;
    test::HttpTestServer server;
    std::unique_ptr<test::Process> app;
};

TEST_F(UpdateEndToEnd, NewerReferenceDatabaseIsFetchedAndStartUpGoesOn) {
    const fs::path program = this->program();
    const fs::path parameters = this->parameters();
    // The same database, encrypted afresh: other bytes, same content.
    const std::string shipped = test::readFile(program / "input" / "dbase.enc");
    // Decrypting and re-encrypting changes the bytes but not the content. The ASSERT_NE makes sure
    // the check on the installed file can tell the fetched file from the shipped one.
    const std::string fresh = streamEncrypt(streamDecryptToString(shipped));
    ASSERT_NE(fresh, shipped);
    server.put("downloads/11/dbase.enc", fresh);
    // p3d 11.11.3 must count as up-to-date, as the log check expects, while dbase 2.0.0 is newer
    // than the 1.0.0 in the parameters.
    server.put("downloads/versions.json",
               R"({"p3d": {"major": 11, "minor": 11, "patch": 3}, "dbase": {"major": 2, "minor": 0, "patch": 0}})");

    start();
    // This output line marks start-up going on past the update; the test waits up to 60 s for it.
    ASSERT_TRUE(
        test::eventually([&] { return output().find("Waiting for Prepar3Dv5 ...") != std::string::npos; }, 60s));

    EXPECT_EQ(test::readFile(program / "input" / "dbase.enc"), fresh);
    // Neither a partial download nor a copy of versions.json may be left in the program folder.
    EXPECT_FALSE(fs::exists(program / "input" / "dbase.enc.part"));
    EXPECT_FALSE(fs::exists(program / "versions.json"));
    // The new database version is written back to the parameter file.
    EXPECT_NE(test::readFile(parameters).find("name=\"DBASE_VERSION\" value=\"2.0.0\""), std::string::npos);
    const std::string text = log();
    const auto updated = text.find("dbase updated to 2.0.0");
    EXPECT_NE(updated, std::string::npos) << text;
    // Fetched before the reference database is read, so this start reads the new one.
    EXPECT_LT(updated, text.find(" ICAO airline codes")) << text;
    EXPECT_NE(text.find("p3d version up-to-date"), std::string::npos);
    const auto requests = server.requests();
    // Exactly these two requests, in this order: nothing else was fetched.
    EXPECT_EQ(requests, (std::vector<std::string>{"/downloads/versions.json LKSP", "/downloads/11/dbase.enc LKSP"}));
}

// Only p3d is announced this time, as 11.12.0, which is newer than the 11.11.3 that counted as
// up-to-date; the zip is served at the release path.
TEST_F(UpdateEndToEnd, NewProgramVersionIsPreparedAndTheProgramEnds) {
    server.put("downloads/release/setup_Larkspan_P3D_d_v11.12.0.zip", test::makeZip({{"setup.exe", "installer"}}));
    server.put("downloads/versions.json", R"({"p3d": {"major": 11, "minor": 12, "patch": 0}})");
    start();
    // wait yields an empty optional if the program is still running after 60 s.
    const auto code = app->wait(60s);
    ASSERT_TRUE(code.has_value()) << "did not end by itself";
    EXPECT_EQ(*code, 0);
    // The zip's setup.exe must land as install_new_version.exe with its exact content.
    EXPECT_EQ(test::readFile(program() / "new_version" / "install_new_version.exe"), "installer");
    EXPECT_TRUE(fs::exists(program() / "new_version" / "README.txt"));
    const std::string text = log();
    EXPECT_NE(text.find("Exiting: NEW VERSION"), std::string::npos);
    // Nothing of the session ran: no livery scan, no waiting for the simulator.
    EXPECT_EQ(output().find("Waiting for Prepar3Dv5"), std::string::npos);
}

}  // namespace
}  // namespace lks
