#include "update/zip_reader.h"

#include <zip.h>

#include <vector>

#include "core/file_utils.h"

namespace lks::update {

namespace {
struct FileCloser {
    void operator()(zip_file_t* f) const {
        if (f) zip_fclose(f);
    }
};
}  // namespace

// On failure libzip's error code is turned into its text and kept for openError().
ZipReader::ZipReader(const std::filesystem::path& path) {
    int error = 0;
    archive_ = zip_open(utf8Path(path).c_str(), ZIP_RDONLY, &error);
    if (!archive_) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        openError_ = zip_error_strerror(&ze);
        zip_error_fini(&ze);
    }
}

ZipReader::~ZipReader() {
    if (archive_) zip_discard(archive_);
}

// A closed archive reports 0 entries, so callers' entry loops do nothing.
int64_t ZipReader::entryCount() const { return archive_ ? zip_get_num_entries(archive_, 0) : 0; }

std::string ZipReader::entryName(int64_t index) const {
    const char* name = archive_ ? zip_get_name(archive_, static_cast<zip_uint64_t>(index), 0) : nullptr;
    // An index libzip has no name for gives an empty name.
    return name ? name : "";
}

int64_t ZipReader::entrySize(int64_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    // -1 covers a closed archive, a failed stat, and a size the archive does not record.
    if (!archive_ || zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0) return -1;
    if (!(st.valid & ZIP_STAT_SIZE)) return -1;
    return static_cast<int64_t>(st.size);
}

// Error codes are taken from libzip; a code of 0 becomes -1, so a failure never returns the
// success value.
int ZipReader::readEntry(int64_t index, std::size_t chunkBytes,
                         const std::function<bool(std::string_view)>& sink) const {
    if (!archive_) return -1;
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(archive_));
        return code != 0 ? code : -1;
    }
    // One buffer, reused for every piece of this entry.
    std::vector<char> buffer(chunkBytes);
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(file.get()));
            return code != 0 ? code : -1;
        }
        // A read of 0 bytes is the end of the entry; a corrupt entry shows up as a negative read
        // instead.
        if (n == 0) return 0;
        if (!sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return -1;
    }
}

}  // namespace lks::update
