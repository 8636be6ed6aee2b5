#pragma once
#include <string>
#include <string_view>

namespace lks::platform {

// Strict conversions: invalid input throws std::runtime_error
// ("utf8_to_wide: invalid UTF-8" / "wide_to_utf8: invalid UTF-16").
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace lks::platform
