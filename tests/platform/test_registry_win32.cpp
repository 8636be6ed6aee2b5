#include <gtest/gtest.h>

#include <windows.h>

#include "platform/registry.h"

namespace lks::platform {
namespace {

// The real registry, read back through the layer: a value with characters
// outside any ANSI code page must arrive as UTF-8, and a missing key or value
// as nothing.
TEST(Registry, ReadsAUnicodeValueAndReportsMissingOnes) {
    const wchar_t* key = L"Software\\Larkspan_P3D-test";
    HKEY handle = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    const wchar_t value[] = L"C:\\Users\\J\u00f6rg\\\u6a5f\\P3D";
    ::RegSetValueExW(handle, L"SetupPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
    ::RegCloseKey(handle);

    EXPECT_TRUE(registryKeyExists(Hive::CurrentUser, "Software\\Larkspan_P3D-test"));
    EXPECT_EQ(registryReadString(Hive::CurrentUser, "software\\larkspan_p3d-test", "setuppath"),
              "C:\\Users\\J\xc3\xb6rg\\\xe6\xa9\x9f\\P3D");
    EXPECT_FALSE(registryReadString(Hive::CurrentUser, "Software\\Larkspan_P3D-test", "Nothing"));
    EXPECT_FALSE(registryKeyExists(Hive::CurrentUser, "Software\\Larkspan_P3D-missing"));
    ::RegDeleteKeyW(HKEY_CURRENT_USER, key);
}

}  // namespace
}  // namespace lks::platform
