/*
 * Fetches the installer for a newer program version and places it in the new-version folder.
 * prepareInstaller downloads the versioned zip through the shared Downloader, unzipInstaller
 * writes each file entry through ZipReader into one installer file, the zip is then deleted, the
 * folder is emptied or created, and safeRename moves the installer in by way of its ".part" name.
 * Any failed step removes what it half-wrote, so the extracted file is either complete or absent.
 */
#include "update/installer.h"

#include <cstdio>
#include <fmt/format.h>
#include <memory>

#include "core/file_utils.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/version.h"
#include "update/zip_reader.h"
#include "platform/file_open.h"

namespace fs = std::filesystem;

namespace lks::update {

namespace {
// Upper bound on each piece readEntry passes to the sink; ZipReader allocates one buffer of this
// size for each entry it reads.
constexpr std::size_t kUnzipChunkBytes = 0x80000;

// Closes the output on early returns; the success path releases the pointer instead, so that it
// can see fclose's result.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// A failed removal is only logged and never fails the caller; a path that does not exist sets no
// error code, so it logs nothing.
void removeWarning(const fs::path& path, const char* format) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) logErrorLine(fmt::runtime(format), path.string());
}

// Writes one entry into the installer file. A read error or a size that
// differs from the archive's record removes the partial file.
bool unzipEntry(const ZipReader& zip, int64_t index, const fs::path& target) {
    std::error_code ec;
    // A removal that fails only warns; opening with "wb" truncates any file that is still there.
    if (fs::exists(target, ec)) removeWarning(target, "Warning: could not remove old installer: {}");
    std::unique_ptr<std::FILE, FileCloser> out(platform::openFile(target, "wb"));
    if (!out) {
        logErrorLine("Could not create output file {}", target.string());
        return false;
    }
    int64_t written = 0;
    bool writeFailed = false;
    // A short write stops the read at once: the sink returns false and readEntry reports -1.
    int rc = zip.readEntry(index, kUnzipChunkBytes, [&](std::string_view chunk) {
        if (std::fwrite(chunk.data(), 1, chunk.size(), out.get()) != chunk.size()) {
            writeFailed = true;
            return false;
        }
        written += static_cast<int64_t>(chunk.size());
        return true;
    });
    // The close result counts, because buffered data can fail to reach the disk only when the file
    // is closed.
    const bool closed = std::fclose(out.release()) == 0;
    const int64_t expected = zip.entrySize(index);
    // Only a read that libzip reported as good is turned into -1, so a real libzip error code
    // survives for the log.
    if (rc == 0 && (writeFailed || !closed)) rc = -1;
    // An unknown recorded size (-1) skips this test. Example: the archive records 1000 bytes but
    // 998 were written, so rc becomes -1 and the file is removed.
    if (rc == 0 && expected >= 0 && expected != written) {
        logErrorLine("unzipped size {} of {} != {}", written, zip.entryName(index), expected);
        rc = -1;
    }
    if (rc != 0) {
        logErrorLine("Unzipping error code: {}", rc);
        fs::remove(target, ec);
        return false;
    }
    logLine("{} unzipped to {}", zip.entryName(index), target.string());
    return true;
}

// An archive that holds only folder entries returns true without creating the target;
// prepareInstaller catches that case with its exists check.
bool unzipInstaller(const fs::path& zipPath, const fs::path& target) {
    ZipReader zip(zipPath);
    if (!zip.isOpen()) {
        logErrorLine("Could not open {}", zipPath.string());
        return false;
    }
    // Each entry overwrites the one before: the last one wins. A folder entry
    // has no content and would leave an empty installer.
    for (int64_t i = 0; i < zip.entryCount(); ++i) {
        if (zip.entryName(i).ends_with('/')) continue;
        if (!unzipEntry(zip, i, target)) return false;
    }
    return true;
}

// Emptying the folder first leaves no stale installer or notes from an earlier run beside the new
// ones.
void prepareNewVersionFolder() {
    const fs::path folder = kNewVersionFolder;
    if (fs::exists(folder)) gf_removeFilesFromDirectory(folder);
    else fs::create_directory(folder);
}
}  // namespace

// For version 2.3.4 this gives "setup_" + kProgramName + "_d_v2.3.4.zip", the name the server is
// asked for.
std::string installerZipName(const VersionData& web) {
    return fmt::format("setup_{}_d_v{}.zip", kProgramName, versionText(web));
}

// The target and any leftover ".part" are removed first. The source size is taken before the move
// and compared after it, and a mismatch removes the ".part". Example: a source of 500 bytes and a
// ".part" of 480 bytes fail with the ".part" deleted.
bool safeRename(const fs::path& source, const fs::path& target) {
    const fs::path part = partPathOf(target);
    std::error_code ec;
    fs::remove(target, ec);
    fs::remove(part, ec);
    const auto size = fs::file_size(source, ec);
    if (ec) {
        logErrorLine("file_size({}) failed: {}", source.string(), ec.message());
        return false;
    }
    fs::rename(source, part, ec);
    if (ec) {
        logErrorLine("could not rename {} => {}: {}", source.string(), part.string(), ec.message());
        return false;
    }
    const auto moved = fs::file_size(part, ec);
    if (ec || moved != size) {
        logErrorLine("rename {} => {} suspicious: size {} != {}", source.string(), part.string(), ec ? 0 : moved,
                     size);
        fs::remove(part, ec);
        return false;
    }
    fs::rename(part, target, ec);
    if (ec) {
        logErrorLine("could not finalize rename {} => {}: {}", part.string(), target.string(), ec.message());
        return false;
    }
    return true;
}

// Steps in order: download, unzip, delete the zip, check that the file exists, prepare the folder,
// move the file. Each failure returns false before the later steps run.
bool prepareInstaller(Downloader& downloader, const VersionData& web) {
    const std::string zipName = installerZipName(web);
    const fs::path zipPath = zipName;
    const fs::path extracted = kInstallerName;
    // An earlier run's leftover is not this version.
    std::error_code ec;
    fs::remove(extracted, ec);
    // The download runs with no check, so any complete body counts as the zip.
    if (!downloader.download(baseAddress() + "downloads/release/" + zipName, zipPath, true)) {
        showMessage(fmt::format("Downloading program installer file version {} failed", versionText(web)), true);
        return false;
    }
    logLine("Downloaded {}", zipName);

    const bool unzipped = unzipInstaller(zipPath, extracted);
    // The zip is deleted whether or not unzipping worked.
    removeWarning(zipPath, "Warning: could not remove downloaded zip: {}");
    if (!unzipped) {
        // Nothing half-made is offered to the user.
        fs::remove(extracted, ec);
        return false;
    }
    // Unzipping can succeed without writing anything when the archive has no file entries.
    if (!fs::exists(extracted, ec)) {
        logLine("{} does not exists?", extracted.string());
        return false;
    }
    prepareNewVersionFolder();
    const bool moved = safeRename(extracted, fs::path(kNewVersionFolder) / kInstallerName);
    // After a good move the source is gone; after a failed one, this removes the leftover.
    if (fs::exists(extracted, ec)) removeWarning(extracted, "Warning: could not remove extracted: {}");
    return moved;
}

}  // namespace lks::update
