// feed-standin: plays RealTraffic for tests and the demo. See README.md.
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "platform/net.h"
#include "standin_fleet.h"
#include "standin_glitch.h"
#include "standin_link.h"
#include "standin_replay.h"
#include "standin_runways.h"
#include "standin_scenario.h"
#include "standin_traffic.h"

namespace {

std::atomic<bool> gStop{false};
// Only sets the flag; the main loop and its sleep check it, so a signal ends the run within one 20
// ms step.
void onSignal(int) { gStop.store(true); }

struct Options {
    standin::LinkOptions link;
    bool useLink = true;
    std::string udpHost;
    uint16_t trafficPort = 49005;
    uint16_t qnhPort = 49004;
    std::string airport = "LSZH";
    std::string runways = STANDIN_DATA_DIR "/runways.csv";
    std::string dbase = STANDIN_DATA_DIR "/dbase.enc";
    std::string replay;
    std::string recordSent;  // every traffic line sent, for tests
    // Zero turns the limit off.
    double trafficFor = 0;   // stop the traffic (not the link) after this many seconds; 0: never
    bool loop = false;
    double radius = 80;
    int qnh = 1018;
    double qnhInterval = 5;
    // Zero turns this, the malformed lines and the glitches off.
    int duplicateEvery = 0;
    int malformedEvery = 0;
    int glitchEvery = 0;
    // In seconds; zero turns the oversized datagrams off.
    double oversizedEvery = 0;
    // Zero runs until a signal arrives.
    double duration = 0;
    uint32_t seed = 7;
    double rate = 1;
};

// Exits with 2; an empty problem, as with --help, prints only the usage text.
[[noreturn]] void usage(const std::string& problem) {
    if (!problem.empty()) std::cerr << "feed-standin: " << problem << "\n";
    std::cerr << R"(usage: feed-standin [options]
  --host H              position server host (default 127.0.0.1); also the UDP target
  --port N              position server port (10747)
  --no-link             do not connect; send traffic round the airport at once
  --udp-host H          where traffic and weather go (default: --host)
  --traffic-port N      traffic lines (49005)        --qnh-port N   weather (49004)
  --airport ICAO        scenario airport (LSZH)      --runways CSV  runway file
  --dbase FILE          reference database for real registrations (dbase.enc)
  --replay FILE         replay a recorded traffic file instead of the scenario
  --loop                start the recording again at its end
  --radius NM           send only traffic within this distance of the user (80)
  --qnh HPA             QNH to send (1018)            --qnh-interval S (5)
  --level N --version V the version answer (2, 9.0.240); --no-version-answer stays silent
  --duplicate-every N   send every Nth traffic datagram twice
  --malformed-every N   put a malformed line after every Nth traffic datagram
  --glitch-every N      send every Nth scenario report with one glitch (ground flag in
                        the air, airborne while taxiing, behind along track, altitude
                        spike, zero speed; they take turns)
  --oversized-every S   send a 16384-byte datagram every S seconds
  --drop-after S        drop the position link after S seconds connected
  --reopen-after S      stay away S seconds after a drop (5); --drops N how often (1)
  --duration S          stop after S seconds (0: run until interrupted)
  --record-lines FILE   write every line the program sends, with its arrival time in seconds
  --record-sent FILE    write every traffic line sent (its field 14 is the time it was sent)
  --traffic-for S       send traffic only for the first S seconds; the link and the weather go on
  --seed N              scenario random seed (7)
  --rate F              scenario traffic rate factor (1: an arrival and a departure every 60-90 s)
)";
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument, and stops with the usage text when none is left.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(a + " needs a value");
            return argv[++i];
        };
        // The whole argument must parse as a finite number; integer options truncate it, so
        // "--duplicate-every 2.7" gives 2.
        auto number = [&]() {
            const std::string v = value();
            char* end = nullptr;
            const double d = std::strtod(v.c_str(), &end);
            if (end == v.c_str() || *end != '\0' || !std::isfinite(d)) usage(a + ": not a number: " + v);
            return d;
        };
        if (a == "--host") o.link.host = value();
        else if (a == "--port") o.link.port = static_cast<uint16_t>(number());
        else if (a == "--no-link") o.useLink = false;
        else if (a == "--udp-host") o.udpHost = value();
        else if (a == "--traffic-port") o.trafficPort = static_cast<uint16_t>(number());
        else if (a == "--qnh-port") o.qnhPort = static_cast<uint16_t>(number());
        else if (a == "--airport") o.airport = value();
        else if (a == "--runways") o.runways = value();
        else if (a == "--dbase") o.dbase = value();
        else if (a == "--replay") o.replay = value();
        else if (a == "--loop") o.loop = true;
        else if (a == "--radius") o.radius = number();
        else if (a == "--qnh") o.qnh = static_cast<int>(number());
        else if (a == "--qnh-interval") o.qnhInterval = number();
        else if (a == "--level") o.link.level = static_cast<int>(number());
        else if (a == "--version") o.link.version = value();
        else if (a == "--no-version-answer") o.link.answerVersion = false;
        else if (a == "--duplicate-every") o.duplicateEvery = static_cast<int>(number());
        else if (a == "--malformed-every") o.malformedEvery = static_cast<int>(number());
        else if (a == "--glitch-every") o.glitchEvery = static_cast<int>(number());
        else if (a == "--oversized-every") o.oversizedEvery = number();
        else if (a == "--drop-after") o.link.dropAfter = number();
        else if (a == "--reopen-after") o.link.reopenAfter = number();
        else if (a == "--drops") o.link.dropCount = static_cast<int>(number());
        else if (a == "--record-lines") o.link.recordFile = value();
        else if (a == "--record-sent") o.recordSent = value();
        else if (a == "--traffic-for") o.trafficFor = number();
        else if (a == "--duration") o.duration = number();
        else if (a == "--seed") o.seed = static_cast<uint32_t>(number());
        else if (a == "--rate") {
            o.rate = number();
            // Zero and negative rates are rejected.
            if (!(o.rate > 0)) usage("--rate must be greater than 0");
        }
        else if (a == "--help" || a == "-h") usage("");
        else usage("unknown option " + a);
    }
    // Resolved after every option is read, so --udp-host and --host may come in either order.
    if (o.udpHost.empty()) o.udpHost = o.link.host;
    return o;
}

