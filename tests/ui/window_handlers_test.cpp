// The window's handlers without a toolkit: what each control does to the
// parameters, the message line, the log and the requests to live traffic.
#include "ui/window_model.h"
#include "window_test_support.h"

namespace lks {
namespace {

using namespace params;
using ui::Command;
using ui::TrafficRequest;
namespace ids = ui::ids;

// Fields are control id, event kind, selected index (−1 when there is none) and text.
Command click(uint16_t id) { return {id, Command::Event::Clicked, -1, {}}; }
Command enter(uint16_t id, std::string text) { return {id, Command::Event::Enter, -1, std::move(text)}; }
Command select(uint16_t id, int index) { return {id, Command::Event::Selected, index, {}}; }

// The combo box entry showing the value.
int entryOf(const ui::WindowModel& model, uint16_t id, const std::string& value) {
    // Returns the index of the first entry equal to value; when it is missing the test fails and
    // −1 is passed on as the selection.
    const auto entries = model.control(id).entries;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == value) return static_cast<int>(i);
    ADD_FAILURE() << "no entry " << value;
    return -1;
}

class WindowHandlers : public test::WindowTestBase {
protected:
    // The state the data step of start-up leaves: lists filled, boxes enabled.
    struct ModelPort final : WindowPort {
        explicit ModelPort(ui::WindowModel& m) : model(m) {}
        void post(WindowMessage) override {}
        void invalidate(const Rect&) override {}
        void setCheck(uint16_t id, bool on) override { model.setCheck(id, on); }
        void setEditText(uint16_t id, const std::string& t) override { model.setEditText(id, t); }
        void fillCombo(uint16_t id, const std::vector<std::string>& e, const std::string& s) override {
            model.fillCombo(id, e, s);
        }
        void selectCombo(uint16_t id, const std::string& s) override { model.selectCombo(id, s); }
        void enableControl(uint16_t id, bool on) override { model.setEnabled(id, on); }
        void setTopmost(bool on) override { model.setTopmost(on); }
        ui::WindowModel& model;
    };
    // Needed wherever a test relies on filled combo lists or enabled boxes, e.g. the RANGE box
    // being enabled before the auto-range click.
    void startUp(ui::WindowModel& model) {
        ModelPort port(model);
        ui::enableControlsAfterDataStep(port);
    }
};

// The defaults describe a quiet click: no log expectation, no traffic requests, no exit, no
// restart delay, no livery reset.
struct CheckCase {
    const char* name;
    BoolParameter* parameter;
    bool before;
    std::string message;  // "(kept)": the message line is left alone
    bool logged = false;
    std::vector<TrafficRequest> requests = {};
    ExitReason exit = ExitReason::NotYetSet;
    int restartDelay = 0;
    bool realTrafficConnected = false;
    int liveryResets = 0;
};

TEST_F(WindowHandlers, CheckBoxesFlipSaveAndAnswer) {
    // The scan cases show that actions.realTrafficConnected decides the outcome: unconnected, the
    // click ends the session with NewSettings, a delay of 2 and, for liveries, one livery reset;
    // connected, the scan is only announced for the next start.
    const std::vector<CheckCase> cases = {
        {"prioritize on", &LIG_PRIORITIZE, false,
         "Liveries, for airl+model, in lower lfolders that are already available will be skipped"},
        {"prioritize off", &LIG_PRIORITIZE, true, ""},
        {"live x parked off", &COLLISION_LIVE_PARKED_GND, true,
         "Be aware, live aircraft may collide with (run through) static parked on the ground"},
        {"live x parked on", &COLLISION_LIVE_PARKED_GND, false, ""},
        {"user ground off", &COLLISION_USER_GND, true,
         "Be aware, user aircraft may collide with (run through) live aircraft and static parked on the ground"},
        {"user air off", &COLLISION_USER_AIR, true,
         "Be aware, user aircraft may collide with (run through) live aircraft in the air"},
        {"initial load only on", &INITIAL_LOAD_ONLY, false,
         "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes"},
        {"stay on top", &ALWAYS_ON_TOP, false, "Larkspan_P3D's window will remain visible"},
        {"guid changes off", &GUID_CHANGES, true,
         "Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc!"},
        {"aerowinx on", &AEROWINX, false, "Note: This mode is for Aerowinx PSX users only, please re-start Larkspan_P3D"},
        {"air only on", &AIRBORNE_ONLY, false, "Be aware, airborne live traffic only!  (greater than 300 ft above ground ...)"},
        {"nav lights off", &NAV_LIGHTS_WHILE_PARKED, true, "(kept)", false, {TrafficRequest::NavLightsChanged}},
        {"week", &WEEK, false, "(kept)"},
        {"helicopters off", &HELICOPTERS, true, "(kept)"},
        {"liveries before RealTraffic", &SCAN_LIVERIES, false, "Your liveries will be scanned", true, {},
         ExitReason::NewSettings, 2, false, 1},
        {"airports before RealTraffic", &SCAN_AIRPORTS, false, "Your airports will be scanned", true, {},
         ExitReason::NewSettings, 2},
        {"liveries after RealTraffic", &SCAN_LIVERIES, false,
         "Your liveries will be scanned at the next start of Larkspan_P3D", false, {}, ExitReason::NotYetSet, 0, true},
        {"airports off", &SCAN_AIRPORTS, true, ""},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Tearing down and setting up again for each case keeps saved values, requests, the log
        // and the exit reason from leaking between cases.
        TearDown();
        SetUp();
        actions.realTrafficConnected = c.realTrafficConnected;
        // Set without saving, so the saved value checked afterwards can only come from the click.
        c.parameter->set(c.before);
        ui::WindowModel model;
        // A message already on the line shows whether the handler kept it ("(kept)") or cleared it
        // ("").
        showMessage("earlier message", false);

        EXPECT_TRUE(model.handleCommand(click(c.parameter->control().id)));

        EXPECT_EQ(c.parameter->value(), !c.before);
        EXPECT_EQ(model.control(c.parameter->control().id).checked, !c.before);
        EXPECT_EQ(saved(c.parameter->name()), !c.before ? "true" : "false");
        EXPECT_EQ(message(), c.message == "(kept)" ? std::string("earlier message") : c.message);
        // The log is checked only when the handler wrote a message of its own.
        if (!c.message.empty() && c.message != "(kept)") {
            EXPECT_EQ(log.contains(c.message), c.logged);
        }
        EXPECT_EQ(actions.requests, c.requests);
        EXPECT_EQ(runState().exitReason.load(), c.exit);
        EXPECT_EQ(runState().restartDelay.load(), c.restartDelay);
        EXPECT_EQ(actions.liveryResets, c.liveryResets);
    }
}

// Now is disabled by the first click; while actions.parking is not Done, a second click leaves it
// disabled, and only with parking Done does the second click of a pair enable it again.
TEST_F(WindowHandlers, InitialLoadOnlyHoldsNowUntilTheStaticParkingAllowsIt) {
    ui::WindowModel model;
    model.setEnabled(ids::kNow, true);
    model.handleCommand(click(INITIAL_LOAD_ONLY.control().id));
    EXPECT_FALSE(model.control(ids::kNow).enabled);
    model.handleCommand(click(INITIAL_LOAD_ONLY.control().id));
    EXPECT_FALSE(model.control(ids::kNow).enabled) << "this build has no static parking to allow it";
    actions.parking = ui::Availability::Done;
    model.handleCommand(click(INITIAL_LOAD_ONLY.control().id));
    model.handleCommand(click(INITIAL_LOAD_ONLY.control().id));
    EXPECT_TRUE(model.control(ids::kNow).enabled);
}

TEST_F(WindowHandlers, StayOnTopFollowsTheBoxBothWays) {
    ui::WindowModel model;
    model.handleCommand(click(ALWAYS_ON_TOP.control().id));
    EXPECT_TRUE(model.topmost());
    model.handleCommand(click(ALWAYS_ON_TOP.control().id));
    EXPECT_FALSE(model.topmost());
    EXPECT_EQ(message(), "");
}

// Switching auto range on asks for a computed range and swaps which box is enabled; switching it
// off restores the manual 25 remembered from before, overriding the 80 saved meanwhile, saves it,
// selects it in the box and clears the message line.
TEST_F(WindowHandlers, AutoRangeRemembersTheManualRangeAndGivesItBack) {
    AUTO_RANGE.set(false);
    RANGE.set(25);
    ui::WindowModel model;
    startUp(model);
    EXPECT_TRUE(model.control(RANGE.control().id).enabled);
    EXPECT_FALSE(model.control(AR_ABOVE_HEIGHT.control().id).enabled);

    model.handleCommand(click(AUTO_RANGE.control().id));
    EXPECT_EQ(actions.requests, std::vector<TrafficRequest>{TrafficRequest::ComputeAutoRange});
    EXPECT_FALSE(model.control(RANGE.control().id).enabled);
    EXPECT_TRUE(model.control(AR_ABOVE_HEIGHT.control().id).enabled);

    // Stands in for the automatic range writing its own choice while it was on.
    setAndSave(RANGE, 80);  // what the automatic range chose meanwhile
    showMessage("earlier message", false);
    model.handleCommand(click(AUTO_RANGE.control().id));
    EXPECT_EQ(RANGE.value(), 25);
    EXPECT_EQ(saved("RANGE"), "25");
    const auto box = model.control(RANGE.control().id);
    EXPECT_TRUE(box.enabled);
    EXPECT_EQ(box.entries.at(static_cast<size_t>(box.selected)), "25");
    EXPECT_EQ(message(), "");
}

struct ComboCase {
    const char* name;
    const Parameter* parameter;
    std::string entry;
    std::string savedName;
    std::string savedValue;
    std::vector<TrafficRequest> requests = {};
    int noMatchResets = 0;
};

// The box shows hours, but the value is saved under MAX_FIT as half-hour steps counted from 0.5:
// 0.5 → 0, 1.5 → 2, 24 → 47.
TEST_F(WindowHandlers, ComboBoxesStoreTheChosenValue) {
    const std::vector<ComboCase> cases = {
        {"max fit half an hour", &MAX_FIT_FL, "0.5", "MAX_FIT", "0"},
        {"max fit a day", &MAX_FIT_FL, "24", "MAX_FIT", "47"},
        {"max fit 1.5 h", &MAX_FIT_FL, "1.5", "MAX_FIT", "2"},
        {"max live", &MAX_LIVE_SEL, "10", "MAX_LIVE_SEL", "10", {TrafficRequest::TrimToMaxLive}},
        {"deeper matching", &MATCHING_DEPTH, "4", "MATCHING_DEPTH", "4", {}, 1},
        {"shallower matching", &MATCHING_DEPTH, "1", "MATCHING_DEPTH", "1"},
        {"airport height", &AIRP_HEIGHT, "36000", "AIRP_HEIGHT", "36000"},
    };
    for (const ComboCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Starting each case from depth 2 means going to 4 causes one no-match reset and going to
        // 1 causes none.
        MATCHING_DEPTH.set(2);
        ui::WindowModel model;
        startUp(model);
        const uint16_t id = c.parameter->control().id;
        EXPECT_TRUE(model.handleCommand(select(id, entryOf(model, id, c.entry))));
        EXPECT_EQ(saved(c.savedName), c.savedValue);
        EXPECT_EQ(actions.requests, c.requests);
        EXPECT_EQ(actions.noMatchResets, c.noMatchResets);
    }
    // Checked after all cases: the hours box is never saved under its own name.
    EXPECT_EQ(saved("MAX_FIT_FL"), "(absent)") << "the hours are shown, not stored";
}

// By the same mapping a stored MAX_FIT of 2 selects the 1.5 entry.
TEST_F(WindowHandlers, TheMaxFitBoxShowsTheStoredMaxFit) {
    MAX_FIT.set(2);
    ui::WindowModel model;
    startUp(model);
    const auto box = model.control(MAX_FIT_FL.control().id);
    EXPECT_EQ(box.entries.at(static_cast<size_t>(box.selected)), "1.5");
}

struct EditCase {
    const char* name;
    uint16_t id;
    std::string before;  // the parameter's value before
    std::string typed;
    std::string message;
    bool logged;
    std::string after;  // the parameter's value after, saved
    std::vector<TrafficRequest> requests = {};
};

TEST_F(WindowHandlers, CallsignAndDestinationBoxesAnswerEnter) {
    const uint16_t callsign = BLOCK_CALLSIGN.control().id, destination = DESTINATION.control().id;
    // Callsigns of 2 and 9 letters are rejected and the old value is kept; destinations are stored
    // in upper case ("eddf" → EDDF) and compared regardless of case, while the message repeats the
    // text as typed. Whether a message is logged differs from case to case.
    const std::vector<EditCase> cases = {
        {"two-letter callsign", callsign, "SWR123", "AB", "callsign 'AB' is not valid", true, "SWR123"},
        {"nine-letter callsign", callsign, "", "ABCDEFGHI", "callsign 'ABCDEFGHI' is not valid", true, ""},
        {"same callsign", callsign, "SWR123", "SWR123", "callsign 'SWR123' was already set ...", true, "SWR123"},
        {"new callsign", callsign, "SWR123", "DLH4", "", false, "DLH4", {TrafficRequest::BlockingChanged}},
        {"empty callsign unblocks", callsign, "SWR123", "", "no more blocking of live aircraft 'SWR123'", true, "",
         {TrafficRequest::BlockingChanged}},
        {"three-letter destination", destination, "", "ZRH", "destination 'ZRH' is not valid", false, ""},
        {"same destination", destination, "LSZH", "lszh", "destination 'lszh' was already set ...", false, "LSZH"},
        {"unknown destination", destination, "", "XXXX", "destination 'XXXX' is unknown ...", false, ""},
        {"new destination", destination, "LSZH", "eddf", "New destination: EDDF", true, "EDDF"},
        {"empty destination", destination, "LSZH", "", "destination set to empty", false, ""},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The edit box id decides which parameter the case works on.
        auto& p = c.id == callsign ? BLOCK_CALLSIGN : DESTINATION;
        setAndSave(p, c.before);
        ui::WindowModel model;
        // The box starts out showing the old value, as it would after start-up.
        model.setEditText(c.id, c.before);
        showMessage("earlier message", false);

        EXPECT_TRUE(model.handleCommand(enter(c.id, c.typed)));

        EXPECT_EQ(message(), c.message);
        if (!c.message.empty()) {
            EXPECT_EQ(log.contains(c.message), c.logged);
        }
        EXPECT_EQ(p.value(), c.after);
        EXPECT_EQ(saved(p.name()), c.after);
        EXPECT_EQ(actions.requests, c.requests);
    }
}

// A new destination is passed on to the static parking and disables Re-read; clearing the
// destination enables it again.
TEST_F(WindowHandlers, ANewDestinationGoesToTheStaticParkingAndHoldsReread) {
    ui::WindowModel model;
    model.setEnabled(ids::kReread, true);
    model.handleCommand(enter(DESTINATION.control().id, "EDDF"));
    EXPECT_EQ(actions.parkingDestination, "EDDF");
    EXPECT_FALSE(model.control(ids::kReread).enabled);
    EXPECT_EQ(model.control(DESTINATION.control().id).text, "EDDF");
    model.handleCommand(enter(DESTINATION.control().id, ""));
    EXPECT_TRUE(model.control(ids::kReread).enabled);
}

// A missing folder is reported on the message line and in the log, and nothing is saved or ended;
// an existing one is saved and ends the session with NewSettings after a delay of 3.
TEST_F(WindowHandlers, InstallPathIsCheckedBeforeTheRestart) {
    ui::WindowModel model;
    const std::string missing = (dir / "no such folder").string();
    model.handleCommand(enter(ids::kInstallPath, missing));
    EXPECT_EQ(message(), "This install path does not exist: " + missing);
    EXPECT_TRUE(log.contains("This install path does not exist: " + missing));
    EXPECT_EQ(runState().exitReason.load(), ExitReason::NotYetSet);
    EXPECT_EQ(saved("SIM_INSTALL_PATH"), "");

    const std::string folder = dir.path().string();
    model.handleCommand(enter(ids::kInstallPath, folder));
    EXPECT_EQ(message(), "Install path exists, Larkspan_P3D will restart");
    EXPECT_EQ(saved("SIM_INSTALL_PATH"), folder);
    EXPECT_EQ(runState().exitReason.load(), ExitReason::NewSettings);
    EXPECT_EQ(runState().restartDelay.load(), 3);
}

// A session already ending with SystemError is replaced by a NewSettings end, and the error line
// is cleared.
TEST_F(WindowHandlers, InstallPathTypedAfterTheMissingPathErrorRestarts) {
    // Start-up gave up asking for the path: the session waits, with the error line, for the user.
    showError("No P3D install path detected. Type the full Install Path above, then press Enter");
    requestSessionEnd(ExitReason::SystemError, 0);
    ui::WindowModel model;
    model.handleCommand(enter(ids::kInstallPath, dir.path().string()));
    EXPECT_EQ(saved("SIM_INSTALL_PATH"), dir.path().string());
    EXPECT_EQ(runState().exitReason.load(), ExitReason::NewSettings);
    EXPECT_EQ(runState().restartDelay.load(), 3);
    EXPECT_EQ(messageLines().error, "");
    EXPECT_EQ(message(), "Install path exists, Larkspan_P3D will restart");
}

// Any other end already under way keeps its reason; the new path does not replace it.
TEST_F(WindowHandlers, InstallPathDoesNotOverrideAnotherEndUnderWay) {
    requestSessionEnd(ExitReason::SimWasClosed, 0);
    ui::WindowModel model;
    model.handleCommand(enter(ids::kInstallPath, dir.path().string()));
    EXPECT_EQ(runState().exitReason.load(), ExitReason::SimWasClosed);
}

// An empty path clears the stored one without ending the session.
TEST_F(WindowHandlers, EmptyInstallPathForgetsTheStoredOneWithoutRestart) {
    setAndSave(SIM_INSTALL_PATH, dir.path().string());
    ui::WindowModel model;
    model.handleCommand(enter(ids::kInstallPath, ""));
    EXPECT_EQ(saved("SIM_INSTALL_PATH"), "");
    EXPECT_EQ(runState().exitReason.load(), ExitReason::NotYetSet);
}

TEST_F(WindowHandlers, BlockFromTheCallsignList) {
    ui::WindowModel model;
    startUp(model);
    EXPECT_FALSE(model.control(ids::kBlock).enabled);
    EXPECT_FALSE(model.control(ids::kUnblock).enabled);

    // The list click only requests callsigns; the test fills the choice box itself, as the
    // traffic's answer would.
    model.handleCommand(click(ids::kCallsignList));
    EXPECT_EQ(actions.requests, std::vector<TrafficRequest>{TrafficRequest::ListCallsigns});
    model.fillCombo(ids::kCallsignChoice, {"BAW7 9", "SWR12 5"}, "");
    model.handleCommand(select(ids::kCallsignChoice, 1));
    // The candidate is the entry's text before the space: "SWR12 5" gives "SWR12".
    EXPECT_EQ(model.blockCandidate(), "SWR12");
    EXPECT_TRUE(model.control(ids::kBlock).enabled);

    // Blocking saves the callsign, shows it in the edit box, enables Unblock, disables Block and
    // asks the traffic to apply it.
    model.handleCommand(click(ids::kBlock));
    EXPECT_EQ(saved("BLOCK_CALLSIGN"), "SWR12");
    EXPECT_EQ(model.control(BLOCK_CALLSIGN.control().id).text, "SWR12");
    EXPECT_TRUE(model.control(ids::kUnblock).enabled);
    EXPECT_FALSE(model.control(ids::kBlock).enabled);
    EXPECT_EQ(actions.requests.back(), TrafficRequest::BlockingChanged);

    model.handleCommand(click(ids::kUnblock));
    EXPECT_EQ(saved("BLOCK_CALLSIGN"), "");
    EXPECT_EQ(message(), "no more blocking of live aircraft 'SWR12'");
    EXPECT_FALSE(model.control(ids::kUnblock).enabled);
    EXPECT_TRUE(model.control(ids::kBlock).enabled) << "the list still holds callsigns";

    // A second unblock with nothing blocked only reports that there is nothing to do.
    model.handleCommand(click(ids::kUnblock));
    EXPECT_EQ(message(), "Nothing to block or unblock...");
}

// Each button not provided in this build answers on the message line and stays enabled.
TEST_F(WindowHandlers, PendingFeaturesSaySoOnTheMessageLine) {
    const std::vector<std::pair<uint16_t, std::string>> cases = {
        {ids::kNow, "Now: not available in this build"},
        {ids::kFlushStatic, "Flush static: not available in this build"},
        {ids::kReread, "Re-read: not available in this build"},
        {ids::kTbloZip, "tblo.zip: not available in this build"},
    };
    for (const auto& [id, text] : cases) {
        SCOPED_TRACE(text);
        ui::WindowModel model;
        model.setEnabled(id, true);
        clearMessage();
        EXPECT_TRUE(model.handleCommand(click(id)));
        EXPECT_EQ(message(), text);
        EXPECT_TRUE(model.control(id).enabled) << "nothing was started that would need the button held";
    }
}

// With static parking reported Done, Flush and Re-read disable their own buttons, and Re-read
// disables the destination box as well.
TEST_F(WindowHandlers, FlushAndRereadHoldTheirButtonsOnceCarriedOut) {
    actions.parking = ui::Availability::Done;
    ui::WindowModel model;
    for (uint16_t id : {ids::kFlushStatic, ids::kReread, ids::kDestination}) model.setEnabled(id, true);
    model.handleCommand(click(ids::kFlushStatic));
    EXPECT_EQ(message(), "All static parked aircraft will be removed ...");
    EXPECT_FALSE(model.control(ids::kFlushStatic).enabled);
    model.handleCommand(click(ids::kReread));
    EXPECT_FALSE(model.control(ids::kReread).enabled);
    EXPECT_FALSE(model.control(ids::kDestination).enabled);
}

TEST_F(WindowHandlers, UnknownCommandClearsTheMessageAndIsNotHandled) {
    ui::WindowModel model;
    showMessage("earlier message", false);
    // An unknown control id returns false and still clears the message line.
    EXPECT_FALSE(model.handleCommand(click(1234)));
    EXPECT_EQ(message(), "");
    // Selected on an edit box is not handled either.
    EXPECT_FALSE(model.handleCommand(select(ids::kInstallPath, 0))) << "an edit box has no selection";
}

// With actions set to throw on the airport lookup, the handler's exception is caught and logged,
// the command counts as not handled, and the destination is not saved.
TEST_F(WindowHandlers, AnExceptionInAHandlerIsLoggedAndNotHandled) {
    actions.throwOnAirport = true;
    ui::WindowModel model;
    EXPECT_FALSE(model.handleCommand(enter(DESTINATION.control().id, "EDDF")));
    EXPECT_TRUE(log.contains("==> lf_HandleWMCOMMAND exception airport list gone")) << log.text();
    EXPECT_EQ(saved("DESTINATION"), "");
}

}  // namespace
}  // namespace lks
