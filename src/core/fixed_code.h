/*
 * Defines a fixed-length code of N upper-case letters or digits, used as the four-character
 * IcaoCode and the three-character IataCode. A default-constructed code is empty, marked by a NUL
 * first byte. The text constructor validates the text and raises its case, and isValid tells
 * beforehand whether that constructor would accept a text.
 */
#pragma once
#include <array>
#include <compare>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lks {

inline constexpr const char* kFixedCodeError = "FixedCode: invalid string (length/charset)";

// Exactly N upper-case letters or digits; small letters are raised, anything else throws.
template <std::size_t N>
class FixedCode {
public:
    FixedCode() { chars_.fill('\0'); }
    explicit FixedCode(std::string_view text) {
        if (text.size() != N) throw std::invalid_argument(kFixedCodeError);
        for (std::size_t i = 0; i < N; ++i) {
            char c = text[i];
            // Only ASCII small letters are raised, so "lszh" is stored as "LSZH"; any other byte,
            // a blank included, throws.
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) throw std::invalid_argument(kFixedCodeError);
            chars_[i] = c;
        }
    }
    static bool isValid(std::string_view text) noexcept {
        if (text.size() != N) return false;
        for (char c : text)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
        return true;
    }
    // The code's text; an empty code is empty text, never N NUL bytes.
    std::string_view view() const noexcept { return {chars_.data(), empty() ? 0 : N}; }
    std::string str() const { return std::string(view()); }
    bool empty() const noexcept { return chars_[0] == '\0'; }

    friend bool operator==(const FixedCode& a, const FixedCode& b) noexcept { return a.chars_ == b.chars_; }
    friend std::strong_ordering operator<=>(const FixedCode& a, const FixedCode& b) noexcept {
        for (std::size_t i = 0; i < N; ++i) {
            auto x = static_cast<unsigned char>(a.chars_[i]);
            auto y = static_cast<unsigned char>(b.chars_[i]);
            // Bytes compare as unsigned, so an empty code, starting with NUL, sorts before every
            // valid code.
            if (x != y) return x <=> y;
        }
        return std::strong_ordering::equal;
    }

private:
    std::array<char, N> chars_;
};

using IcaoCode = FixedCode<4>;
using IataCode = FixedCode<3>;

}  // namespace lks
