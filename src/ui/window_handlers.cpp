// What each control does when the user works it.
#include <filesystem>
#include <fmt/format.h>

#include "core/fixed_code.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/parameter_file.h"
#include "core/run_state.h"
#include "core/version.h"
#include "platform/message_box.h"
#include "ui/window_actions.h"
#include "ui/window_model.h"

namespace fs = std::filesystem;

namespace lks::ui {

namespace {
using namespace params;

// Formats "<what>: <kNotAvailable>" for a control whose action reports
// Availability::NotInThisBuild; the control itself stays as it was.
void notAvailable(std::string_view what) {
    showMessage(fmt::format("{}: {}", what, kNotAvailable), true);
}

// A message while the new state is the notable one, else the message line is cleared.
void messageWhen(bool show, std::string_view text) {
    if (show) showMessage(text, false);
    else clearMessage();
}

// Only ASCII a–z are raised and every other byte passes through unchanged, so "eddf" becomes
// "EDDF".
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}
}  // namespace

// ---- buttons ----

bool WindowModel::handleButton(const Command& c) {
    // Returns false for an id that is not a button, so handleCommand can try the next handler. A
    // button with no case below also returns false, through default.
    const ControlEntry* control = findControl(c.id);
    if (!control || control->kind != ControlKind::Button) return false;
    WindowActions& actions = windowActions();
    switch (c.id) {
        case ids::kUnblock: unblock(); break;
        case ids::kCallsignList:
            // Block stays disabled until a new callsign is picked from the list; onComboChanged
            // enables it again.
            actions.postTrafficRequest(TrafficRequest::ListCallsigns);
            setEnabled(ids::kBlock, false);
            break;
        case ids::kBlock: blockChosen(); break;
        case ids::kReread:
            // When the feature is missing from the build, both controls stay enabled. After a
            // started recheck, Re-read and the Destination box are disabled.
            if (actions.recheckReservedStands() == Availability::NotInThisBuild) {
                notAvailable("Re-read");
                break;
            }
            setEnabled(ids::kReread, false);
            setEnabled(ids::kDestination, false);
            break;
        case ids::kFlushStatic:
            if (actions.removeAllStaticAircraft() == Availability::NotInThisBuild) {
                notAvailable("Flush static");
                break;
            }
            showMessage("All static parked aircraft will be removed ...", false);
            setEnabled(ids::kFlushStatic, false);
            break;
        case ids::kTbloZip:
            // Only a failure to open shows a message box; Opened needs no further action.
            switch (actions.openLearnedArchive()) {
                case ArchiveOpen::Opened: break;
                case ArchiveOpen::Failed: platform::messageBox("LKSP", "Could not open File Explorer at tblo.zip."); break;
                case ArchiveOpen::NotInThisBuild: notAvailable("tblo.zip"); break;
            }
            break;
        case ids::kNow:
            // While Initial Load Only is on, Now does nothing; onCheckChanged also disables the
            // button in that state.
            if (INITIAL_LOAD_ONLY.value()) break;
            // The static parking announces the refresh itself.
            if (actions.refreshStaticParkingNow() == Availability::NotInThisBuild) notAvailable("Now");
            break;
        default: return false;
    }
    return true;
}

// When nothing is blocked, the only effect is a message. Otherwise the saved callsign, its edit
// box and the Unblock button are cleared, and the traffic is told. Either way, Block comes back
// when the callsign list has entries, so a listed candidate can be blocked again.
void WindowModel::unblock() {
    const std::string blocked = BLOCK_CALLSIGN.value();
    if (blocked.empty()) {
        showMessage("Nothing to block or unblock...", false);
    } else {
        setAndSave(BLOCK_CALLSIGN, "");
        setEditText(BLOCK_CALLSIGN.control().id, "");
        setEnabled(ids::kUnblock, false);
        showMessage(fmt::format("no more blocking of live aircraft '{}'", blocked), true);
        windowActions().postTrafficRequest(TrafficRequest::BlockingChanged);
    }
    if (!control(ids::kCallsignChoice).entries.empty()) setEnabled(ids::kBlock, true);
}

