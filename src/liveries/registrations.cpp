/*
 * Stores real-aircraft records in a vector sorted by registration and finds them by binary search.
 * assign must run first: it sorts and drops later duplicates, and findExact relies on that order.
 * find tries the hyphenated spellings from registrationCandidates before the text as given.
 */
#include "liveries/registrations.h"

#include <algorithm>

namespace lks {

// "DABCD" gives "DA-BCD", "D-ABCD", "DABCD"; "N123AB", "D-ABCD" and "ABCD" give only themselves.
std::vector<std::string> registrationCandidates(std::string_view registration) {
    std::vector<std::string> candidates;
    candidates.reserve(3);
    // Registrations reported without the hyphen: try the two common prefix
    // lengths. US registrations carry no hyphen.
    if (registration.size() >= 5 && registration.front() != 'N' && registration.find('-') == std::string_view::npos) {
        std::string twoLetterPrefix(registration.substr(0, 2));
        twoLetterPrefix += '-';
        twoLetterPrefix += registration.substr(2);
        candidates.push_back(std::move(twoLetterPrefix));
        std::string oneLetterPrefix(registration.substr(0, 1));
        oneLetterPrefix += '-';
        oneLetterPrefix += registration.substr(1);
        candidates.push_back(std::move(oneLetterPrefix));
    }
    candidates.emplace_back(registration);
    return candidates;
}

// The sort is stable, so records with equal registrations keep their input order and std::unique
// keeps the earliest one.
void RegistrationTable::assign(std::vector<RegRecord> records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const RegRecord& a, const RegRecord& b) { return a.registration < b.registration; });
    auto last = std::unique(records.begin(), records.end(), [](const RegRecord& a, const RegRecord& b) {
        return a.registration == b.registration;
    });
    records.erase(last, records.end());
    records.shrink_to_fit();
    records_ = std::move(records);
}

const RegRecord* RegistrationTable::findExact(std::string_view registration) const {
    // The comparator compares a stored string with the string_view key, so no string is built for
    // the search.
    auto it = std::lower_bound(records_.begin(), records_.end(), registration,
                               [](const RegRecord& r, std::string_view key) { return r.registration < key; });
    if (it == records_.end() || it->registration != registration) return nullptr;
    return &*it;
}

const RegRecord* RegistrationTable::find(std::string_view registration) const {
    // The first spelling that is stored wins, so "DABCD" returns a "DA-BCD" record before a
    // "D-ABCD" one.
    for (const auto& candidate : registrationCandidates(registration))
        if (const RegRecord* record = findExact(candidate)) return record;
    return nullptr;
}

}  // namespace lks
