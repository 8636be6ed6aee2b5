/*
 * Exercises the traffic and weather receivers over real loopback sockets, together with the report
 * queue and the feed watchdog. The LiveReceiver fixture sets the range and filter parameters,
 * opens the queue and starts a TrafficReceiver on an ephemeral port. A separate UDP socket then
 * sends datagrams to it. Tests poll with eventually because the receiver works on its own thread.
 * Results are read back through counters on the receiver and queue, the shared status snapshot,
 * the run state and the captured log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/bad_input_log.h"
#include "core/feed_clock.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "core/status.h"
#include "feed/feed_watchdog.h"
#include "feed/qnh.h"
#include "feed/report_queue.h"
#include "feed/traffic_receiver.h"
#include "feed_test_lines.h"
#include "platform/net.h"
#include "support/test_support.h"

namespace lks {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) until the condition holds.
template <class F>
bool eventually(F condition, std::chrono::milliseconds limit = 2000ms) {
    // Polls every 5 ms. A condition that already holds returns at once, and one that never holds
    // fails after the limit instead of hanging the test.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A traffic receiver on an ephemeral loopback port with a sender beside it.
class LiveReceiver : public ::testing::Test {
protected:
    // Auto range and airborne-only are off so the test line at the reference position is let
    // through. The queue must be open, or reports are not queued, as ClosedFeedQueuesNothing
    // shows.
    void SetUp() override {
        params::RANGE.set(100);
        params::AUTO_RANGE.set(false);
        params::AIRBORNE_ONLY.set(false);
        queue.setFeedOpen(true);
        receiver.setReferencePosition(47.4647, 8.5492);
    }
    // Always stopping and joining here keeps a receiver thread from outliving its test, even when
    // an assertion failed.
    void TearDown() override {
        receiver.requestStop();
        receiver.join();
    }
    // Datagrams are sent only after the bind is confirmed, so none are lost to a socket that is
    // not yet listening.
    void startReceiver(bool realTrafficLocal) {
        receiver.start(realTrafficLocal);
        ASSERT_TRUE(receiver.waitUntilBound(2000ms));
    }
    // A short send fails the test at once, so a later count mismatch cannot come from the sender.
    void send(const std::string& datagram) {
        ASSERT_EQ(net::sendDatagram(sender, "127.0.0.1", receiver.boundPort(), datagram),
                  static_cast<long>(datagram.size()));
    }

    test::CapturedLog log;
    ReportQueue queue;
    // Port 0 gives an ephemeral port, which is read back with boundPort.
    TrafficReceiver receiver{queue, 0};
    net::Socket sender = net::openUdpSocket();
};

// With the remote flag the second identical line is dropped before it is counted. Two distinct
// datagrams therefore give a count and a queue size of 2. The 50 ms pause gives a wrongly counted
// third datagram time to show up.
TEST_F(LiveReceiver, RemoteDuplicateIsHandledOnce) {
    startReceiver(false);
    const std::string line = test::trafficLine();
    send(line);
    send(line);
    // Replacing field 1, the hexid, makes the third line distinct from the first two.
    send(test::trafficLine({{1, "4512346"}}));
    ASSERT_TRUE(eventually([&] { return receiver.datagramCount() == 2; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(receiver.datagramCount(), 2u);
    EXPECT_EQ(queue.size(), 2u);
}

// With the local flag duplicates are not filtered, so both copies are counted and queued.
TEST_F(LiveReceiver, LocalDuplicateIsHandledTwice) {
    startReceiver(true);
    const std::string line = test::trafficLine();
    send(line);
    send(line);
    ASSERT_TRUE(eventually([&] { return receiver.datagramCount() == 2; }));
    EXPECT_TRUE(eventually([&] { return queue.size() == 2; }));
}

// Neither an exactly full buffer nor a longer datagram stops the receiver.
TEST_F(LiveReceiver, OversizedDatagramsAreDroppedAndReceivingGoesOn) {
    startReceiver(true);
    // Exactly 16384 bytes is already logged as a buffer overrun, just like the longer datagram.
    // Neither is counted as a datagram, so the count stays at 1 for the valid line.
    send(std::string(16384, 'a'));
    send(std::string(20000, 'b'));
    send(test::trafficLine());
    ASSERT_TRUE(eventually([&] { return queue.size() == 1; }));
    EXPECT_EQ(receiver.datagramCount(), 1u);
    EXPECT_TRUE(receiver.running());
    EXPECT_TRUE(log.contains("buffer overrun: 16384 bytes"));
    // The second within the minute is counted, not logged.
    EXPECT_EQ(badInputCount("buffer overrun"), 2u);
    // Oversized input must not end the session.
    EXPECT_FALSE(runState().endSession.load());
}

// All five datagrams are counted, but only the last, valid line is queued. The bad hexid throws
// and is logged with its message, the three- and four-field lines count as short lines, and the
// line with a changed field 0 is dropped.
TEST_F(LiveReceiver, BadLinesAreLoggedAndTheFeedGoesOn) {
    startReceiver(true);
    send(test::trafficLine({{1, "x12"}}));
    send("a,b,c");
    send("a,b,c,d");
    send(test::trafficLine({{0, "x VEH"}}));
    send(test::trafficLine());
    ASSERT_TRUE(eventually([&] { return queue.size() == 1; }));
    EXPECT_TRUE(eventually([&] { return receiver.datagramCount() == 5; }));
    EXPECT_TRUE(log.contains("exception in processLineSub: hexid incorrectx12"));
    EXPECT_EQ(receiver.shortLineCount(), 2u);
    // The short lines are counted, but logged once, not per datagram.
    const auto lines = log.lines();
    // Counts log lines that mention dropped fields; the two short datagrams must yield exactly
    // one.
    int shortLogged = 0;
    for (const auto& l : lines)
        if (l.find("fields dropped") != std::string::npos) ++shortLogged;
    EXPECT_EQ(shortLogged, 1);
}

// requestStop plus join must finish within 2.5 s. This bounds how long the receive loop may wait
// between checks for a stop.
TEST_F(LiveReceiver, StopsWithinAboutOneTimeOutAndSaysSo) {
    startReceiver(true);
    EXPECT_EQ(status().snapshot().trafficReceiver, ReceiverState::Running);
    const auto begin = std::chrono::steady_clock::now();
    receiver.requestStop();
    receiver.join();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2500ms);
    EXPECT_FALSE(receiver.running());
    EXPECT_TRUE(log.contains("Traffic Reader has stopped"));
    // Stopped is not the state of a receiver that has yet to start ("waiting").
    EXPECT_NE(status().snapshot().trafficReceiver, StatusFields{}.trafficReceiver);
    EXPECT_EQ(status().snapshot().trafficReceiver, ReceiverState::Stopped);
    // The watchdog leaves a stopped stream as it is.
    FeedWatchdog dog;
    const ReceiverState stopped = status().snapshot().trafficReceiver;
    // Two checks with unchanged counts would turn a running stream Stale, as StaleAndBackAgain
    // shows; a stopped one must stay Stopped.
    dog.check(3, 0);
    dog.check(3, 0);
    EXPECT_EQ(status().snapshot().trafficReceiver, stopped);
}

// With the feed closed the line is still read and counted, and its timestamp still moves the feed
// clock, but nothing is queued.
TEST_F(LiveReceiver, ClosedFeedQueuesNothing) {
    queue.setFeedOpen(false);
    startReceiver(true);
    send(test::trafficLine());
    ASSERT_TRUE(eventually([&] { return receiver.datagramCount() == 1; }));
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_GT(feedTime().load(), 0.0);  // the clock still follows the feed
}

// A socket already bound to the port makes the QNH receiver's bind fail. run is called on the
// test's own thread and returns once the failure is handled. The run state is cleared first so the
// test sees exactly what the failure sets: end of session, ReaderError and a restart delay of 15.
TEST(ReceiverSetUp, BindFailureEndsTheSessionWithReaderError) {
    test::CapturedLog log;
    net::Socket holder = net::openUdpSocket();
    ASSERT_TRUE(net::bindIPv4(holder, true, 0));
    QnhReceiver receiver(net::localPort(holder));
    runState().endSession.store(false);
    runState().exitReason.store(ExitReason::NotYetSet);
    status().reset();
    receiver.run(true);
    // The window shows the weather stream as stopped, not as waiting to start.
    EXPECT_NE(status().snapshot().qnhReceiver, StatusFields{}.qnhReceiver);
    EXPECT_EQ(status().snapshot().qnhReceiver, ReceiverState::Stopped);
    EXPECT_TRUE(log.contains("The QNH Reader has stopped with error: bind to stream socket failed, error: 10048 "
                             "Address already in use"));
    EXPECT_TRUE(runState().endSession.load());
    EXPECT_EQ(runState().exitReason.load(), ExitReason::ReaderError);
    EXPECT_EQ(runState().restartDelay.load(), 15);
    // Clearing the run state again keeps this failure from ending the sessions of later tests.
    runState().endSession.store(false);
    runState().exitReason.store(ExitReason::NotYetSet);
}

TEST(ReportQueue, FullQueueDropsTheOldestAndLogsOncePerBurst) {
    test::CapturedLog log;
    // Capacity 3 with six appends drops the three oldest, so the front is hexid 4. The full
    // warning is logged once for the burst, followed by one summary of how many were dropped.
    ReportQueue queue(3);
    queue.setFeedOpen(true);
    for (uint32_t id = 1; id <= 6; ++id) {
        TrafficReport r;
        r.hexid = id;
        queue.append(r);
    }
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue.droppedCount(), 3u);
    TrafficReport front;
    ASSERT_TRUE(queue.takeFront(front));
    EXPECT_EQ(front.hexid, 4u);  // order kept, oldest gone
    const auto text = log.text();
    // find equal to rfind means the phrase occurs at most once.
    EXPECT_EQ(text.find("report queue full"), text.rfind("report queue full"));
    EXPECT_TRUE(log.contains("report queue: 3 oldest reports dropped while full"));
    EXPECT_TRUE(log.contains("first traffic report queued: hexid 1"));
}

// check takes the traffic and weather message counts. Traffic goes from 5 to 9 while weather stays
// at 1, so only the weather stream turns Stale. A later rise to 2 brings it back to Running and
// clears anyStale.
TEST(FeedWatchdog, StaleAndBackAgain) {
    status().update([](StatusFields& f) {
        f.trafficReceiver = ReceiverState::Running;
        f.qnhReceiver = ReceiverState::Running;
    });
    FeedWatchdog dog;
    dog.check(5, 1);
    EXPECT_FALSE(dog.anyStale());
    dog.check(9, 1);  // no weather message since the last look
    EXPECT_EQ(status().snapshot().trafficReceiver, ReceiverState::Running);
    EXPECT_EQ(status().snapshot().qnhReceiver, ReceiverState::Stale);
    EXPECT_TRUE(dog.anyStale());
    dog.check(12, 2);
    EXPECT_EQ(status().snapshot().qnhReceiver, ReceiverState::Running);
    EXPECT_FALSE(dog.anyStale());
}

}  // namespace
}  // namespace lks
