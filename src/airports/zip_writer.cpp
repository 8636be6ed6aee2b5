/*
 * Wraps a libzip archive handle. The constructor opens the target with create and truncate, and
 * addData hands each entry's bytes to libzip as a buffer source. close() writes the file. Each
 * failure stores libzip's text in error_, and the destructor discards a handle that was never
 * closed.
 */
#include "airports/zip_writer.h"

#include <cstdlib>
#include <cstring>
#include <zip.h>

namespace lks {

ZipWriter::ZipWriter(const std::filesystem::path& target) {
    int code = 0;
    // On failure libzip gives only a numeric code, which is turned into text below through a
    // temporary zip_error_t.
    archive_ = zip_open(target.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive_) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error_ = zip_error_strerror(&e);
        zip_error_fini(&e);
    }
}

ZipWriter::~ZipWriter() {
    if (archive_) zip_discard(archive_);
}

bool ZipWriter::addData(const std::string& name, std::vector<uint8_t> bytes) {
    if (!archive_) return false;
    // libzip reads the data only when the archive is closed; it owns this copy until then.
    void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!copy) return false;
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    // The last argument 1 gives the buffer to the source, which frees it from then on, so only
    // this failure branch frees copy by hand.
    zip_source_t* source = zip_source_buffer(archive_, copy, bytes.size(), 1);
    if (!source) {
        std::free(copy);
        error_ = zip_strerror(archive_);
        return false;
    }
    // After a successful add the archive owns source; after a failed one it does not, so the
    // source, and the copy with it, is freed here.
    if (zip_file_add(archive_, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        error_ = zip_strerror(archive_);
        return false;
    }
    return true;
}

bool ZipWriter::close() {
    if (!archive_) return false;
    if (zip_close(archive_) == 0) {
        archive_ = nullptr;
        return true;
    }
    error_ = zip_strerror(archive_);
    // A failed zip_close leaves the handle open, so it is discarded to release it.
    zip_discard(archive_);
    archive_ = nullptr;
    return false;
}

}  // namespace lks
