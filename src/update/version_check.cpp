/*
 * Checks versions at start-up against versions.json from the server. readVersions downloads and
 * parses that file under a tight size cap and a depth guard. checkProgram then compares the
 * program version, and a newer one is downloaded, unpacked, shown to the user, and ends the
 * session. Otherwise each data member in turn either downloads its data file or schedules a scan
 * by saving parameters. Errors are caught per member and at the outer level, so only a prepared
 * new version returns false. The serverSilent_ flag, shared by all steps, lets the first time-out
 * skip later downloads.
 */
#include "update/version_check.h"

#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "core/log.h"
#include "core/messages.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "core/version.h"
#include "core/window_port.h"
#include "platform/message_box.h"
#include "update/admin_check.h"
#include "update/data_download.h"
#include "update/installer.h"
#include "update/shell_helpers.h"
#include "update/version_data.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace lks::update {

namespace {

// Relative paths, so both resolve against the current (program) folder.
const fs::path kVersionsFile = "versions.json";
const fs::path kDataFolder = "input";

// Links a JSON member name to the parameter that stores its installed version and to its file in
// the data folder.
struct DataFile {
    const char* member;
    StringParameter* version;
    const char* file;
};

// at() throws when the name is missing. A float or a string is refused, and a value is accepted
// only if it fits int32. Example: 4294967296 is out of range and -1 fits. The check branches on
// signedness because a large unsigned value read as int64 would not be compared correctly.
int32_t versionPart(const json& member, const char* name) {
    const json& value = member.at(name);
    if (!value.is_number_integer())
        throw std::runtime_error(fmt::format("'{}' is not an integer but {}", name, value.type_name()));
    const bool fits = value.is_number_unsigned()
                          ? value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                          : value.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                value.get<int64_t>() <= std::numeric_limits<int32_t>::max();
    if (!fits) throw std::runtime_error(fmt::format("'{}' is out of range", name));
    return static_cast<int32_t>(value.get<int64_t>());
}

// Each thrown reason reaches the log through guarded with the member name.
VersionData webVersion(const json& member) {
    if (!member.is_object()) throw std::runtime_error(fmt::format("not an object but {}", member.type_name()));
    return {versionPart(member, "major"), versionPart(member, "minor"), versionPart(member, "patch")};
}

// Removes versions.json however the check leaves.
struct RemoveVersionsFile {
    // The destructor runs on every exit from readVersions, including a throw from the parser, so
    // the downloaded file never stays behind.
    ~RemoveVersionsFile() {
        std::error_code ec;
        fs::remove(kVersionsFile, ec);
    }
};

class Check {
public:
    Check(Downloader& downloader, const VersionCheckShell& shell) : downloader_(downloader), shell_(shell) {}

    // An unreadable version list skips the whole check and start-up goes on. A prepared new
    // version returns before any data member is handled.
    bool run() {
        std::optional<json> doc = readVersions();
        if (!doc) return true;
        if (!checkProgram(*doc)) return false;
        // Members are handled in this fixed order. A member that is missing is logged and skipped.
        for (const char* member : {"airports", "aig", "liveries", "addons", "dbase"}) {
            if (!doc->contains(member)) {
                logLine("{} version not found", member);
                continue;
            }
            // A malformed member throws inside guarded, so only that member is lost.
            guarded(member, [&] { checkDataMember(member, webVersion((*doc)[member])); });
        }
        return true;
    }

private:
    // One bad member is reported and the check goes on with the next.
    template <class F>
    void guarded(const char* member, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            logErrorLine("{} exception: {} ({})", "checkVersions", e.what(), member);
        }
    }

