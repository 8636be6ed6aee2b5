/*
 * Provides file helpers. They keep earlier generations of a file by copying it to names with 0, 00
 * or 000 before the extension, empty a folder of its files or only of its .xml files, and count
 * folder entries. They also replace a file through a renamed temporary and turn a path into UTF-8
 * bytes. The generation and folder-clearing helpers log their problems instead of throwing, while
 * countFiles lets filesystem errors escape.
 */
#include "core/file_utils.h"

#include <atomic>
#include <fstream>
#include <system_error>
#include <random>

#include "core/log.h"

namespace fs = std::filesystem;

namespace lks {

namespace {
// name.ext -> name<marker>.ext; nullopt-like empty path when there is no dot.
fs::path withMarker(const fs::path& path, std::string_view marker) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // Callers check hasDot first, so dot is the last dot of the file name: "Log.txt" with "00"
    // becomes "Log00.txt", and "a.b.xml" becomes "a.b00.xml".
    return path.parent_path() / (name.substr(0, dot) + std::string(marker) + name.substr(dot));
}

bool hasDot(const fs::path& path) { return path.filename().string().rfind('.') != std::string::npos; }

void copyGeneration(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    const bool exists = fs::exists(from, ec);
    if (ec) {
        logErrorLine("exists({}): {}", from.string(), ec.message());
        return;
    }
    // A missing source is not an error; the older generation is simply left as it was.
    if (!exists) return;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) logErrorLine("copy {} -> {} failed: {}", from.string(), to.string(), ec.message());
}

void removeMatchingFiles(const fs::path& folder, const char* routine, bool xmlOnly) {
    try {
        std::error_code ec;
        const auto st = fs::status(folder, ec);
        if (ec && ec != std::errc::no_such_file_or_directory)
            throw fs::filesystem_error("status", folder, ec);
        if (!fs::is_directory(st)) return;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            if (xmlOnly && entry.path().extension() != ".xml") continue;
            std::error_code rec;
            fs::remove(entry.path(), rec);
            if (rec) logErrorLine("Failed to remove {} ({})", entry.path().string(), rec.message());
        }
    } catch (const std::exception& e) {
        logErrorLine("{} exception: {}", routine, e.what());
    }
}
}  // namespace

void gf_save1GenerationOf(const fs::path& path) {
    if (!hasDot(path)) {
        logErrorLine("gf_save1GenerationOf: no dot in filename: {}", path.string());
        return;
    }
    copyGeneration(path, withMarker(path, "0"));
}

void gf_saveUpto3GenerationsOf(const fs::path& path) {
    if (!hasDot(path)) {
        logErrorLine("gf_saveUpto3GenerationsOf: no dot in filename: {}", path.string());
        return;
    }
    const auto g1 = withMarker(path, "0");
    const auto g2 = withMarker(path, "00");
    const auto g3 = withMarker(path, "000");
    // Copies run oldest first, so each generation is copied on before it is overwritten; on a
    // first run only name0 comes into being.
    copyGeneration(g2, g3);
    copyGeneration(g1, g2);
    copyGeneration(path, g1);
}

void gf_removeFilesFromDirectory(const fs::path& folder) {
    removeMatchingFiles(folder, "gf_removeFilesFromDirectory", false);
}

void gf_removeXMLFilesFromDirectory(const fs::path& folder) {
    removeMatchingFiles(folder, "gf_removeXMLFilesFromDirectory", true);
}

std::size_t countFiles(const fs::path& folder) {
    std::size_t n = 0;
    // Every entry counts, sub-folders included; the iterator is built without an error code, so a
    // failure throws.
    for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it) ++n;
    return n;
}

bool writeFileAtomically(const fs::path& path, std::string_view content) {
    // Unique per process and call, so two writers never share a temporary name.
    static const unsigned processTag = std::random_device{}();
    static std::atomic<unsigned> counter{0};
    // For example "parameters.xml" gets a temporary such as "parameters.xml.tmp<tag>_0" beside it,
    // so the rename stays within one folder.
    const fs::path temp =
        path.parent_path() / (path.filename().string() + ".tmp" + std::to_string(processTag) + "_" +
                              std::to_string(counter.fetch_add(1)));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    // When the rename fails, the temporary is removed and false is returned.
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

std::string utf8Path(const std::filesystem::path& path) {
    // Copies the UTF-8 code units byte for byte into a std::string.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace lks
