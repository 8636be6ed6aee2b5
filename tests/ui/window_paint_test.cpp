// What the window paints, recorded call by call, and the rest of the model
// that needs no toolkit: the control table, the placement on a monitor and
// the headless status line.
#include <set>

#include "ui/controls.h"
#include "ui/main_window_paint.h"
#include "ui/monitor_placement.h"
#include "ui/status_line.h"
#include "window_test_support.h"

namespace lks {
namespace {

using namespace params;
using test::PaintCall;
using test::RecordingPainter;

class WindowPaint : public test::WindowTestBase {
protected:
    // Each call paints into a fresh recorder, so the returned calls hold only this paint, in the
    // order paintMainWindow issued them.
    RecordingPainter paint() {
        RecordingPainter p;
        ui::paintMainWindow(p);
        return p;
    }
};

// Expects the four region fills at indices 0 to 3, in that order, then seven black lines at 4 to
// 10; only the top and bottom of each fill are compared.
TEST_F(WindowPaint, RegionsAndSeparatorsComeFirst) {
    const RecordingPainter p = paint();
    // Guards the fixed indices 0 to 10 used below, so a shorter paint fails here instead of
    // reading past the vector.
    ASSERT_GE(p.calls.size(), 11u);
    const std::vector<std::pair<Rect, ui::Rgb>> regions = {
        {kTitleBand, ui::kBlack}, {kStatusArea, ui::kBlack}, {kOptionsArea, ui::kLightBlue}, {kParkingBand, ui::kBlack}};
    for (size_t i = 0; i < regions.size(); ++i) {
        EXPECT_EQ(p.calls[i].kind, PaintCall::Fill);
        EXPECT_EQ(p.calls[i].area.top, regions[i].first.top);
        EXPECT_EQ(p.calls[i].area.bottom, regions[i].first.bottom);
        EXPECT_EQ(p.calls[i].colour, regions[i].second);
    }
    std::vector<Rect> lines;
    for (size_t i = 4; i < 11; ++i) {
        EXPECT_EQ(p.calls[i].kind, PaintCall::Line);
        EXPECT_EQ(p.calls[i].colour, ui::kBlack);
        lines.push_back(p.calls[i].area);
    }
    // Each pair is a line's y and its right end: horizontal lines from x 0, the first two across
    // the whole 880 width, the last five ending at 642, every 28 pixels from 168 to 280.
    const std::vector<std::tuple<int, int>> expected = {{140, 880}, {308, 880}, {168, 642}, {196, 642},
                                                        {224, 642}, {252, 642}, {280, 642}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines[i].top, std::get<0>(expected[i]));
        EXPECT_EQ(lines[i].bottom, std::get<0>(expected[i]));
        EXPECT_EQ(lines[i].left, 0);
        EXPECT_EQ(lines[i].right, std::get<1>(expected[i]));
    }
}

// The lamp and the text at (5, 35) share one colour: red whenever the simulator is not connected,
// whatever userAircraftKnown says; yellow when connected without a known user aircraft; lime green
// when both hold.
TEST_F(WindowPaint, SimulatorLampAndTextFollowTheConnection) {
    struct Case {
        bool connected, userKnown;
        ui::Rgb colour;
    };
    for (const Case& c : {Case{false, false, ui::kRed}, Case{false, true, ui::kRed}, Case{true, false, ui::kYellow},
                          Case{true, true, ui::kLimeGreen}}) {
        SCOPED_TRACE(testing::Message() << c.connected << c.userKnown);
        status().update([&](StatusFields& f) {
            f.simConnected = c.connected;
            f.userAircraftKnown = c.userKnown;
            f.simText = "Prepar3D v5 connected";
        });
        const RecordingPainter p = paint();
        // The lamp is the fill at exactly (397, 30)-(426, 113); the loop keeps the result for the
        // last such fill, so a later fill there decides.
        bool lamp = false;
        for (const PaintCall& call : p.calls)
            if (call.kind == PaintCall::Fill && call.area.left == 397 && call.area.top == 30 && call.area.right == 426 &&
                call.area.bottom == 113)
                lamp = call.colour == c.colour;
        EXPECT_TRUE(lamp);
        ASSERT_NE(p.textAt(5, 35), nullptr);
        EXPECT_EQ(p.textAt(5, 35)->colour, c.colour);
    }
}

// A 60-character title comes out as its first 48 characters plus the stand suffix; the running
// weather receiver is lime green, the stale traffic one yellow, while the label at (398, 63) stays
// black.
TEST_F(WindowPaint, StatusFieldsAtTheirPlaces) {
    status().update([](StatusFields& f) {
        f.qnh = 1018;
        f.liveAircraft = 7;
        f.liveries = 3398;
        f.simAddonAirports = 4;
        f.thirdPartyAirports = 12;
        f.userAircraftTitle = std::string(60, 'T');
        f.userStand = "B34";
        f.qnhReceiver = ReceiverState::Running;
        f.trafficReceiver = ReceiverState::Stale;
    });
    const RecordingPainter p = paint();
    struct Expect {
        int x, y;
        std::string text;
        ui::Rgb colour;
    };
    const std::vector<Expect> expected = {
        {642, 63, "qnh: 1018", ui::kLimeGreen},
        {642, 91, "live:   7", ui::kLimeGreen},
        {5, 91, "# liveries: 3398", ui::kLimeGreen},
        {141, 91, "# simaddon: 4", ui::kLimeGreen},
        {278, 91, "# thirdp: 12", ui::kLimeGreen},
        {5, 63, std::string(48, 'T') + ", user stand B34", ui::kLimeGreen},
        {458, 63, "Weather", ui::kLimeGreen},
        {458, 91, "Traffic", ui::kYellow},
        {398, 63, "Sim", ui::kBlack},
        {3, 7, "Version 11.11.3", ui::kLimeGreen},
        {390, 7, "Larkspan_P3D", ui::kLimeGreen},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.text);
        const PaintCall* call = p.textAt(e.x, e.y);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->text, e.text);
        EXPECT_EQ(call->colour, e.colour);
    }
}

