// The downloader against a real HTTP server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "update/download_fetcher.h"
#include "update/downloader.h"
#include "update_fixture.h"

namespace lks::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DownloaderTest : public test::UpdateFixture {};

TEST_F(DownloaderTest, CompleteBodyReplacesTheTargetAndSaysWhoAsks) {
    std::string body(300000, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
    server.put("files/big.bin", body);
    test::writeFile("big.bin", "old");
    Downloader downloader;
    ASSERT_TRUE(downloader.hasHandle());
    ASSERT_TRUE(downloader.download(server.baseUrl() + "files/big.bin", "big.bin", true));
    EXPECT_EQ(test::readFile("big.bin"), body);
    EXPECT_FALSE(fs::exists("big.bin.part"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "/files/big.bin LKSP");
}

// A missing file, 403, 500 and a truncated body must each return false, keep the target's old
// content, remove the .part file and log the error with the URL; the same Downloader must then
// still succeed.
TEST_F(DownloaderTest, EveryFailedTransferKeepsTheGoodCopyAndLeavesNoPart) {
    server.put("files/ok.bin", "fresh");
    server.put("files/cut.bin", std::string(100000, 'x'));
    server.truncate("files/cut.bin");
    server.put("files/forbidden.bin", "secret");
    server.status("files/forbidden.bin", 403);
    server.put("files/error.bin", "x");
    server.status("files/error.bin", 500);
    struct Case {
        const char* path;
        const char* logged;
    };
    // files/missing.bin was never put on the server; all three status errors log the same text,
    // and only the truncated body logs a partial transfer.
    const Case cases[] = {
        {"files/missing.bin", "Download error: 'HTTP response code said error' for "},
        {"files/forbidden.bin", "Download error: 'HTTP response code said error' for "},
        {"files/error.bin", "Download error: 'HTTP response code said error' for "},
        {"files/cut.bin", "Download error: 'Transferred a partial file' for "},
    };
    Downloader downloader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        test::writeFile("target.bin", "good copy");
        const std::string url = server.baseUrl() + c.path;
        EXPECT_FALSE(downloader.download(url, "target.bin", true));
        EXPECT_EQ(test::readFile("target.bin"), "good copy");
        EXPECT_FALSE(fs::exists("target.bin.part"));
        EXPECT_TRUE(log.contains(std::string(c.logged) + url)) << log.text();
    }
    // The same handle goes on working after failures.
    EXPECT_TRUE(downloader.download(server.baseUrl() + "files/ok.bin", "target.bin", true));
    EXPECT_EQ(test::readFile("target.bin"), "fresh");
}

// Three refusals, each leaving the target as it was: a 5000-byte body over the 4096-byte limit, a
// check that sees the complete .part file and throws, and an output path in a folder that does not
// exist.
TEST_F(DownloaderTest, RefusedBodiesKeepTheGoodCopy) {
    server.put("files/large.bin", std::string(5000, 'x'));
    server.put("files/ok.bin", "fresh");
    test::writeFile("target.bin", "good copy");

    DownloadLimits limits;
    limits.maxBytes = 4096;
    Downloader downloader(limits);
    EXPECT_FALSE(downloader.download(server.baseUrl() + "files/large.bin", "target.bin", true));
    EXPECT_TRUE(log.contains("files/large.bin is larger than 4096 bytes"));

    // A check that throws keeps the download from taking the target's name.
    const auto reject = [](const fs::path& part) {
        EXPECT_EQ(test::readFile(part), "fresh");
        throw std::runtime_error("not what was asked for");
    };
    EXPECT_FALSE(downloader.download(server.baseUrl() + "files/ok.bin", "target.bin", true, reject));
    EXPECT_TRUE(log.contains("==> Download of " + server.baseUrl() + "files/ok.bin rejected: not what was asked for"));

    // A target that cannot be created.
    EXPECT_FALSE(downloader.download(server.baseUrl() + "files/ok.bin", "no/such/folder/target.bin", true));
    EXPECT_TRUE(log.contains("Could not open output file: no/such/folder/target.bin.part"));

    EXPECT_EQ(test::readFile("target.bin"), "good copy");
    EXPECT_FALSE(fs::exists("target.bin.part"));
}

// The 200000-byte body passes the 100000-byte threshold, so the message line shows progress,
// ending at 100 %.
TEST_F(DownloaderTest, LargeDownloadShowsItsProgressOnTheMessageLine) {
    server.put("files/big.bin", std::string(200000, 'x'));
    DownloadLimits limits;
    limits.progressFromBytes = 100000;
    Downloader downloader(limits);
    ASSERT_TRUE(downloader.download(server.baseUrl() + "files/big.bin", "big.bin", true));
    EXPECT_EQ(messageLines().message, "Downloading big.bin: 100 %");
    // Progress is for the window only.
    EXPECT_FALSE(log.contains("Downloading big.bin"));
}

// The server never answers; once it has seen the request, setting closeRequested must end the
// transfer within 30 seconds, fail it as aborted and keep the old target.
TEST_F(DownloaderTest, StopRequestAbortsATransferAtOnce) {
    server.put("files/slow.bin", "never sent");
    server.hang("files/slow.bin");
    test::writeFile("target.bin", "good copy");
    DownloadLimits limits;
    limits.lowSpeedSeconds = 600;  // only the stop request can end this transfer
    Downloader downloader(limits);
    // Runs the download on its own thread, so this thread can set the stop request while the
    // transfer hangs.
    auto result = std::async(std::launch::async, [&] {
        return downloader.download(server.baseUrl() + "files/slow.bin", "target.bin", true);
    });
    ASSERT_TRUE(test::eventually([&] { return server.requests().size() == 1; }, 10s));
    runState().closeRequested = true;
    ASSERT_EQ(result.wait_for(30s), std::future_status::ready) << "the stop request did not end the transfer";
    EXPECT_FALSE(result.get());
    EXPECT_TRUE(log.contains("Download error: 'Operation was aborted by an application callback'"));
    EXPECT_EQ(test::readFile("target.bin"), "good copy");
    EXPECT_FALSE(fs::exists("target.bin.part"));
}

// With lowSpeedSeconds at 1 a server that never answers fails the transfer as a timeout, which
// lastFailureWasTimeout reports and the log records.
TEST_F(DownloaderTest, SilentServerFailsTheTransferAsATimeout) {
    test::SilentServer silent;
    test::writeFile("target.bin", "good copy");
    DownloadLimits limits;
    limits.lowSpeedSeconds = 1;
    Downloader downloader(limits);
    EXPECT_FALSE(downloader.download(silent.baseUrl() + "downloads/versions.json", "target.bin", false));
    EXPECT_TRUE(downloader.lastFailureWasTimeout());
    EXPECT_TRUE(log.contains("Download error: 'Timeout was reached'")) << log.text();
    EXPECT_EQ(test::readFile("target.bin"), "good copy");
}

TEST_F(DownloaderTest, FileFetcherDownloadsFromTheBaseAddressOrLeavesNothing) {
    // The fetcher joins the base address and the path with a slash, so "mirror" reaches
    // "mirror/downloads/...".
    params::DOWNLOAD_URL.set(server.baseUrl() + "mirror");  // the '/' is added
    server.put("mirror/downloads/P3D/archive/stock/LSZH.xml", "<airport/>");
    DownloadFetcher fetcher;
    EXPECT_TRUE(fetcher.fetch("downloads/P3D/archive/stock/LSZH.xml", "LSZH.xml"));
    EXPECT_EQ(test::readFile("LSZH.xml"), "<airport/>");
    // Names with spaces, plain or already escaped.
    server.put("mirror/downloads/P3D/archive/thirdparty/My Field 2.xml", "<field/>");
    EXPECT_TRUE(fetcher.fetch("downloads/P3D/archive/thirdparty/My Field 2.xml", "a.xml"));
    EXPECT_TRUE(fetcher.fetch("downloads/P3D/archive/thirdparty/My%20Field%202.xml", "b.xml"));
    EXPECT_EQ(test::readFile("a.xml"), "<field/>");
    EXPECT_EQ(test::readFile("b.xml"), "<field/>");
    // Spaces become %20, a '%' not followed by two hex digits becomes %25, a valid escape such as
    // %41 stays, and each byte of a multi-byte character is escaped.
    EXPECT_EQ(escapeUrlPath("a b/%2x/%41/ä"), "a%20b/%252x/%41/%C3%A4");
    // A file the server lacks makes fetch return false and leaves neither the target nor its .part
    // file.
    EXPECT_FALSE(fetcher.fetch("downloads/P3D/archive/stock/LOWW.xml", "LOWW.xml"));
    EXPECT_FALSE(fs::exists("LOWW.xml"));
    EXPECT_FALSE(fs::exists("LOWW.xml.part"));
}

}  // namespace
}  // namespace lks::update
