#pragma once
// Reading a zip archive through libzip's C API, the archive closed with the object.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct zip;

namespace lks::update {

class ZipReader {
public:
    // Opens read-only; isOpen() tells. Entry contents are checked against
    // their CRC as they are read.
    explicit ZipReader(const std::filesystem::path& path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool isOpen() const { return archive_ != nullptr; }
    // libzip's text of why opening failed.
    const std::string& openError() const { return openError_; }

    int64_t entryCount() const;
    std::string entryName(int64_t index) const;
    // The uncompressed size the archive records; -1 when unknown.
    int64_t entrySize(int64_t index) const;

    // Hands the entry's content to sink in pieces of at most chunkBytes.
    // 0 on success, else libzip's error code (or -1); a sink returning false stops with -1.
    int readEntry(int64_t index, std::size_t chunkBytes, const std::function<bool(std::string_view)>& sink) const;

private:
    zip* archive_ = nullptr;
    std::string openError_;
};

}  // namespace lks::update
