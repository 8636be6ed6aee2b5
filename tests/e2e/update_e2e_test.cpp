// The program's version check against a download server on loopback: a newer
// reference database is fetched before it is read, and start-up goes on.
#include <csignal>
#include <gtest/gtest.h>

#include "liveries/stream_decrypt.h"
#include "support/http_server.h"
#include "support/process.h"
#include "support/test_support.h"

namespace lks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(UpdateEndToEnd, NewerReferenceDatabaseIsFetchedAndStartUpGoesOn) {
    test::TempDir root;
    test::HttpTestServer server;
    const fs::path program = root / "program";
    test::prepareProgramFolder(program);
    fs::create_directories(root / "sim" / "Prepar3D v5" / "Scenery");
    test::generateLiveries(root / "liveries");
    const fs::path parameters = root / "config" / "Larkspan_P3D" / "parameters.xml";
    test::writeParameterFile(parameters, {{"lfolder0", (root / "liveries").string()},
                                          {"DOWNLOAD_URL", server.baseUrl()},
                                          {"DBASE_VERSION", "1.0.0"},
                                          {"SCAN_AIRPORTS", "false"}});
    test::writeFile(root / "registry.ini", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v5]\nSetupPath=" +
                                               (root / "sim" / "Prepar3D v5").string() + "\n");

    // The same database, encrypted afresh: other bytes, same content.
    const std::string shipped = test::readFile(program / "input" / "dbase.enc");
    const std::string fresh = streamEncrypt(streamDecryptToString(shipped));
    ASSERT_NE(fresh, shipped);
    server.put("downloads/11/dbase.enc", fresh);
    server.put("downloads/versions.json",
               R"({"p3d": {"major": 11, "minor": 11, "patch": 3}, "dbase": {"major": 2, "minor": 0, "patch": 0}})");

    test::Process::Options o;
    o.program = test::programPath();
    o.args = {"--headless"};
    o.workingDir = program;
    o.env = {{"XDG_CONFIG_HOME", (root / "config").string()},
             {"LKS_REGISTRY_FILE", (root / "registry.ini").string()},
             {"HOME", root.path().string()}};
    o.outputFile = root / "out.txt";
    test::Process app(o);
    const auto log = [&] { return test::readFile(program / "Log.txt"); };
    ASSERT_TRUE(test::eventually(
        [&] { return test::readFile(root / "out.txt").find("Waiting for Prepar3Dv5 ...") != std::string::npos; }, 60s))
        << log();

    EXPECT_EQ(test::readFile(program / "input" / "dbase.enc"), fresh);
    EXPECT_FALSE(fs::exists(program / "input" / "dbase.enc.part"));
    EXPECT_FALSE(fs::exists(program / "versions.json"));
    EXPECT_NE(test::readFile(parameters).find("name=\"DBASE_VERSION\" value=\"2.0.0\""), std::string::npos);
    const std::string text = log();
    const auto updated = text.find("dbase updated to 2.0.0");
    EXPECT_NE(updated, std::string::npos) << text;
    // Fetched before the reference database is read, so this start reads the new one.
    EXPECT_LT(updated, text.find(" ICAO airline codes")) << text;
    EXPECT_NE(text.find("p3d version up-to-date"), std::string::npos);
    const auto requests = server.requests();
    EXPECT_EQ(requests, (std::vector<std::string>{"/downloads/versions.json LKSP", "/downloads/11/dbase.enc LKSP"}));

    app.signal(SIGTERM);
    EXPECT_TRUE(app.wait(15s).has_value());
}

}  // namespace
}  // namespace lks