    std::optional<json> readVersions() {
        RemoveVersionsFile cleanup;
        // The cap applies to this one download only; the limits are put back before the result is
        // looked at.
        const DownloadLimits normal = downloader_.limits();
        DownloadLimits small = normal;
        small.maxBytes = kMaxVersionsJsonBytes;
        downloader_.setLimits(small);
        const bool got = downloader_.download(baseAddress() + "downloads/versions.json", kVersionsFile, false);
        downloader_.setLimits(normal);
        if (!got) {
            logErrorLine("Downloading version info from my web site failed!");
            return std::nullopt;
        }
        std::ifstream in(kVersionsFile);
        if (!in) {
            logErrorLine("Cannot open versions.json");
            return std::nullopt;
        }
        // The parser calls this for each parse event with the current depth. Throwing stops the
        // parse before a deeper value is built, and returning true keeps every value.
        const auto depthGuard = [](int depth, json::parse_event_t, json&) {
            if (depth > kMaxVersionsJsonDepth) throw std::runtime_error("versions.json is nested too deeply");
            return true;
        };
        try {
            // Both syntax errors and the depth guard's exception land in the catch below.
            json doc = json::parse(in, depthGuard);
            in.close();
            fs::remove(kVersionsFile);
            return doc;
        } catch (const std::exception& e) {
            logErrorLine("{} exception: {}", "checkVersions", e.what());
            return std::nullopt;
        }
    }

    // False when a new program version was prepared and the program is to end.
    bool checkProgram(const json& doc) {
        // Without a "p3d" member the program counts as current and the data members are still
        // checked.
        if (!doc.is_object() || !doc.contains("p3d")) {
            logLine("{} version not found", "p3d");
            return true;
        }
        bool goOn = true;
        guarded("p3d", [&] {
            const VersionData web = webVersion(doc["p3d"]);
            logLine("{} program version at web = {}", kProgramName, versionText(web));
            // An equal or older server version leaves the program as it is; a lower server version
            // never downgrades it.
            if (!(web > programVersion())) {
                logLine("{} version up-to-date", "p3d");
                return;
            }
            // goOn becomes false only when offerNewVersion reports that the session is ending.
            goOn = !offerNewVersion(web);
        });
        return goOn;
    }

    // True when the new version waits in "new_version" and the program ends.
    bool offerNewVersion(const VersionData& web) {
        // Recording a time-out here makes every later data download of this start skip at once.
        if (!prepareInstaller(downloader_, web)) {
            noteTimeout();
            showMessage("The downloading/unzipping of the new version failed? Try manually via the Tolvane website.",
                        true);
            // Nothing to install: this start goes on with the version it has.
            return false;
        }
        const fs::path folder = kNewVersionFolder;
        const std::string notesUrl = baseAddress() + "downloads/docs/ReleaseNotes.pdf";
        const fs::path notes = folder / "ReleaseNotes.pdf";
        // Failed notes are only logged; the installer is still offered.
        if (!downloader_.download(notesUrl, notes, true))
            logErrorLine("could not download {} to {}", notesUrl, notes.string());

        // The text is logged and flushed, then written to README.txt beside the installer.
        const std::string adminText = installerNeedsAdmin(fs::current_path());
        logLine(adminText);
        flushLog();
        const fs::path readme = folder / "README.txt";
        std::ofstream out(readme, std::ios::binary | std::ios::trunc);
        out << adminText << '\n';
        out.close();
        // Checking after close() catches both write and close failures.
        if (!out) logErrorLine("Could not create output file {}", readme.string());

        // Failing to open the folder only informs the user; the session end is still requested.
        if (!shell_.openFolder(folder)) {
            platform::messageBox("LKSP", "Could not open File Explorer at new version");
            showMessage("Opening file explorer at the new version failed? Try manually via the Tolvane website.", true);
        }
        // Returning true here makes checkProgram, and so run and checkVersions, return false.
        requestSessionEnd(ExitReason::NewVersion, 0);
        return true;
    }

