#pragma once
// The RealTraffic side of the position link: keeps connecting to the
// program's position server, answers the version request and follows the
// position and time lines. Runs on its own thread.
#include <atomic>
#include <chrono>
#include <fstream>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/net.h"
#include "standin_geo.h"

namespace standin {

struct LinkOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 10747;
    int level = 2;                   // 2: professional edition
    std::string version = "9.0.240";
    bool answerVersion = true;
    double dropAfter = 0;  // seconds connected before the stand-in drops the connection (0: never)
    double reopenAfter = 5;  // seconds to stay away after a drop
    int dropCount = 1;       // how many drops to inject
    std::string recordFile;  // every line the program sends, with its arrival time (tests)
};

class PositionLink {
public:
    explicit PositionLink(LinkOptions options);
    ~PositionLink();
    void start();
    void stop();

    // The last position received, once one came.
    std::optional<LatLon> position() const;
    bool connected() const { return connected_.load(); }
    uint64_t positionLines() const { return positionLines_.load(); }
    uint64_t timeLines() const { return timeLines_.load(); }
    double lastSimTime() const { return lastSimTime_.load(); }

private:
    void run();
    void serve(lks::net::Socket& socket);
    void handleLine(lks::net::Socket& socket, const std::string& line);

    LinkOptions options_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::atomic<uint64_t> positionLines_{0};
    std::atomic<uint64_t> timeLines_{0};
    std::atomic<double> lastSimTime_{0};
    mutable std::mutex mutex_;
    std::optional<LatLon> position_;
    int dropsDone_ = 0;
    std::ofstream record_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::thread thread_;
};

}  // namespace standin
