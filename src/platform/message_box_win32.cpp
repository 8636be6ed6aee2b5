#include <windows.h>

#include <iostream>

#include "platform/message_box_fallback.h"
#include "platform/utf16.h"

namespace lks::platform {

// A console run (the headless front end) must not stop on a dialog nobody
// sees; a run without a console has no other way to tell the user.
void showFallbackMessage(const std::string& title, const std::string& text) {
    if (::GetConsoleWindow() != nullptr) {
        std::cerr << title << ": " << text << std::endl;
        return;
    }
    std::u16string wideTitle, wideText;
    try {
        wideTitle = utf8ToUtf16(title);
        wideText = utf8ToUtf16(text);
    } catch (const std::exception&) {
        wideText = u"(message not valid UTF-8)";
    }
    ::MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(wideText.c_str()),
                  reinterpret_cast<const wchar_t*>(wideTitle.c_str()), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace lks::platform
