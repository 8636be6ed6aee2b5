/*
 * Turns scenario text into a Scenario and then answers, for any time, the user aircraft's pose,
 * its on-ground state and whether the simulation runs. parseScenario reads one directive per line
 * and carries the last pose forward, so each move or teleport inherits whatever its line leaves
 * out. It then sorts the three timed lists, and poseAt and runningAt depend on that order.
 * loadScenario only reads a file into text for parseScenario.
 */
#include "scenario.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lks::standin {

namespace {

// Any other word, including "Ground" in another case, ends parsing with an error that names the
// line.
bool parseGround(const std::string& word, int line) {
    if (word == "ground") return true;
    if (word == "air") return false;
    throw std::runtime_error("scenario line " + std::to_string(line) + ": expected ground or air, got '" + word + "'");
}

// Trims the rest of the line of spaces, tabs and a trailing carriage return, so a title may
// contain inner spaces; nothing after the directive gives an empty string.
std::string restOf(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    size_t b = rest.find_first_not_of(" \t");
    size_t e = rest.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : rest.substr(b, e - b + 1);
}

}  // namespace

Scenario parseScenario(const std::string& text) {
    Scenario s;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // The pose the next move or teleport starts from; a later start line resets it.
    UserPose last = s.start;
    while (std::getline(lines, line)) {
        ++number;
        // A '#' anywhere cuts the rest of the line; a line left blank is skipped by the failed
        // read below.
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        auto fail = [&](const std::string& what) {
            throw std::runtime_error("scenario line " + std::to_string(number) + ": " + what);
        };
        if (word == "start") {
            std::string ground;
            if (!(in >> s.start.latitude >> s.start.longitude >> s.start.altitude >> s.start.heading >> ground))
                fail("start <lat> <lon> <alt_ft> <heading> ground|air [speed]");
            s.start.onGround = parseGround(ground, number);
            // For start a missing speed means 0, while a move without one keeps the earlier speed.
            if (!(in >> s.start.speed)) s.start.speed = 0;
            last = s.start;
        } else if (word == "title") {
            s.title = restOf(in);
        } else if (word == "model") {
            s.model = restOf(in);
        } else if (word == "move" || word == "teleport") {
            Keyframe k;
            k.pose = last;
            if (!(in >> k.time >> k.pose.latitude >> k.pose.longitude >> k.pose.altitude >> k.pose.heading))
                fail(word + " <t> <lat> <lon> <alt_ft> <heading>");
            double speed;
            if (in >> speed) k.pose.speed = speed;
            k.jump = (word == "teleport");
            s.keyframes.push_back(k);
            last = k.pose;
        } else if (word == "onground") {
            double t;
            std::string ground;
            if (!(in >> t >> ground)) fail("onground <t> ground|air");
            s.groundChanges.push_back({t, parseGround(ground, number)});
        } else if (word == "running") {
            double t;
            int value;
            if (!(in >> t >> value)) fail("running <t> 0|1");
            s.runningChanges.push_back({t, value != 0});
        } else if (word == "quit") {
            double t;
            if (!(in >> t)) fail("quit <t>");
            s.quitAt = t;
        } else {
            fail("unknown directive '" + word + "'");
        }
    }
    auto byTime = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Stable sorts keep file order among equal times, so of two ground or running changes at the
    // same t the later line wins.
    std::stable_sort(s.keyframes.begin(), s.keyframes.end(), [](auto& a, auto& b) { return a.time < b.time; });
    std::stable_sort(s.groundChanges.begin(), s.groundChanges.end(), byTime);
    std::stable_sort(s.runningChanges.begin(), s.runningChanges.end(), byTime);
    return s;
}

Scenario loadScenario(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read scenario " + path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return parseScenario(buffer.str());
}

// Each keyframe at or before t becomes the base, and the first later one is the target; before any
// keyframe the base is start at time 0. Example: start at latitude 47.0, then move at 10 to 47.1;
// at t=5, f = 5/10 = 0.5 and the latitude is 47.05.
UserPose Scenario::poseAt(double t) const {
    UserPose pose = start;
    double fromTime = 0.0;
    for (const Keyframe& k : keyframes) {
        if (t >= k.time) {
            pose = k.pose;
            fromTime = k.time;
            continue;
        }
        // A teleport target is not approached, and the time check avoids dividing by zero when two
        // keyframes share a time; heading and speed switch to the target's at once.
        if (!k.jump && k.time > fromTime) {
            double f = (t - fromTime) / (k.time - fromTime);
            pose.latitude += (k.pose.latitude - pose.latitude) * f;
            pose.longitude += (k.pose.longitude - pose.longitude) * f;
            pose.altitude += (k.pose.altitude - pose.altitude) * f;
            pose.heading = k.pose.heading;
            pose.speed = k.pose.speed;
        }
        break;
    }
    for (const auto& [time, ground] : groundChanges)
        if (t >= time) pose.onGround = ground;
    return pose;
}

// Running unless a change at or before t says otherwise; the latest such change wins.
bool Scenario::runningAt(double t) const {
    bool running = true;
    for (const auto& [time, value] : runningChanges)
        if (t >= time) running = value;
    return running;
}

}  // namespace lks::standin
