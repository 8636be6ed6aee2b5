// One frame's position hand-over for 500 AI aircraft, through our SimConnect
// client and the simulator stand-in (a separate process) over loopback.
// Reported per frame: client CPU (all threads of this process, the bench's own
// position making included), the SimClient thread's share of it, bytes sent,
// and the frames per second the link sustains when every frame carries 500 positions.
#include "core/log.h"
#include "core/status.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "sim/sim_commands.h"
#include "sim/sim_session.h"
#include "sim/sim_state.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace lks::sim;
using namespace std::chrono_literals;

// Number of AI objects each link creates once and then moves on every benchmark iteration; it also
// scales the bytes-per-frame figure.
constexpr int kAircraft = 500;

// Turns any POSIX CPU-time clock into seconds: tv_sec 2 and tv_nsec 500,000,000 give 2.5. The
// return value of clock_gettime is not checked, so a failing call reads as 0.
double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}
double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
// The thread mutex keeps the SimClient thread from being started or joined while its clock id is
// taken. With no joinable thread, or no clock id, this returns 0, so the thread's share of a run
// then reads 0.
double simClientCpuSeconds() {
    clockid_t clock;
    std::lock_guard lock(simState().threadMutex);
    if (!simState().thread.joinable() || pthread_getcpuclockid(simState().thread.native_handle(), &clock) != 0)
        return 0.0;
    return cpuSeconds(clock);
}

struct Link {
    pid_t standin = -1;
    fs::path dir;
    std::vector<uint32_t> objectIds;
    std::string error;
    // Makes stop run only once, whether linkFor stops the link for another rate or the destructor
    // does.
    bool stopped = false;
    ~Link() { stop(); }

