#pragma once
// The installed liveries arranged for matching: by airline and model, by
// model alone, with the similar types that can stand in for a model, the
// models of the small categories, and the registration codes. Built once per
// process from output/LiveriesScanned.xml, read-only afterwards.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "liveries/livery.h"
#include "liveries/livery_paths.h"
#include "liveries/reference_db.h"
#include "liveries/regcodes.h"

namespace lks {

class LiveryIndex {
public:
    using Titles = std::vector<std::string_view>;

    // Reads the scan's list and the registration codes, logs the index
    // figures and switches off the optional categories without liveries.
    // Throws UserErrorException for a missing or malformed list.
    static std::unique_ptr<LiveryIndex> build(const ReferenceDatabase& db, const LiveryPaths& paths);
    // The same from a list in memory (sorted by airline, then model).
    static std::unique_ptr<LiveryIndex> build(const ReferenceDatabase& db, const LiveryPaths& paths,
                                              std::vector<Livery> liveries);

    // Titles of one airline's model, in the edition asked for; nullptr when none.
    const Titles* airlineModel(AirlineIndex airline, ModelIndex model, bool cargo) const;
    // Titles of a model, any airline.
    const Titles* anyAirline(ModelIndex model, bool cargo) const;
    // Other members of the model's similar-type groups that have liveries.
    const std::vector<ModelIndex>* substitutes(ModelIndex model) const;
    // Similar models the airline has liveries of, for a model it has none of.
    const std::vector<ModelIndex>* airlineSubstitutes(AirlineIndex airline, ModelIndex model) const;
    // Models with liveries in Light, Buzjets or Rotorcraft; empty for the other classes.
    const std::vector<ModelIndex>& categoryModels(AircraftCategory category) const;
    const std::vector<ModelIndex>& genericModels() const { return generic_; }

    const RegcodeTables& regcodes() const { return regcodes_; }
    const std::vector<Livery>& liveries() const { return liveries_; }
    std::size_t airlineCount() const { return nested_.size(); }

private:
    LiveryIndex() = default;
    void index(const ReferenceDatabase& db);
    void buildSubstitutes(const ReferenceDatabase& db);
    void reportCategories(const ReferenceDatabase& db);

    struct Entry {
        std::string_view title;
        bool cargo;
    };
    static uint32_t key(AirlineIndex a, ModelIndex m) { return (uint32_t(a) << 16) | m; }

    std::vector<Livery> liveries_;
    std::unordered_map<AirlineIndex, std::unordered_map<ModelIndex, std::vector<Entry>>> nested_;
    std::unordered_map<uint32_t, Titles> paxByAirlineModel_, cargoByAirlineModel_;
    std::unordered_map<ModelIndex, Titles> paxByModel_, cargoByModel_;
    std::unordered_map<ModelIndex, std::vector<ModelIndex>> substitutes_;
    std::unordered_map<uint32_t, std::vector<ModelIndex>> airlineSubstitutes_;
    std::array<std::vector<ModelIndex>, kAircraftCategoryCount> categoryModels_;
    std::vector<ModelIndex> generic_;
    RegcodeTables regcodes_;
};

}  // namespace lks
