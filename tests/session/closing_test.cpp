/*
 * Exercises the end of a session: runRestartCountdown, and lf_closingDown, which reads the exit
 * reason and the close flags in the shared run state. Depending on those, the session either posts
 * StartSession for a restart or posts EndProgram, and clears and saves some parameters. A
 * RecordingPort installed as the window port keeps every posted message and each distinct message
 * line visible at post time. Before each test the fixture points the parameters at a temporary
 * parameters.xml, writes it, clears the message lines and resets endSession and exitReason. The
 * run state is process-wide, so tests that set closeRequested or userClosed clear them again
 * themselves.
 */
#include <gtest/gtest.h>
#include <thread>

#include "core/messages.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "app/session/session.h"
#include "core/window_port.h"
#include "support/process.h"
#include "support/test_support.h"

namespace lks::session {
namespace {

// Records what the session posts to the window and every message line shown.
class RecordingPort final : public WindowPort {
public:
    // Each post samples the current message line. Only a non-empty line that differs from the last
    // recorded one is kept, so several posts showing the same text count once.
    void post(WindowMessage m) override {
        posted.push_back(m);
        const auto lines = messageLines();
        if (!lines.message.empty() && (shown.empty() || shown.back() != lines.message)) shown.push_back(lines.message);
    }
    // The remaining window calls are accepted and ignored; these tests look only at posts and
    // message lines.
    void invalidate(const Rect&) override {}
    void setCheck(uint16_t, bool) override {}
    void setEditText(uint16_t, const std::string&) override {}
    void fillCombo(uint16_t, const std::vector<std::string>&, const std::string&) override {}
    void selectCombo(uint16_t, const std::string&) override {}
    void enableControl(uint16_t, bool) override {}
    void setTopmost(bool) override {}
    std::vector<WindowMessage> posted;
    std::vector<std::string> shown;
};

class ClosingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Defaults are restored before the path is set and the file saved, so each test starts
        // from the same parameters.xml.
        resetParametersToDefaults();
        setParametersPath(dir / "parameters.xml");
        saveParameters(true);
        installWindowPort(&port);
        clearMessageAndErrorLines();
        // Earlier tests can leave a session end or a reason standing in the shared run state;
        // without this reset lf_closingDown would act on them.
        runState().endSession = false;
        runState().exitReason = ExitReason::NotYetSet;
    }
    // Uninstalling the port keeps the session from posting to this fixture's port after it is
    // destroyed.
    void TearDown() override { installWindowPort(nullptr); }

    test::TempDir dir;
    test::CapturedLog log;
    RecordingPort port;
};

// Passed as the sleep function so a countdown runs through instantly.
void noSleep() {}

TEST_F(ClosingTest, CountdownOfTwoSeconds) {
    runRestartCountdown(2, &noSleep);
    // The first countdown line is logged under a rule of 48 dashes; later lines are only shown.
    EXPECT_TRUE(log.contains("Restarting after 2 seconds\n" + std::string(48, '-') + "\n"));
    EXPECT_TRUE(log.contains("Restart countdown finished"));
    // A two-second countdown shows one line per remaining second, 2 then 1, with the singular form
    // at 1.
    EXPECT_EQ(port.shown, (std::vector<std::string>{"Restarting after 2 seconds", "Restarting after 1 second"}));
    // Shown, never logged.
    EXPECT_FALSE(log.contains("Restarting after 1 second"));
}

// With zero seconds there is no countdown line, shown or logged.
TEST_F(ClosingTest, NoCountdownBelowOneSecond) {
    runRestartCountdown(0, &noSleep);
    EXPECT_FALSE(log.contains("Restarting after"));
}

// A new-settings end keeps the scan flags, marks a restart pending and posts StartSession.
TEST_F(ClosingTest, SettingsRestartKeepsScansAndRestarts) {
    requestSessionEnd(ExitReason::NewSettings, 0);
    lf_closingDown();
    EXPECT_TRUE(log.contains("Exiting: NEW SETTINGS"));
    EXPECT_TRUE(params::SCAN_LIVERIES.value());
    EXPECT_TRUE(runState().restartPending.load());
    ASSERT_FALSE(port.posted.empty());
    EXPECT_EQ(port.posted.back(), WindowMessage::StartSession);
    // The reset cleared the run state for the next session.
    EXPECT_FALSE(runState().endSession.load());
    EXPECT_EQ(runState().exitReason.load(), ExitReason::NotYetSet);
}

