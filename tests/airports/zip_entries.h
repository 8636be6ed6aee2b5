/*
 * Opens the archive read-only, walks the entries by index and returns a map from each entry name
 * to its whole contents. When the archive cannot be opened, the map is empty, so a size check on
 * it also checks that the archive exists.
 */
#pragma once
// Entry names and contents of a zip archive, read back with libzip.
#include <filesystem>
#include <map>
#include <string>
#include <zip.h>

namespace lks::test {

inline std::map<std::string, std::string> zipEntries(const std::filesystem::path& file) {
    std::map<std::string, std::string> out;
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (!z) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        // The buffer is sized from the entry's stat size and filled with one zip_fread.
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        out[st.name] = data;
    }
    zip_close(z);
    return out;
}

}  // namespace lks::test