// A receiver not yet started is yellow and a stopped one red; once noPositionServer is set, none
// of the three rows at x 458 (y 35, 63 and 91) is painted.
TEST_F(WindowPaint, StoppedReceiversAreRedAndWithoutPositionServerNotShown) {
    RecordingPainter p = paint();
    ASSERT_NE(p.textAt(458, 63), nullptr);
    EXPECT_EQ(p.textAt(458, 63)->colour, ui::kYellow) << "not started yet";
    status().update([](StatusFields& f) { f.qnhReceiver = ReceiverState::Stopped; });
    p = paint();
    EXPECT_EQ(p.textAt(458, 63)->colour, ui::kRed) << "its thread has ended";
    status().update([](StatusFields& f) { f.noPositionServer = true; });
    p = paint();
    EXPECT_EQ(p.textAt(458, 35), nullptr);
    EXPECT_EQ(p.textAt(458, 63), nullptr);
    EXPECT_EQ(p.textAt(458, 91), nullptr);
}

// 47 one-byte letters and two two-byte characters are cut to 48 characters, which is 49 bytes: the
// last character is dropped whole, not split between its bytes.
TEST_F(WindowPaint, UserAircraftTitleIsCutBetweenCharacters) {
    // 47 ASCII letters and then two-byte characters: the 48th character stays whole.
    const std::string title = std::string(47, 'a') + "\xC3\xA9\xC3\xA9";
    EXPECT_EQ(ui::userAircraftLine(title, ""), std::string(47, 'a') + "\xC3\xA9");
    EXPECT_EQ(ui::userAircraftLine("Short", "A1"), "Short, user stand A1");
}

