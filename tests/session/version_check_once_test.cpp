#include <gtest/gtest.h>

#include "app/session/subsystem_calls.h"
#include "core/file_fetcher.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "support/http_server.h"
#include "support/test_support.h"

namespace lks::session {
namespace {

// A restarted session reads what the first one fetched: the server is asked once per process.
TEST(VersionCheckOnce, OnlyTheFirstSessionOfAProcessAsksTheServer) {
    test::TempDir dir;
    test::CapturedLog log;
    test::HttpTestServer server;
    test::ScopedCurrentDir cwd(dir.path());
    // Tests run before this one in the process may leave a session end standing,
    // which stops every download.
    runState().endSession = false;
    runState().closeRequested = false;
    resetParametersToDefaults();
    setParametersPath(dir / "parameters.xml");
    params::DOWNLOAD_URL.set(server.baseUrl());
    server.put("downloads/versions.json", R"({"p3d": {"major": 11, "minor": 11, "patch": 3}})");

    EXPECT_TRUE(calls::runVersionCheck());
    EXPECT_TRUE(calls::runVersionCheck());
    EXPECT_EQ(server.requests(), std::vector<std::string>{"/downloads/versions.json LKSP"});

    // The lower layers fetch their missing files through the same downloader.
    calls::installDownloads();
    ASSERT_NE(fileFetcher(), nullptr);
    server.put("downloads/P3D/archive/stock/LSZH.xml", "<airport/>");
    EXPECT_TRUE(fileFetcher()->fetch("downloads/P3D/archive/stock/LSZH.xml", dir / "LSZH.xml"));
    EXPECT_EQ(test::readFile(dir / "LSZH.xml"), "<airport/>");
    installFileFetcher(nullptr);
    resetParametersToDefaults();
}

}  // namespace
}  // namespace lks::session
