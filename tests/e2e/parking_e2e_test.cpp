// Parking end to end at Zurich: the shipped stands of LSZH with a learned
// week of traffic, the user parked at B34, the feed stand-in's scenario
// traffic parking at the real gates. Checked from what the simulator
// stand-in saw: static aircraft stand on their stands, no two aircraft share
// a stand, the parking limit holds; and from the learned file: an arrival
// that parked is recorded.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <tuple>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "e2e/links_fixture.h"

namespace lks::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct StandPoint {
    std::string name;
    double lat, lon;
};

double metres(double lat1, double lon1, double lat2, double lon2) {
    const double rad = M_PI / 180.0;
    const double dlat = (lat2 - lat1) * rad, dlon = (lon2 - lon1) * rad;
    const double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
                     std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a)) * 10800.0 / M_PI * 1852.0;
}

std::vector<StandPoint> readStands(const fs::path& file) {
    pugi::xml_document doc;
    doc.load_file(file.c_str());
    std::vector<StandPoint> out;
    for (const auto p : doc.child("root").child("parkpositions").children("parkpos"))
        out.push_back({p.attribute("name").value(), p.attribute("latitude").as_double(),
                       p.attribute("longitude").as_double()});
    return out;
}

// The nearest stand and its distance.
std::pair<const StandPoint*, double> nearestStand(const std::vector<StandPoint>& stands, double lat, double lon) {
    const StandPoint* best = nullptr;
    double d = 1e18;
    for (const auto& s : stands) {
        const double m = metres(lat, lon, s.lat, s.lon);
        if (m < d) {
            d = m;
            best = &s;
        }
    }
    return {best, d};
}

// The last track point at or before t, when the object exists then.
const nlohmann::json* pointAt(const nlohmann::json& o, double t) {
    if (double(o["created"]) > t || (!o["removed"].is_null() && double(o["removed"]) <= t)) return nullptr;
    const nlohmann::json* last = nullptr;
    for (const auto& p : o["track"]) {
        if (double(p[0]) > t) break;
        last = &p;
    }
    return last;
}

struct Waypoint {
    double lat, lon, altFt, speedKt;
    bool onGround;
};

// One report a second along straight legs between waypoints (speed changing
// evenly along each leg), then `holdSeconds` more at the last one, standing.
std::vector<std::pair<double, std::string>> flight(uint32_t hex, const std::string& callsign, const std::string& type,
                                                   double start, const std::vector<Waypoint>& wps, int holdSeconds) {
    std::vector<std::pair<double, std::string>> out;
    auto line = [&](double t, double lat, double lon, double alt, double vs, bool ground, double track, double gs) {
        out.emplace_back(t, fmt::format("RTTFC,{},{:.6f},{:.6f},{:.0f},{:.0f},{},{:.1f},{:.1f},{},{},null,null,null,"
                                        "0,,,adsb_icao,,,-1,,,0,,{:.1f},,,A3",
                                        hex, lat, lon, ground ? 0.0 : alt, ground ? 0.0 : vs, ground ? 1 : 0, track, gs,
                                        callsign, type, track));
    };
    double t = start, track = 0.0;
    for (size_t i = 1; i < wps.size(); ++i) {
        const Waypoint& a = wps[i - 1];
        const Waypoint& b = wps[i];
        const double d = metres(a.lat, a.lon, b.lat, b.lon);
        const double seconds = std::max(1.0, d / ((a.speedKt + b.speedKt) / 2.0 * 1852.0 / 3600.0));
        track = std::fmod(std::atan2((b.lon - a.lon) * std::cos(a.lat * M_PI / 180.0), b.lat - a.lat) * 180.0 / M_PI + 360.0,
                          360.0);
        const double vs = (b.altFt - a.altFt) / seconds * 60.0;
        for (double s = 0; s < seconds; s += 1.0) {
            // Distance covered with the speed changing evenly: u = s/T, f = (v0 u + (v1 - v0) u^2 / 2) / mean.
            const double u = s / seconds;
            const double f = (a.speedKt * u + (b.speedKt - a.speedKt) * u * u / 2.0) / ((a.speedKt + b.speedKt) / 2.0);
            line(t + s, a.lat + (b.lat - a.lat) * f, a.lon + (b.lon - a.lon) * f, a.altFt + (b.altFt - a.altFt) * u, vs,
                 a.onGround && b.onGround, track, a.speedKt + (b.speedKt - a.speedKt) * u);
        }
        t += seconds;
    }
    const Waypoint& end = wps.back();
    for (int s = 0; s <= holdSeconds; ++s) line(t + s, end.lat, end.lon, end.altFt, 0, true, track, 0);
    return out;
}

