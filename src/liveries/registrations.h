#pragma once
// Registrations of real aircraft with their airline, type, operator and role.
#include <string>
#include <string_view>
#include <vector>

#include "liveries/codes.h"

namespace lks {

struct RegRecord {
    std::string registration;       // as written in the file, e.g. "D-ABCD" or "N123AB"
    AirlineIndex airline = 0;       // airline that flies the aircraft
    ModelIndex model = 0;           // aircraft type
    AirlineIndex operatorCode = 0;  // operator or owner
    bool cargo = false;             // flies cargo
};

// Spellings tried in order, at most three: for 5+ characters, not starting
// with 'N' and without '-': "DA-BCD", "D-ABCD"; always last the text as given.
std::vector<std::string> registrationCandidates(std::string_view registration);

class RegistrationTable {
public:
    // Sorts by registration (byte-wise) and keeps the first record of each
    // run of equal registrations.
    void assign(std::vector<RegRecord> records);
    // First candidate spelling found wins; nullptr when none is stored.
    const RegRecord* find(std::string_view registration) const;
    // Exact, case-sensitive match of one spelling.
    const RegRecord* findExact(std::string_view registration) const;
    const std::vector<RegRecord>& records() const { return records_; }
    std::size_t size() const { return records_.size(); }

private:
    std::vector<RegRecord> records_;
};

}  // namespace lks