// Uses the candidate stored by onComboChanged; an empty candidate means nothing was chosen, and
// the method returns with no change. After blocking, Block is disabled until another list choice
// is made.
void WindowModel::blockChosen() {
    const std::string callsign = blockCandidate();
    if (callsign.empty()) return;
    setAndSave(BLOCK_CALLSIGN, callsign);
    setEditText(BLOCK_CALLSIGN.control().id, callsign);
    setEnabled(ids::kUnblock, true);
    windowActions().postTrafficRequest(TrafficRequest::BlockingChanged);
    // Missing static-parking support is only logged; the block on live traffic still applies.
    if (windowActions().parkingCallsignBlocked(callsign) == Availability::NotInThisBuild)
        logLine("static parking: {}", kNotAvailable);
    setEnabled(ids::kBlock, false);
}

// ---- check boxes ----

bool WindowModel::handleCheckBox(const Command& c) {
    const ControlEntry* control = findControl(c.id);
    if (!control || control->kind != ControlKind::CheckBox) return false;
    // A check box entry's parameter is taken as a BoolParameter.
    auto& p = *static_cast<BoolParameter*>(control->parameter);
    // Plain check boxes: the handler reads the box and sets the opposite.
    const bool on = !this->control(c.id).checked;
    setCheck(c.id, on);
    p.set(on);
    saveParameter(p);
    onCheckChanged(p, on);
    return true;
}

// Picks the reaction by comparing the parameter's address with the known parameters, so each
// parameter matches at most one branch.
void WindowModel::onCheckChanged(BoolParameter& p, bool on) {
    WindowActions& actions = windowActions();
    if (&p == &LIG_PRIORITIZE) {
        messageWhen(on, "Liveries, for airl+model, in lower lfolders that are already available will be skipped");
    } else if (&p == &COLLISION_LIVE_PARKED_GND) {
        // The collision warnings are shown when a check is turned off, and cleared when it is
        // turned back on.
        messageWhen(!on, "Be aware, live aircraft may collide with (run through) static parked on the ground");
    } else if (&p == &COLLISION_USER_GND) {
        messageWhen(!on,
                    "Be aware, user aircraft may collide with (run through) live aircraft and static parked on the ground");
    } else if (&p == &COLLISION_USER_AIR) {
        messageWhen(!on, "Be aware, user aircraft may collide with (run through) live aircraft in the air");
    } else if (&p == &INITIAL_LOAD_ONLY) {
        // Now is disabled while this is on. Turning it off re-enables Now only when the static
        // parking says a refresh now is allowed.
        if (on) {
            showMessage(fmt::format("Initial Load Only: static parked aircraft are generated once, no renewal every {} minutes",
                                    20),
                        false);
            setEnabled(ids::kNow, false);
        } else {
            clearMessage();
            if (actions.staticParkingAllowsNow()) setEnabled(ids::kNow, true);
        }
    } else if (&p == &ALWAYS_ON_TOP) {
        messageWhen(on, fmt::format("{}'s window will remain visible", kProgramName));
        setTopmost(on);
    } else if (&p == &GUID_CHANGES) {
        messageWhen(!on, "Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc!");
    } else if (&p == &AEROWINX) {
        messageWhen(on, fmt::format("Note: This mode is for Aerowinx PSX users only, please re-start {}", kProgramName));
    } else if (&p == &AIRBORNE_ONLY) {
        messageWhen(on, "Be aware, airborne live traffic only!  (greater than 300 ft above ground ...)");
    } else if (&p == &AUTO_RANGE) {
        // When auto range turns on, the manual range is remembered before the automatic one
        // overwrites RANGE. When it turns off, that value is saved back and selected in the combo;
        // selectCombo adds it to the list if it is missing. The range combo is usable only in
        // manual mode, and the above-height combo only in auto mode.
        if (on) {
            rememberedRange_ = RANGE.value();
            actions.postTrafficRequest(TrafficRequest::ComputeAutoRange);
        } else {
            setAndSave(RANGE, rememberedRange_);
            selectCombo(RANGE.control().id, std::to_string(rememberedRange_));
            clearMessage();
            invalidateArea(kStatusArea);
        }
        setEnabled(RANGE.control().id, !on);
        setEnabled(AR_ABOVE_HEIGHT.control().id, on);
    } else if (&p == &NAV_LIGHTS_WHILE_PARKED) {
        actions.postTrafficRequest(TrafficRequest::NavLightsChanged);
    } else if (&p == &SCAN_AIRPORTS || &p == &SCAN_LIVERIES) {
        // Before Real Traffic has connected, the scan can happen now: the session is asked to end
        // for new settings, and for liveries the tables are reset first. After a connection, the
        // scan waits for the next start.
        const bool liveries = &p == &SCAN_LIVERIES;
        const char* what = liveries ? "liveries" : "airports";
        if (!on) {
            clearMessage();
        } else if (!actions.realTrafficHasConnected()) {
            showMessage(fmt::format("Your {} will be scanned", what), true);
            if (liveries) actions.resetLiveryTables();
            requestSessionEnd(ExitReason::NewSettings, 2);
        } else {
            showMessage(fmt::format("Your {} will be scanned at the next start of {}", what, kProgramName), false);
        }
    }
    // STRAIGHT_PBS_ONLY, the categories, PARK_SOFT and WEEK: the saved value is all.
}

