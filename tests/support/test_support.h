#pragma once
// Helpers shared by the tests: temporary folders, a log captured to a file,
// and the locations of the source tree and the shared data.
#include <filesystem>
#include <string>
#include <vector>

namespace lks::test {

// A fresh folder removed again at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Opens Log.txt in a temporary folder for the life of the object; lines() reads it back.
class CapturedLog {
public:
    CapturedLog();
    ~CapturedLog();
    std::vector<std::string> lines() const;
    std::string text() const;
    bool contains(const std::string& fragment) const;
    // How many times the fragment occurs.
    size_t count(const std::string& fragment) const;

private:
    TempDir dir_;
};

// Runs the rest of a test with the current directory changed, restoring it after.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::filesystem::path& dir);
    ~ScopedCurrentDir();

private:
    std::filesystem::path previous_;
};

std::filesystem::path sourceDir();
std::filesystem::path binaryDir();
// $LKS_SHARED_DIR, else <source>/../shared; empty when it does not exist.
std::filesystem::path sharedDir();

void writeFile(const std::filesystem::path& path, const std::string& content);
std::string readFile(const std::filesystem::path& path);

}  // namespace lks::test
