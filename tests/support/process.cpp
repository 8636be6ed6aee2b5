/*
 * Forks and execs a program with a merged environment and redirected output, then follows it by
 * pid until its status is reaped. wait polls waitpid without blocking and caches the exit code, so
 * signal, running and the destructor stop acting once that code is known. The free functions
 * locate built binaries and lay out what the program reads: a parameters file, a program folder,
 * and livery trees made by running a tool through Process.
 */
#include "support/process.h"

#include <csignal>
#include <fstream>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace lks::test {

Process::Process(const Options& o) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        // Variables named in o.env are dropped here and added again below with the given value, so
        // each key appears once.
        if (!o.env.contains(key)) envStrings.push_back(entry);
    }
    for (const auto& [k, v] : o.env) envStrings.push_back(k + "=" + v);

    // argv[0] is the program path itself; execve does not search PATH, so it must be a full or
    // relative path.
    std::vector<std::string> argStrings{o.program.string()};
    argStrings.insert(argStrings.end(), o.args.begin(), o.args.end());

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::setpgid(0, 0);
        // Exit codes 126 and 127 tell a bad working folder apart from a failed exec in what wait
        // reports.
        if (!o.workingDir.empty() && ::chdir(o.workingDir.c_str()) != 0) ::_exit(126);
        const std::string out = o.outputFile.empty() ? "/dev/null" : o.outputFile.string();
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        int nullIn = ::open("/dev/null", O_RDONLY);
        if (nullIn >= 0) ::dup2(nullIn, 0);
        // These are built in the child from its copies of the strings; data() gives the mutable
        // char* that execve takes.
        std::vector<char*> argv, envp;
        for (auto& a : argStrings) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

Process::~Process() {
    if (running()) {
        ::kill(pid_, SIGKILL);
        // SIGKILL cannot be caught, so this wait only reaps the child.
        wait(std::chrono::seconds(5));
    }
}

void Process::signal(int sig) {
    // No signal is sent once the exit is known, because the reaped pid may then belong to another
    // process.
    if (pid_ > 0 && !exitCode_) ::kill(pid_, sig);
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    if (exitCode_) return exitCode_;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
            else if (WIFSIGNALED(status)) exitCode_ = 128 + WTERMSIG(status);
            return exitCode_;
        }
        // r < 0 returns at once instead of waiting out the timeout; r == 0 means still running and
        // falls through to the time check.
        if (r < 0) return std::nullopt;
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A zero timeout makes wait a single non-blocking check, which also records the exit code when the
// child has ended.
bool Process::running() { return pid_ > 0 && !exitCode_ && !wait(std::chrono::milliseconds(0)); }

fs::path programPath() { return fs::path(LKS_BINARY_DIR) / "src" / "Larkspan_P3D"; }

fs::path toolPath(const std::string& name) { return fs::path(LKS_BINARY_DIR) / "tools" / name / name; }

void generateLiveries(const fs::path& folder) {
    Process::Options o;
    o.program = toolPath("livery-gen");
    o.args = {folder.string()};
    Process p(o);
    const auto code = p.wait(std::chrono::seconds(60));
    if (!code || *code != 0) throw std::runtime_error("livery-gen failed");
}

void writeParameterFile(const fs::path& path, const std::map<std::string, std::string>& values) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <parameters>\n";
    auto all = values;
    // emplace leaves existing keys alone, so caller values for these three keys win.
    all.emplace("PROGRAM_VERSION", "11.11.3");
    // Tests talk to loopback only: by default the download server is a port
    // where nothing listens, so the version check fails at once and start-up goes on.
    all.emplace("DOWNLOAD_URL", "http://127.0.0.1:9/");
    // The scenery scan needs add-on folders; tests that want it say so.
    all.emplace("SCAN_AIRPORTS", "false");
    // std::map writes the parameters sorted by name.
    for (const auto& [k, v] : all) text += "    <parameter name=\"" + k + "\" value=\"" + v + "\" />\n";
    text += "  </parameters>\n</root>\n";
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void prepareProgramFolder(const fs::path& folder) {
    fs::create_directories(folder / "docs");
    fs::create_directories(folder / "input");
    const fs::path shipped = fs::path(LKS_SOURCE_DIR) / "data" / "input";
    std::error_code ec;
    // A missing shipped folder leaves input/ empty instead of throwing.
    if (fs::is_directory(shipped, ec)) {
        for (const auto& entry : fs::directory_iterator(shipped)) {
            // Only .enc files are copied, and each replaces any earlier copy.
            if (entry.is_regular_file() && entry.path().extension() == ".enc")
                fs::copy_file(entry.path(), folder / "input" / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
        }
    }
}

}  // namespace lks::test
