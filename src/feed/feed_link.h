#pragma once
// The feed link as the session drives it: the two receivers, the position
// server, the report queue and the watchdog, one of each for the process.
#include <functional>
#include <string>
#include <string_view>

#include "core/user_aircraft.h"
#include "feed/feed_watchdog.h"
#include "feed/position_server.h"
#include "feed/qnh.h"
#include "feed/report_queue.h"
#include "feed/traffic_receiver.h"

namespace lks::feed {

// The process-wide objects. Ports come from LKS_TRAFFIC_PORT / LKS_QNH_PORT when set.
TrafficReceiver& trafficReceiver();
QnhReceiver& qnhReceiver();
PositionServer& positionServer();
FeedWatchdog& feedWatchdog();
// ReportQueue: lks::reportQueue() (report_queue.h).

// RealTraffic runs on this PC ("RealTraffic {}detected at this PC"). Decides the
// receivers' bind address, duplicate handling and whether a position server runs.
void setRealTrafficLocal(bool local);
bool realTrafficLocal();

// Start-up step 6: the position server on PORT_NUMBER. Throws the set-up error.
void startPositionServer(const std::string& portText);
// Start-up step 9: waits (in 100 ms slices, ending early when the session ends)
// for RealTraffic and asks its version. Returns whether it connected.
// Does nothing and returns false when no position server runs.
bool waitForRealTraffic();
// Start-up step 12 / 13: the receiver threads.
void startQnhReceiver();
void startTrafficReceiver();
// Start-up step 14: polls the feed clock every 100 ms, at most 150 times; logs
// "No traffic in this region?" when it stays 0. Returns whether a time stamp came.
bool waitForFirstFeedTime();

// Run loop: every fifth cycle, and once before the traffic receiver starts.
void setReferencePosition(double latitude, double longitude);
// Tick step, every 100th tick: the user position to RealTraffic, or a look for its return.
void sendPosition(const UserAircraftState& user);
// Run loop, every fifth cycle (and once after waitForRealTraffic).
void sendSimTime(double simTime);
// Run loop: cycles multiple of 59 but not of 5, and multiple of 15 while feedStreamStale().
void runFeedWatchdog();
bool feedStreamStale();

// Back to a fresh feed: QNH 1013, feed clock 0, callsigns cleared, stop flags cleared,
// QNH datagram count and watchdog memory cleared. Part of waitForRealTraffic and of a lost link.
void resetFeedState();
// Closing down: feedOpen off, both receivers asked to stop and joined (about 1 s at most).
void stopReceivers();
// Closing down (after stopReceivers) and the window's close button: "exit", sockets closed.
void closePositionServer();

// Live traffic's removal of every live aircraft, run when RealTraffic is lost.
void setConnectionLostHandler(std::function<void()> handler);

}  // namespace lks::feed