    bool start(const std::string& frameRate) {
        fs::path self = fs::read_symlink("/proc/self/exe");
        fs::path program = self.parent_path().parent_path() / "tools" / "sim-standin" / "sim-standin";
        if (!fs::exists(program)) return fail("sim-standin not built: " + program.string());
        // The directory name carries the PID, so two bench processes never share files.
        dir = fs::temp_directory_path() / ("lks-bench-sim-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        fs::path portFile = dir / "port";
        std::vector<std::string> args = {program.string(), "--port", "0", "--port-file", portFile.string(),
                                         "--title", "Bench Livery", "--frame-rate", frameRate};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&standin, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return fail("cannot start sim-standin");
        std::string port;
        // Polls the port file up to 100 times at 50 ms intervals, so about 5 s, until it holds a
        // line.
        for (int i = 0; i < 100 && port.empty(); ++i) {
            std::this_thread::sleep_for(50ms);
            std::ifstream in(portFile);
            std::getline(in, port);
        }
        if (port.empty()) return fail("sim-standin did not listen");
        // Points these variables and HOME into the temp directory before the session is prepared.
        setenv("LKS_PUBLIC_DOCUMENTS", (dir / "none").c_str(), 1);
        setenv("LKS_REGISTRY_FILE", (dir / "registry.ini").c_str(), 1);
        setenv("HOME", dir.c_str(), 1);
        fs::current_path(dir);
        std::ofstream(dir / "SimConnect.cfg") << "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" << port << "\n";
        lks::openLog(dir / "Log.txt");
        prepareSimSession(5);
        startSimSessionThread();
        // The failure text collects the exit reason, the error message lines, the running flag and
        // the status text, so a skipped benchmark shows why.
        if (!waitForUserAircraft())
            return fail("no user aircraft: " + std::string(lks::exitReasonText(lks::runState().exitReason)) + " " +
                        lks::messageLines().error + " running=" + std::to_string(simRunning()) + " text=" + lks::status().snapshot().simText);
        // Aircraft stand 0.0005° of latitude apart from 47.4647, so aircraft 499 sits at 47.7142.
        // The keys run from 20000 to 20499, one per request.
        for (int i = 0; i < kAircraft; ++i) {
            AiCreateRequest r;
            r.position = {47.4647 + i * 0.0005, 8.5492, 1416, 0, 0, 90, 1, 0};
            r.callsign = "BN" + std::to_string(i);
            r.title = "Bench Livery";
            r.key = 20000 + static_cast<uint32_t>(i);
            queueCreate(r);
        }
        auto deadline = std::chrono::steady_clock::now() + 30s;
        std::vector<SimEvent> events;
        // Each pass asks for ground data by type, waits 100 ms and drains the event queue, keeping
        // only LiveCreated ids. objectIds therefore follows the order the events arrived in, and
        // the wait gives up after 30 s.
        while (objectIds.size() < kAircraft && std::chrono::steady_clock::now() < deadline) {
            requestGroundDataByType(100000);
            std::this_thread::sleep_for(100ms);
            events.clear();
            simEvents().takeAll(events);
            for (auto& e : events)
                if (e.kind == SimEventKind::LiveCreated) objectIds.push_back(e.objectId);
        }
        if (objectIds.size() < kAircraft) return fail("only " + std::to_string(objectIds.size()) + " aircraft created");
        return true;
    }
    bool fail(std::string why) {
        error = std::move(why);
        return false;
    }
    void stop() {
        if (stopped) return;
        stopped = true;
        stopSimSession();
        resetSimSession();
        if (standin > 0) {
            kill(standin, SIGTERM);
            waitpid(standin, nullptr, 0);
        }
        lks::closeLog();
        if (getenv("LKS_BENCH_KEEP")) return;
        std::error_code ec;
        // Leaves the directory before removing it, since start made it the working directory.
        // Errors are ignored here.
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(dir, ec);
    }
};

// Turns true once the frame handler has taken the front list. It is read under the command mutex
// that the session also uses.
bool frontEmpty() {
    std::lock_guard lock(simState().commandMutex);
    return simState().queue.positionsFront.empty();
}

// One link per frame rate for the whole program: the library calls a benchmark
// function several times while it sizes the run.
std::map<std::string, std::unique_ptr<Link>>& links() {
    static std::map<std::string, std::unique_ptr<Link>> all;
    return all;
}
Link* linkFor(const char* frameRate) {
    auto& links = ::links();
    auto& link = links[frameRate];
    if (!link) {
        for (auto& [rate, other] : links)
            if (other && other.get() != link.get()) other->stop();
        link = std::make_unique<Link>();
        link->start(frameRate);
    }
    return link.get();
}

// Each iteration queues 500 positions, retries the hand-over with a yield until it is accepted,
// and then waits until the front list has been sent.
void runHandOver(benchmark::State& state, const char* frameRate) {
    Link& link = *linkFor(frameRate);
    if (!link.error.empty()) {
        state.SkipWithError(link.error.c_str());
        return;
    }
    double cpu0 = processCpuSeconds();
    double simCpu0 = simClientCpuSeconds();
    auto wall0 = std::chrono::steady_clock::now();
    int64_t frames = 0;
    double t = 0;
    for (auto _ : state) {
        // t grows by 0.01 per frame, so after 100 frames every aircraft has moved 1e-4° in
        // latitude and longitude. Each frame therefore carries new positions.
        t += 0.01;
        for (int i = 0; i < kAircraft; ++i) {
            AiPosition p{47.4647 + i * 0.0005 + t * 1e-4, 8.5492 + t * 1e-4, 0.01, 0.0, 1.5, 1500 + t, 2, 140};
            queuePosition(link.objectIds[static_cast<size_t>(i)], p);
        }
        while (!handOverPositions()) std::this_thread::yield();
        // The frame handler sends the whole front list on the next simulator
        // frame. Checked in 2 ms steps, so the waiting costs little of the figure.
        while (!frontEmpty()) std::this_thread::sleep_for(2ms);
        ++frames;
    }
    // The wall time covers only the timed loop, from wall0 to here.
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    double cpu = processCpuSeconds() - cpu0;
    double simCpu = simClientCpuSeconds() - simCpu0;
    state.counters["client_cpu_us_per_frame"] = cpu / static_cast<double>(frames) * 1e6;
    state.counters["simclient_cpu_us_per_frame"] = simCpu / static_cast<double>(frames) * 1e6;
    // SimClient CPU time over wall time, where 100 means one core fully busy.
    state.counters["simclient_core_percent"] = simCpu / wall * 100.0;
    // A fixed 500 × 100 = 50,000 bytes, computed rather than counted from the socket.
    state.counters["bytes_per_frame"] = static_cast<double>(kAircraft * 100);
    state.counters["frames_per_s"] = static_cast<double>(frames) / wall;
}

// The simulator at 30 frames per second, as Prepar3D typically runs: one hand-over per frame.
void BM_PositionHandOver500_30Hz(benchmark::State& state) { runHandOver(state, "30"); }
// A simulator framing as fast as it can: what the link itself sustains.
void BM_PositionHandOver500_Unthrottled(benchmark::State& state) { runHandOver(state, "2000"); }

// With UseRealTime, iterations are sized by wall time, which includes waiting for the simulator's
// frame. Each benchmark runs at least 3 s.
BENCHMARK(BM_PositionHandOver500_30Hz)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PositionHandOver500_Unthrottled)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The links end here, while everything their threads use still exists.
    links().clear();
    return 0;
}
