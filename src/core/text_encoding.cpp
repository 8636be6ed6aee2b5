/*
 * Detects how a text file's bytes are encoded, converts them to UTF-8 and splits them into lines,
 * and converts between UTF-8, UTF-16 and Windows-1252. In readTextFile, detectTextEncoding picks
 * an encoding from a byte-order mark, from zero bytes among the first four, or from whether the
 * bytes are valid UTF-8. decodeText then turns the bytes into UTF-8 and splitLines cuts the result
 * into lines. One table serves both Windows-1252 directions.
 */
#include "core/text_encoding.h"

#include <fstream>
#include <iterator>

#include "core/log.h"
#include "platform/utf16.h"

namespace lks {

namespace {
// Windows-1252 bytes 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes outside 0x80..0x9F have the same value as their code point, so they are returned
// unchanged.
char16_t cp1252ToUnicode(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F) {
        char16_t c = kCp1252High[b - 0x80];
        return c ? c : b;  // unassigned bytes pass through as their C1 code points
    }
    return b;
}

// Splits on LF and drops one CR before it, so CRLF and LF files give the same lines. Empty lines
// in the middle are kept, but a final newline adds no empty last line: "a\r\n\nb\n" gives "a", "",
// "b".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            if (!current.empty() && current.back() == '\r') current.pop_back();
            lines.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        if (current.back() == '\r') current.pop_back();
        lines.push_back(std::move(current));
    }
    return lines;
}

// Reads byte pairs from skip onward, and an odd last byte has no partner and is dropped;
// little-endian bytes 41 00 give U+0041.
std::u16string utf16FromBytes(const std::string& bytes, size_t skip, bool bigEndian) {
    std::u16string out;
    for (size_t i = skip; i + 1 < bytes.size(); i += 2) {
        auto lo = static_cast<unsigned char>(bytes[i]);
        auto hi = static_cast<unsigned char>(bytes[i + 1]);
        out.push_back(bigEndian ? static_cast<char16_t>((lo << 8) | hi) : static_cast<char16_t>((hi << 8) | lo));
    }
    return out;
}
}  // namespace

std::string_view textEncodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Ansi: return "ANSI";
        case TextEncoding::Unicode: return "Unicode";
        case TextEncoding::UnicodeBigEndian: return "Unicode_big_endian";
        case TextEncoding::Utf8WithBom: return "UTF8_with_BOM";
        case TextEncoding::Utf8WithoutBom: return "UTF8_without_BOM";
        case TextEncoding::NoneFound: return "none_found";
    }
    throw std::out_of_range("TextEncoding: value outside the table");
}

// Rejects the lead bytes C0, C1 and F5..FF outright, and the three second-byte checks reject
// overlong three- and four-byte forms and values above U+10FFFF: E0 80 80 fails because its second
// byte is below A0.
bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        unsigned char b = *p++;
        if (b < 0x80) continue;
        int extra;
        if (b >= 0xC2 && b <= 0xDF) extra = 1;
        else if (b >= 0xE0 && b <= 0xEF) extra = 2;
        else if (b >= 0xF0 && b <= 0xF4) extra = 3;
        else return false;
        // A sequence cut short by the end of the input is invalid.
        if (end - p < extra) return false;
        for (int i = 0; i < extra; ++i) {
            unsigned char c = p[i];
            if (c < 0x80 || c > 0xBF) return false;
            if (i == 0 && b == 0xE0 && c < 0xA0) return false;
            if (i == 0 && b == 0xF0 && c < 0x90) return false;
            if (i == 0 && b == 0xF4 && c > 0x8F) return false;
        }
        p += extra;
    }
    return true;
}

