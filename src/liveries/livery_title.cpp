/*
 * Reads a livery title as text: splits it into words, spots freighter wording, tells whether two
 * models count as alike, and checks whether the simulator can display the title.
 */
#include "liveries/livery_title.h"

#include <algorithm>
#include <fmt/format.h>

#include "core/text_encoding.h"

namespace lks {

namespace {
// Works on the byte value: in the "C" locale, bytes of multibyte UTF-8 characters are not
// alphanumeric, so they separate words.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }
}  // namespace

std::vector<std::string_view> titleWords(std::string_view title) {
    // The views point into title, which must outlive the result. For "- D-ABCD -" the lone hyphens
    // become empty words after trimming and are dropped, which leaves the single word "D-ABCD".
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < title.size()) {
        while (i < title.size() && !isWordChar(title[i])) ++i;
        std::size_t begin = i;
        while (i < title.size() && isWordChar(title[i])) ++i;
        // A hyphen at either end joins nothing ("- D-ABCD -").
        std::string_view word = title.substr(begin, i - begin);
        while (!word.empty() && word.front() == '-') word.remove_prefix(1);
        while (!word.empty() && word.back() == '-') word.remove_suffix(1);
        if (!word.empty()) words.push_back(word);
    }
    return words;
}

bool hasLetter(std::string_view registration) {
    return std::any_of(registration.begin(), registration.end(),
                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

bool titleNamesFreighter(std::string_view title) {
    // Runs for every scanned section: plain comparisons, no pattern engine.
    auto upper = [](std::string_view w) {
        std::string u(w);
        for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return u;
    };
    // Checked on the raw title, so this marker is case-sensitive, unlike the word tests below.
    if (title.find("(F)") != std::string_view::npos) return true;
    for (std::string_view word : titleWords(title)) {
        std::string w = upper(word);
        if (w == "CARGO" || w.find("FREIGHTER") != std::string::npos) return true;
        // A variant suffix right after the model number: 777F, 747-8F, 767-300BCF, A330-300P2F, 737-800SF.
        for (std::string_view suffix : {"BDSF", "BCF", "ERF", "LRF", "PCF", "P2F", "SF", "F"}) {
            // Any matching suffix returns at once. "767-300BCF" ends in BCF after the digit 0, and
            // "737-800SF" ends in SF after 0.
            if (w.size() < suffix.size() || std::string_view(w).substr(w.size() - suffix.size()) != suffix) continue;
            // A word that is exactly a suffix counts, such as "P2F" or "BCF", except for a lone
            // "F".
            if (w.size() == suffix.size() && suffix != "F") return true;
            // Otherwise the character before the suffix must be a digit, so "777F" passes while a
            // word like "WOLF" does not.
            if (w.size() > suffix.size() && std::isdigit(static_cast<unsigned char>(w[w.size() - suffix.size() - 1]))) {
                return true;
            }
        }
    }
    return false;
}

bool compatibleModels(const ReferenceDatabase& db, ModelIndex a, ModelIndex b) {
    if (a == b) return true;
    std::string_view x = db.modelTable().text(a), y = db.modelTable().text(b);
    if (x.empty() || y.empty()) return false;
    for (const auto& group : db.similarGroups()) {
        // The binary search relies on each group being sorted, which the loader does. std::less<>
        // compares the view with the stored strings without copying.
        bool hasX = std::binary_search(group.begin(), group.end(), x, std::less<>());
        if (hasX && std::binary_search(group.begin(), group.end(), y, std::less<>())) return true;
    }
    return false;
}

std::string titleRefusal(std::string_view title) {
    std::string bytes;
    // The conversion fails on characters outside Windows-1252. The length is measured in converted
    // bytes, where each character is one byte, so a title longer in UTF-8 bytes may still fit.
    if (!utf8ToWindows1252(title, bytes)) return "has characters the simulator cannot show (Windows-1252)";
    if (bytes.size() > kMaxTitleBytes) {
        return fmt::format("of {} bytes is too long for the simulator", bytes.size());
    }
    return {};
}

}  // namespace lks
