/*
 * Builds the arguments from the process's wide command line and ignores argc and argv. It skips
 * entry 0, the program name, and returns an empty list when parsing fails.
 */
#include "platform/arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/utf16.h"

namespace lks::platform {

std::vector<std::string> commandLineArguments(int, char**) {
    std::vector<std::string> result;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return result;
    for (int i = 1; i < count; ++i) {
        const std::wstring_view arg(wide[i]);
        result.push_back(utf16ToUtf8(std::u16string(arg.begin(), arg.end())));
    }
    ::LocalFree(wide);
    return result;
}

}  // namespace lks::platform
