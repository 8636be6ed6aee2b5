// Live traffic end to end: traffic from the feed stand-in (a replay of real
// recordings at Zurich, or its own scenario) flown by the program in the
// simulator stand-in; the injected tracks are compared with what was sent.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>

#include "e2e/links_fixture.h"

namespace lks::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Sent {
    std::string callsign;
    double lat, lon, alt, speedKt, sentUnix;
    bool onGround;
};

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> f;
    std::stringstream in(line);
    std::string item;
    while (std::getline(in, item, ',')) f.push_back(item);
    return f;
}

double number(const std::string& text) {
    try {
        return text.empty() || text == "null" ? 0.0 : std::stod(text);
    } catch (const std::exception&) {
        return 0.0;
    }
}

std::vector<Sent> readSent(const fs::path& path) {
    std::vector<Sent> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto f = split(line);
        if (f.size() < 15 || f[9].empty() || f[9] == "null") continue;
        out.push_back({f[9], std::stod(f[2]), std::stod(f[3]), number(f[4]), number(f[8]), std::stod(f[14]),
                       f[6] == "1"});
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

// A track point as the stand-in records it: [t, lat, lon, alt, hdg, pitch, bank].
struct Point {
    double t, lat, lon, alt, heading, bank;
};

std::vector<Point> points(const nlohmann::json& track) {
    std::vector<Point> out;
    for (const auto& p : track) out.push_back({p[0], p[1], p[2], p[3], p[4], p.size() > 6 ? double(p[6]) : 0.0});
    return out;
}

// Position and altitude of a track at time t, if t lies within it.
struct At {
    double lat, lon, alt;
};
std::optional<At> positionAt(const std::vector<Point>& track, double t) {
    for (size_t i = 1; i < track.size(); ++i) {
        const Point &a = track[i - 1], &b = track[i];
        if (t < a.t || t > b.t) continue;
        const double f = b.t > a.t ? (t - a.t) / (b.t - a.t) : 0.0;
        return At{a.lat + f * (b.lat - a.lat), a.lon + f * (b.lon - a.lon), a.alt + f * (b.alt - a.alt)};
    }
    return std::nullopt;
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

double angleDiffDeg(double from, double to) {
    double d = std::fmod(to - from, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}

constexpr double kFieldFt = 1416.0;  // Zurich

struct Runway {
    double lat1, lon1, lat2, lon2;
};

// The airport's runways from the source tree's runway table.
std::vector<Runway> runwaysOf(const std::string& icao) {
    std::vector<Runway> out;
    std::ifstream in(sourceDir() / "data" / "input" / "runways.csv");
    std::string line;
    while (std::getline(in, line)) {
        const auto f = split(line);
        if (f.size() >= 7 && f[0] == icao)
            out.push_back({std::stod(f[3]), std::stod(f[4]), std::stod(f[5]), std::stod(f[6])});
    }
    return out;
}

// Within `halfWidth` metres of the centre line, between the thresholds.
bool onRunway(const std::vector<Runway>& runways, double lat, double lon, double halfWidth = 30.0) {
    for (const Runway& r : runways) {
        const double k = std::cos(r.lat1 * M_PI / 180.0);
        const double ex = (r.lon2 - r.lon1) * k, ey = r.lat2 - r.lat1;
        const double px = (lon - r.lon1) * k, py = lat - r.lat1;
        const double len2 = ex * ex + ey * ey;
        const double u = (px * ex + py * ey) / len2;
        if (u < 0.0 || u > 1.0) continue;
        const double cross = std::fabs(px * ey - py * ex) / std::sqrt(len2) * 60.0 * 1852.0;
        if (cross <= halfWidth) return true;
    }
    return false;
}

// What a pilot watching the injected traffic would notice, measured against what was sent.
struct Figures {
    std::vector<double> air, ground, altitude;  // errors at each report's due time (m, m, ft)
    int turning = 0, bankedToward = 0;
    double largestSpeedStepKt = 0.0, largestAirSpeedStepKt = 0.0;
    std::vector<std::string> tooFast;   // flown faster than the reports allow
    std::vector<std::string> heldOnRunway;

    double towardShare() const { return turning ? static_cast<double>(bankedToward) / turning : 1.0; }
    void print(const std::string& what) const {
        std::vector<double> all = air;
        all.insert(all.end(), ground.begin(), ground.end());
        std::cout << what << ": position error at due time p50 " << percentile(all, 0.5) << " m, p95 "
                  << percentile(all, 0.95) << " m (" << all.size() << " reports; ground p90 " << percentile(ground, 0.9)
                  << " m, air p90 " << percentile(air, 0.9) << " m); altitude error p95 " << percentile(altitude, 0.95)
                  << " ft (" << altitude.size() << " air reports); banked toward the turn " << bankedToward << " of "
                  << turning << " turning samples; largest speed step " << largestSpeedStepKt << " kt (in the air "
                  << largestAirSpeedStepKt << " kt)" << std::endl;
    }
};

// Flown speed over whole windows of at least one second, so that frame jitter
// (a late frame followed by two close ones) does not count as speed.
struct WindowSpeed {
    double t, kt, alt;
};
std::vector<WindowSpeed> windowSpeeds(const std::vector<Point>& track) {
    std::vector<WindowSpeed> out;
    size_t i = 0;
    for (size_t j = 1; j < track.size(); ++j) {
        if (track[j].t - track[i].t < 1.0) continue;
        const double kt = metres(track[i].lat, track[i].lon, track[j].lat, track[j].lon) / (track[j].t - track[i].t) *
                          3600.0 / 1852.0;
        out.push_back({track[j].t, kt, track[j].alt});
        i = j;
    }
    return out;
}

class TrafficEndToEnd : public LinksFixture {
protected:
    // Runs the feed for `feedSeconds`, then lets the program fly the last
    // reports and give up the aircraft, and collects the stand-in's record.
    void runChain(const std::vector<std::string>& feedArgs, int feedSeconds, int afterSeconds,
                  const std::vector<std::string>& simArgs = {}) {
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
        closingUnix = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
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

    // Every object goes when its reports end, removed by the program while
    // it runs: not left for the simulator to clear when the program
    // disconnects (a stand-in that records who removed an object says so),
    // nor swept away as the program closes.
    void checkNothingLeftBehind() {
        const double closing = closingUnix - double(tracks["startedUnix"]);
        for (const auto& o : tracks["objects"]) {
            EXPECT_FALSE(o["removed"].is_null()) << o["tail"] << " left behind";
            if (o.contains("removedBy") && !o["removedBy"].is_null()) {
                EXPECT_EQ(o["removedBy"], "client") << o["tail"] << " left behind, removed: " << o["removed"];
            }
            if (!o["removed"].is_null()) {
                EXPECT_LT(double(o["removed"]), closing - 1.0) << o["tail"] << " still there when the program closed";
            }
        }
    }

    // `groundSpeeds`: hold ground movement to the reported speeds too. The
    // recording's own ground positions jump by up to 400 m while it reports a
    // standstill, so only its airborne part can be held to them.
    Figures measure(bool groundSpeeds) {
        Figures f;
        const double startedUnix = tracks["startedUnix"];
        const auto runways = runwaysOf("LSZH");
        const std::vector<Sent> sent = readSent(root / "sent.txt");
        // A recorded altitude thousands of feet off both its neighbours (36,000 ft
        // in the middle of an approach) is a fault of the recording, not a target.
        std::map<std::string, std::vector<size_t>> ofAircraft;
        for (size_t i = 0; i < sent.size(); ++i) ofAircraft[sent[i].callsign].push_back(i);
        std::vector<bool> outlier(sent.size(), false);
        for (const auto& [cs, idx] : ofAircraft)
            for (size_t k = 1; k + 1 < idx.size(); ++k) {
                const double a = sent[idx[k]].alt;
                outlier[idx[k]] = std::fabs(a - sent[idx[k - 1]].alt) > 1000.0 && std::fabs(a - sent[idx[k + 1]].alt) > 1000.0;
            }
        std::map<std::string, double> fastest, lastDue;
        std::set<std::string> flew;
        for (const Sent& s : sent) {
            fastest[s.callsign] = std::max(fastest[s.callsign], s.speedKt);
            lastDue[s.callsign] = std::max(lastDue[s.callsign], s.sentUnix + 30.0 - startedUnix);
            if (!s.onGround && s.alt > 0.0) flew.insert(s.callsign);
        }
        std::map<std::string, std::vector<std::pair<double, std::vector<Point>>>> byTail;
        for (const auto& o : tracks["objects"]) byTail[o["tail"]].push_back({double(o["created"]), points(o["track"])});

        for (size_t i = 0; i < sent.size(); ++i) {
            const Sent& s = sent[i];
            auto it = byTail.find(s.callsign);
            if (it == byTail.end()) continue;
            const double due = s.sentUnix + 30.0 - startedUnix;
            // A callsign may fly more than once (recordings of different days
            // share one clock): the object nearest to the report is its own.
            std::optional<At> best;
            double bestM = 1e12;
            for (const auto& [created, track] : it->second) {
                if (due < created + 5.0) continue;  // the first seconds place the aircraft
                const auto at = positionAt(track, due);
                if (!at) continue;
                const double m = metres(s.lat, s.lon, at->lat, at->lon);
                if (m < bestM) bestM = m, best = at;
            }
            if (!best) continue;
            (s.onGround ? f.ground : f.air).push_back(bestM);
            if (!s.onGround && s.speedKt > 50.0 && s.alt > kFieldFt + 300.0 && !outlier[i])
                f.altitude.push_back(std::fabs(best->alt - s.alt));
        }
        for (const auto& [tail, objects] : byTail) {
            for (const auto& [created, track] : objects) {
                // Banking: right turns (heading growing) show a negative bank, as the simulator counts it.
                size_t i = 0;
                for (size_t j = 1; j < track.size(); ++j) {
                    if (track[j].t - track[i].t < 1.0) continue;
                    const double rate = angleDiffDeg(track[i].heading, track[j].heading) / (track[j].t - track[i].t);
                    const Point& mid = track[(i + j) / 2];
                    if (std::fabs(rate) >= 1.5 && mid.alt > kFieldFt + 500.0) {
                        ++f.turning;
                        if (mid.bank * rate < 0.0 && std::fabs(mid.bank) >= 1.0) ++f.bankedToward;
                    }
                    i = j;
                }
                // Speed: never faster than the reports allow, no steps once moving.
                // The first point is the creation; the object moves only once it has settled.
                const auto speeds = windowSpeeds(std::vector<Point>(track.begin() + std::min<size_t>(1, track.size()), track.end()));
                const double limit = 1.25 * fastest[tail] + 20.0;
                bool moving = false;
                for (size_t k = 0; k < speeds.size(); ++k) {
                    const bool air = speeds[k].alt > kFieldFt + 300.0;
                    if (speeds[k].kt > limit && (groundSpeeds || air))
                        f.tooFast.push_back(tail + " at " + std::to_string(speeds[k].t) + " s: " +
                                            std::to_string(speeds[k].kt) + " kt");
                    // A window in which the aircraft starts to move is no step.
                    if (moving && k >= 1 && speeds[k - 1].kt > 1.0) {
                        const double step = std::fabs(speeds[k].kt - speeds[k - 1].kt);
                        f.largestSpeedStepKt = std::max(f.largestSpeedStepKt, step);
                        if (air) f.largestAirSpeedStepKt = std::max(f.largestAirSpeedStepKt, step);
                    }
                    moving = moving || speeds[k].kt > 1.0;
                }
                // After its own reports have ended an arrival never stands on a runway
                // (the program knows no runways: a departure lining up when its
                // reports end stands where it was).
                if (!flew.count(tail)) continue;
                const double end = lastDue[tail] + 2.0;
                size_t from = 0;
                for (size_t k = 0; k < track.size(); ++k) {
                    if (track[k].t < end) {
                        from = k + 1;
                        continue;
                    }
                    if (from >= track.size()) break;
                    if (metres(track[from].lat, track[from].lon, track[k].lat, track[k].lon) > 3.0) {
                        from = k;
                        continue;
                    }
                    if (track[k].t - track[from].t >= 20.0 && onRunway(runways, track[k].lat, track[k].lon)) {
                        f.heldOnRunway.push_back(tail + " at " + std::to_string(track[k].t) + " s");
                        break;
                    }
                }
            }
        }
        return f;
    }

    void checkPilotView(const Figures& f) {
        EXPECT_TRUE(f.tooFast.empty()) << f.tooFast.size() << " windows too fast, first " << f.tooFast.front();
        EXPECT_TRUE(f.heldOnRunway.empty()) << "held on a runway: " << f.heldOnRunway.front();
        // Bank follows the turn with a lag: the first samples of a turn may still be level.
        if (f.turning >= 20) { EXPECT_GE(f.towardShare(), 0.8); }
        if (f.altitude.size() >= 20) { EXPECT_LT(percentile(f.altitude, 0.95), 100.0); }
    }

    nlohmann::json tracks;
    double closingUnix = 0.0;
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
    runChain({"--replay", (root / "replay.txt").string()}, 150, 130, {"--random-ids", "7", "--ground-offset-ft", "4"});

    ASSERT_GE(tracks["objects"].size(), 3u) << log();
    checkCreationPacing();
    checkNothingLeftBehind();
    const Figures f = measure(false);
    f.print("replay");
    ASSERT_GE(f.ground.size(), 50u);
    // The recording's ground positions scatter by tens of metres while standing.
    EXPECT_LT(percentile(f.ground, 0.9), 60.0);
    if (f.air.size() >= 20) { EXPECT_LT(percentile(f.air, 0.9), 150.0); }
    checkPilotView(f);
}

TEST_F(TrafficEndToEnd, ScenarioTrafficRoundZurich) {
    runChain({}, 150, 130, {"--ground-offset-ft", "4"});
    ASSERT_GE(tracks["objects"].size(), 2u) << log();
    checkCreationPacing();
    checkNothingLeftBehind();
    const Figures f = measure(true);
    f.print("scenario");
    if (f.ground.size() >= 20) { EXPECT_LT(percentile(f.ground, 0.9), 20.0); }
    if (f.air.size() >= 20) { EXPECT_LT(percentile(f.air, 0.9), 30.0); }
    checkPilotView(f);
}

}  // namespace
}  // namespace lks::test