// ---- combo boxes ----

bool WindowModel::handleComboBox(const Command& c) {
    const ControlEntry* control = findControl(c.id);
    // Only a Selected event is handled; any other event on a combo returns false.
    if (!control || control->kind != ControlKind::ComboBox || c.event != Command::Event::Selected) return false;
    onComboChanged(*control, c.index);
    return true;
}

void WindowModel::onComboChanged(const ControlEntry& control, int index) {
    const ControlState state = this->control(control.id);
    // The index is checked against a copy of the entries; an index outside them changes nothing.
    // The selection is stored under the lock and the revision is bumped, so the front end redraws.
    if (index < 0 || index >= static_cast<int>(state.entries.size())) return;
    {
        std::lock_guard lock(mutex_);
        controls_[control.id].selected = index;
    }
    revision_.fetch_add(1);

    if (control.id == ids::kCallsignChoice) {
        // An entry is "CALLSIGN objectid": the callsign is the candidate for "Block".
        const std::string& entry = state.entries[static_cast<size_t>(index)];
        {
            std::lock_guard lock(mutex_);
            // Keeps the text before the first space, so "DLH123 4711" gives "DLH123". An entry
            // with no space gives npos, and substr then takes the whole entry.
            candidate_ = entry.substr(0, entry.find(' '));
        }
        setEnabled(ids::kBlock, true);
        return;
    }
    if (control.parameter == &MAX_FIT_FL) {
        // at() throws when the index is past the end of the allowed list; handleCommand catches
        // and logs it. Only MAX_FIT, derived from the clamped hours, is passed to setAndSave here.
        const float hours = MAX_FIT_FL.allowed().at(static_cast<size_t>(index));
        MAX_FIT_FL.set(std::clamp(hours, MAX_FIT_FL.minimum(), MAX_FIT_FL.maximum()));
        setAndSave(MAX_FIT, maxFitFromHours(MAX_FIT_FL.value()));
        return;
    }
    // Every other combo is taken to carry an IntParameter whose allowed list lines up with the
    // entries.
    auto& p = *static_cast<IntParameter*>(control.parameter);
    const int32_t before = p.value();
    p.setClamped(p.allowed().at(static_cast<size_t>(index)));
    saveParameter(p);
    if (&p == &MAX_LIVE_SEL) windowActions().postTrafficRequest(TrafficRequest::TrimToMaxLive);
    // Only a raised depth resets the no-match list. A change from 2 to 3 resets it, while 3 to 2
    // does not; this is why the value before the change is kept.
    if (&p == &MATCHING_DEPTH && p.value() > before) windowActions().requestNoMatchListReset();
    if (&p == &RANGE) invalidateArea(kStatusArea);
}

// ---- edit boxes (Enter) ----

