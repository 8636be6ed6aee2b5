// The version check at start-up against a real HTTP server on loopback.
#include <gtest/gtest.h>

#include "core/version.h"
#include "core/window_port.h"
#include "platform/message_box.h"
#include "update/admin_check.h"
#include "update/installer.h"
#include "update/version_check.h"
#include "support/zip_maker.h"
#include "update_fixture.h"

namespace lks::update {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::makeZip;
using test::version;

// A window that keeps only check-mark changes, in call order, as (control id, checked) pairs.
// Every other window call does nothing.
struct RecordingWindow : WindowPort {
    std::vector<std::pair<uint16_t, bool>> checks;
    void post(WindowMessage) override {}
    void invalidate(const Rect&) override {}
    void setCheck(uint16_t id, bool checked) override { checks.emplace_back(id, checked); }
    void setEditText(uint16_t, const std::string&) override {}
    void fillCombo(uint16_t, const std::vector<std::string>&, const std::string&) override {}
    void selectCombo(uint16_t, const std::string&) override {}
    void enableControl(uint16_t, bool) override {}
    void setTopmost(bool) override {}
};

// Adds a recording window and a message-box hook on top of the shared fixture. TearDown removes
// them in reverse order before the base tear-down runs.
class VersionCheckTest : public test::UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        installWindowPort(&window);
        platform::installMessageBox([this](const std::string& title, const std::string& text) {
            boxes.push_back(title + ": " + text);
        });
    }
    void TearDown() override {
        platform::installMessageBox({});
        installWindowPort(nullptr);
        UpdateFixture::TearDown();
    }
    // Runs one version check with a fresh downloader and a shell whose folder opener records the
    // path and returns openFolderSucceeds. It returns false only in the tests where a new program
    // version ends the run.
    bool check() {
        Downloader downloader;
        VersionCheckShell shell{[this](const fs::path& p) {
            opened.push_back(p);
            return openFolderSucceeds;
        }};
        return checkVersions(downloader, shell);
    }
    // Data files come from downloads/11/ even when the web offers program version 12, as in the
    // failed-installer test.
    std::string dataUrl(const std::string& name) const { return server.baseUrl() + "downloads/11/" + name; }
    std::string storedParameters() const { return test::readFile(dir / "config" / "parameters.xml"); }

    RecordingWindow window;
    std::vector<std::string> boxes;
    std::vector<fs::path> opened;
    bool openFolderSucceeds = true;
};

TEST_F(VersionCheckTest, NewerDataFilesReplaceTheirCopiesAndNewerScanVersionsTickTheScans) {
    params::SCAN_LIVERIES.set(false);
    params::SCAN_AIRPORTS.set(false);
    // A livery scan output exists, so only a newer liveries version can tick SCAN_LIVERIES here.
    // In WhatCountsAsUpToDate no output exists, and an equal version ticks it.
    test::writeFile(program() / "output" / "LiveriesScanned.xml", "<aig/>");
    const std::string airports = streamEncrypt("<airports>new</airports>");
    const std::string aig = streamEncrypt("<aig>new</aig>");
    const std::string dbase = streamEncrypt(std::string(20000, 'd'));  // several chunks
    server.put("downloads/11/airports.enc", airports);
    server.put("downloads/11/AIG-regcodes.enc", aig);
    server.put("downloads/11/dbase.enc", dbase);
    // p3d equals the program version 11.11.3, so no installer is fetched. The "unknown" member, a
    // plain string, is skipped without any log line.
    serveVersions({{"p3d", version(11, 11, 3)},
                   {"airports", version(2, 0, 0)},
                   {"aig", version(1, 5, 0)},
                   {"liveries", version(3, 0, 0)},
                   {"addons", version(4, 0, 0)},
                   {"dbase", version(2, 1, 0)},
                   {"unknown", "ignored"}});

    // Only lines written by the check are compared. They follow a fixed order (p3d, airports, aig,
    // liveries, addons, dbase), not the order of the JSON members.
    const size_t linesBefore = log.lines().size();
    EXPECT_TRUE(check());

    EXPECT_EQ(input("airports.enc"), airports);
    EXPECT_EQ(input("AIG-regcodes.enc"), aig);
    EXPECT_EQ(input("dbase.enc"), dbase);
    EXPECT_EQ(params::AIRPORTS_VERSION.value(), "2.0.0");
    EXPECT_EQ(params::AIG_VERSION.value(), "1.5.0");
    EXPECT_EQ(params::DBASE_VERSION.value(), "2.1.0");
    EXPECT_EQ(params::LIV_SCAN_VERSION.value(), "3.0.0");
    EXPECT_EQ(params::ADDONS_SCAN_VERSION.value(), "4.0.0");
    EXPECT_TRUE(params::SCAN_LIVERIES.value());
    EXPECT_TRUE(params::SCAN_AIRPORTS.value());
    const std::string stored = storedParameters();
    for (const char* saved : {"name=\"DBASE_VERSION\" value=\"2.1.0\"", "name=\"AIG_VERSION\" value=\"1.5.0\"",
                              "name=\"SCAN_LIVERIES\" value=\"true\"", "name=\"SCAN_AIRPORTS\" value=\"true\"",
                              "name=\"ADDONS_SCAN_VERSION\" value=\"4.0.0\""})
        EXPECT_NE(stored.find(saved), std::string::npos) << saved;
    // One check-mark update per scan flag that the check switched on, liveries first.
    EXPECT_EQ(window.checks, (std::vector<std::pair<uint16_t, bool>>{{32798, true}, {32802, true}}));

    const auto lines = log.lines();
    const std::vector<std::string> expected = {
        "Larkspan_P3D program version at web = 11.11.3",
        "p3d version up-to-date",
        "Downloaded '" + dataUrl("airports.enc") + "' to 'input/airports.enc'",
        "airports updated to 2.0.0",
        "Downloaded '" + dataUrl("AIG-regcodes.enc") + "' to 'input/AIG-regcodes.enc'",
        "aig updated to 1.5.0",
        "liveries updated to 3.0.0",
        "addons updated to 4.0.0",
        "Downloaded '" + dataUrl("dbase.enc") + "' to 'input/dbase.enc'",
        "dbase updated to 2.1.0",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(linesBefore), lines.end()), expected);
    // The version list is read without leaving versions.json in the working folder.
    EXPECT_FALSE(fs::exists("versions.json"));
    EXPECT_EQ(runState().exitReason.load(), ExitReason::NotYetSet);
    for (const auto& request : server.requests()) EXPECT_TRUE(request.ends_with(" LKSP")) << request;
}