    void checkDataMember(const char* member, const VersionData& web) {
        // Only these three members have data files; "liveries" and "addons" are handled above and
        // never reach the loop.
        static const DataFile files[] = {{"airports", &params::AIRPORTS_VERSION, "airports.enc"},
                                         {"aig", &params::AIG_VERSION, "AIG-regcodes.enc"},
                                         {"dbase", &params::DBASE_VERSION, "dbase.enc"}};
        const std::string member_ = member;
        if (member_ == "liveries") {
            // Liveries are rescanned when the server version is newer or when the scan result file
            // is missing.
            const bool newer = web > parseVersion(params::LIV_SCAN_VERSION.value());
            std::error_code ec;
            if (!newer && fs::exists(fs::path("output") / "LiveriesScanned.xml", ec)) {
                logLine("{} version up-to-date", member);
                return;
            }
            scheduleScan(params::SCAN_LIVERIES, params::LIV_SCAN_VERSION, member, web);
            return;
        }
        if (member_ == "addons") {
            // For addons only the version decides; no output file is checked.
            if (!(web > parseVersion(params::ADDONS_SCAN_VERSION.value()))) {
                logLine("{} version up-to-date", member);
                return;
            }
            scheduleScan(params::SCAN_AIRPORTS, params::ADDONS_SCAN_VERSION, member, web);
            return;
        }
        // A member not in the table does nothing.
        for (const DataFile& f : files) {
            if (member_ != f.member) continue;
            const fs::path target = kDataFolder / f.file;
            const bool newer = web > parseVersion(f.version->value());
            std::error_code ec;
            // Example: the stored version is "1.2.0" and the server also has 1.2.0, so this is up
            // to date if the file exists, and the file is downloaded anyway if it is missing. A
            // damaged stored version parses as 0.0.0 and so counts as older.
            if (!newer && fs::exists(target, ec)) {
                logLine("{} version up-to-date", member);
                return;
            }
            // Reached only when a download is needed; a silent server skips it with a logged line.
            if (skipBecauseSilent(f.file)) return;
            if (!downloadDataFile(downloader_, f.file, target)) {
                noteTimeout();
                return;  // the stored version stays, so the next start tries again
            }
            // The new version is stored only after the file arrived, so a failure retries on the
            // next start.
            setAndSave(*f.version, versionText(web));
            logLine("{} updated to {}", member, versionText(web));
        }
    }

    // The scan flag and the version are saved at once; the options area is invalidated so that the
    // ticked box is redrawn.
    void scheduleScan(BoolParameter& scan, StringParameter& version, const char* member, const VersionData& web) {
        setAndSave(scan, true);  // ticks its check box too
        invalidateArea(kOptionsArea);
        setAndSave(version, versionText(web));
        logLine("{} updated to {}", member, versionText(web));
    }

    // Once the server has fallen silent, the other downloads of this start are
    // skipped, so a dead server holds start-up for one time-out, not one per file.
    void noteTimeout() {
        // Only a time-out sets the flag; other failures let later downloads still try.
        if (downloader_.lastFailureWasTimeout()) serverSilent_ = true;
    }
    bool skipBecauseSilent(const char* what) {
        if (serverSilent_) logErrorLine("{} not downloaded: the download server does not answer", what);
        return serverSilent_;
    }

    Downloader& downloader_;
    const VersionCheckShell& shell_;
    bool serverSilent_ = false;
};

}  // namespace

// A throw that escapes the checks is logged and counted as "go on", so a failed check never stops
// start-up.
bool checkVersions(Downloader& downloader, const VersionCheckShell& shell) {
    try {
        return Check(downloader, shell).run();
    } catch (const std::exception& e) {
        logErrorLine("{} exception: {}", "checkVersions", e.what());
        return true;
    }
}

// The default shell opens folders through openFolder from the shell helpers.
bool checkVersions() {
    Downloader downloader;
    VersionCheckShell shell{[](const fs::path& p) { return openFolder(p); }};
    return checkVersions(downloader, shell);
}

}  // namespace lks::update
