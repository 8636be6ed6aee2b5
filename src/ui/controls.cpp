/*
 * Builds the options-area control table once, from fixed pixel positions and the parameter objects
 * the controls show, and hands out pointers into it that stay valid for the run. Lookups find
 * entries by id or by parameter address. The remaining functions combine the table with current
 * parameter values: combo lists come from a parameter's allowed values, MAX_FIT is shown through
 * its half-hour hour steps, and a WindowPort receives checks, texts, lists and enabled states
 * after start-up and around parking adjustments.
 */
#include "ui/controls.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace lks::ui {

namespace {
using namespace params;

constexpr int kCheckSize = 12;
constexpr int kEditHeight = 16;
constexpr int kButtonHeight = 20;
constexpr int kComboHeight = 22;

// The box is a kCheckSize square two pixels below the row, e.g. row 100 at x 5 gives {5, 102, 17,
// 114}. Check boxes are the only kind created enabled.
ControlEntry checkBox(BoolParameter& p, int x) {
    const int y = p.control().row + 2;
    return {p.control().id, ControlKind::CheckBox, {x, y, x + kCheckSize, y + kCheckSize}, 0, {}, &p, true};
}

// The box starts 5 pixels above its row, e.g. row 200 at x 217 and width 50 gives {217, 195, 267,
// 217}; `list` becomes listHeight, the drop-down's height.
ControlEntry comboBox(Parameter& p, int x, int width, int list) {
    const int y = p.control().row - 5;
    return {p.control().id, ControlKind::ComboBox, {x, y, x + width, y + kComboHeight}, list, {}, &p, false};
}

ControlEntry editBox(StringParameter& p, int x, int width) {
    const int y = p.control().row;
    return {p.control().id, ControlKind::EditBox, {x, y, x + width, y + kEditHeight}, 0, {}, &p, false};
}

// Buttons have no parameter, so the row is given directly and handlers know them only by id.
ControlEntry button(uint16_t id, int row, int x, int width, const char* caption) {
    return {id, ControlKind::Button, {x, row, x + width, row + kButtonHeight}, 0, caption, nullptr, false};
}

std::vector<ControlEntry> buildTable() {
    // The callsign list box has no parameter behind it, so it is written out with a fixed place
    // and a 300-pixel list.
    ControlEntry callsignChoice{ids::kCallsignChoice, ControlKind::ComboBox, {375, 254, 475, 254 + kComboHeight}, 300,
                               {}, nullptr, false};
    return {
        editBox(ALL_INSTALL_PATH, 111, 1200),
        checkBox(SCAN_LIVERIES, 5),
        checkBox(LIG_PRIORITIZE, 536),
        checkBox(ALWAYS_ON_TOP, 748),
        checkBox(SCAN_AIRPORTS, 5),
        button(ids::kTbloZip, 175, 217, 80, "tblo.zip"),
        checkBox(NAV_LIGHTS_WHILE_PARKED, 748),
        comboBox(MATCHING_DEPTH, 217, 40, 120),
        checkBox(LIGHT_AIRCRAFT, 323),
        checkBox(HELICOPTERS, 430),
        checkBox(HIGH_PERF_AIRCRAFT, 536),
        checkBox(AEROWINX, 652),
        checkBox(GUID_CHANGES, 748),
        comboBox(RANGE, 217, 50, 200),
        checkBox(AUTO_RANGE, 323),
        comboBox(AR_ABOVE_HEIGHT, 455, 70, 230),
        checkBox(AIRBORNE_ONLY, 572),
        editBox(BLOCK_CALLSIGN, 107, 100),
        button(ids::kUnblock, 257, 223, 60, "Unblock"),
        button(ids::kCallsignList, 257, 305, 60, "cs->oid:"),
        callsignChoice,
        button(ids::kBlock, 257, 576, 60, "Block"),
        checkBox(COLLISION_USER_GND, 217),
        checkBox(COLLISION_USER_AIR, 323),
        checkBox(COLLISION_LIVE_PARKED_GND, 430),
        button(ids::kNow, 313, 111, 45, "Now"),
        comboBox(MAX_PARK_SEL, 323, 55, 144),
        comboBox(MAX_LIVE_SEL, 536, 55, 144),
        checkBox(STRAIGHT_PBS_ONLY, 652),
        editBox(DESTINATION, 217, 50),
        comboBox(AIRP_RANGE, 353, 45, 144),
        comboBox(AIRP_HEIGHT, 566, 70, 230),
        button(ids::kReread, 341, 758, 90, "Re-read"),
        checkBox(INITIAL_LOAD_ONLY, 5),
        checkBox(WEEK, 71),
        checkBox(PARK_SOFT, 151),
        comboBox(parking_percentage, 323, 50, 200),
        comboBox(MAX_FIT_FL, 566, 60, 300),
        button(ids::kFlushStatic, 369, 758, 90, "Flush static"),
    };
}
}  // namespace

// The function-local static is built on the first call and never changed afterwards, so the
// addresses handed out by findControl and controlOf stay valid.
const std::vector<ControlEntry>& controlTable() {
    static const std::vector<ControlEntry> table = buildTable();
    return table;
}

