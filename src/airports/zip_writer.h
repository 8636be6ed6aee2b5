#pragma once
// A zip archive being written, over libzip's C API. The archive is created
// (an existing file is truncated) on construction and written on close();
// an archive never closed is discarded, so no half-written file is left.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct zip;

namespace lks {

class ZipWriter {
public:
    explicit ZipWriter(const std::filesystem::path& target);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool isOpen() const { return archive_ != nullptr; }
    // Adds (or replaces) an entry holding `bytes`, stored under `name` ('/' separated).
    bool addData(const std::string& name, std::vector<uint8_t> bytes);
    // Writes the archive; false when libzip could not. The writer is closed either way.
    bool close();
    // libzip's text for the last failure.
    const std::string& error() const { return error_; }

private:
    zip* archive_ = nullptr;
    std::string error_;
};

}  // namespace lks
