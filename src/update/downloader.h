#pragma once
// One HTTP GET into a file, over one libcurl easy handle.
//
// A transfer streams into the target's ".part" name; only a complete transfer
// whose file closed cleanly (and that the caller's check accepts) is renamed
// over the target, so a failed download never replaces a good copy.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace lks::update {

// The server's base address from the parameters, ending in '/'.
std::string baseAddress();

struct DownloadLimits {
    // A server that does not take the connection in time fails the transfer.
    long connectTimeoutSeconds = 4;
    // A transfer slower than lowSpeedBytes per second for lowSpeedSeconds fails:
    // a server that accepts and never answers costs at most that long.
    long lowSpeedBytes = 64;
    long lowSpeedSeconds = 5;
    // 0: no limit. A larger body fails the transfer.
    uint64_t maxBytes = 0;
    // From this size on the message line shows the progress.
    uint64_t progressFromBytes = 1 << 20;
};

class Downloader {
public:
    // Throws the check's own reason when the downloaded file must not replace the target.
    using Check = std::function<void(const std::filesystem::path& downloaded)>;

    explicit Downloader(DownloadLimits limits = {});
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    bool hasHandle() const { return handle_ != nullptr; }
    const DownloadLimits& limits() const { return limits_; }
    void setLimits(const DownloadLimits& limits) { limits_ = limits; }

    // True when the target now holds the complete body. Every failure is
    // logged; the target is then untouched and no ".part" file is left.
    bool download(const std::string& url, const std::filesystem::path& target, bool binary,
                  const Check& check = {});

    // The last failure was the server falling silent (connect or low-speed time-out).
    bool lastFailureWasTimeout() const { return lastTimeout_; }

private:
    bool transfer(const std::string& url, const std::filesystem::path& file, bool binary);

    void* handle_ = nullptr;
    DownloadLimits limits_;
    bool lastTimeout_ = false;
};

// target + ".part"
std::filesystem::path partPathOf(const std::filesystem::path& target);

}  // namespace lks::update
