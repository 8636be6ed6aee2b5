#pragma once
// What a livery title says beyond its text: the registrations written in it,
// whether it names a freighter, and whether the simulator can take it.
#include <string>
#include <string_view>
#include <vector>

#include "liveries/reference_db.h"

namespace lks {

// The words of a title: runs of letters, digits and hyphens. A registration
// found in a title is one whole word, never part of a longer one.
std::vector<std::string_view> titleWords(std::string_view title);

// A registration written with at least one letter; serials without letters
// (military serials, years) never identify an aircraft from a title.
bool hasLetter(std::string_view registration);

// The title names a freighter: a word "Cargo" or "Freighter", a variant
// suffix after a model number ("777F", "747-8F", "767-300BCF", "P2F", "SF"),
// or "(F)". A registration ending in a digit and "F" counts too (rare).
bool titleNamesFreighter(std::string_view title);

// Two models are compatible when equal or members of one similar-type group.
bool compatibleModels(const ReferenceDatabase& db, ModelIndex a, ModelIndex b);

// Titles of at most this many bytes in the simulator's single-byte text.
inline constexpr std::size_t kMaxTitleBytes = 255;

// Why the simulator cannot take a title: empty when it can. Titles are sent as
// Windows-1252, one byte per character, at most kMaxTitleBytes.
std::string titleRefusal(std::string_view title);

}  // namespace lks
