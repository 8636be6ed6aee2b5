#pragma once
// Minimal flight plans for live aircraft whose traffic line names an origin
// and a destination: one "{objectId}.pln" file per AI object in the folder
// "orig_dest" of the per-user data folder, assigned to the object through the
// simulator. Also the handling of liveries the simulator refused to create.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace lks::sim {

// Start-up: <AppData>/Larkspan_P3D/orig_dest, created with its parents. True when it exists.
bool gf_createFlightPlanFolder();
// The same below a chosen base folder (tests).
bool gf_createFlightPlanFolder(const std::filesystem::path& baseFolder);
// Empty until created.
std::filesystem::path flightPlanFolder();
std::filesystem::path flightPlanPath(uint32_t objectId);

// The file's text: IFR for categories 1-3 (business jets, large, heavy), VFR otherwise.
std::string flightPlanText(int category, std::string_view origin, std::string_view destination);

// Writes the file and assigns it to the object (request 110, under the command
// mutex). Returns the aircraft's new hasFlightPlan. Without both codes nothing
// is written and false comes back; so too when the simulator runs on another
// machine (it could not open the file), logged once per session. On failure logs "{description} creating a
// flight plan failed". The live traffic calls it with its LiveAc's fields.
bool setFlightPlan(uint32_t objectId, int category, std::string_view origin, std::string_view destination,
                   std::string_view description);

// Deletes "{objectId}.pln"; a failure is logged as "gf_removeFlightPlan: {}".
// The live traffic's gf_removeFlightPlan finds the aircraft, handles the livery
// re-spawn, and calls this only for an aircraft that has a flight plan.
void removeFlightPlanFile(uint32_t objectId);

// Closing down: the folder with every file in it.
void gf_removeFlightPlanFolder();

// Remembers a title the simulator would not create (Part of the livery
// matching's state) with its summary line; returns how many titles are
// remembered now.
using RecordUncreatableLivery = std::function<size_t(std::string_view title, std::string_view summaryLine)>;

// The simulator refused to create `title` for `callsign`. From the 20th such
// title on the run ends: throws UserErrorException 81.
void reportLiveryNotCreatable(std::string_view callsign, std::string_view title, std::string_view summaryLine,
                              const RecordUncreatableLivery& record);

}  // namespace lks::sim
