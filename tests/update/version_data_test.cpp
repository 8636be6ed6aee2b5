/*
 * Tests parseVersion, which turns "major.minor.patch" text into a VersionData, and the ordering
 * and formatting built on it. Text that is not exactly three unsigned decimal parts gives 0.0.0
 * and logs one line. Empty text gives 0.0.0 silently. A part above 2147483647 fails as a parse
 * error.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "update/version_data.h"

namespace lks::update {
namespace {

TEST(VersionData, ParsesThreeNumbersAndCountsAnythingElseAsZero) {
    test::CapturedLog log;
    struct Case {
        const char* text;
        VersionData expected;
        const char* logged;  // nullptr: nothing logged
    };
    const Case cases[] = {
        {"", {0, 0, 0}, nullptr},
        {"11.11.3", {11, 11, 3}, nullptr},
        {"0.0.0", {0, 0, 0}, nullptr},
        {"2147483647.0.1", {2147483647, 0, 1}, nullptr},
        {"11.11", {0, 0, 0}, "VersionData exception: invalid version format"},
        {"11.11.3.1", {0, 0, 0}, "VersionData exception: invalid version format"},
        {"v11.11.3", {0, 0, 0}, "VersionData exception: invalid version format"},
        {"-1.2.3", {0, 0, 0}, "VersionData exception: invalid version format"},
        {" 1.2.3", {0, 0, 0}, "VersionData exception: invalid version format"},
        {"2147483648.0.0", {0, 0, 0}, "VersionData exception: parse error in version string"},
        {"1.99999999999999999999.0", {0, 0, 0}, "VersionData exception: parse error in version string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t before = log.lines().size();
        EXPECT_EQ(parseVersion(c.text), c.expected);
        const auto lines = log.lines();
        if (c.logged) {
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_EQ(lines.back(), c.logged);
        } else {
            EXPECT_EQ(lines.size(), before);
        }
    }
    // A long damaged text is refused, not handed to the regular expression.
    EXPECT_EQ(parseVersion(std::string(200000, '1') + ".1.1"), (VersionData{0, 0, 0}));
}

// Comparison goes by major, then minor, then patch: 10.99.99 is older than 11.11.3 despite its
// larger later parts.
TEST(VersionData, NewerMeansGreaterPartByPart) {
    const VersionData program{11, 11, 3};
    EXPECT_GT(parseVersion("11.12.0"), program);
    EXPECT_GT(parseVersion("12.0.0"), program);
    EXPECT_GT(parseVersion("11.11.4"), program);
    EXPECT_FALSE(parseVersion("11.11.3") > program);
    EXPECT_FALSE(parseVersion("11.11.2") > program);
    EXPECT_FALSE(parseVersion("10.99.99") > program);
    EXPECT_EQ(versionText(program), "11.11.3");
    EXPECT_EQ(programVersion(), program);
}

}  // namespace
}  // namespace lks::update