// Switched-on notable options paint their label yellow and switched-off ones black, some
// switched-off categories are grey, and a switched-on Helicopters label stays black.
TEST_F(WindowPaint, LabelsShowNotableAndSwitchedOffOptions) {
    struct Case {
        std::string label;
        BoolParameter* option;
        bool value;
        ui::Rgb colour;
    };
    const std::vector<Case> cases = {
        {"Aerowinx", &AEROWINX, true, ui::kYellow},       {"Aerowinx", &AEROWINX, false, ui::kBlack},
        {"AirOnly", &AIRBORNE_ONLY, true, ui::kYellow},   {"ILO", &INITIAL_LOAD_ONLY, true, ui::kYellow},
        {"Scan for liveries", &SCAN_LIVERIES, true, ui::kYellow},
        {"Scan for addon airports", &SCAN_AIRPORTS, false, ui::kBlack},
        {"Light aircraft", &LIGHT_AIRCRAFT, false, ui::kGrey}, {"Helicopters", &HELICOPTERS, true, ui::kBlack},
        {"FighterJets", &HIGH_PERF_AIRCRAFT, false, ui::kGrey},
    };
    // SetUp runs once per test, not once per case, so options set by earlier cases stay set while
    // later labels are checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.option->set(c.value);
        const RecordingPainter p = paint();
        ASSERT_NE(p.textNamed(c.label), nullptr);
        EXPECT_EQ(p.textNamed(c.label)->colour, c.colour);
    }
}

// A plain message is drawn at (3, 455); showError replaces that text, and the last fill whose top
// is the message area's top must then be red.
TEST_F(WindowPaint, ErrorLineTurnsTheMessageAreaRed) {
    showMessage("hello", false);
    RecordingPainter p = paint();
    ASSERT_NE(p.textAt(3, 455), nullptr);
    EXPECT_EQ(p.textAt(3, 455)->text, "hello");
    showError("broken");
    p = paint();
    bool red = false;
    for (const PaintCall& c : p.calls)
        if (c.kind == PaintCall::Fill && c.area.top == kMessageArea.top) red = c.colour == ui::kRed;
    EXPECT_TRUE(red);
    EXPECT_EQ(p.textAt(3, 455)->text, "broken");
}

// Identifiers must be unique, and an entry bound to a parameter must carry that parameter's
// control id and sit at a place derived from its row, e.g. for row 100 a check box has top 102 and
// is 12 wide, and a combo box has top 95.
TEST(ControlTable, EveryBoundParameterHasItsControlAtItsRow) {
    std::set<uint16_t> seen;
    for (const ui::ControlEntry& c : ui::controlTable()) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(seen.insert(c.id).second) << "identifier twice";
        // Entries without a parameter are checked only for a unique identifier.
        if (!c.parameter) continue;
        EXPECT_EQ(c.parameter->control().id, c.id);
        const int row = c.parameter->control().row;
        switch (c.kind) {
            case ui::ControlKind::CheckBox:
                EXPECT_EQ(c.place.top, row + 2);
                EXPECT_EQ(c.place.right - c.place.left, 12);
                EXPECT_TRUE(c.createdEnabled);
                break;
            case ui::ControlKind::ComboBox: EXPECT_EQ(c.place.top, row - 5); break;
            case ui::ControlKind::EditBox:
                EXPECT_EQ(c.place.bottom - c.place.top, 16);
                EXPECT_FALSE(c.createdEnabled);
                break;
            case ui::ControlKind::Button: break;
        }
    }
    // Every parameter with a non-zero control id, apart from AFG_AUTOMATIC, must have an entry
    // that controlOf finds.
    for (Parameter* p : allParameters()) {
        if (p->control().id != 0 && p != &AFG_AUTOMATIC) {
            EXPECT_NE(ui::controlOf(*p), nullptr) << p->name();
        }
    }
    EXPECT_EQ(ui::controlTable().size(), 39u);
}

struct PlacementCase {
    const char* name;
    Rect window;
    ui::Point expected;
};