Waypoint along(double lat1, double lon1, double lat2, double lon2, double f, double alt, double kt, bool ground) {
    return {lat1 + (lat2 - lat1) * f, lon1 + (lon2 - lon1) * f, alt, kt, ground};
}

Waypoint behind(const StandPoint& s, double headingDeg, double m, double kt) {
    const double b = (headingDeg + 180.0) * M_PI / 180.0;
    return {s.lat + m * std::cos(b) / 111195.0, s.lon + m * std::sin(b) / (111195.0 * std::cos(s.lat * M_PI / 180.0)),
            1417, kt, true};
}

class ParkingEndToEnd : public LinksFixture {};

TEST_F(ParkingEndToEnd, ZurichStandsFilledParkedAndLearned) {
    constexpr int kLimit = 12;
    const fs::path stock = sourceDir() / "data" / "airports" / "stock" / "LSZH.xml";
    fs::create_directories(program() / "airports" / "stock");
    fs::create_directories(program() / "airports" / "learned" / "stock");
    fs::copy_file(stock, program() / "airports" / "stock" / "LSZH.xml");
    writeFile(program() / "my_park_airports.txt", "LSZH,B34\n");
    {
        Process::Options o;
        o.program = "/usr/bin/python3";
        o.args = {(sourceDir() / "tools" / "demo-data" / "learned_week.py").string(), stock.string(),
                  (program() / "airports" / "learned" / "stock" / "LSZH.xml").string(), "--seed", "3"};
        o.outputFile = root / "learned.out";
        Process seed(o);
        ASSERT_EQ(seed.wait(60s).value_or(-1), 0) << readFile(root / "learned.out");
    }
    const auto stands = readStands(stock);
    auto standNamed = [&](const std::string& n) {
        return *std::find_if(stands.begin(), stands.end(), [&](const StandPoint& s) { return s.name == n; });
    };

    // An arrival on runway 14 that taxis nose first onto gate E26; two
    // aircraft reported standing at gates A10 and D16 all along.
    const double thLat = 47.483101, thLon = 8.534730, endLat = 47.461300, endLon = 8.564460;
    const StandPoint e26 = standNamed("E26");
    std::vector<std::pair<double, std::string>> lines = flight(
        0x4B1777, "SWR77", "A333", 0.0,
        {{thLat + 0.0244, thLon - 0.0337, 1417 + 640, 140, false},
         {thLat, thLon, 1417 + 50, 135, false},
         along(thLat, thLon, endLat, endLon, 0.25, 1417, 125, true),
         along(thLat, thLon, endLat, endLon, 0.85, 1417, 18, true),
         behind(e26, 5.3, 70, 10),
         behind(e26, 5.3, 0, 0)},
        150);
    for (const auto& [name, hex, cs] : {std::tuple{"A10", 0x4B1801u, "EDW21"}, std::tuple{"D16", 0x4B1802u, "DLH5"}}) {
        const StandPoint st = standNamed(name);
        auto at = flight(hex, cs, "A320", 0.0, {{st.lat, st.lon, 1417, 0, true}, {st.lat, st.lon, 1417, 0, true}}, 330);
        lines.insert(lines.end(), at.begin(), at.end());
    }
    std::sort(lines.begin(), lines.end());
    std::string replay = "# a crafted arrival at LSZH and two aircraft at their gates\n";
    for (const auto& [t, l] : lines) replay += fmt::format("{:.2f}\t{}\n", t, l);
    writeFile(root / "replay.txt", replay);

    writeParameterFile(root / "config" / "Larkspan_P3D" / "parameters.xml",
                       {{"lfolder0", (root / "liveries").string()},
                        {"PORT_NUMBER", std::to_string(positionPort)},
                        {"MAX_PARK_SEL", std::to_string(kLimit)},
                        {"WEEK", "1"},
                        {"MAX_HOLDING_MINUTES", "1"}});
    writeScenario("start 47.450567 8.559566 1416 5.8 ground\ntitle Standin Boeing 737-800 Larkspan Demo\nmodel B738\n");
    startSimStandin({"--scenario", (root / "scenario.txt").string()});
    startProgram();
    // The replay's clock starts with the stand-in: it starts once the program waits for it.
    ASSERT_TRUE(waitForLog("Waiting for RealTraffic to connect", 90s));
    startFeedStandin({"--replay", (root / "replay.txt").string()});
    ASSERT_TRUE(waitForLog("Traffic Reader connected", 60s));
    ASSERT_TRUE(waitForLog("arrived at stand", 360s)) << "no arrival parked";
    std::this_thread::sleep_for(5s);
    // The moment the program is asked to close: what stood then is compared.
    ASSERT_TRUE(closeProgram().has_value());
    sim->signal(SIGTERM);
    ASSERT_TRUE(sim->wait(20s).has_value());
    std::ifstream in(root / "tracks.json");
    const nlohmann::json tracks = nlohmann::json::parse(in);

    // Static aircraft: the log names each once it stands ("{:8}: {:8} parked").
    std::set<std::string> staticCallsigns;
    {
        std::istringstream lines(log());
        std::string line;
        while (std::getline(lines, line)) {
            if (line.size() < 20 || line.compare(line.size() - 7, 7, " parked") != 0 || line.compare(8, 2, ": ") != 0)
                continue;
            std::istringstream fields(line.substr(10));
            std::string cs;
            fields >> cs;
            staticCallsigns.insert(cs);
        }
    }
    size_t statics = 0;
    double worst = 0.0, moved = 0.0;
    for (const auto& o : tracks["objects"]) {
        const auto& tr = o["track"];
        if (tr.empty() || !staticCallsigns.count(o["tail"].get<std::string>())) continue;
        ++statics;
        for (const auto& p : tr) moved = std::max(moved, metres(tr[0][1], tr[0][2], p[1], p[2]));
        worst = std::max(worst, nearestStand(stands, tr[0][1], tr[0][2]).second);
    }
    std::cout << "static aircraft: " << statics << ", farthest from its stand " << worst << " m" << std::endl;
    EXPECT_GE(statics, 3u);
    EXPECT_LE(worst, 2.0);
    EXPECT_LE(moved, 0.5) << "a static aircraft moved";

    // Every second: who stands still on which stand.
    double first = 1e18, last = 0;
    for (const auto& o : tracks["objects"]) {
        first = std::min(first, double(o["created"]));
        if (!o["track"].empty()) last = std::max(last, double(o["track"].back()[0]));
    }
    size_t worstCount = 0;
    for (double t = first; t <= last; t += 1.0) {
        std::map<std::string, std::vector<std::string>> onStand;
        size_t parked = 0;
        for (const auto& o : tracks["objects"]) {
            const nlohmann::json* p = pointAt(o, t);
            if (!p) continue;
            const auto [stand, d] = nearestStand(stands, (*p)[1], (*p)[2]);
            if (d > 2.0) continue;
            onStand[stand->name].push_back(o["tail"]);
            ++parked;
        }
        for (const auto& [name, tails] : onStand)
            EXPECT_EQ(tails.size(), 1u) << "stand " << name << " shared at t=" << t << " by " << tails[0] << " and "
                                        << tails[1];
        worstCount = std::max(worstCount, parked);
    }
    std::cout << "most aircraft on stands at once: " << worstCount << " (limit " << kLimit << ")" << std::endl;
    // A removal reaches the simulator a moment after the creation that exceeded the limit.
    EXPECT_LE(worstCount, static_cast<size_t>(kLimit) + 1);

    // The arrival that parked is in the learned file.
    const std::string text = log();
    const size_t at = text.find("arrived at stand");
    const size_t lineStart = text.rfind('\n', at) + 1;
    const std::string line = text.substr(lineStart, at - lineStart);  // "{:8}: {:8} "
    const std::string callsign = line.substr(10, line.find(' ', 10) - 10);
    const std::string learned = readFile(program() / "airports" / "learned" / "stock" / "LSZH.xml");
    EXPECT_NE(learned.find("cs=\"" + callsign + "\""), std::string::npos) << callsign << " not learned";
    EXPECT_TRUE(logHas("saved with")) << "learned file not saved";
}

}  // namespace
}  // namespace lks::test