// Tests the UTF-8 mark first, then the two UTF-16 marks. Empty input and plain ASCII pass as valid
// UTF-8 and give Utf8WithoutBom, so Ansi results only when the bytes are not valid UTF-8.
TextEncoding detectTextEncoding(std::string_view bytes) {
    const auto n = bytes.size();
    auto b = [&](std::size_t i) { return i < n ? static_cast<unsigned char>(bytes[i]) : 0u; };
    const bool feff = n >= 2 && b(0) == 0xFE && b(1) == 0xFF;
    if (n >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return TextEncoding::Utf8WithBom;
    if (n >= 2 && b(0) == 0xFF && b(1) == 0xFE) return TextEncoding::Unicode;
    // A zero second byte with a zero fourth byte, or fewer than four bytes, is read as
    // little-endian UTF-16 without a mark, as in 41 00 42 00; the big-endian guess below looks for
    // zeros at the first and third bytes.
    if (n >= 2 && !feff && b(1) == 0 && (n < 4 || b(3) == 0)) return TextEncoding::Unicode;
    if (feff) return TextEncoding::UnicodeBigEndian;
    if (n >= 2 && b(0) == 0 && (n < 4 || b(2) == 0)) return TextEncoding::UnicodeBigEndian;
    return isValidUtf8(bytes) ? TextEncoding::Utf8WithoutBom : TextEncoding::Ansi;
}

// Reads the whole file; a file that cannot be opened or fails mid-read gives NoneFound.
TextEncoding detectTextEncoding(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return TextEncoding::NoneFound;
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return TextEncoding::NoneFound;
    return detectTextEncoding(std::string_view(all));
}

std::string decodeText(std::string bytes, TextEncoding encoding) {
    switch (encoding) {
        // Reached only for input detected with a UTF-8 mark, so at least three bytes are there to
        // drop.
        case TextEncoding::Utf8WithBom: return bytes.substr(3);
        case TextEncoding::Utf8WithoutBom: return bytes;
        case TextEncoding::Ansi: return windows1252ToUtf8(bytes);
        case TextEncoding::Unicode: {
            // The mark is skipped only when present, so a guess made without one decodes from byte
            // 0.
            const size_t skip = (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF) ? 2 : 0;
            return platform::utf16ToUtf8(utf16FromBytes(bytes, skip, false));
        }
        case TextEncoding::UnicodeBigEndian: {
            const size_t skip = (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE) ? 2 : 0;
            return platform::utf16ToUtf8(utf16FromBytes(bytes, skip, true));
        }
        case TextEncoding::NoneFound: break;
    }
    return {};
}

// Opens the file twice, once to detect the encoding and once to read the bytes. *ok stays false on
// every early return and turns true only after decoding succeeds; ok may be null.
std::vector<std::string> readTextFile(const std::filesystem::path& path, bool* ok) {
    if (ok) *ok = false;
    const TextEncoding encoding = detectTextEncoding(path);
    if (encoding == TextEncoding::NoneFound) {
        logLine("file {} has unknown charset: {}", path.string(), textEncodingName(encoding));
        return {};
    }
    std::string bytes;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot open");
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) throw std::runtime_error("read error");
    } catch (const std::exception& e) {
        logLine("Read failed for '{}': {}", path.string(), e.what());
        return {};
    }
    std::string text;
    try {
        text = decodeText(std::move(bytes), encoding);
    } catch (const std::exception& e) {
        logLine("Read failed for '{}': {}", path.string(), e.what());
        return {};
    }
    if (ok) *ok = true;
    return splitLines(text);
}

std::u16string utf8ToWide(std::string_view text) { return platform::utf8ToUtf16(text); }
std::string wideToUtf8(std::u16string_view text) { return platform::utf16ToUtf8(text); }

// Maps each byte to one UTF-16 unit, then makes a single conversion to UTF-8.
std::string windows1252ToUtf8(std::string_view bytes) {
    std::u16string wide;
    wide.reserve(bytes.size());
    for (char c : bytes) wide.push_back(cp1252ToUnicode(static_cast<unsigned char>(c)));
    return platform::utf16ToUtf8(wide);
}

// Clears out first; after a false return it holds the bytes converted before the failing
// character.
bool utf8ToWindows1252(std::string_view text, std::string& out) {
    out.clear();
    std::u16string wide;
    try {
        // Any exception from the UTF-16 conversion ends the call with false.
        wide = platform::utf8ToUtf16(text);
    } catch (const std::exception&) {
        return false;
    }
    for (char16_t c : wide) {
        // Code points below 0x80 and from 0xA0 to 0xFF have the same value as their Windows-1252
        // byte.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        bool found = false;
        // Anything else must match a table entry. The C1 code points that cp1252ToUnicode passes
        // through for the five unassigned bytes have no entry, so they make this return false.
        for (int i = 0; i < 32; ++i) {
            if (kCp1252High[i] == c) {
                out.push_back(static_cast<char>(0x80 + i));
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

}  // namespace lks
