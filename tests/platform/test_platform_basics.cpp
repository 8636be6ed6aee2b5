/*
 * Checks three small platform helpers. The single-instance lock admits one holder per folder and
 * name and frees the slot when the holder is dropped. utcCalendar breaks a Unix time into std::tm
 * fields without applying the local zone. The known-folder lookups return absolute paths.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/known_folders.h"
#include "platform/single_instance.h"
#include "platform/utc_time.h"

namespace lks::platform {
namespace {

TEST(SingleInstance, OneHolderPerFolderReleasedWhenDropped) {
    const auto folder = std::filesystem::temp_directory_path() / "lks-single-instance-test";
    auto first = SingleInstanceLock::tryAcquire(folder, "LKSP_TEST$");
    ASSERT_NE(first, nullptr);
    // A second acquire for the same folder and name fails while the first holder lives, but a
    // different folder is independent.
    EXPECT_EQ(SingleInstanceLock::tryAcquire(folder, "LKSP_TEST$"), nullptr);
    EXPECT_NE(SingleInstanceLock::tryAcquire(folder / "other", "LKSP_TEST$"), nullptr);
    // Resetting the owning pointer releases the lock, so the next acquire for the same folder
    // succeeds.
    first.reset();
    EXPECT_NE(SingleInstanceLock::tryAcquire(folder, "LKSP_TEST$"), nullptr);
}

TEST(UtcCalendar, BreaksDownUtcWithoutTheLocalZone) {
    std::tm tm{};
    ASSERT_TRUE(utcCalendar(951782400 + 3600 + 61, tm));  // 2000-02-29 01:01:01 UTC, a Tuesday
    // std::tm counts years from 1900 and months from zero, so 100 and 1 mean 2000 and February.
    // tm_wday counts from Sunday as 0, so 2 is Tuesday.
    EXPECT_EQ(tm.tm_year, 100);
    EXPECT_EQ(tm.tm_mon, 1);
    EXPECT_EQ(tm.tm_mday, 29);
    EXPECT_EQ(tm.tm_hour, 1);
    EXPECT_EQ(tm.tm_sec, 1);
    EXPECT_EQ(tm.tm_wday, 2);
}

TEST(KnownFolders, AppDataAndDocumentsAreAbsolute) {
    const auto appData = appDataFolder();
    ASSERT_TRUE(appData.has_value());
    EXPECT_TRUE(appData->is_absolute()) << *appData;
    // The documents folder may be absent and is checked only when present; the app-data folder
    // must exist.
    if (const auto documents = documentsFolder()) EXPECT_TRUE(documents->is_absolute()) << *documents;
}

}  // namespace
}  // namespace lks::platform