// Linear search returning the first entry with the id, or nullptr when no entry has it.
const ControlEntry* findControl(uint16_t id) {
    for (const ControlEntry& c : controlTable())
        if (c.id == id) return &c;
    return nullptr;
}

// Matches by address, so only the very parameter object placed in the table is found; entries
// without a parameter never match.
const ControlEntry* controlOf(const Parameter& p) {
    for (const ControlEntry& c : controlTable())
        if (c.parameter == &p) return &c;
    return nullptr;
}

std::vector<uint16_t> parkingControlIds(bool initialLoadOnly) {
    std::vector<uint16_t> v{parking_percentage.control().id, WEEK.control().id,         PARK_SOFT.control().id,
                            MAX_FIT_FL.control().id,         MAX_PARK_SEL.control().id, MAX_LIVE_SEL.control().id,
                            ids::kFlushStatic,               ids::kReread};
    // Now joins the frozen set only when INITIAL_LOAD_ONLY is off.
    if (!initialLoadOnly) v.push_back(ids::kNow);
    return v;
}

// Half-hour steps: 0 gives 0.5 h, 5 gives 3.0 h, 47 gives 24.0 h.
float maxFitHours(int32_t maxFit) { return static_cast<float>(maxFit + 1) / 2.0f; }

int32_t maxFitFromHours(float hours) {
    // The inverse of maxFitHours: 3.0 h gives lround(6.0) - 1 = 5, and 0.2 h gives 0 - 1 = -1,
    // clamped to 0; anything past 24 h clamps to 47.
    const long v = std::lround(2.0 * static_cast<double>(hours)) - 1;
    return static_cast<int32_t>(std::clamp<long>(v, 0, 47));
}

std::vector<std::string> comboEntries(const ControlEntry& control) {
    std::vector<std::string> entries;
    // Controls without a parameter, and parameters that are neither Int nor Float, yield an empty
    // list.
    if (!control.parameter) return entries;
    if (control.parameter->kind() == ParameterKind::Int) {
        for (int32_t v : static_cast<IntParameter*>(control.parameter)->allowed()) entries.push_back(std::to_string(v));
    } else if (control.parameter->kind() == ParameterKind::Float) {
        for (float v : static_cast<FloatParameter*>(control.parameter)->allowed()) entries.push_back(fmt::format("{}", v));
    }
    return entries;
}

std::string comboValueText(const ControlEntry& control) {
    if (!control.parameter) return {};
    if (control.parameter == &MAX_FIT_FL) {
        // The box shows the hour step nearest to the stored MAX_FIT.
        const float hours = maxFitHours(MAX_FIT.value());
        // Needs a non-empty allowed list. The strict < keeps the earlier of two equally near
        // steps: MAX_FIT 5 is 3.0 h, and with steps 2 and 4 both 1 h away, 2 is shown.
        float best = MAX_FIT_FL.allowed().front();
        for (float h : MAX_FIT_FL.allowed())
            if (std::fabs(h - hours) < std::fabs(best - hours)) best = h;
        return fmt::format("{}", best);
    }
    return control.parameter->valueText();
}

void enableControlsAfterDataStep(WindowPort& port) {
    for (const ControlEntry& c : controlTable()) {
        switch (c.kind) {
            case ControlKind::CheckBox:
                // checkBox() takes only a BoolParameter, so every check box entry's parameter is
                // one.
                port.setCheck(c.id, static_cast<BoolParameter*>(c.parameter)->value());
                port.enableControl(c.id, true);
                break;
            case ControlKind::ComboBox: {
                port.fillCombo(c.id, comboEntries(c), comboValueText(c));
                bool enabled = true;
                // RANGE and AR_ABOVE_HEIGHT are opposites: with auto range on, the fixed range box
                // is disabled and the height box enabled, and the reverse when it is off.
                if (c.parameter == &RANGE) enabled = !AUTO_RANGE.value();
                if (c.parameter == &AR_ABOVE_HEIGHT) enabled = AUTO_RANGE.value();
                port.enableControl(c.id, enabled);
                break;
            }
            case ControlKind::EditBox:
                // Only the block-callsign box is filled and enabled here; other edit boxes keep
                // the state they were created with.
                if (c.parameter == &BLOCK_CALLSIGN) {
                    port.setEditText(c.id, BLOCK_CALLSIGN.value());
                    port.enableControl(c.id, true);
                }
                break;
            case ControlKind::Button:
                // Unblock is enabled only while a callsign is blocked; tblo.zip and Block are
                // disabled, and the remaining buttons are left as they are.
                if (c.id == ids::kUnblock) port.enableControl(c.id, !BLOCK_CALLSIGN.empty());
                if (c.id == ids::kTbloZip || c.id == ids::kBlock) port.enableControl(c.id, false);
                break;
        }
    }
}

void freezeParkingControls(WindowPort& port, bool frozen) {
    // INITIAL_LOAD_ONLY is read on each call, so whether Now is included follows its current
    // value; the options area is then invalidated to be repainted.
    for (uint16_t id : parkingControlIds(INITIAL_LOAD_ONLY.value())) port.enableControl(id, !frozen);
    port.invalidate(kOptionsArea);
}

}  // namespace lks::ui