TEST_F(VersionCheckTest, AFailedDataFileKeepsTheGoodCopyAndItsVersion) {
    // Three full 4096-byte chunks plus 100 bytes, so the stream has several chunks and a cut can
    // fall between them.
    const std::string plain(3 * 4096 + 100, 'p');
    const std::string whole = streamEncrypt(plain);
    std::string flipped = whole;
    // One flipped bit in the middle of the stream must be detected, not written to input/.
    flipped[flipped.size() / 2] ^= 0x20;
    // Cut right after the first chunk: a reader that stops at a chunk boundary takes it.
    const std::string cutAtChunk = whole.substr(0, 24 + 4096 + 17);
    struct Case {
        const char* what;
        std::function<void()> serve;
    };
    const Case cases[] = {
        {"404", [] {}},
        {"truncated", [&] { server.put("downloads/11/dbase.enc", whole), server.truncate("downloads/11/dbase.enc"); }},
        {"corrupted", [&] { server.put("downloads/11/dbase.enc", flipped); }},
        {"cut at a chunk", [&] { server.put("downloads/11/dbase.enc", cutAtChunk); }},
        {"trailing bytes", [&] { server.put("downloads/11/dbase.enc", whole + "appended"); }},
        {"not encrypted", [&] { server.put("downloads/11/dbase.enc", "<dbase>plain</dbase>"); }},
        {"empty", [&] { server.put("downloads/11/dbase.enc", ""); }},
        {"server error", [&] { server.status("downloads/11/dbase.enc", 503); }},
    };
    serveVersions({{"p3d", version(11, 11, 3)}, {"dbase", version(2, 0, 0)}});
    size_t failures = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the body and the truncate and status markers left by the previous case, so each
        // case starts from a 404.
        for (const char* marker : {"", ".truncate", ".status"})
            server.remove(std::string("downloads/11/dbase.enc") + marker);
        c.serve();
        // A failed data file never stops start-up: the check still returns true.
        EXPECT_TRUE(check());
        expectGoodCopies();
        EXPECT_EQ(params::DBASE_VERSION.value(), "1.0.0");
        // The failure warning grows by exactly one per case, so every case must fail by itself and
        // log once.
        EXPECT_EQ(count("==> Downloading '" + dataUrl("dbase.enc") + "' failed !"), ++failures);
        EXPECT_EQ(count("dbase updated"), 0u);
    }
}

