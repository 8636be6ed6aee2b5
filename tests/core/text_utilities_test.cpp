/*
 * Tests the text helpers: fixed-length airport codes, encoding detection, reading files as UTF-8
 * lines, strict UTF-8 to UTF-16 and Windows-1252 conversion, half-hour lists, time stamps and
 * banners. The file-based tests write raw bytes into a fresh temporary folder and then detect or
 * read by path. The half-hour cases check both the resulting bitset and, through a captured log,
 * the message each rejected part produces.
 */
#include <gtest/gtest.h>
#include <fmt/format.h>

#include "core/fixed_code.h"
#include "core/half_hours.h"
#include "core/text_encoding.h"
#include "core/time_format.h"
#include "support/test_support.h"

namespace lks {
namespace {

TEST(FixedCodeTest, RaisesSmallLettersAndRejectsOtherText) {
    // Small letters are raised to capitals, and digits are kept as they are.
    EXPECT_EQ(IcaoCode("lszh").view(), "LSZH");
    EXPECT_EQ(IcaoCode("K00A").view(), "K00A");
    // These cover a wrong length, punctuation, the empty string and a non-ASCII byte. Each must
    // throw the same message, and ADD_FAILURE names any string that was accepted.
    for (const char* bad : {"ZRH", "LS-H", "LSZHX", "", "LSZ\xc3\xa9"}) {
        try {
            IcaoCode code(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "FixedCode: invalid string (length/charset)");
        }
    }
    // Codes compare in character order.
    EXPECT_LT(IcaoCode("EDDF"), IcaoCode("EDDM"));
}

TEST(FixedCodeTest, AnEmptyCodeReadsAsEmptyText) {
    // A default-constructed code is empty, and all of its views give empty text.
    const IataCode none;
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none.view().empty());
    EXPECT_EQ(none.str(), "");
    EXPECT_EQ(fmt::format("[{}]", IcaoCode{}.view()), "[]");
    EXPECT_EQ(IataCode("ZRH").view().size(), 3u);
}

struct EncodingCase {
    std::string bytes;
    TextEncoding expected;
};

TEST(TextEncodingTest, DetectsEachEncoding) {
    // The first and third cases are built from char pointers, so their strings stop at the first
    // zero byte and only the byte order mark is left. The cases built with an explicit length keep
    // their zeros and are told apart by where the zeros fall.
    const EncodingCase cases[] = {
        {"\xFF\xFE" "a\0", TextEncoding::Unicode},
        {std::string("a\0b\0", 4), TextEncoding::Unicode},
        {"\xFE\xFF\0a", TextEncoding::UnicodeBigEndian},
        {std::string("\0a\0b", 4), TextEncoding::UnicodeBigEndian},
        {"\xEF\xBB\xBFtitle", TextEncoding::Utf8WithBom},
        {"plain ascii", TextEncoding::Utf8WithoutBom},
        {"", TextEncoding::Utf8WithoutBom},
        {"caf\xC3\xA9", TextEncoding::Utf8WithoutBom},
        {"caf\xE9 x", TextEncoding::Ansi},
        {"\xE0\x80\x80", TextEncoding::Ansi},  // overlong
        {"\xF4\x90\x80\x80", TextEncoding::Ansi},  // beyond U+10FFFF
        {"ab\xC3", TextEncoding::Ansi},  // cut off by the end
    };
    test::TempDir dir;
    int i = 0;
    for (const auto& c : cases) {
        const auto path = dir / ("f" + std::to_string(i++) + ".txt");
        test::writeFile(path, c.bytes);
        // i has already been incremented, so i - 1 names the case that failed.
        EXPECT_EQ(detectTextEncoding(path), c.expected) << "case " << i - 1;
    }
    // A missing file reports NoneFound instead of throwing.
    EXPECT_EQ(detectTextEncoding(dir / "missing.txt"), TextEncoding::NoneFound);
}

TEST(TextEncodingTest, ReadsLinesAsUtf8) {
    test::TempDir dir;
    // Both CRLF and LF end a line and neither is kept. The single-byte input comes back converted
    // to multi-byte UTF-8.
    test::writeFile(dir / "ansi.txt", "caf\xE9\r\n\x80uro\n");
    EXPECT_EQ(readTextFile(dir / "ansi.txt"), (std::vector<std::string>{"caf\xC3\xA9", "\xE2\x82\xAC" "uro"}));
    // The explicit length of 8 keeps the zero bytes of this little-endian UTF-16 text.
    test::writeFile(dir / "utf16.txt", std::string("\xFF\xFE" "a\0\n\0b\0", 8));
    EXPECT_EQ(readTextFile(dir / "utf16.txt"), (std::vector<std::string>{"a", "b"}));
    // The byte order mark is stripped, and a last line with no newline is still returned.
    test::writeFile(dir / "bom.txt", "\xEF\xBB\xBFx=1\ny=2");
    EXPECT_EQ(readTextFile(dir / "bom.txt"), (std::vector<std::string>{"x=1", "y=2"}));
}

TEST(TextEncodingTest, StrictUtf8ToWideAndCodePageRoundTrip) {
    EXPECT_EQ(utf8ToWide("A\xC3\xA9"), u"A\u00e9");
    EXPECT_EQ(utf8ToWide("\xF0\x9F\x98\x80").size(), 2u);  // surrogate pair
    // A sequence cut off by the end of the input throws instead of being skipped.
    EXPECT_THROW(utf8ToWide("\xC3"), std::runtime_error);
    EXPECT_THROW(utf8ToWide("\xED\xA0\x80"), std::runtime_error);  // encoded surrogate
    std::string cp;
    // The output string is written only through the reference, and the bool tells whether every
    // character had a byte.
    ASSERT_TRUE(utf8ToWindows1252("Caf\xC3\xA9 \xE2\x82\xAC", cp));
    EXPECT_EQ(cp, "Caf\xE9 \x80");
    // Converting back restores the UTF-8 input exactly.
    EXPECT_EQ(windows1252ToUtf8(cp), "Caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_FALSE(utf8ToWindows1252("\xE6\x97\xA5", cp));  // a CJK character has no byte
}

struct HoursCase {
    const char* text;
    std::vector<int> slots;
};

TEST(HalfHoursTest, RangesAndLists) {
    test::CapturedLog log;
    // "a:b" is an inclusive range and spaces are ignored. A descending range, a second colon or a
    // bound of 48 or more gives an empty set. In a list, bad entries are logged and skipped, and
    // "12abc" still yields 12 from its leading digits.
    const HoursCase cases[] = {
        {"", {}},
        {"10:13", {10, 11, 12, 13}},
        {" 0 : 1 ", {0, 1}},
        {"13:10", {}},
        {"1,5,x,50", {1, 5}},
        {"1:2:3", {}},
        {"47", {47}},
        {"12abc,3", {3, 12}},
        {"1:48", {}},
    };
    for (const auto& c : cases) {
        HalfHours expected;
        // The expected bitset sets one bit for each slot listed.
        for (int s : c.slots) expected.set(static_cast<size_t>(s));
        EXPECT_EQ(gf_hours2bitset(c.text), expected) << c.text;
    }
    // Each rejected part is logged with the whole input string appended.
    EXPECT_TRUE(log.contains("gf_hours2bitset descending range not allowed (13:10 in 13:10)"));
    EXPECT_TRUE(log.contains("operator () invalid hour 'x' in 1,5,x,50"));
    EXPECT_TRUE(log.contains("operator () invalid hour '50' in 1,5,x,50"));
    EXPECT_TRUE(log.contains("gf_hours2bitset more than one colon char in: 1:2:3"));
}

TEST(TimeFormatTest, StampAndClock) {
    // Saturday 5 December 2026 14:20:44 UTC
    EXPECT_EQ(utcTimeStamp(1796480444), "Sat Dec 05 14:20:44 2026");
    // A Sunday in October
    EXPECT_EQ(utcTimeStamp(1791676800), "Sun Okt 11 00:00:00 2026");
    EXPECT_EQ(clockTimeOf(1796480444), "14:20:44");
}

TEST(TimeFormatTest, Banner) {
    const std::string b = banner("parameters", 70, true);
    // The banner is 71 characters long and starts with a newline, so the rest is 70 characters,
    // the width passed in.
    EXPECT_EQ(b.size(), 71u);
    EXPECT_EQ(b.substr(0, 1), "\n");
    EXPECT_NE(b.find("* parameters *"), std::string::npos);
}

}  // namespace
}  // namespace lks
