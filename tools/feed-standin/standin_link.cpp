/*
 * Runs the client side of the position link on its own thread. run keeps reconnecting, serve
 * splits the stream into lines, and handleLine answers the version request and stores the latest
 * position and time. Results reach the caller's thread through atomics and a mutex-guarded
 * position. The destructor calls stop, which sets the flag and joins the thread.
 */
#include "standin_link.h"

#include <chrono>
#include <cstdio>
#include <iomanip>
#include <iostream>

#include <nlohmann/json.hpp>

namespace standin {

using Clock = std::chrono::steady_clock;

PositionLink::PositionLink(LinkOptions options) : options_(std::move(options)) {
    // The record file is truncated, so each run records only its own lines.
    if (!options_.recordFile.empty()) record_.open(options_.recordFile, std::ios::trunc);
}
PositionLink::~PositionLink() { stop(); }

void PositionLink::start() { thread_ = std::thread([this] { run(); }); }

void PositionLink::stop() {
    stop_.store(true);
    // Joining here keeps the thread from running on after the members it reads are destroyed; a
    // second call finds the thread no longer joinable.
    if (thread_.joinable()) thread_.join();
}

std::optional<LatLon> PositionLink::position() const {
    // The position is written on the link thread, hence the lock.
    std::lock_guard lock(mutex_);
    return position_;
}

void PositionLink::run() {
    bool told = false;
    while (!stop_.load()) {
        lks::net::Socket socket = lks::net::connectTcp(options_.host, options_.port, 500);
        if (!socket.valid()) {
            if (!told) std::cout << "feed-standin: waiting for the position server at " << options_.host << ":"
                                 << options_.port << std::endl;
            // The waiting message is printed once per outage, not on every 250 ms retry.
            told = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            continue;
        }
        told = false;
        connected_.store(true);
        std::cout << "feed-standin: connected to the position server" << std::endl;
        const bool dropped = [&] {
            serve(socket);
            // True whenever at least one drop has been injected and stop was not asked for, not
            // only when this connection was the one dropped.
            return dropsDone_ > 0 && !stop_.load();
        }();
        connected_.store(false);
        socket.close();
        std::cout << "feed-standin: position link closed" << std::endl;
        if (dropped && options_.reopenAfter > 0) {
            const auto until = Clock::now() + std::chrono::duration<double>(options_.reopenAfter);
            while (!stop_.load() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

void PositionLink::serve(lks::net::Socket& socket) {
    const auto connectedAt = Clock::now();
    // Decided once per connection: once dropCount drops are done, no later connection is dropped.
    const bool mayDrop = options_.dropAfter > 0 && dropsDone_ < options_.dropCount;
    std::string pending;
    char buffer[4096];
    while (!stop_.load()) {
        if (mayDrop && Clock::now() - connectedAt > std::chrono::duration<double>(options_.dropAfter)) {
            ++dropsDone_;
            std::cout << "feed-standin: dropping the position link (fault injection)" << std::endl;
            return;
        }
        // The 100 ms wait bounds how long the loop takes to notice stop or the drop time.
        const int ready = lks::net::waitReadable(socket, 100);
        if (ready < 0) return;
        if (ready == 0) continue;
        const long n = lks::net::receiveSome(socket, buffer, sizeof buffer);
        if (n <= 0) return;  // the program closed or went away
        // Bytes after the last newline stay in pending until the rest of the line arrives.
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            handleLine(socket, line);
            if (line == "exit") return;
        }
    }
}

void PositionLink::handleLine(lks::net::Socket& socket, const std::string& line) {
    if (record_.is_open()) {
        // Times are seconds since the link object was made, written to the millisecond.
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        record_ << std::fixed << std::setprecision(3) << t << ' ' << line << std::endl;
    }
    if (line == "Qs999=version") {
        std::cout << "feed-standin: version asked" << std::endl;
        if (options_.answerVersion) {
            const nlohmann::json answer{{"level", options_.level}, {"version", options_.version}};
            lks::net::sendAll(socket, answer.dump());
        }
    } else if (line.rfind("Qs121=", 0) == 0) {
        // pitch;bank;heading;altitude;speed;lat;lon with the angles in radians
        double v[7];
        if (std::sscanf(line.c_str() + 6, "%lf;%lf;%lf;%lf;%lf;%lf;%lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                        &v[6]) == 7) {
            // fetch_add returns the old count, so only the first readable position line prints.
            const bool first = positionLines_.fetch_add(1) == 0;
            std::lock_guard lock(mutex_);
            // The sixth and seventh fields are latitude and longitude in radians; 0.8 / kRad is
            // about 45.84 degrees.
            position_ = LatLon{v[5] / kRad, v[6] / kRad};
            if (first)
                std::cout << "feed-standin: first position " << position_->lat << " " << position_->lon << std::endl;
        } else {
            std::cout << "feed-standin: unreadable position line: " << line << std::endl;
        }
    } else if (line.rfind("Qs123=", 0) == 0) {
        timeLines_.fetch_add(1);
        // The number is divided by 1000, so "Qs123=90500" stores 90.5.
        lastSimTime_.store(std::strtod(line.c_str() + 6, nullptr) / 1000.0);
    } else if (line == "exit") {
        std::cout << "feed-standin: the program said exit" << std::endl;
    }
}

}  // namespace standin
