#pragma once
// Runs a real program for end-to-end tests: its own environment and working
// folder, output captured to a file, signals, and bounded waits.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lks::test {

class Process {
public:
    struct Options {
        std::filesystem::path program;
        std::vector<std::string> args;
        std::filesystem::path workingDir;
        std::map<std::string, std::string> env;  // added to (or replacing in) the current environment
        std::filesystem::path outputFile;        // stdout and stderr; empty: /dev/null
    };
    explicit Process(const Options& options);
    ~Process();  // kills a process still running
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    int pid() const { return pid_; }
    void signal(int sig);
    // The exit code (or 128 + signal), or nothing when it did not end in time.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    bool running();

private:
    int pid_ = -1;
    std::optional<int> exitCode_;
};

// Polls until the predicate holds or the time is up.
template <class F>
bool eventually(F&& predicate, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step = std::chrono::milliseconds(50));

// The built program and tools.
std::filesystem::path programPath();
std::filesystem::path toolPath(const std::string& name);
// Writes an installed-liveries tree with the livery generator (its titles in livery-titles.txt).
void generateLiveries(const std::filesystem::path& folder);
// A parameters.xml of this program version with the given values (others take their
// defaults, but SCAN_AIRPORTS is false unless given).
void writeParameterFile(const std::filesystem::path& path, const std::map<std::string, std::string>& values);
// A program folder laid out as the program expects it (docs/, input/ with the shipped data).
void prepareProgramFolder(const std::filesystem::path& folder);

}  // namespace lks::test

#include <thread>

template <class F>
bool lks::test::eventually(F&& predicate, std::chrono::milliseconds timeout, std::chrono::milliseconds step) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (predicate()) return true;
        std::this_thread::sleep_for(step);
    }
    return predicate();
}
