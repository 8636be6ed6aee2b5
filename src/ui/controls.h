#pragma once
// The controls of the options area: one table that every front end builds its
// native controls from, in this order. Places and sizes are client-area
// pixels; a check box sits at its row + 2, a combo box at its row - 5.
#include <cstdint>
#include <string>
#include <vector>

#include "core/parameters.h"
#include "core/window_port.h"

namespace lks::ui {

enum class ControlKind { CheckBox, ComboBox, EditBox, Button };

struct ControlEntry {
    uint16_t id = 0;
    ControlKind kind = ControlKind::Button;
    Rect place{};         // where the control is drawn (a combo box: its closed height)
    int listHeight = 0;   // a combo box's drop-down list
    std::string caption;  // a button's caption; other controls carry none
    Parameter* parameter = nullptr;  // the parameter it shows, if any
    bool createdEnabled = false;
};

// Identifiers the session and the handlers name.
namespace ids {
inline constexpr uint16_t kInstallPath = 32788;
inline constexpr uint16_t kTbloZip = 32804;
inline constexpr uint16_t kBlockCallsign = 32828;
inline constexpr uint16_t kUnblock = 32829;
inline constexpr uint16_t kCallsignList = 32830;   // the "cs->oid:" button
inline constexpr uint16_t kCallsignChoice = 32831; // the list box of live callsigns
inline constexpr uint16_t kBlock = 32832;
inline constexpr uint16_t kReread = 32838;
inline constexpr uint16_t kDestination = 32839;
inline constexpr uint16_t kNow = 32847;
inline constexpr uint16_t kFlushStatic = 32857;
}  // namespace ids

// Every control, in creation order.
const std::vector<ControlEntry>& controlTable();
const ControlEntry* findControl(uint16_t id);
// The control showing the parameter, or nullptr.
const ControlEntry* controlOf(const Parameter& p);

// The controls a parking adjustment holds still while it runs.
std::vector<uint16_t> parkingControlIds(bool initialLoadOnly);

// The entries a combo box lists, as shown, and the one matching the parameter's value.
std::vector<std::string> comboEntries(const ControlEntry& control);
std::string comboValueText(const ControlEntry& control);

// The hours shown for MAX_FIT, and MAX_FIT for chosen hours (2h rounded, minus 1, within 0..47).
float maxFitHours(int32_t maxFit);
int32_t maxFitFromHours(float hours);

// After the data step of start-up: which controls are enabled and what they show.
void enableControlsAfterDataStep(WindowPort& port);
// During a parking adjustment the parking controls are disabled, and enabled again after it.
void freezeParkingControls(WindowPort& port, bool frozen);

}  // namespace lks::ui