double unixNow() {
    // Wall-clock seconds with a fraction, used as the time stamp inside lines; the loop itself is
    // timed with the steady clock.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Lines the receiver must reject or count, one kind after another.
std::string malformedLine(uint64_t n, const std::string& good) {
    // The kinds take turns by counter: 0 has too few fields, 1 replaces the hex id, 2 replaces the
    // latitude and 3 cuts the line in half.
    switch (n % 4) {
    case 0: return "RTTFC,123,47.0";  // too few fields
    // "RTTFC," is six characters, so the search from index 6 finds the comma ending the second
    // field and keeps everything from there.
    case 1: return "RTTFC,x12" + good.substr(good.find(',', 6));  // hexid not a number
    case 2: {
        // The third field begins after the second comma; the replay filter also reads the latitude
        // from there.
        const auto latStart = good.find(',', good.find(',') + 1) + 1;
        const auto latEnd = good.find(',', latStart);
        return good.substr(0, latStart) + "abc" + good.substr(latEnd);  // latitude not a number
    }
    default: return good.substr(0, good.size() / 2);  // cut off mid-line
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // The replay is set when --replay is given; otherwise the scenario is set.
    std::optional<standin::Scenario> scenario;
    std::optional<standin::Replay> replay;
    std::optional<standin::LatLon> fixedCentre;
    try {
        if (!o.replay.empty()) {
            replay = standin::Replay::load(o.replay);
            std::cout << "feed-standin: replaying " << replay->size() << " lines over " << replay->duration()
                      << " s from " << o.replay << std::endl;
            // The first recorded position is the centre used with --no-link; an empty recording
            // leaves no centre, so nothing is sent.
            if (!replay->lines().empty()) fixedCentre = replay->lines().front().pos;
        } else {
            auto airport = standin::loadAirport(o.runways, o.airport);
            if (!airport) {
                std::cerr << "feed-standin: no runways for " << o.airport << " in " << o.runways << "\n";
                return 1;
            }
            airport->iata = standin::iataCodeOf(STANDIN_DATA_DIR "/airports.enc", o.airport);
            auto fleet = standin::Fleet::load(o.dbase);
            std::cout << "feed-standin: scenario at " << o.airport << " with " << airport->runways.size()
                      << " runways, fleet of " << fleet.size() << " from " << fleet.source() << std::endl;
            fixedCentre = airport->reference;
            standin::ScenarioOptions so;
            so.seed = o.seed;
            so.rate = o.rate;
            // The airport and the fleet are moved into the scenario.
            scenario.emplace(std::move(*airport), std::move(fleet), so);
            std::cout << "feed-standin: region " << scenario->mix().region().name << ", arrivals on "
                      << scenario->airfield().arrivalRunway().ident << ", departures from "
                      << scenario->airfield().departureRunway().ident << ", rate " << o.rate << std::endl;
        }
    } catch (const std::exception& e) {
        // A load failure exits with 1 before the link or the socket is opened.
        std::cerr << "feed-standin: " << e.what() << "\n";
        return 1;
    }

    std::ofstream recordSent;
    // An existing file is truncated.
    if (!o.recordSent.empty()) recordSent.open(o.recordSent, std::ios::trunc);
    standin::PositionLink link(o.link);
    // The link is always constructed, so the status report can query it even with --no-link.
    if (o.useLink) link.start();
    lks::net::Socket udp = lks::net::openUdpSocket();
    if (!udp.valid()) {
        std::cerr << "feed-standin: no UDP socket\n";
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    double previous = -1.0;  // recording time already sent
    // lastQnh starts far in the past so weather goes out in the first round with a centre; the
    // first oversized datagram comes after one full interval.
    double lastQnh = -1e9, lastOversized = 0;
    uint64_t datagrams = 0, sent = 0, malformed = 0, reports = 0, glitches = 0;
    double lastReport = 0;
    while (!gStop.load()) {
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (o.duration > 0 && t >= o.duration) break;
        const double now = unixNow();
        // RealTraffic only sends once it knows where the user is.
        const auto centre = o.useLink ? link.position() : fixedCentre;
        // With no centre, neither traffic nor weather is sent, but the status report still runs.
        if (centre) {
            std::vector<std::string> lines;
            if (scenario) {
                scenario->advance(t);
                for (const auto& s : scenario->reportsAt(t)) {
                    // The radius filter comes before the count, so --glitch-every 3 glitches the
                    // 3rd, 6th and 9th report in range, with glitch kinds 0, 1 and 2 in turn.
                    if (standin::distanceNm(*centre, {s.lat, s.lon}) > o.radius) continue;
                    ++reports;
                    if (o.glitchEvery > 0 && reports % static_cast<uint64_t>(o.glitchEvery) == 0)
                        lines.push_back(standin::trafficLine(standin::applyGlitch(s, standin::glitchFor(glitches++)), now));
                    else
                        lines.push_back(standin::trafficLine(s, now));
                }
            } else {
                // The lines due between the previous round's time and t are stamped with the
                // current wall-clock time.
                for (auto& line : replay->due(previous, t, now, o.loop)) lines.push_back(std::move(line));
                // filter after the time stamp is set: the recorded position is in fields 2 and 3
                std::erase_if(lines, [&](const std::string& line) {
                    double lat = 0, lon = 0;
                    const auto p1 = line.find(',', line.find(',') + 1);
                    // A line whose position cannot be read is dropped.
                    if (std::sscanf(line.c_str() + p1 + 1, "%lf,%lf", &lat, &lon) != 2) return true;
                    return standin::distanceNm(*centre, {lat, lon}) > o.radius;
                });
            }
            // Updated even when no line is sent, so the next round continues from here.
            previous = t;
            // The scenario keeps advancing and the lines are still built, but nothing is sent
            // after the limit.
            if (o.trafficFor > 0 && t >= o.trafficFor) lines.clear();
            for (const auto& line : lines) {
                ++datagrams;
                lks::net::sendDatagram(udp, o.udpHost, o.trafficPort, line);
                ++sent;
                // Only original lines are recorded, and each is flushed so a test can read the
                // file while it grows.
                if (recordSent.is_open()) recordSent << line << '\n' << std::flush;
                if (o.duplicateEvery > 0 && datagrams % static_cast<uint64_t>(o.duplicateEvery) == 0) {
                    lks::net::sendDatagram(udp, o.udpHost, o.trafficPort, line);
                    ++sent;
                }
                if (o.malformedEvery > 0 && datagrams % static_cast<uint64_t>(o.malformedEvery) == 0) {
                    // The malformed line is built from the line just sent.
                    lks::net::sendDatagram(udp, o.udpHost, o.trafficPort, malformedLine(malformed++, line));
                    ++sent;
                }
            }
            // Measured in loop seconds, so with the default 5 the weather goes out about every
            // fifth round.
            if (t - lastQnh >= o.qnhInterval) {
                lks::net::sendDatagram(udp, o.udpHost, o.qnhPort, standin::qnhMessage(o.qnh));
                lastQnh = t;
            }
            if (o.oversizedEvery > 0 && t - lastOversized >= o.oversizedEvery) {
                lks::net::sendDatagram(udp, o.udpHost, o.trafficPort, std::string(16384, 'X'));
                lastOversized = t;
            }
        }
        // Printed every 10 seconds whether or not a centre is known.
        if (t - lastReport >= 10) {
            std::cout << "feed-standin: " << sent << " traffic datagrams sent, link "
                      << (link.connected() ? "up" : "down") << ", " << link.positionLines() << " positions, "
                      << link.timeLines() << " time lines" << std::endl;
            lastReport = t;
        }
        // One round a second: aircraft on the ground report every round, those in the air every few.
        const auto next = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(std::floor(t) + 1.0));
        // Sleeps in 20 ms steps so a signal ends the wait quickly.
        while (!gStop.load() && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Reached on a signal or when the duration ends.
    link.stop();
    std::cout << "feed-standin: stopped after " << sent << " traffic datagrams" << std::endl;
    return 0;
}
