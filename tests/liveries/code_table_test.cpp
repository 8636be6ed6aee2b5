/*
 * Tests the string-to-index tables and their helpers: fnv1a64 against reference values, interning
 * order and case sensitivity, concurrent interning, the behaviour once the table is full, and the
 * fixed aircraft category names. Each test builds its own table, so none depends on another.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "liveries/code_table.h"
#include "liveries/codes.h"
#include "support/test_support.h"

namespace lks {
namespace {

TEST(CodeTable, Fnv1aMatchesTheReferenceVectors) {
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
}

// Indexes follow first insertion, and case and leading blanks make distinct entries. The empty
// string, interned first, gets 0, which is also what find returns for an unknown code, so contains
// is how to tell them apart. text returns an empty string for an index past the end.
TEST(CodeTable, InternsInOrderCaseSensitively) {
    CodeTable table("model");
    EXPECT_EQ(table.intern(""), 0);
    EXPECT_EQ(table.intern("B738"), 1);
    EXPECT_EQ(table.intern("b738"), 2);
    EXPECT_EQ(table.intern("B738"), 1);
    EXPECT_EQ(table.intern(" B738"), 3);
    EXPECT_EQ(table.find("A320"), 0);
    EXPECT_FALSE(table.contains("A320"));
    EXPECT_EQ(table.text(2), "b738");
    EXPECT_EQ(table.text(999), "");
    EXPECT_EQ(table.size(), 4u);
}

TEST(CodeTable, ViewsStayValidWhileOtherThreadsIntern) {
    CodeTable table("airline");
    table.intern("");
    // The view is taken before thousands of entries are added and checked afterwards, so growing
    // the table must not move text already stored.
    const std::string_view first = table.text(table.intern("DLH"));
    constexpr int kThreads = 4, kCodes = 5000;
    std::vector<std::vector<uint16_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // All threads intern C0..C4999 in the same order, so whichever thread adds a string first,
        // every thread must get the same index for it; size then counts "", DLH and the 5000
        // codes.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCodes; ++i) seen[t].push_back(table.intern("C" + std::to_string(i)));
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(table.size(), 2u + kCodes);
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
    for (int i = 0; i < kCodes; ++i) ASSERT_EQ(table.text(seen[0][i]), "C" + std::to_string(i));
    EXPECT_EQ(first, "DLH");  // the first string did not move
}

TEST(CodeTable, StopsAtTheLastIndexAndLogsOnce) {
    test::CapturedLog log;
    CodeTable table("model");
    // Strings "0".."kMaxCodes-1" fill every index in order, so "10", added at step 10, keeps index
    // 10; after that new strings get 0 and size stays at kMaxCodes.
    for (std::size_t i = 0; i < CodeTable::kMaxCodes; ++i) table.intern(std::to_string(i));
    EXPECT_TRUE(table.full());
    EXPECT_EQ(table.intern("10"), 10);  // known codes still answer
    EXPECT_EQ(table.intern("NEW1"), 0);
    EXPECT_EQ(table.intern("NEW2"), 0);
    EXPECT_EQ(table.size(), CodeTable::kMaxCodes);
    int lines = 0;
    // Two strings are refused, but the full-table message must be logged only once.
    for (const auto& line : log.lines()) lines += line.find("code table full") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

TEST(AircraftCategoryText, FixedTableBothWays) {
    const char* texts[] = {"Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft"};
    for (int i = 0; i < kAircraftCategoryCount; ++i) {
        EXPECT_EQ(categoryText(static_cast<AircraftCategory>(i)), texts[i]);
        EXPECT_EQ(categoryFromText(texts[i]), static_cast<AircraftCategory>(i));
    }
    EXPECT_THROW(categoryText(static_cast<AircraftCategory>(6)), std::out_of_range);
    EXPECT_THROW(categoryFromText("Medium"), std::out_of_range);
}

}  // namespace
}  // namespace lks
