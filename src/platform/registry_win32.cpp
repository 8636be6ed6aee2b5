#include "platform/registry.h"

#include <windows.h>

#include "platform/utf16.h"

namespace lks::platform {

namespace {
HKEY rootOf(Hive hive) { return hive == Hive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

std::wstring wide(const std::string& text) {
    const std::u16string u = utf8ToUtf16(text);
    return std::wstring(u.begin(), u.end());
}

std::string narrow(const std::wstring& text) { return utf16ToUtf8(std::u16string(text.begin(), text.end())); }
}  // namespace

// The real registry has no file; the path stays empty so nothing names one.
std::filesystem::path registryFilePath() { return {}; }

bool registryKeyExists(Hive hive, const std::string& keyPath) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(rootOf(hive), wide(keyPath).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
}

std::optional<std::string> registryReadString(Hive hive, const std::string& keyPath, const std::string& valueName) {
    const std::wstring key = wide(keyPath);
    const std::wstring name = wide(valueName);
    // RRF_RT_REG_SZ also takes a REG_EXPAND_SZ value and expands it (asking
    // for REG_EXPAND_SZ itself is refused unless expansion is turned off).
    // The size is asked first.
    const DWORD flags = RRF_RT_REG_SZ;
    DWORD bytes = 0;
    if (::RegGetValueW(rootOf(hive), key.c_str(), name.c_str(), flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (::RegGetValueW(rootOf(hive), key.c_str(), name.c_str(), flags, nullptr, value.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    value.resize(wcsnlen(value.c_str(), value.size()));
    try {
        return narrow(value);
    } catch (const std::exception&) {
        return std::nullopt;  // not valid UTF-16: as unreadable as a missing value
    }
}

}  // namespace lks::platform
