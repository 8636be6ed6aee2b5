/*
 * Fetches a URL into a file with libcurl. Each Downloader owns one easy handle and writes to the
 * target plus ".part". It renames that file over the target only after the transfer, the flush,
 * the close and the optional check all succeed, and removes the part file on any failure. The
 * write and progress callbacks get Sink and Progress structs for each transfer: these enforce a
 * size cap, record write errors, abort on a stop request and report progress in tenths on the
 * message line. lastTimeout_ records whether the last failure was a timeout.
 */
#include "update/downloader.h"

#include <curl/curl.h>

#include <cstdio>
#include <fmt/format.h>
#include <mutex>
#include <stdexcept>

#include "core/log.h"
#include "core/messages.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "platform/file_open.h"

namespace fs = std::filesystem;

namespace lks::update {

std::string baseAddress() {
    std::string base = params::DOWNLOAD_URL.value();
    if (base.empty()) base = params::DOWNLOAD_URL.defaultValue();
    if (base.back() != '/') base += '/';
    return base;
}

fs::path partPathOf(const fs::path& target) {
    fs::path part = target;
    part += ".part";
    return part;
}

namespace {

// curl_global_init must run once before handles are used; call_once lets several threads construct
// Downloaders at the same time.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

struct Sink {
    std::FILE* file = nullptr;
    uint64_t written = 0;
    uint64_t maxBytes = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

size_t writeToFile(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    // A maxBytes of 0 means no cap. With a cap of 1000, 900 bytes written and a chunk of 200, the
    // chunk is refused; libcurl treats any return other than size*count as a write error and
    // aborts.
    if (sink->maxBytes != 0 && sink->written + bytes > sink->maxBytes) {
        sink->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    const size_t put = std::fwrite(data, 1, bytes, sink->file);
    if (put != bytes) sink->writeFailed = true;
    sink->written += put;
    return put;
}

struct Progress {
    std::string name;
    uint64_t fromBytes = 0;
    int shownTenth = -1;
};

// Called often by libcurl while a transfer runs: a stop request aborts it at
// once, and a large body reports its progress on the message line.
int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    if (stopRequested()) return 1;
    auto* p = static_cast<Progress*>(user);
    // Progress is shown only when the total is known and at least fromBytes. For example, 3.5 MB
    // of 10 MB gives tenth 3, shown as "30 %", and the message is sent only when the tenth
    // changes.
    if (total > 0 && static_cast<uint64_t>(total) >= p->fromBytes) {
        const int tenth = static_cast<int>(now * 10 / total);
        if (tenth != p->shownTenth) {
            p->shownTenth = tenth;
            showMessage(fmt::format("Downloading {}: {} %", p->name, tenth * 10), false);
        }
    }
    return 0;
}

std::string lastSegment(const std::string& url) {
    const auto slash = url.find_last_of('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace

Downloader::Downloader(DownloadLimits limits) : limits_(limits) {
    globalInit();
    // If this returns null, every download returns false at once.
    handle_ = curl_easy_init();
}

Downloader::~Downloader() {
    if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

bool Downloader::download(const std::string& url, const fs::path& target, bool binary, const Check& check) {
    // Reset on each call, so it describes only this download.
    lastTimeout_ = false;
    if (!handle_) return false;
    const fs::path part = partPathOf(target);
    try {
        if (!transfer(url, part, binary)) {
            removeQuietly(part);
            return false;
        }
        if (check) {
            try {
                // The check sees the complete part file before the rename, so a rejected download
                // leaves any previous copy at the target untouched.
                check(part);
            } catch (const std::exception& e) {
                logErrorLine("Download of {} rejected: {}", url, e.what());
                removeQuietly(part);
                return false;
            }
        }
        std::error_code ec;
        fs::rename(part, target, ec);
        if (ec) {
            logErrorLine("could not rename {} => {}: {}", part.string(), target.string(), ec.message());
            removeQuietly(part);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        logLine("Downloader exception: '{}', {} => {}", e.what(), url, target.string());
        removeQuietly(part);
        return false;
    }
}

bool Downloader::transfer(const std::string& url, const fs::path& file, bool binary) {
    std::unique_ptr<std::FILE, FileCloser> out(platform::openFile(file, binary ? "wb" : "w"));
    if (!out) {
        logLine("Could not open output file: {}", file.string());
        return false;
    }
    CURL* curl = static_cast<CURL*>(handle_);
    // Resetting means no option from a previous transfer on this handle carries over.
    curl_easy_reset(curl);
    Sink sink{out.get(), 0, limits_.maxBytes};
    Progress progress{lastSegment(url), limits_.progressFromBytes};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "LKSP");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for its timeouts, which matters when transfers run on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits_.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits_.lowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits_.lowSpeedSeconds);
    // Progress must be switched on for libcurl to call the transfer-info callback at all.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
    // A mirror may redirect; nothing but HTTP(S) is fetched either way.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

    const CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) {
        // libcurl also reports an abort by the low-speed limit as CURLE_OPERATION_TIMEDOUT, so
        // that case counts as a timeout too.
        lastTimeout_ = rc == CURLE_OPERATION_TIMEDOUT;
        if (sink.tooLarge) logErrorLine("{} is larger than {} bytes", url, limits_.maxBytes);
        logLine("Download error: '{}' for {}", curl_easy_strerror(rc), url);
        return false;
    }
    // The transfer is only complete once the file is: a full disk shows here.
    const bool flushed = std::fflush(out.get()) == 0 && !sink.writeFailed;
    // release hands the FILE to fclose, so the FileCloser does not close it a second time.
    const bool closed = std::fclose(out.release()) == 0;
    if (!flushed || !closed) {
        logErrorLine("Could not write output file: {}", file.string());
        return false;
    }
    return true;
}

}  // namespace lks::update