TEST_F(VersionCheckTest, ABadVersionListChangesNothingAndStartUpGoesOn) {
    // 100000 nested brackets must be refused with a depth error rather than parsed.
    std::string nested(100000, '[');
    nested += std::string(100000, ']');
    // 3 << 20 = 3145728 padding bytes. The list fails at download, like a 404, even though it
    // offers a newer dbase.
    std::string large = json{{"pad", std::string(3 << 20, 'x')}, {"dbase", version(9, 0, 0)}}.dump();
    struct Case {
        const char* what;
        std::optional<std::string> body;  // nothing: 404
        const char* warning;
    };
    // Parse failures log the exception prefix. A bad member logs its own member error. Each case
    // expects its warning exactly once more than before.
    const Case cases[] = {
        {"404", std::nullopt, "==> Downloading version info from my web site failed!"},
        {"several MB", large, "==> Downloading version info from my web site failed!"},
        {"not JSON", "<html>maintenance</html>", "==> checkVersions exception: "},
        {"cut short", R"({"dbase": {"major": 9, "mi)", "==> checkVersions exception: "},
        {"deeply nested", nested, "==> checkVersions exception: versions.json is nested too deeply"},
        {"string member", R"({"dbase": {"major": "9", "minor": 0, "patch": 0}})", "'major' is not an integer"},
        {"fraction member", R"({"dbase": {"major": 9.5, "minor": 0, "patch": 0}})", "'major' is not an integer"},
        {"too large member", R"({"dbase": {"major": 4294967297, "minor": 0, "patch": 0}})", "'major' is out of range"},
        {"missing member", R"({"dbase": {"major": 9, "minor": 0}})", "==> checkVersions exception: "},
        {"not an object", R"({"dbase": [9, 0, 0]})", "==> checkVersions exception: not an object"},
        {"bad program version", R"({"p3d": {"major": null, "minor": 0, "patch": 0}})", "'major' is not an integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a body the file is removed and the server answers 404.
        if (c.body) server.put("downloads/versions.json", *c.body);
        else server.remove("downloads/versions.json");
        const size_t before = count(c.warning);
        EXPECT_TRUE(check());
        EXPECT_EQ(count(c.warning), before + 1) << log.text();
        expectGoodCopies();
        EXPECT_EQ(params::DBASE_VERSION.value(), "1.0.0");
        EXPECT_FALSE(fs::exists("versions.json"));
        // Neither the list nor its partial download is left in the working folder, whatever the
        // failure.
        EXPECT_FALSE(fs::exists("versions.json.part"));
        EXPECT_EQ(runState().exitReason.load(), ExitReason::NotYetSet);
        EXPECT_FALSE(runState().endSession.load());
    }
    // No case updates any data file or version.
    EXPECT_FALSE(log.contains("updated to"));
}

TEST_F(VersionCheckTest, OneBadMemberDoesNotStopTheOthers) {
    const std::string aig = streamEncrypt("<aig>new</aig>");
    server.put("downloads/11/AIG-regcodes.enc", aig);
    // airports has a string major, so only that member is dropped. aig is still compared and
    // downloaded.
    server.put("downloads/versions.json",
               R"({"airports": {"major": "x", "minor": 0, "patch": 0}, "aig": {"major": 2, "minor": 0, "patch": 0}})");
    EXPECT_TRUE(check());
    EXPECT_EQ(input("AIG-regcodes.enc"), aig);
    EXPECT_EQ(params::AIG_VERSION.value(), "2.0.0");
    EXPECT_EQ(params::AIRPORTS_VERSION.value(), "1.0.0");
    // Members absent from the list are logged as not found rather than as errors.
    EXPECT_TRUE(log.contains("p3d version not found"));
    EXPECT_TRUE(log.contains("dbase version not found"));
}

TEST_F(VersionCheckTest, WhatCountsAsUpToDate) {
    const std::string airports = streamEncrypt("<airports>again</airports>");
    server.put("downloads/11/airports.enc", airports);
    server.put("downloads/11/dbase.enc", streamEncrypt("<dbase>new</dbase>"));
    params::SCAN_LIVERIES.set(false);
    params::SCAN_AIRPORTS.set(false);
    // "damaged" cannot be parsed as a stored version.
    params::DBASE_VERSION.set("damaged");
    fs::remove(program() / "input" / "airports.enc");
    // Equal versions: airports.enc is missing, no livery scan output exists, and
    // "addons" never looks for one. An older web version of aig stays.
    serveVersions({{"airports", version(1, 0, 0)},
                   {"aig", version(0, 9, 0)},
                   {"liveries", version(1, 0, 0)},
                   {"addons", version(1, 0, 0)},
                   {"dbase", version(0, 0, 1)}});

    EXPECT_TRUE(check());

    EXPECT_EQ(input("airports.enc"), airports);
    EXPECT_TRUE(log.contains("airports updated to 1.0.0"));
    EXPECT_TRUE(log.contains("aig version up-to-date"));
    EXPECT_TRUE(params::SCAN_LIVERIES.value());
    EXPECT_TRUE(log.contains("liveries updated to 1.0.0"));
    EXPECT_FALSE(params::SCAN_AIRPORTS.value());
    EXPECT_TRUE(log.contains("addons version up-to-date"));
    // A damaged stored version counts as 0.0.0: any server version is newer.
    EXPECT_TRUE(log.contains("VersionData exception: invalid version format"));
    EXPECT_EQ(params::DBASE_VERSION.value(), "0.0.1");
    // Without a p3d member no program update is tried.
    EXPECT_TRUE(log.contains("p3d version not found"));
    for (const auto& request : server.requests()) EXPECT_EQ(request.find("AIG-regcodes"), std::string::npos);
}

TEST_F(VersionCheckTest, NewProgramVersionIsPreparedAndEndsTheProgram) {
    // The release zip name carries the web program version, here 11.12.0.
    const std::string zipName = "setup_Larkspan_P3D_d_v11.12.0.zip";
    server.put("downloads/release/" + zipName,
               makeZip({{"first.exe", "first"}, {"second.exe", "second installer"}, {"docs/", ""}}));
    server.put("downloads/docs/ReleaseNotes.pdf", "%PDF notes");
    server.put("downloads/11/dbase.enc", streamEncrypt("<dbase>new</dbase>"));
    serveVersions({{"p3d", version(11, 12, 0)}, {"dbase", version(2, 0, 0)}});
    fs::create_directories("new_version");
    // A stale file in new_version/ must be gone afterwards, so the folder is rebuilt rather than
    // added to.
    test::writeFile("new_version/stale.txt", "from an earlier version");
    // The folder opener fails. That must give one message box and a message line, and the program
    // still ends.
    openFolderSucceeds = false;

    EXPECT_FALSE(check());

    // The last file entry wins; a folder entry is no installer.
    EXPECT_EQ(test::readFile("new_version/install_new_version.exe"), "second installer");
    EXPECT_EQ(test::readFile("new_version/ReleaseNotes.pdf"), "%PDF notes");
    // README.txt holds the administrator advice for the working folder, followed by a newline.
    EXPECT_EQ(test::readFile("new_version/README.txt"), std::string(installerNeedsAdmin(fs::current_path())) + "\n");
    EXPECT_FALSE(fs::exists("new_version/stale.txt"));
    // Neither the extracted installer nor the zip stays in the working folder.
    EXPECT_FALSE(fs::exists("install_new_version.exe"));
    EXPECT_FALSE(fs::exists(zipName));
    EXPECT_EQ(runState().exitReason.load(), ExitReason::NewVersion);
    // A new version ends the run with no restart delay.
    EXPECT_EQ(runState().restartDelay.load(), 0);
    EXPECT_TRUE(runState().endSession.load());
    EXPECT_EQ(opened, std::vector<fs::path>{"new_version"});
    EXPECT_EQ(boxes, std::vector<std::string>{"LKSP: Could not open File Explorer at new version"});
    EXPECT_EQ(messageLines().message,
              "Opening file explorer at the new version failed? Try manually via the Tolvane website.");
    for (const char* line : {"Larkspan_P3D program version at web = 11.12.0",
                             "Downloaded setup_Larkspan_P3D_d_v11.12.0.zip",
                             "first.exe unzipped to install_new_version.exe",
                             "second.exe unzipped to install_new_version.exe"})
        EXPECT_TRUE(log.contains(line)) << line;
    // The program ends before the data files: the new version brings its own.
    expectGoodCopies();
    EXPECT_EQ(params::DBASE_VERSION.value(), "1.0.0");
}

TEST_F(VersionCheckTest, AFailedInstallerIsNeverOfferedAndStartUpGoesOn) {
    const std::string zipPath = "downloads/release/setup_Larkspan_P3D_d_v12.0.0.zip";
    const std::string content(200000, 'i');
    std::string damaged = makeZip({{"setup.exe", content}});
    // One byte changed 1000 bytes into the stored data. The zip still opens, but extracting that
    // entry fails.
    damaged[damaged.find(content) + 1000] = 'X';  // the stored entry no longer matches its CRC
    const std::string whole = makeZip({{"setup.exe", content}});
    struct Case {
        const char* what;
        std::function<void()> serve;
        const char* logged;
    };
    const Case cases[] = {
        {"404", [] {}, "Download error: 'HTTP response code said error'"},
        {"not a zip", [&] { server.put(zipPath, "PK garbage"); },
         "==> Could not open setup_Larkspan_P3D_d_v12.0.0.zip"},
        {"truncated", [&] { server.put(zipPath, whole), server.truncate(zipPath); }, "Transferred a partial file"},
        {"damaged entry", [&] { server.put(zipPath, damaged); }, "==> Unzipping error code: "},
        {"no entries", [&] { server.put(zipPath, makeZip({})); }, "install_new_version.exe does not exists?"},
    };
    server.put("downloads/11/dbase.enc", streamEncrypt("<dbase>new</dbase>"));
    serveVersions({{"p3d", version(12, 0, 0)}, {"dbase", version(2, 0, 0)}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the zip and its truncate marker from the previous case.
        for (const char* marker : {"", ".truncate"}) server.remove(zipPath + marker);
        params::DBASE_VERSION.set("1.0.0");
        // A leftover installer from an earlier run must be gone even when this run's download
        // fails.
        test::writeFile("install_new_version.exe", "an earlier run's leftover");
        c.serve();
        const size_t before = count(c.logged);

        EXPECT_TRUE(check());

        EXPECT_EQ(count(c.logged), before + 1) << log.text();
        EXPECT_FALSE(fs::exists("new_version/install_new_version.exe"));
        // Only input and output may remain: no zip, no installer, no new_version folder.
        for (const auto& entry : fs::directory_iterator("."))
            EXPECT_TRUE(entry.path().filename() == "input" || entry.path().filename() == "output") << entry.path();
        EXPECT_EQ(messageLines().message,
                  "The downloading/unzipping of the new version failed? Try manually via the Tolvane website.");
        EXPECT_FALSE(runState().endSession.load());
        // The folder opener is never called when no installer was prepared.
        EXPECT_TRUE(opened.empty());
        // The data files are still brought up to date.
        EXPECT_EQ(params::DBASE_VERSION.value(), "2.0.0");
    }
}

TEST_F(VersionCheckTest, ASilentServerCostsOneTimeOut) {
    {
        // A server that never answers. The check gives up after one timeout, logs the failed
        // version list and still returns true.
        test::SilentServer silent;
        params::DOWNLOAD_URL.set(silent.baseUrl());
        EXPECT_TRUE(check());
        EXPECT_TRUE(log.contains("Download error: 'Timeout was reached'"));
        EXPECT_TRUE(log.contains("==> Downloading version info from my web site failed!"));
    }
    // The list comes, then the server falls silent: the other files wait for the next start.
    params::DOWNLOAD_URL.set(server.baseUrl());
    server.put("downloads/11/airports.enc", streamEncrypt("x"));
    // airports.enc hangs. After that timeout the check asks for nothing more: dbase.enc is skipped
    // with a warning and never requested.
    server.hang("downloads/11/airports.enc");
    server.put("downloads/11/dbase.enc", streamEncrypt("<dbase>new</dbase>"));
    serveVersions({{"airports", version(2, 0, 0)}, {"dbase", version(2, 0, 0)}});
    EXPECT_TRUE(check());
    EXPECT_TRUE(log.contains("==> dbase.enc not downloaded: the download server does not answer"));
    EXPECT_EQ(server.requests().size(), 2u);  // versions.json and airports.enc
    expectGoodCopies();
    EXPECT_EQ(params::DBASE_VERSION.value(), "1.0.0");
}

TEST(InstallerNeedsAdmin, OnlyAnUnwritableFolderWithoutElevationNeedsTheAdministrator) {
    test::TempDir dir;
    const fs::path missing = dir / "no-such-folder";
    EXPECT_STREQ(kNoAdminText,
                 "A new version is available.\nThe installer can be executed normally (no Administrator rights "
                 "required).");
    // An existing writable folder needs no administrator.
    EXPECT_EQ(installerNeedsAdmin(dir.path(), false), kNoAdminText);
    // A folder that cannot be written needs the administrator unless the second argument says the
    // process is already elevated.
    EXPECT_EQ(installerNeedsAdmin(missing, false), kNeedsAdminText);
    EXPECT_EQ(installerNeedsAdmin(missing, true), kNoAdminText);
    EXPECT_TRUE(fs::is_empty(dir.path()));  // the write test leaves nothing behind
}

}  // namespace
}  // namespace lks::update
