#pragma once
// The reference database: known aircraft types with their size classes and
// wingspans, similar-type groups, type corrections, known airlines and cargo
// operators, registrations, scenery publishers and add-on airports.
//
// Loaded once per process on the start-up thread from input/dbase.enc and
// read-only afterwards (the code tables excepted, see code_table.h).
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "liveries/code_table.h"
#include "liveries/codes.h"
#include "liveries/registrations.h"

namespace lks {

struct ThirdPartyAirports {
    std::string publisher;
    std::vector<std::string> airports;
};

class ReferenceDatabase {
public:
    // The half-wingspan table covers every index a code table can hand out.
    static constexpr std::size_t kWingspanSlots = 65536;

    // Interns into the given tables (the process-wide ones for the program).
    ReferenceDatabase(CodeTable& models, CodeTable& airlines);

    // Decrypts `encrypted` to the .xml beside it, reads it and deletes the
    // plain file. Throws std::runtime_error "{} not available" / "{} stream
    // decrypt failed", and UserErrorException (61) for a missing root or a
    // missing or empty required section. Returns false when the XML does not
    // parse (logged, plain file removed). Replaces all earlier content.
    bool load(const std::filesystem::path& encrypted);
    // The same from a plain XML file that is kept (tests, tools).
    bool loadPlain(const std::filesystem::path& xmlFile);

    // Model codes.
    bool isKnownModel(std::string_view code) const { return models_.count(code) > 0; }
    const std::set<std::string, std::less<>>& modelCodeSet() const { return models_; }
    // Large, Heavy, Buzjets, Rotorcraft, HighPerf tested in that order; else Light.
    AircraftCategory category(ModelIndex model) const;
    AircraftCategory category(std::string_view code) const;
    // The five category sets by class (Light has none), codes and indices.
    const std::set<std::string, std::less<>>& categoryCodes(AircraftCategory c) const;
    const std::set<ModelIndex>& categoryIndices(AircraftCategory c) const;
    bool isCargoType(ModelIndex model) const { return cargoTypeIndices_.count(model) > 0; }
    const std::set<std::string, std::less<>>& cargoTypes() const { return cargoTypes_; }

    // Half the wingspan in nautical miles; 0.0 for a model without an entry.
    double halfWingspan(ModelIndex model) const;
    // Largest half wingspan of the file (nautical miles).
    double largestHalfWingspan() const { return largestHalfWingspan_; }
    const std::map<std::string, double, std::less<>>& halfWingspans() const { return wingspanMap_; }

    // Correct code for a wrongly written type code, if the file names one.
    std::optional<std::string_view> fixedModel(std::string_view wrong) const;
    const std::map<std::string, std::string, std::less<>>& fixes() const { return fixes_; }
    // Groups of similar types, each sorted ascending.
    const std::vector<std::vector<std::string>>& similarGroups() const { return similarGroups_; }

    // Airlines.
    bool isKnownAirline(std::string_view code) const { return airlines_.count(code) > 0; }
    const std::set<std::string, std::less<>>& airlineCodeSet() const { return airlines_; }
    bool isCargoOperator(AirlineIndex airline) const { return cargoOperatorIndices_.count(airline) > 0; }
    const std::set<std::string, std::less<>>& cargoOperators() const { return cargoOperators_; }

    // Registrations (see RegistrationTable::find for the spellings tried).
    const RegRecord* findRegistration(std::string_view registration) const { return registrations_.find(registration); }
    const RegistrationTable& registrations() const { return registrations_; }

    // Scenery.
    // First name of the first publisher group one of whose names occurs in
    // the path (case-insensitive); empty when none does.
    std::string publisherOf(const std::filesystem::path& path) const;
    const std::vector<std::vector<std::string>>& publisherGroups() const { return publishers_; }
    bool isSimAddonAirport(std::string_view icao) const { return simAddons_.count(icao) > 0; }
    const std::set<std::string, std::less<>>& simAddonAirports() const { return simAddons_; }
    const std::vector<ThirdPartyAirports>& thirdPartyAirports() const { return thirdParties_; }

    CodeTable& modelTable() const { return modelTable_; }
    CodeTable& airlineTable() const { return airlineTable_; }

private:
    friend class ReferenceDatabaseLoader;
    using StringSet = std::set<std::string, std::less<>>;

    CodeTable& modelTable_;
    CodeTable& airlineTable_;
    StringSet models_;
    StringSet cargoTypes_;
    std::set<ModelIndex> cargoTypeIndices_;
    StringSet categoryCodes_[kAircraftCategoryCount];
    std::set<ModelIndex> categoryIndices_[kAircraftCategoryCount];
    std::vector<AircraftCategory> categoryByIndex_;  // filled from the sets in the test order
    StringSet airlines_;
    StringSet cargoOperators_;
    std::set<AirlineIndex> cargoOperatorIndices_;
    std::vector<double> halfWingspanNm_;  // kWingspanSlots entries once loaded
    std::map<std::string, double, std::less<>> wingspanMap_;
    double largestHalfWingspan_ = 0.0;
    std::map<std::string, std::string, std::less<>> fixes_;
    std::vector<std::vector<std::string>> similarGroups_;
    std::vector<std::vector<std::string>> publishers_;
    StringSet simAddons_;
    std::vector<ThirdPartyAirports> thirdParties_;
    RegistrationTable registrations_;
};

// The process-wide database, interning into modelCodes() and airlineCodes().
ReferenceDatabase& referenceDb();

// Start-up entry: loads "input/dbase.enc" (relative to the program folder)
// into referenceDb(). True when loaded; false when the XML did not parse.
// Throws as ReferenceDatabase::load does.
bool gf_readReferenceDatabase();

// Shorthands on the process-wide database for the other subsystems.
inline AircraftCategory categoryOf(ModelIndex model) { return referenceDb().category(model); }
inline double halfWingspanOf(ModelIndex model) { return referenceDb().halfWingspan(model); }
inline const RegRecord* findRegistration(std::string_view registration) {
    return referenceDb().findRegistration(registration);
}

}  // namespace lks
