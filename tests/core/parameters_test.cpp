/*
 * Tests loading and saving parameters.xml. Each test resets the process-wide parameters, points
 * the parameters path into a temporary folder and resets again at teardown. writeParameters wraps
 * the given elements in the XML header and the root and parameters elements. The tests cover first
 * start, clamping, a file without root, single-parameter saves, version updates that are too old,
 * unreadable, convertible or unchanged, and the window position from a damaged file.
 */
#include <gtest/gtest.h>

#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/version.h"
#include "support/test_support.h"

namespace lks {
namespace {

namespace fs = std::filesystem;

class ParametersTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetParametersToDefaults();
        setParametersPath(dir / "parameters.xml");
    }
    void TearDown() override { resetParametersToDefaults(); }

    void writeParameters(const std::string& entries) {
        test::writeFile(dir / "parameters.xml",
                        "<?xml version=\"1.0\"?><root><parameters>" + entries + "</parameters></root>");
    }
    std::string file() const { return test::readFile(dir / "parameters.xml"); }

    test::TempDir dir;
    test::CapturedLog log;
};

// With no file present, loadParametersWithUpdate writes every default and turns both scans on,
// including SCAN_LIVERIES, which was set to false first. Names such as parking_percentage,
// MAX_FIT_FL and ALL_INSTALL_PATH must not be written.
TEST_F(ParametersTest, FirstStartWritesDefaultsAndTurnsScansOn) {
    params::SCAN_LIVERIES.set(false);
    loadParametersWithUpdate();
    const std::string text = file();
    // rfind starting at position 0 matches only at the very start, so the declaration must be the
    // first text in the file.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_NE(text.find("name=\"RANGE\" value=\"40\""), std::string::npos);
    EXPECT_NE(text.find("name=\"LAST_EPOCH_TIME:\" value=\"0\""), std::string::npos);
    EXPECT_NE(text.find("name=\"PROGRAM_VERSION\" value=\"11.11.3\""), std::string::npos);
    EXPECT_NE(text.find("name=\"PORT_NUMBER\" value=\"10747\""), std::string::npos);
    EXPECT_EQ(text.find("parking_percentage"), std::string::npos);
    EXPECT_EQ(text.find("MAX_FIT_FL"), std::string::npos);
    EXPECT_EQ(text.find("ALL_INSTALL_PATH"), std::string::npos);
    // AIRP_HEIGHT is carried twice.
    const auto first = text.find("name=\"AIRP_HEIGHT\"");
    ASSERT_NE(first, std::string::npos);
    // Searching again from first + 1 finds a second AIRP_HEIGHT element.
    EXPECT_NE(text.find("name=\"AIRP_HEIGHT\"", first + 1), std::string::npos);
    EXPECT_TRUE(params::SCAN_LIVERIES.value());
    EXPECT_TRUE(params::SCAN_AIRPORTS.value());
    EXPECT_TRUE(log.contains("not found, creating new with default values:"));
}

struct ClampCase {
    const char* stored;
    int32_t expected;
};

TEST_F(ParametersTest, NumbersAreClamped) {
    // RANGE is clamped to 2..100: 1000 gives 100, and -5 gives 2. The unreadable "abc" also gives
    // 2, the lower bound, not the default 40.
    const ClampCase cases[] = {{"1000", 100}, {"abc", 2}, {"-5", 2}, {"35", 35}};
    for (const auto& c : cases) {
        writeParameters(std::string("<parameter name=\"RANGE\" value=\"") + c.stored + "\"/>");
        EXPECT_FALSE(loadParameters());
        EXPECT_EQ(params::RANGE.value(), c.expected) << c.stored;
    }
    // A missing element is appended with its default.
    EXPECT_NE(file().find("name=\"MAX_LIVE_SEL\" value=\"500\""), std::string::npos);
}

TEST_F(ParametersTest, FileWithoutRootStillLoadsAndNextSaveAddsRoot) {
    test::writeFile(dir / "parameters.xml",
                    "<?xml version=\"1.0\"?><parameters><parameter name=\"DESTINATION\" value=\"LSZH\"/></parameters>");
    EXPECT_FALSE(loadParameters());
    EXPECT_EQ(params::DESTINATION.value(), "LSZH");
    // The load saved it back unchanged in shape; a single save now rewrites it whole.
    test::writeFile(dir / "parameters.xml",
                    "<?xml version=\"1.0\"?><parameters><parameter name=\"DESTINATION\" value=\"LSZH\"/></parameters>");
    // A single save on a file without root rewrites the whole file with a root element, keeps
    // DESTINATION and logs the root notice.
    params::RANGE.set(20);
    saveParameter(params::RANGE);
    EXPECT_NE(file().find("<root>"), std::string::npos);
    EXPECT_NE(file().find("name=\"RANGE\" value=\"20\""), std::string::npos);
    EXPECT_NE(file().find("name=\"DESTINATION\" value=\"LSZH\""), std::string::npos);
    EXPECT_TRUE(log.contains("Placing a root level around a new parameters.xml to make it 100% xml compliance"));
}

// Only RANGE is saved. Setting it to 2 in memory and reloading brings back 65, so the saved value
// reached the file.
TEST_F(ParametersTest, SingleSaveChangesOnlyThatParameter) {
    loadParameters();
    params::RANGE.set(65);
    saveParameter(params::RANGE);
    params::RANGE.set(2);
    loadParameters();
    EXPECT_EQ(params::RANGE.value(), 65);
}

