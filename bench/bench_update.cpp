// What a dead download server costs start-up, and what checking a data file
// before it replaces the good copy costs.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/parameters.h"
#include "liveries/stream_decrypt.h"
#include "update/version_check.h"

namespace fs = std::filesystem;

namespace {

// A loopback port that takes connections and never says a word, or (closed)
// one where nothing listens.
struct Server {
    explicit Server(bool listening) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        if (listening) ::listen(fd, 16);
        else ::close(fd), fd = -1;
    }
    ~Server() {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    int port = 0;
};

void runCheckAgainst(benchmark::State& state, bool listening) {
    const fs::path dir = fs::temp_directory_path() / ("lks_bench_update_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    Server server(listening);
    lks::params::DOWNLOAD_URL.set("http://127.0.0.1:" + std::to_string(server.port) + "/");
    for (auto _ : state) benchmark::DoNotOptimize(lks::update::checkVersions());
    fs::current_path(previous);
    fs::remove_all(dir);
}

// The whole version check when the server accepts and never answers.
void BM_VersionCheckSilentServer(benchmark::State& state) { runCheckAgainst(state, true); }
BENCHMARK(BM_VersionCheckSilentServer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole version check when nothing listens (no network, server down).
void BM_VersionCheckRefused(benchmark::State& state) { runCheckAgainst(state, false); }
BENCHMARK(BM_VersionCheckRefused)->Unit(benchmark::kMillisecond)->UseRealTime();

// Verifying a downloaded encrypted file of the reference database's size in memory.
void BM_VerifyDownloadedDataFile(benchmark::State& state) {
    const std::string encrypted = lks::streamEncrypt(std::string(static_cast<size_t>(state.range(0)), 'x'));
    for (auto _ : state) lks::streamVerifyComplete(encrypted);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_VerifyDownloadedDataFile)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