// Windows 880 wide and 516 tall keep 48 pixels on the 1920 by 1040 work area: x 3000 becomes 1920
// - 48 = 1872, y 2000 becomes 1040 - 48 = 992, x -2000 becomes 48 - 880 = -832 and y -900 becomes
// 48 - 516 = -468.
TEST(MonitorPlacement, AtLeast48PixelsStayOnTheWorkArea) {
    const Rect work{0, 0, 1920, 1040};
    // A window wider than the work area goes to x 0, even though x 500 would already keep 48
    // pixels on it.
    const std::vector<PlacementCase> cases = {
        {"inside", {100, 50, 980, 566}, {100, 50}},
        {"on a monitor gone to the right", {3000, 200, 3880, 716}, {1872, 200}},
        {"on a monitor gone below", {100, 2000, 980, 2516}, {100, 992}},
        {"far left", {-2000, 10, -1120, 526}, {-832, 10}},
        {"far above", {10, -900, 890, -384}, {10, -468}},
        {"wider than the work area", {500, 10, 2500, 526}, {0, 10}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::keepOnWorkArea(c.window, work), c.expected);
    }
}

// Reports a 1280 by 1024 work area and an 880 by 516 window, and counts each moveWindow so a test
// can tell whether the window moved.
class FakeMonitor final : public ui::MonitorHost {
public:
    Rect nearestWorkArea(const Rect&) const override { return {0, 0, 1280, 1024}; }
    ui::Point windowPosition() const override { return at; }
    int windowWidth() const override { return 880; }
    int windowHeight() const override { return 516; }
    void moveWindow(ui::Point p) override {
        at = p;
        ++moves;
    }
    ui::Point at{};
    int moves = 0;
};

class MoveOntoMonitor : public test::WindowTestBase {};

// x 5000 lies off the 1280-wide work area, so it is pulled to 1280 - 48 = 1232, which is saved;
// the second call, with x 1232, must not move the window again.
TEST_F(MoveOntoMonitor, StoredPositionOffEveryMonitorIsPulledBackAndSaved) {
    setAndSave(MAIN_WINDOW_X, 5000);
    setAndSave(MAIN_WINDOW_Y, 300);
    FakeMonitor host;
    host.at = {5000, 300};
    ui::moveOntoMonitor(5000, 300, host);
    EXPECT_EQ(host.at, (ui::Point{1232, 300}));
    EXPECT_EQ(saved("MAIN_WINDOW_X"), "1232");
    ui::moveOntoMonitor(1232, 300, host);
    EXPECT_EQ(host.moves, 1) << "a window in place is not moved again";
}

// With the stored x at its minimum, the arguments 200 and 20 are saved and become the window's
// place, although the window starts at (0, 0).
TEST_F(MoveOntoMonitor, PositionAtItsLimitTakesTheOldValues) {
    setAndSave(MAIN_WINDOW_X, MAIN_WINDOW_X.minimum());
    FakeMonitor host;
    host.at = {0, 0};
    ui::moveOntoMonitor(200, 20, host);
    EXPECT_EQ(saved("MAIN_WINDOW_X"), "200");
    EXPECT_EQ(host.at, (ui::Point{200, 20}));
}

// Default fields give the waiting line with live 0 and qnh 1013; fields are joined by " | " in a
// fixed order, and receiver states print in lower case.
TEST(HeadlessStatus, OneLineWithEveryField) {
    StatusFields s;
    EXPECT_EQ(ui::statusLine(s),
              "STATUS sim: not connected | RealTraffic: not connected | weather: waiting | traffic: waiting | live: 0 | "
              "qnh: 1013");
    s.simConnected = s.userAircraftKnown = s.realTrafficConnected = true;
    s.qnhReceiver = ReceiverState::Running;
    s.trafficReceiver = ReceiverState::Stopped;
    s.liveAircraft = 12;
    s.qnh = 1021;
    EXPECT_EQ(ui::statusLine(s),
              "STATUS sim: connected, user aircraft known | RealTraffic: connected | weather: running | traffic: stopped | "
              "live: 12 | qnh: 1021");
}

}  // namespace
}  // namespace lks
