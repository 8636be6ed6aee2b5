/*
 * Shared test plumbing: unique temporary folders removed with their contents, a log opened in one
 * of them for inspection, a scoped change of the current folder, whole-file read and write, and
 * build-tree locations taken from compile-time macros. CapturedLog flushes before every read, so
 * the file holds everything logged so far.
 */
#include "support/test_support.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "core/bad_input_log.h"
#include "core/log.h"

namespace fs = std::filesystem;

namespace lks::test {

TempDir::TempDir() {
    // The random part separates processes and the atomic counter separates folders made within one
    // process.
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    path_ = fs::temp_directory_path() /
            ("lks_test_" + std::to_string(rd()) + "_" + std::to_string(counter.fetch_add(1)));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

CapturedLog::CapturedLog() {
    openLog(dir_ / "Log.txt");
    resetBadInputLog();
}
CapturedLog::~CapturedLog() { closeLog(); }

std::vector<std::string> CapturedLog::lines() const {
    flushLog();
    std::vector<std::string> out;
    std::ifstream in(dir_ / "Log.txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

std::string CapturedLog::text() const {
    flushLog();
    return readFile(dir_ / "Log.txt");
}

bool CapturedLog::contains(const std::string& fragment) const { return text().find(fragment) != std::string::npos; }

size_t CapturedLog::count(const std::string& fragment) const {
    const std::string all = text();
    size_t n = 0;
    // The search resumes after each match, so overlapping matches are not counted: "aa" occurs
    // once in "aaa".
    for (size_t at = all.find(fragment); at != std::string::npos; at = all.find(fragment, at + fragment.size())) ++n;
    return n;
}

// previous_ is taken in the initialiser, before the change.
ScopedCurrentDir::ScopedCurrentDir(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
ScopedCurrentDir::~ScopedCurrentDir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
}

fs::path sourceDir() { return LKS_SOURCE_DIR; }
fs::path binaryDir() { return LKS_BINARY_DIR; }

fs::path sharedDir() {
    fs::path p;
    if (const char* v = std::getenv("LKS_SHARED_DIR"); v && *v) p = v;
    else p = sourceDir() / ".." / "shared";
    std::error_code ec;
    // canonical resolves the ".."; a missing path or a file gives an empty path.
    return fs::is_directory(p, ec) ? fs::canonical(p, ec) : fs::path{};
}

void writeFile(const fs::path& path, const std::string& content) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// A missing file yields an empty string instead of an error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace lks::test