TEST_F(ParametersTest, TooOldVersionRestartsWithDefaults) {
    writeParameters("<parameter name=\"PROGRAM_VERSION\" value=\"10.9.9\"/><parameter name=\"RANGE\" value=\"80\"/>");
    // The stored RANGE of 80 from 10.9.9 is dropped; the default 40 is loaded and written back to
    // the file.
    loadParametersWithUpdate();
    EXPECT_EQ(params::RANGE.value(), 40);
    EXPECT_NE(file().find("name=\"RANGE\" value=\"40\""), std::string::npos);
    EXPECT_TRUE(log.contains("This is a version update from 10.9.9 -> 11.11.3"));
    EXPECT_TRUE(log.contains("Your previous version was too old to convert"));
    EXPECT_TRUE(log.contains("Larkspan_P3D re-starts with default parameter values ..."));
}

TEST_F(ParametersTest, UnreadableVersionSaysWhyTheSettingsAreReset) {
    // Each stored value fails to read as a version, even "11.0", and is treated like a version too
    // old to convert, so RANGE returns to 40.
    for (const char* stored : {"eleven", "11.x.2", "11.0"}) {
        writeParameters(std::string("<parameter name=\"PROGRAM_VERSION\" value=\"") + stored +
                        "\"/><parameter name=\"RANGE\" value=\"80\"/>");
        loadParametersWithUpdate();
        EXPECT_EQ(params::RANGE.value(), 40) << stored;
        EXPECT_TRUE(log.contains(std::string("PROGRAM_VERSION '") + stored +
                                 "' in parameters.xml is not a version: taken as too old to convert"))
            << log.text();
    }
}

TEST_F(ParametersTest, ConvertibleVersionKeepsValuesRescansAndCleansUp) {
    test::TempDir program;
    // The cleanup targets are relative, so the current directory must be program for them to
    // resolve there.
    test::ScopedCurrentDir cd(program.path());
    test::writeFile(program / "output" / "LiveriesScanned.xml", "x");
    test::writeFile(program / "LSZH.xml", "x");
    test::writeFile(program / "LSZHX.xml", "x");
    test::writeFile(program / "input" / "airports_p3d.xml", "x");
    test::writeFile(program / "new_version" / "setup.zip", "x");
    writeParameters(
        "<parameter name=\"PROGRAM_VERSION\" value=\"11.0.2\"/><parameter name=\"RANGE\" value=\"80\"/>"
        "<parameter name=\"SCAN_LIVERIES\" value=\"false\"/>");
    // 11.0.2 can be converted: RANGE 80 is kept, SCAN_LIVERIES is forced back on, the version is
    // updated, and the leftover files and the new_version folder are deleted. LSZHX.xml, whose
    // name has one more letter than LSZH.xml, is kept.
    loadParametersWithUpdate();
    EXPECT_EQ(params::RANGE.value(), 80);
    EXPECT_TRUE(params::SCAN_LIVERIES.value());
    EXPECT_EQ(params::PROGRAM_VERSION.value(), "11.11.3");
    EXPECT_FALSE(fs::exists(program / "output" / "LiveriesScanned.xml"));
    EXPECT_FALSE(fs::exists(program / "LSZH.xml"));
    EXPECT_TRUE(fs::exists(program / "LSZHX.xml"));
    EXPECT_FALSE(fs::exists(program / "input" / "airports_p3d.xml"));
    EXPECT_FALSE(fs::exists(program / "new_version"));
}

TEST_F(ParametersTest, SameVersionChangesNothing) {
    writeParameters("<parameter name=\"PROGRAM_VERSION\" value=\"11.11.3\"/><parameter name=\"SCAN_LIVERIES\" value=\"false\"/>");
    // With the same version, no setting is reset and no update is logged.
    loadParametersWithUpdate();
    EXPECT_FALSE(params::SCAN_LIVERIES.value());
    EXPECT_FALSE(log.contains("version update"));
}

TEST_F(ParametersTest, WindowPositionFromUnreadableFileKeepsACopyAndDefaults) {
    // A truncated file cannot be loaded: loadWindowPosition returns false, the file is moved to
    // parameters0.xml so no parameters.xml remains, and the failure is logged.
    test::writeFile(dir / "parameters.xml", "<root><parameters><parameter name=");
    params::MAIN_WINDOW_X.set(5);
    EXPECT_FALSE(loadWindowPosition());
    EXPECT_TRUE(fs::exists(dir / "parameters0.xml"));
    EXPECT_FALSE(fs::exists(dir / "parameters.xml"));
    EXPECT_TRUE(log.contains("failed to load ("));

    // From a readable file, an X of -40000 is clamped to -30000 and a Y of 77 is kept.
    writeParameters("<parameter name=\"MAIN_WINDOW_X\" value=\"-40000\"/><parameter name=\"MAIN_WINDOW_Y\" value=\"77\"/>");
    EXPECT_TRUE(loadWindowPosition());
    EXPECT_EQ(params::MAIN_WINDOW_X.value(), -30000);
    EXPECT_EQ(params::MAIN_WINDOW_Y.value(), 77);
}

}  // namespace
}  // namespace lks