bool WindowModel::handleEditBox(const Command& c) {
    const ControlEntry* control = findControl(c.id);
    // Only Enter is handled. The typed text goes into the model first, and each handler below may
    // overwrite it.
    if (!control || control->kind != ControlKind::EditBox || c.event != Command::Event::Enter) return false;
    clearMessage();
    setEditText(c.id, c.text);
    if (c.id == ALL_INSTALL_PATH.control().id) onInstallPathEnter(c.text);
    else if (c.id == BLOCK_CALLSIGN.control().id) onCallsignEnter(c.text);
    else if (c.id == DESTINATION.control().id) onDestinationEnter(c.text);
    return true;
}

void WindowModel::onInstallPathEnter(const std::string& text) {
    // Empty text clears an install path that is already set, without checking anything. Errors
    // from fs::exists, such as denied access, get their own message, separate from a path that is
    // simply missing.
    if (text.empty() && !SIM_INSTALL_PATH.empty()) {
        setAndSave(SIM_INSTALL_PATH, "");
        return;
    }
    std::error_code ec;
    const bool exists = fs::exists(fs::path(text), ec);
    if (ec) {
        showMessage(fmt::format("Cannot access install path '{}': {}", text, ec.message()), true);
    } else if (!exists) {
        showMessage(fmt::format("This install path does not exist: {}", text), true);
    } else {
        setAndSave(SIM_INSTALL_PATH, text);
        auto& run = runState();
        if (!requestSessionEnd(ExitReason::NewSettings, 3) && run.exitReason.load() == ExitReason::SystemError) {
            // Start-up gave up (asking for this very path) and waits for the user to
            // close: the path answers it, so the session restarts instead.
            run.restartDelay = 3;
            run.exitReason = ExitReason::NewSettings;
            clearErrorLine();
        }
        showMessage(fmt::format("Install path exists, {} will restart", kProgramName), true);
    }
}

// Empty text acts as Unblock. The length must be 4 to 8 characters, so "AB1" is rejected and the
// box goes back to the saved callsign. The same callsign as the saved one only gets a message.
void WindowModel::onCallsignEnter(const std::string& text) {
    if (text.empty()) {
        unblock();
        return;
    }
    if (text.size() < 4 || text.size() > 8) {
        showMessage(fmt::format("callsign '{}' is not valid", text), true);
        setEditText(BLOCK_CALLSIGN.control().id, BLOCK_CALLSIGN.value());
        return;
    }
    if (text == BLOCK_CALLSIGN.value()) {
        showMessage(fmt::format("callsign '{}' was already set ...", text), true);
        return;
    }
    setAndSave(BLOCK_CALLSIGN, text);
    setEditText(BLOCK_CALLSIGN.control().id, text);
    setEnabled(ids::kUnblock, true);
    // The traffic blocks the callsign at its next step whether or not it was chosen from the list.
    windowActions().postTrafficRequest(TrafficRequest::BlockingChanged);
}

// Checks run in this order: empty, then IcaoCode::isValid, then a comparison of the uppercased
// code with the saved one (so "eddf" matches a saved "EDDF"), then airportKnown. Re-read is
// enabled when the destination is emptied and disabled after a new destination is saved.
void WindowModel::onDestinationEnter(const std::string& text) {
    WindowActions& actions = windowActions();
    if (text.empty()) {
        // The message says the destination is now empty: make it so.
        setAndSave(DESTINATION, "");
        setEnabled(ids::kReread, true);
        showMessage("destination set to empty", false);
        return;
    }
    if (!IcaoCode::isValid(text)) {
        showMessage(fmt::format("destination '{}' is not valid", text), false);
        return;
    }
    const std::string code = upper(text);
    if (code == DESTINATION.value()) {
        showMessage(fmt::format("destination '{}' was already set ...", text), false);
        return;
    }
    if (!actions.airportKnown(code)) {
        showMessage(fmt::format("destination '{}' is unknown ...", text), false);
        return;
    }
    setAndSave(DESTINATION, code);
    setEditText(DESTINATION.control().id, code);
    showMessage(fmt::format("New destination: {}", code), true);
    if (actions.setParkingDestination(code) == Availability::NotInThisBuild)
        logLine("static parking: {}", kNotAvailable);
    setEnabled(ids::kReread, false);
}

}  // namespace lks::ui
