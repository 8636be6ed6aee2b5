/*
 * Manages per-object flight plan files. gf_createFlightPlanFolder sets the folder once and stores
 * it in a mutex-guarded path. setFlightPlan writes the object's file and hands its path to the
 * simulator under the command mutex, and the removal functions delete one file or the whole
 * folder. reportLiveryNotCreatable counts refused liveries through a callback the caller supplies
 * and ends the run at 20.
 */
#include "sim/flight_plans.h"

#include "core/log.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "core/text_encoding.h"
#include "core/user_error.h"
#include "platform/known_folders.h"
#include "sim/sim_ids.h"
#include "sim/sim_state.h"

#include <fstream>
#include <mutex>

namespace lks::sim {

namespace fs = std::filesystem;

namespace {

std::mutex g_folderMutex;
// Empty until gf_createFlightPlanFolder runs; folder() hands out a copy taken under g_folderMutex.
fs::path g_folder;

fs::path folder() {
    std::lock_guard lock(g_folderMutex);
    return g_folder;
}

// An empty code becomes three spaces.
std::string code3(std::string_view code) { return code.empty() ? std::string("   ") : std::string(code); }

}  // namespace

bool gf_createFlightPlanFolder(const fs::path& baseFolder) {
    fs::path path = baseFolder / "orig_dest";
    {
        std::lock_guard lock(g_folderMutex);
        // The path is stored before creation, so flightPlanPath names files in it even when
        // creating it failed.
        g_folder = path;
    }
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) logLine("gf_createFlightPlanFolder: {}", ec.message());
    return fs::exists(path);  // throws the file-system error of the query
}

bool gf_createFlightPlanFolder() {
    // Without an application data folder the base is the relative path kProgramName, resolved
    // against the working directory.
    fs::path base = platform::appDataFolder().value_or(fs::path()) / kProgramName;
    return gf_createFlightPlanFolder(base);
}

fs::path flightPlanFolder() { return folder(); }

fs::path flightPlanPath(uint32_t objectId) { return folder() / fmt::format("{}.pln", objectId); }

std::string flightPlanText(int category, std::string_view origin, std::string_view destination) {
    // Example: category 2 gives IFR; category 0 or 5 gives VFR.
    const char* rule = (category >= 1 && category <= 3) ? "IFR" : "VFR";
    return fmt::format("{}\n{}\n{}\n{}{}{}\n{}{}{}\n{}{}{}\n{}\n{}\n", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                       "<SimBase.Document Type=\"AceXML\" version=\"4,3\">", "<FlightPlan.FlightPlan>", "<FPType>",
                       rule, "</FPType>", "<DepartureID>", code3(origin), "</DepartureID>", "<DestinationID>",
                       code3(destination), "</DestinationID>", "</FlightPlan.FlightPlan>", "</SimBase.Document>") +
           "\n";
}

bool setFlightPlan(uint32_t objectId, int category, std::string_view origin, std::string_view destination,
                   std::string_view description) {
    // Both codes are required; an empty one returns false before any file is touched.
    if (origin.empty() || destination.empty()) return false;
    if (simState().simulatorRemote) {
        // Its path would name a file of this machine, which that simulator cannot open.
        if (!simState().remotePlansLogged.exchange(true))
            logLine("The simulator runs on another machine: no flight plans are sent to it");
        return false;
    }
    fs::path path = flightPlanPath(objectId);
    bool ok = false;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out) {
            std::string text = flightPlanText(category, origin, destination);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            out.close();
            // Testing the stream after close catches a failed flush as well as a failed write.
            ok = static_cast<bool>(out);
        }
    }
    std::string narrowPath;
    // The simulator call takes a narrow string, so the path is converted to Windows-1252; a path
    // with characters outside that set fails here.
    if (ok) ok = utf8ToWindows1252(path.string(), narrowPath);
    if (ok) {
        // The same mutex guards every other SimConnect call in these files, so this request is not
        // interleaved with them.
        std::lock_guard lock(simState().commandMutex);
        ok = !sc::failed(sc::SimConnect_AISetAircraftFlightPlan(simState().simHandle, objectId, narrowPath.c_str(),
                                                                REQ_FLIGHT_PLAN));
    }
    if (!ok) logErrorLine("{} creating a flight plan failed", description);
    return ok;
}

void removeFlightPlanFile(uint32_t objectId) {
    std::error_code ec;
    fs::remove(flightPlanPath(objectId), ec);
    if (ec) logLine("gf_removeFlightPlan: {}", ec.message());
}

void gf_removeFlightPlanFolder() {
    fs::path path = folder();
    // Before gf_createFlightPlanFolder runs the path is empty and nothing is removed.
    if (path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) logLine("gf_removeFlightPlanFolder: {}", ec.message());
}

void reportLiveryNotCreatable(std::string_view callsign, std::string_view title, std::string_view summaryLine,
                              const RecordUncreatableLivery& record) {
    // The on-screen message is skipped once a stop is requested; the counting and the limit still
    // apply.
    if (!stopRequested()) showMessage(fmt::format("{} '{}' could not be created by your Sim!", callsign, title), false);
    // Without a callback the count is 0 and the limit never triggers.
    size_t count = record ? record(title, summaryLine) : 0;
    if (count >= 20) {
        const std::string sentence = "There are too many liveries that could not be created!";
        logLine("\n{}Error 81, {}\n", "===> ", sentence);
        throw UserErrorException(81, fmt::format("{}, see Log.txt", sentence));
    }
}

}  // namespace lks::sim
