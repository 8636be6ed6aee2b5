/*
 * Tests the log file and the message and error lines. The fixture clears both lines and resets
 * message age before each test, and clears them again afterwards, because this state is shared
 * across tests.
 */
#include <gtest/gtest.h>

#include "core/log.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "support/test_support.h"

namespace lks {
namespace {

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearMessageAndErrorLines();
        resetMessageAge();
    }
    void TearDown() override { clearMessageAndErrorLines(); }
    test::CapturedLog log;
};

TEST_F(MessagesTest, HeaderIsFirstLine) {
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // The first captured line is the header, with a "(utc)" time stamp and the program version.
    EXPECT_NE(lines[0].find(" (utc) Larkspan_P3D version 11.11.3 for Prepar3D v5/v6"), std::string::npos) << lines[0];
}

// While an error line is showing, showMessage neither displays nor logs its text. A message shown
// before the error is logged, but showing the error clears it from the screen.
TEST_F(MessagesTest, ErrorLineSuppressesMessagesAndTheirLogging) {
    showMessage("before", true);
    showError("broken");
    EXPECT_EQ(messageLines().message, "");
    EXPECT_EQ(messageLines().error, "broken");
    showMessage("hidden", true);
    EXPECT_EQ(messageLines().message, "");
    EXPECT_TRUE(log.contains("Error broken"));
    EXPECT_FALSE(log.contains("hidden"));
    EXPECT_TRUE(log.contains("before"));
}

// A message survives 25 ageing steps and is gone after the 26th.
TEST_F(MessagesTest, MessageStampedAtAgeZeroClearsAtTwentySix) {
    showMessage("info", false);
    EXPECT_EQ(messageLines().stamp, 1);
    for (int i = 0; i < 25; ++i) ageMessages();
    EXPECT_EQ(messageLines().message, "info");  // age 25: 25 - 1 = 24
    ageMessages();
    EXPECT_EQ(messageLines().message, "");
}

TEST_F(MessagesTest, ErrorLinesGoToDiskAtOnceWithPrefix) {
    logErrorLine("disk {}", 42);
    EXPECT_TRUE(log.contains("==> disk 42\n"));
}

// After closeLog, both logLine and logErrorLine are dropped rather than reopening the file.
TEST(LogTest, LinesAfterCloseAreDropped) {
    test::TempDir dir;
    openLog(dir / "Log.txt");
    logLine("kept");
    closeLog();
    logLine("dropped");
    logErrorLine("dropped too");
    const std::string text = test::readFile(dir / "Log.txt");
    EXPECT_NE(text.find("kept"), std::string::npos);
    EXPECT_EQ(text.find("dropped"), std::string::npos);
}

// Each openLog shifts older logs one step: after five runs Log, Log0, Log00 and Log000 hold runs
// 5, 4, 3 and 2.
TEST(LogTest, KeepsThreeGenerations) {
    test::TempDir dir;
    for (int i = 1; i <= 5; ++i) {
        openLog(dir / "Log.txt");
        logLine("run {}", i);
        closeLog();
    }
    EXPECT_NE(test::readFile(dir / "Log.txt").find("run 5"), std::string::npos);
    EXPECT_NE(test::readFile(dir / "Log0.txt").find("run 4"), std::string::npos);
    EXPECT_NE(test::readFile(dir / "Log00.txt").find("run 3"), std::string::npos);
    EXPECT_NE(test::readFile(dir / "Log000.txt").find("run 2"), std::string::npos);
}

}  // namespace
}  // namespace lks
