#pragma once
// Shared by the window tests: a recording port for the handlers' requests,
// a painter that records its calls, and a parameters file in a temporary folder.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/messages.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "core/status.h"
#include "support/test_support.h"
#include "ui/painter.h"
#include "ui/window_actions.h"

namespace lks::test {

// Each override either records what it was given or returns a preset field, so a test sets fields
// before acting and reads them afterwards.
class RecordingActions final : public ui::WindowActions {
public:
    void postTrafficRequest(ui::TrafficRequest r) override { requests.push_back(r); }
    bool realTrafficHasConnected() const override { return realTrafficConnected; }
    void resetLiveryTables() override { ++liveryResets; }
    void requestNoMatchListReset() override { ++noMatchResets; }
    // With throwOnAirport set the lookup throws; otherwise the answer is whether airports holds
    // the code, and airports starts with two codes.
    bool airportKnown(const std::string& icao) const override {
        if (throwOnAirport) throw std::runtime_error("airport list gone");
        return airports.contains(icao);
    }
    // Records the code and, like the other parking calls, answers with the preset parking
    // availability.
    ui::Availability setParkingDestination(const std::string& icao) override {
        parkingDestination = icao;
        return parking;
    }
    ui::Availability parkingCallsignBlocked(const std::string&) override { return parking; }
    ui::Availability refreshStaticParkingNow() override { return parking; }
    ui::Availability removeAllStaticAircraft() override { return parking; }
    ui::Availability recheckReservedStands() override { return parking; }
    // True only when parking is Done, so with the NotInThisBuild default it is false.
    bool staticParkingAllowsNow() const override { return parking == ui::Availability::Done; }
    ui::ArchiveOpen openLearnedArchive() override { return archive; }

    std::vector<ui::TrafficRequest> requests;
    bool realTrafficConnected = false;
    int liveryResets = 0;
    int noMatchResets = 0;
    bool throwOnAirport = false;
    std::set<std::string> airports{"EDDF", "LSZH"};
    std::string parkingDestination;
    ui::Availability parking = ui::Availability::NotInThisBuild;
    ui::ArchiveOpen archive = ui::ArchiveOpen::NotInThisBuild;
};

// One recorded draw call. A line keeps its endpoints in area as left, top, right, bottom = x1, y1,
// x2, y2, and a text keeps its point twice; text stays empty for fills and lines.
struct PaintCall {
    enum Kind { Fill, Line, Text } kind;
    Rect area{};
    std::string text;
    ui::Rgb colour{};
};

class RecordingPainter final : public ui::Painter {
public:
    void fillRect(const Rect& a, ui::Rgb c) override { calls.push_back({PaintCall::Fill, a, {}, c}); }
    void line(int x1, int y1, int x2, int y2, ui::Rgb c) override {
        calls.push_back({PaintCall::Line, {x1, y1, x2, y2}, {}, c});
    }
    void text(int x, int y, const std::string& t, ui::Rgb c) override {
        calls.push_back({PaintCall::Text, {x, y, x, y}, t, c});
    }
    // The text drawn at (x, y), or nullptr.
    const PaintCall* textAt(int x, int y) const {
        // Returns the first match; the pointer points into calls, so it holds only while calls is
        // unchanged and the painter is not reassigned.
        for (const PaintCall& c : calls)
            if (c.kind == PaintCall::Text && c.area.left == x && c.area.top == y) return &c;
        return nullptr;
    }
    // Finds the first text call whose string equals t exactly, wherever it was drawn.
    const PaintCall* textNamed(const std::string& t) const {
        for (const PaintCall& c : calls)
            if (c.kind == PaintCall::Text && c.text == t) return &c;
        return nullptr;
    }
    std::vector<PaintCall> calls;
};

// A clean slate for every window test: defaults, an empty parameters file of
// our own, no message, no end requested, the recording actions installed.
class WindowTestBase : public ::testing::Test {
protected:
    // Parameters are reset before the file path moves and the file is written, and the fresh
    // actions are assigned before their address is installed, so handlers see this test's empty
    // records.
    void SetUp() override {
        resetParametersToDefaults();
        setParametersPath(dir / "parameters.xml");
        saveParameters(false);
        clearMessageAndErrorLines();
        auto& run = runState();
        run.endSession = false;
        run.exitReason = ExitReason::NotYetSet;
        run.restartDelay = 0;
        status().reset();
        actions = RecordingActions();
        ui::installWindowActions(&actions);
    }
    void TearDown() override {
        // Uninstalling first keeps any handler from reaching the actions member after the fixture
        // is gone.
        ui::installWindowActions(nullptr);
        resetParametersToDefaults();
        clearMessageAndErrorLines();
        runState().endSession = false;
        runState().exitReason = ExitReason::NotYetSet;
    }
    // The value parameters.xml holds for the name, or "(absent)".
    std::string saved(const std::string& name) const {
        const std::string text = readFile(dir / "parameters.xml");
        std::smatch m;
        // The first capture is the value attribute that directly follows the name attribute; only
        // the first such pair in the file counts.
        const std::regex r("name=\"" + name + "\" value=\"([^\"]*)\"");
        return std::regex_search(text, m, r) ? m[1].str() : std::string("(absent)");
    }
    static std::string message() { return messageLines().message; }

    // Each test's parameters.xml lives in this folder, and log collects log output for the
    // assertions.
    TempDir dir;
    CapturedLog log;
    RecordingActions actions;
};

}  // namespace lks::test
