// sim-standin: plays the simulator's side of SimConnect for tests and the demo.
#include "standin.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Written by the signal handler and polled by the wait loop; being volatile sig_atomic_t makes
// that handler write and loop read well defined.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

void usage() {
    std::fprintf(stderr,
                 "usage: sim-standin [options]\n"
                 "  --port N            IPv4 TCP port on 127.0.0.1 (0 = ephemeral, -1 = none; default 0)\n"
                 "  --host ADDR         IPv4 address to listen on (default 127.0.0.1)\n"
                 "  --ipv6-port N       also listen on [::1]:N\n"
                 "  --pipe NAME         also listen on the local pipe NAME ('default' = the simulator's pipe)\n"
                 "  --port-file FILE    write the IPv4 port there once listening\n"
                 "  --app-name TEXT     simulator name in the OPEN answer (default a Prepar3D v5 name)\n"
                 "  --app-version A.B.C.D\n"
                 "  --livery-folder DIR titles of aircraft.cfg files below DIR can be created\n"
                 "  --title TEXT        one more creatable title (repeatable)\n"
                 "  --scenario FILE     user aircraft script (see scenario.h for the format)\n"
                 "  --frame-rate HZ     frames per second (default 30)\n"
                 "  --fault MODE        zero-size | truncated | over-limit | unknown-id | tiny | short-layout\n"
                 "  --user-id N         object id of the user aircraft (default 1)\n"
                 "  --first-ai-id N     object id of the first AI object (default 1000)\n"
                 "  --random-ids SEED   user and first AI id drawn at random from SEED\n"
                 "  --ai-ids-below-user the first AI ids fall below the user's id\n"
                 "  --refuse-open-version N  answer an Open of protocol N with VERSION_MISMATCH\n"
                 "  --max-objects N     refuse creations beyond N live AI objects (TOO_MANY_OBJECTS)\n"
                 "  --create-offset-m M create AI objects M metres north of the asked position\n"
                 "  --empty-bytype-answer  answer a by-type request finding nothing with entry 0 of 0\n"
                 "  --remote-machine    play a simulator on another machine: client file paths cannot be opened\n"
                 "  --runways FILE      runway list whose elevations are the terrain (default: the shipped runways.csv;\n"
                 "                      'none' = sea level)\n"
                 "  --ground-offset-ft F  added to the terrain elevation\n"
                 "  --tracks-json FILE  --tracks-csv FILE  --map-svg FILE   outputs written at exit\n"
                 "  --verbose\n");
}

// An empty path means that output was not asked for and counts as success; otherwise success means
// the stream is still good after writing.
bool writeText(const std::string& path, const std::string& text) {
    if (path.empty()) return true;
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lks::standin;
    Options options;
    // The runway file defaults to the data folder fixed at build time; --runways none clears it to
    // mean sea level.
    options.runwayFile = STANDIN_DATA_DIR "/runways.csv";
    std::string portFile, jsonFile, csvFile, svgFile;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            // Returns the option's value and moves i past it; a missing value throws, and so do
            // stoi, stoul and stod on non-numeric text, all landing in the catch below with usage
            // and exit code 2.
            auto next = [&]() -> std::string {
                if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
                return argv[++i];
            };
            // Options are applied in order, so a repeated option keeps its last value, except
            // --title, which accumulates; --scenario loads and parses its file right here, so a
            // bad script fails during parsing.
            if (a == "--port") options.tcpPort = std::stoi(next());
            else if (a == "--host") options.host = next();
            else if (a == "--ipv6-port") options.ipv6Port = std::stoi(next());
            else if (a == "--pipe") {
                std::string name = next();
                // The escaped literal spells a Windows named-pipe path with single backslashes.
                options.pipeName = name == "default" ? "\\\\.\\pipe\\Lockheed Martin Prepar3D v5\\SimConnect" : name;
            } else if (a == "--port-file") portFile = next();
            else if (a == "--app-name") options.appName = next();
            else if (a == "--app-version") {
                std::string v = next();
                // All four parts must parse as unsigned numbers, so 5.3.0 gets the A.B.C.D error.
                if (std::sscanf(v.c_str(), "%u.%u.%u.%u", &options.appVersion[0], &options.appVersion[1],
                                &options.appVersion[2], &options.appVersion[3]) != 4)
                    throw std::invalid_argument("--app-version wants A.B.C.D");
            } else if (a == "--livery-folder") options.liveryFolder = next();
            else if (a == "--title") options.extraTitles.push_back(next());
            else if (a == "--scenario") options.scenario = loadScenario(next());
            else if (a == "--frame-rate") options.frameRate = std::stod(next());
            else if (a == "--fault") options.fault = parseFaultMode(next());
            else if (a == "--tracks-json") jsonFile = next();
            else if (a == "--tracks-csv") csvFile = next();
            else if (a == "--map-svg") svgFile = next();
            else if (a == "--verbose") options.verbose = true;
            else if (a == "--user-id") options.userObjectId = static_cast<uint32_t>(std::stoul(next()));
            else if (a == "--first-ai-id") options.firstAiObjectId = static_cast<uint32_t>(std::stoul(next()));
            else if (a == "--random-ids") options.idSeed = static_cast<uint32_t>(std::stoul(next()));
            else if (a == "--ai-ids-below-user") options.aiIdsBelowUser = true;
            else if (a == "--refuse-open-version") options.refuseOpenVersion = std::stoi(next());
            else if (a == "--max-objects") options.maxObjects = std::stoi(next());
            else if (a == "--create-offset-m") options.createOffsetMeters = std::stod(next());
            else if (a == "--empty-bytype-answer") options.emptyByTypeAnswer = true;
            else if (a == "--remote-machine") options.remoteMachine = true;
            else if (a == "--runways") {
                std::string file = next();
                options.runwayFile = file == "none" ? "" : file;
            } else if (a == "--ground-offset-ft") options.groundOffsetFeet = std::stod(next());
            else if (a == "--help" || a == "-h") {
                usage();
                return 0;
            } else throw std::invalid_argument("unknown option " + a);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sim-standin: %s\n", e.what());
        usage();
        return 2;
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Ignoring SIGPIPE means writing to a socket whose peer has closed gives a failed write
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    SimStandin standin(options);
    try {
        // An exception from start ends the run with exit code 1 before anything goes to stdout.
        standin.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sim-standin: %s\n", e.what());
        return 1;
    }
    // The banner is flushed at once so a process reading stdout sees the actual port, which is the
    // ephemeral one chosen when --port is 0.
    std::printf("sim-standin listening on 127.0.0.1:%u, %zu creatable titles\n", standin.tcpPort(),
                standin.knownTitles().size());
    std::fflush(stdout);
    // The port file is written only once listening has begun, so a waiting test can read a port
    // that is already open; its write result is not checked.
    if (!portFile.empty()) writeText(portFile, std::to_string(standin.tcpPort()) + "\n");
    while (!g_stop && standin.running()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    standin.stop();
    // Outputs are written after stop; && short-circuits, so a failed JSON write skips the CSV and
    // SVG files, and any failure makes the exit code 1.
    bool ok = writeText(jsonFile, standin.tracksJson()) && writeText(csvFile, standin.tracksCsv()) &&
              writeText(svgFile, standin.trackMapSvg());
    auto c = standin.counters();
    std::printf("sim-standin: %zu objects, %llu messages in, %llu out\n", standin.objects().size(),
                static_cast<unsigned long long>(c.messagesIn), static_cast<unsigned long long>(c.messagesOut));
    return ok ? 0 : 1;
}
