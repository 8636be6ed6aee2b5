#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lks {

enum class TextEncoding : int {
    Ansi = 0,
    Unicode = 1,           // UTF-16 little-endian
    UnicodeBigEndian = 2,  // UTF-16 big-endian
    Utf8WithBom = 3,
    Utf8WithoutBom = 4,
    NoneFound = 5,  // the file could not be opened or read
};

std::string_view textEncodingName(TextEncoding encoding);
TextEncoding detectTextEncoding(const std::filesystem::path& path);
// The same on bytes already read: byte-order marks, then UTF-16 without a
// mark (a zero in every other byte of the first two), then valid UTF-8, else ANSI.
TextEncoding detectTextEncoding(std::string_view bytes);
// The bytes as UTF-8 (ANSI read as Windows-1252; a last odd byte of UTF-16
// is dropped). Throws std::runtime_error for UTF-16 that does not convert.
std::string decodeText(std::string bytes, TextEncoding encoding);
bool isValidUtf8(std::string_view bytes);

// The file's lines as UTF-8 (ANSI read as Windows-1252). Problems are logged;
// the result is then empty. `ok` tells a failed read from an empty file.
std::vector<std::string> readTextFile(const std::filesystem::path& path, bool* ok = nullptr);

// Strict: throws std::runtime_error("utf8_to_wide: invalid UTF-8").
std::u16string utf8ToWide(std::string_view text);
std::string wideToUtf8(std::u16string_view text);

// The simulator's text fields are single-byte Windows-1252.
std::string windows1252ToUtf8(std::string_view bytes);
// nullopt-like: returns false when a character has no Windows-1252 byte.
bool utf8ToWindows1252(std::string_view text, std::string& out);

}  // namespace lks
