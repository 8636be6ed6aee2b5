#pragma once
#include <bitset>
#include <string_view>

namespace lks {

using HalfHours = std::bitset<48>;

// "a:b" ranges or "a,b,c" lists of half-hour slots 0..47; problems are logged.
HalfHours gf_hours2bitset(std::string_view text);

}  // namespace lks
