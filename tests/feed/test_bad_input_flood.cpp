// A sender on the network that sends garbage fast must not be able to fill the
// disk through the log: each kind of bad input is logged once a minute at most,
// short and printable.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/bad_input_log.h"
#include "feed/qnh.h"
#include "feed/report_queue.h"
#include "feed/traffic_receiver.h"
#include "feed_test_lines.h"
#include "support/test_support.h"

namespace lks {
namespace {

TEST(BadInputFlood, GarbageDatagramsLeaveAFewShortPrintableLines) {
    test::CapturedLog log;
    ReportQueue queue;
    TrafficReceiver receiver(queue, 0);
    // Binary bytes inside a line with enough fields to reach the parser.
    std::string garbage = test::trafficLine({{2, std::string("\x01\xff\x7f\x80zz", 6) + std::string(300, 'Q')}});
    for (int i = 0; i < 5000; ++i) {
        receiver.handleLine(garbage);
        (void)qnhFromMessage(std::string("{\"QNH\":\"\x02\x03") + std::string(500, '9') + "x\"}");
        (void)qnhFromMessage("\xfe\xfe not json at all");
    }
    const auto lines = log.lines();
    EXPECT_LT(lines.size(), 20u) << "every bad datagram was logged";
    for (const auto& line : lines) {
        EXPECT_LT(line.size(), 400u) << line;
        EXPECT_TRUE(std::all_of(line.begin(), line.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f; }))
            << line;
    }
    EXPECT_TRUE(log.contains("exception in processLineSub: "));
    EXPECT_TRUE(log.contains("\\x01\\xFF\\x7F\\x80"));
    EXPECT_EQ(badInputCount("exception in processLineSub"), 5000u);
}

TEST(BadInputLimiter, OncePerIntervalWithTheCountInBetween) {
    using namespace std::chrono_literals;
    BadInputLimiter limiter(60s);
    const BadInputLimiter::Clock::time_point t0{};
    struct Step {
        const char* kind;
        BadInputLimiter::Clock::duration at;
        const char* expected;  // nullptr: counted only
    };
    const Step steps[] = {
        {"a", 0s, "a 1"},         {"a", 1s, nullptr}, {"a", 59s, nullptr},
        {"b", 59s, "b 4"},        // kinds are limited apart
        {"a", 60s, "a 5 (and 2 more since the last such line)"},
        {"a", 61s, nullptr},      {"a", 200s, "a 7 (and 1 more since the last such line)"},
    };
    int n = 0;
    for (const auto& s : steps) {
        ++n;
        const auto line = limiter.note(s.kind, std::string(s.kind) + " " + std::to_string(n), t0 + s.at);
        if (s.expected)
            EXPECT_EQ(line.value_or("<none>"), s.expected) << "step " << n;
        else
            EXPECT_FALSE(line.has_value()) << "step " << n;
    }
    EXPECT_EQ(limiter.count("a"), 6u);
}

TEST(BadInputLimiter, SampleIsCutAndEscaped) {
    EXPECT_EQ(printableSample("plain text"), "plain text");
    EXPECT_EQ(printableSample(std::string("a\0b\n\\", 5)), "a\\x00b\\x0A\\x5C");
    EXPECT_EQ(printableSample(std::string(150, 'x')), std::string(100, 'x') + "...");
    EXPECT_EQ(printableSample("\xc3\xa9"), "\\xC3\\xA9");
}

}  // namespace
}  // namespace lks
