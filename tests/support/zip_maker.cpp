/*
 * Builds zip archive bytes by writing the entries to a temporary file with libzip and reading it
 * back; the temporary folder is removed on return.
 */
#include "support/zip_maker.h"

#include <zip.h>

#include <stdexcept>

#include "support/test_support.h"

namespace lks::test {

std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // These 22 bytes are the end-of-central-directory signature followed by zeroed fields, which
    // form an archive of no entries.
    if (entries.empty()) return std::string("PK\x05\x06", 4) + std::string(18, '\0');  // libzip writes no empty archive
    TempDir tmp;
    const auto path = tmp / "a.zip";
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("makeZip: cannot create");
    for (const auto& [name, content] : entries) {
        // freep 0 means libzip does not own the buffer; the caller's strings stay alive past
        // zip_close, which reads them.
        zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
        const auto index = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(z) != 0) throw std::runtime_error("makeZip: cannot write");
    return readFile(path);
}

}  // namespace lks::test
