/*
 * Answers lookups over the loaded reference data. A model outside the loaded tables falls back to
 * Light and takes the largest half wingspan.
 */
#include "liveries/reference_db.h"

#include <algorithm>
#include <stdexcept>

namespace lks {

namespace {
// ASCII only. Other bytes compare exactly, so a non-ASCII letter in a path matches only in the
// same case.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    // An empty name matches every text.
    if (part.empty()) return true;
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                          [](char a, char b) { return asciiLower(a) == asciiLower(b); });
    return it != text.end();
}

int categorySlot(AircraftCategory c) {
    auto slot = static_cast<int>(c);
    // An invalid enum value throws instead of indexing past the per-category arrays.
    if (slot < 0 || slot >= kAircraftCategoryCount) throw std::out_of_range("AircraftCategory out of range");
    return slot;
}
}  // namespace

ReferenceDatabase::ReferenceDatabase(CodeTable& models, CodeTable& airlines)
    : modelTable_(models), airlineTable_(airlines) {}

AircraftCategory ReferenceDatabase::category(ModelIndex model) const {
    // Models interned after loading are in no category set.
    return model < categoryByIndex_.size() ? categoryByIndex_[model] : AircraftCategory::Light;
}

AircraftCategory ReferenceDatabase::category(std::string_view code) const {
    // An unknown code gives Light without consulting the code table's find.
    if (!modelTable_.contains(code)) return AircraftCategory::Light;
    return category(modelTable_.find(code));
}

const std::set<std::string, std::less<>>& ReferenceDatabase::categoryCodes(AircraftCategory c) const {
    return categoryCodes_[categorySlot(c)];
}

const std::set<ModelIndex>& ReferenceDatabase::categoryIndices(AircraftCategory c) const {
    return categoryIndices_[categorySlot(c)];
}

double ReferenceDatabase::halfWingspan(ModelIndex model) const {
    // The table covers every 16-bit index once loaded; before that the
    // largest span (0.0) keeps callers on the safe side.
    if (model >= halfWingspanNm_.size()) return largestHalfWingspan_;
    return halfWingspanNm_[model];
}

std::optional<std::string_view> ReferenceDatabase::fixedModel(std::string_view wrong) const {
    auto it = fixes_.find(wrong);
    if (it == fixes_.end()) return std::nullopt;
    // The view points into the map and stays valid until the next load replaces the fixes.
    return std::string_view(it->second);
}

std::string ReferenceDatabase::publisherOf(const std::filesystem::path& path) const {
    const std::string text = path.string();  // UTF-8 on this platform
    // Groups are tried in stored order, which the loader makes alphabetical by their name lists.
    // The first match wins and its first name is returned.
    for (const auto& group : publishers_)
        for (const auto& name : group)
            if (containsIgnoringCase(text, name)) return group.front();
    return {};
}

}  // namespace lks