TEST_F(ClosingTest, ErrorRestartClearsScansAndSavesThem) {
    requestSessionEnd(ExitReason::ReaderError, 0);  // no countdown in the test
    lf_closingDown();
    // A reader-error end clears both scan flags and writes them to parameters.xml, as the text
    // search of the file below shows.
    EXPECT_FALSE(params::SCAN_LIVERIES.value());
    EXPECT_FALSE(params::SCAN_AIRPORTS.value());
    EXPECT_NE(test::readFile(dir / "parameters.xml").find("name=\"SCAN_LIVERIES\" value=\"false\""),
              std::string::npos);
    EXPECT_EQ(port.posted.back(), WindowMessage::StartSession);
}

TEST_F(ClosingTest, UserCloseEndsTheProgramAndEmptiesDestination) {
    setAndSave(params::DESTINATION, "LSZH");
    // A user close needs both flags set; SetUp does not reset them, so the test clears them at its
    // end.
    runState().closeRequested = true;
    runState().userClosed = true;
    requestSessionEnd(ExitReason::UserClosedSim, 0);
    lf_closingDown();
    EXPECT_EQ(port.posted.back(), WindowMessage::EndProgram);
    EXPECT_FALSE(runState().restartPending.load());
    // The destination is emptied both in memory and in the saved file.
    EXPECT_EQ(params::DESTINATION.value(), "");
    EXPECT_NE(test::readFile(dir / "parameters.xml").find("name=\"DESTINATION\" value=\"\""), std::string::npos);
    runState().closeRequested = false;
    runState().userClosed = false;
}

// closeRequested alone still restarts; only userClosed turns a restart reason into EndProgram, and
// restartPending follows the negation of userClosed.
TEST_F(ClosingTest, OnlyTheUsersCloseStopsARestart) {
    struct Case {
        bool userClosed;  // the window's close button, with its closeRequested
        WindowMessage expected;
    };
    // Start-up sets closeRequested itself when a restart reason stops the links.
    for (const Case c : {Case{false, WindowMessage::StartSession}, Case{true, WindowMessage::EndProgram}}) {
        // Each pass requests its own end. endSession is cleared at the end of the pass so the next
        // request starts from a clean run state.
        requestSessionEnd(ExitReason::ReaderError, 0);
        runState().closeRequested = true;
        runState().userClosed = c.userClosed;
        lf_closingDown();
        EXPECT_EQ(port.posted.back(), c.expected) << "user closed: " << c.userClosed;
        EXPECT_EQ(runState().restartPending.load(), !c.userClosed);
        runState().closeRequested = false;
        runState().userClosed = false;
        runState().endSession = false;
    }
}

TEST_F(ClosingTest, SystemErrorWaitsForCloseOrForTheInstallPathRestart) {
    requestSessionEnd(ExitReason::SystemError, 0);
    // With a system error, lf_closingDown blocks, so it runs on its own thread while the test
    // watches the posts.
    std::thread closing([] { lf_closingDown(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto ended = [&] {
        for (WindowMessage m : port.posted)
            if (m == WindowMessage::StartSession || m == WindowMessage::EndProgram) return true;
        return false;
    };
    // After 200 ms neither a restart nor an end of program has been posted.
    EXPECT_FALSE(ended()) << "the error stands until the user acts";
    // The install path handler turns the end into a settings restart.
    runState().restartDelay = 0;
    runState().exitReason = ExitReason::NewSettings;
    // Without the restart the session would wait for the close button for good.
    if (!test::eventually(ended, std::chrono::seconds(3))) runState().userClosed = true;
    closing.join();
    runState().userClosed = false;
    ASSERT_FALSE(port.posted.empty());
    EXPECT_EQ(port.posted.back(), WindowMessage::StartSession);
    // This log line would show the fallback close rather than the restart was taken.
    EXPECT_FALSE(log.contains("User closed Larkspan_P3D"));
}

// A new-flight end with a 30 s delay runs no countdown and marks no restart. The call takes about
// ten seconds.
TEST_F(ClosingTest, NewFlightNeverRestarts) {
    requestSessionEnd(ExitReason::NewFlight, 30);
    lf_closingDown();  // waits its 10 s so the user can read the message
    EXPECT_TRUE(log.contains("New flight detected, Larkspan_P3D will close, please restart manually ..."));
    EXPECT_FALSE(log.contains("Restarting after"));
    EXPECT_FALSE(runState().restartPending.load());
    EXPECT_EQ(port.posted.back(), WindowMessage::EndProgram);
}

}  // namespace
}  // namespace lks::session
