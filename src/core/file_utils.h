#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

namespace lks {

// name.ext -> name0.ext, overwritten.
void gf_save1GenerationOf(const std::filesystem::path& path);
// name00 -> name000, name0 -> name00, name -> name0.
void gf_saveUpto3GenerationsOf(const std::filesystem::path& path);
// Deletes the regular files of a folder, keeps sub-folders.
void gf_removeFilesFromDirectory(const std::filesystem::path& folder);
void gf_removeXMLFilesFromDirectory(const std::filesystem::path& folder);
// Entries of a folder, not recursive; throws on an iteration error.
std::size_t countFiles(const std::filesystem::path& folder);

// Writes through a temporary file in the same folder and renames it over the
// target, so a crash never leaves a half-written file. Returns false on failure.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view content);

// The path as UTF-8, for C libraries that take UTF-8 file names on every
// platform (libzip); path::string() is the ANSI code page on Windows.
std::string utf8Path(const std::filesystem::path& path);

}  // namespace lks
