/*
 * Checks how QNH values are read from weather messages and how the receiver publishes them. A
 * table feeds JSON strings to qnhFromMessage and expects a value or nothing. The captured log is
 * then checked for the null, bad-string and exception paths. The receiver test calls handleMessage
 * directly. It reads the result back through the receiver, the shared currentQnh value and the
 * status snapshot.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/status.h"
#include "feed/qnh.h"
#include "support/test_support.h"

namespace lks {
namespace {

struct QnhCase {
    const char* message;
    std::optional<int32_t> qnh;
};

TEST(QnhMessage, ValuesAndConversions) {
    test::CapturedLog log;
    // 2992 comes back as 1013 and 1019.6 rounds to 1020. Null, a missing key, objects, arrays,
    // booleans, an unparsable string, non-JSON text and 1e300 all give no value.
    const QnhCase cases[] = {
        {R"({"QNH":1020})", 1020},        {R"({"QNH":2992})", 1013},    {R"({"QNH":850})", 900},
        {R"({"QNH":"1020"})", 1020},      {R"({"QNH":1019.6})", 1020},  {R"({"QNH":3200})", 1084},
        {R"({"QNH":1200.0})", 900},      {R"({"QNH":null})", std::nullopt},
        {R"({"other":1})", std::nullopt}, {R"({"QNH":{}})", std::nullopt},
        {R"({"QNH":[]})", std::nullopt},  {R"({"QNH":true})", std::nullopt},
        {R"({"QNH":"10x0"})", std::nullopt}, {"not json", std::nullopt},
        {R"({"QNH":1e300})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(qnhFromMessage(c.message), c.qnh) << c.message;
    // The null case logs "no QNH", and the bad string logs its parse error with the whole message.
    // At least one case goes through the exception path.
    EXPECT_TRUE(log.contains("no QNH {\"QNH\":null}"));
    EXPECT_TRUE(log.contains("==> QNH string parse error: 10x0 in {\"QNH\":\"10x0\"}"));
    EXPECT_TRUE(log.contains("Exception "));
}

// An unchanged 1013 is published on every message (it keeps the stream alive in the
// window); an unchanged other value is not.
TEST(QnhReceiver, RepublishesOnlyTheStandardValue) {
    QnhReceiver receiver(0);
    // resetQnh sets the value back to 1013, as the end of the test checks, so the first 1013
    // message is an unchanged value.
    receiver.resetQnh();
    // The stream is marked Stale first to show that the unchanged 1013 still sets it back to
    // Running.
    status().update([](StatusFields& f) { f.qnhReceiver = ReceiverState::Stale; });
    receiver.handleMessage(R"({"QNH":1013})");
    EXPECT_EQ(status().snapshot().qnhReceiver, ReceiverState::Running);

    receiver.handleMessage(R"({"QNH":1020})");
    EXPECT_EQ(currentQnh().load(), 1020);
    EXPECT_EQ(status().snapshot().qnh, 1020);
    // Stale again before a repeat of 1020: an unchanged non-standard value must leave the state as
    // it is.
    status().update([](StatusFields& f) { f.qnhReceiver = ReceiverState::Stale; });
    receiver.handleMessage(R"({"QNH":1020})");
    EXPECT_EQ(status().snapshot().qnhReceiver, ReceiverState::Stale);

    receiver.resetQnh();
    EXPECT_EQ(receiver.qnh(), 1013);
    EXPECT_EQ(currentQnh().load(), 1013);
}

}  // namespace
}  // namespace lks
