/*
 * Converts strictly between UTF-8 and UTF-16, throwing std::runtime_error on any malformed input
 * rather than substituting characters. utf8ToUtf16 builds each code point from a lead byte and its
 * continuation bytes, splitting points above U+FFFF into a surrogate pair. utf16ToUtf8 joins the
 * pairs back and encodes each point in one to four bytes.
 */
#include "platform/utf16.h"

#include <stdexcept>

namespace lks::platform {

std::u16string utf8ToUtf16(std::string_view text) {
    auto fail = [] { throw std::runtime_error("utf8_to_wide: invalid UTF-8"); };
    std::u16string out;
    // One UTF-16 unit per input byte is an upper bound, since no sequence yields more units than
    // it has bytes.
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        unsigned char b0 = *p++;
        char32_t cp;
        int extra;
        if (b0 < 0x80) {
            out.push_back(b0);
            continue;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            cp = b0 & 0x1F;
            extra = 1;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            cp = b0 & 0x0F;
            extra = 2;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            cp = b0 & 0x07;
            extra = 3;
        } else {
            fail();
        }
        if (end - p < extra) fail();
        for (int i = 0; i < extra; ++i) {
            unsigned char b = p[i];
            if ((b & 0xC0) != 0x80) fail();
            // For the three- and four-byte leads, only the second byte decides these range limits.
            if (i == 0) {
                if (b0 == 0xE0 && b < 0xA0) fail();  // overlong
                if (b0 == 0xED && b > 0x9F) fail();  // surrogates
                if (b0 == 0xF0 && b < 0x90) fail();  // overlong
                if (b0 == 0xF4 && b > 0x8F) fail();  // above U+10FFFF
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        p += extra;
        // Example U+1F600: minus 0x10000 gives 0xF600, which splits into the units 0xD83D and
        // 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate must be followed by a low one; a lone low surrogate throws in the
        // branch below.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                throw std::runtime_error("wide_to_utf8: invalid UTF-16");
            // Example 0xD83D 0xDE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i consumes
            // the low unit.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            throw std::runtime_error("wide_to_utf8: invalid UTF-16");
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace lks::platform
