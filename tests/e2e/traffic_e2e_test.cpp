// Live traffic end to end: traffic from the feed stand-in (a replay of real
// recordings at Zurich, or its own scenario) flown by the program in the
// simulator stand-in; the injected tracks are compared with what was sent.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "e2e/links_fixture.h"

namespace lks::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Sent {
    std::string callsign;
    double lat, lon, sentUnix;
    bool onGround;
};

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> f;
    std::stringstream in(line);
    std::string item;
    while (std::getline(in, item, ',')) f.push_back(item);
    return f;
}

std::vector<Sent> readSent(const fs::path& path) {
    std::vector<Sent> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto f = split(line);
        if (f.size() < 15 || f[9].empty() || f[9] == "null") continue;
        out.push_back({f[9], std::stod(f[2]), std::stod(f[3]), std::stod(f[14]), f[6] == "1"});
    }
    return out;
}

double metres(double lat1, double lon1, double lat2, double lon2) {
    const double rad = M_PI / 180.0;
    const double dlat = (lat2 - lat1) * rad, dlon = (lon2 - lon1) * rad;
    const double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
                     std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a)) * 10800.0 / M_PI * 1852.0;
}

// Position of a track (points [t, lat, lon, alt, hdg]) at time t, if t lies within it.
std::optional<std::pair<double, double>> positionAt(const nlohmann::json& track, double t) {
    for (size_t i = 1; i < track.size(); ++i) {
        const double t0 = track[i - 1][0], t1 = track[i][0];
        if (t < t0 || t > t1) continue;
        const double f = t1 > t0 ? (t - t0) / (t1 - t0) : 0.0;
        return std::make_pair(double(track[i - 1][1]) + f * (double(track[i][1]) - double(track[i - 1][1])),
                              double(track[i - 1][2]) + f * (double(track[i][2]) - double(track[i - 1][2])));
    }
    return std::nullopt;
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

class TrafficEndToEnd : public LinksFixture {
protected:
    // Runs the feed for `feedSeconds`, then lets the program fly the last
    // reports and give up the aircraft, and collects the stand-in's record.
    void runChain(const std::vector<std::string>& feedArgs, int feedSeconds, int afterSeconds,
                  const std::vector<std::string>& simArgs) {
        writeParameterFile(root / "config" / "Larkspan_P3D" / "parameters.xml",
                           {{"lfolder0", (root / "liveries").string()},
                            {"PORT_NUMBER", std::to_string(positionPort)},
                            {"MAX_HOLDING_MINUTES", "1"}});
        startSimStandin(simArgs);
        std::vector<std::string> args = feedArgs;
        // The link to RealTraffic stays up after the traffic stops: a lost link would
        // remove every aircraft at once, and what is tested here is that each
        // aircraft goes when its own reports end.
        args.insert(args.end(), {"--traffic-for", std::to_string(feedSeconds), "--record-sent", (root / "sent.txt").string()});
        startFeedStandin(args);
        startProgram();
        ASSERT_TRUE(waitForLog("Traffic Reader connected", 60s));
        std::this_thread::sleep_for(std::chrono::seconds(feedSeconds + afterSeconds));
        const auto code = closeProgram();
        ASSERT_TRUE(code.has_value());
        sim->signal(SIGTERM);
        ASSERT_TRUE(sim->wait(20s).has_value());
        std::ifstream in(root / "tracks.json");
        tracks = nlohmann::json::parse(in);
    }

    void checkCreationPacing() {
        std::vector<double> created;
        for (const auto& o : tracks["objects"]) created.push_back(o["created"]);
        std::sort(created.begin(), created.end());
        // One creation per 50 ticks: two a second. The stand-in stamps a creation at
        // its next frame (30 Hz) and the run loop may catch up after a stall of
        // less than 100 ms, so single gaps vary by a little over 0.1 s.
        for (size_t i = 1; i < created.size(); ++i)
            EXPECT_GE(created[i] - created[i - 1], 0.3) << "creations too close at " << created[i];
        for (size_t i = 2; i < created.size(); ++i)
            EXPECT_GE(created[i] - created[i - 2], 0.8) << "more than two creations a second at " << created[i];
    }

    // Every object went because the program removed it, not because the
    // simulator cleared up after the program had gone.
    void checkNothingLeftBehind() {
        for (const auto& o : tracks["objects"])
            EXPECT_EQ(o["removedBy"], "client")
                << o["tail"] << " left behind, removed at " << o["removed"] << " s; created at " << o["created"]
                << " s, last position " << (o["track"].empty() ? nlohmann::json() : o["track"].back()) << ", last events "
                << (o["events"].size() > 3 ? nlohmann::json(std::vector<nlohmann::json>(o["events"].end() - 3, o["events"].end()))
                                           : o["events"]);
    }

    // Distance between each sent report and the injected aircraft when that report fell due.
    void measureTracks(std::vector<double>& air, std::vector<double>& ground) {
        const double startedUnix = tracks["startedUnix"];
        std::map<std::string, const nlohmann::json*> byTail;
        for (const auto& o : tracks["objects"]) byTail[o["tail"]] = &o;
        for (const Sent& s : readSent(root / "sent.txt")) {
            auto it = byTail.find(s.callsign);
            if (it == byTail.end()) continue;
            const auto& o = *it->second;
            const double due = s.sentUnix + 30.0 - startedUnix;
            if (due < double(o["created"]) + 5.0) continue;  // the first seconds place the aircraft
            const auto at = positionAt(o["track"], due);
            if (!at) continue;
            (s.onGround ? ground : air).push_back(metres(s.lat, s.lon, at->first, at->second));
        }
    }

    nlohmann::json tracks;
};

TEST_F(TrafficEndToEnd, ReplayOfRecordedZurichTraffic) {
    const fs::path shared = sharedDir();
    const fs::path recording = shared / "data" / "trajectories" / "lszh-opensky-traffic-sample" / "zurich_airport.json.gz";
    if (shared.empty() || !fs::exists(recording)) GTEST_SKIP() << "no recorded trajectories (set LKS_SHARED_DIR)";
    Process::Options convert;
    convert.program = "/usr/bin/python3";
    convert.args = {(sourceDir() / "tools" / "trajectory-convert" / "trajectory_convert.py").string(), recording.string(),
                    (root / "replay.txt").string(), "--stagger", "15"};
    convert.outputFile = root / "convert.out";
    Process converter(convert);
    ASSERT_EQ(converter.wait(60s).value_or(-1), 0) << readFile(root / "convert.out");

    // The simulator numbers its objects from values of its own, and its
    // runways lie a little off the airport elevation the program knows.
    runChain({"--replay", (root / "replay.txt").string()}, 150, 100, {"--random-ids", "7", "--ground-offset-ft", "4"});

    ASSERT_GE(tracks["objects"].size(), 3u) << log();
    checkCreationPacing();
    checkNothingLeftBehind();
    std::vector<double> air, ground;
    measureTracks(air, ground);
    std::cout << "replay: " << ground.size() << " ground reports, median " << percentile(ground, 0.5) << " m, p90 "
              << percentile(ground, 0.9) << " m; " << air.size() << " air reports, median " << percentile(air, 0.5)
              << " m, p90 " << percentile(air, 0.9) << " m" << std::endl;
    ASSERT_GE(ground.size(), 50u);
    EXPECT_LT(percentile(ground, 0.9), 150.0);
    if (air.size() >= 20) EXPECT_LT(percentile(air, 0.9), 1000.0);
}

TEST_F(TrafficEndToEnd, ScenarioTrafficRoundZurich) {
    runChain({}, 150, 100, {"--ground-offset-ft", "4"});
    ASSERT_GE(tracks["objects"].size(), 2u) << log();
    checkCreationPacing();
    checkNothingLeftBehind();
    std::vector<double> air, ground;
    measureTracks(air, ground);
    std::cout << "scenario: " << ground.size() << " ground reports, median " << percentile(ground, 0.5) << " m, p90 "
              << percentile(ground, 0.9) << " m; " << air.size() << " air reports, median " << percentile(air, 0.5)
              << " m, p90 " << percentile(air, 0.9) << " m" << std::endl;
    if (ground.size() >= 20) EXPECT_LT(percentile(ground, 0.9), 150.0);
    if (air.size() >= 20) EXPECT_LT(percentile(air, 0.9), 1000.0);
}

}  // namespace
}  // namespace lks::test
