/*
 * Builds the lookup structure that picks livery titles. The liveries, read from the XML list or
 * passed in, are indexed by airline and model, split into pax and cargo, and also by model alone;
 * registration codes are then loaded, substitutes are derived from the database's similar-model
 * groups, and the counts per category are logged. The order matters: index fills nested_, which
 * buildSubstitutes and the generic ZZZ report in reportCategories both read. Queries return
 * pointers into the index's maps, or null when nothing matches.
 */
#include "liveries/livery_index.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>

#include "core/log.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/time_format.h"
#include "core/window_port.h"
#include "liveries/livery_list_xml.h"

namespace lks {

namespace {

constexpr int kModelsPerLine = 20;

// Links a category to a boolean option and its dialog check box, so that the option can be
// switched off when no livery of that category is installed.
struct OptionalCategory {
    AircraftCategory category;
    BoolParameter* parameter;
    uint16_t checkBox;
    const char* what;
};

const OptionalCategory* optionalCategory(AircraftCategory c) {
    // Only Light, HighPerf and Rotorcraft have an entry; any other category returns null and is
    // never switched off.
    static const OptionalCategory table[] = {
        {AircraftCategory::Light, &params::LIGHT_AIRCRAFT, 32809, "light aircraft"},
        {AircraftCategory::HighPerf, &params::HIGH_PERF_AIRCRAFT, 32811, "High Perf aircraft"},
        {AircraftCategory::Rotorcraft, &params::HELICOPTERS, 32810, "Helicopters"},
    };
    for (const auto& o : table) {
        if (o.category == c) return &o;
    }
    return nullptr;
}

// Only these three categories store a model list in categoryModels_.
bool keepsModelList(AircraftCategory c) {
    return c == AircraftCategory::Light || c == AircraftCategory::Buzjets || c == AircraftCategory::Rotorcraft;
}

// Codes 20 to a line, two blanks in front, separated by commas.
void logModelCodes(std::vector<std::string_view> codes) {
    // Sorts a copy; 45 codes give three lines of 20, 20 and 5 codes.
    std::sort(codes.begin(), codes.end());
    for (std::size_t i = 0; i < codes.size(); i += kModelsPerLine) {
        std::string line = "  ";
        for (std::size_t j = i; j < std::min(codes.size(), i + kModelsPerLine); ++j) {
            if (j > i) line += ", ";
            line += codes[j];
        }
        logLine(line);
    }
}

}  // namespace

std::unique_ptr<LiveryIndex> LiveryIndex::build(const ReferenceDatabase& db, const LiveryPaths& paths) {
    auto liveries = readLiveriesXml(paths.liveriesXml(), db.modelTable(), db.airlineTable());
    logLine("{:5} liveries read from {}", liveries.size(), paths.liveriesXml().string());
    return build(db, paths, std::move(liveries));
}

std::unique_ptr<LiveryIndex> LiveryIndex::build(const ReferenceDatabase& db, const LiveryPaths& paths,
                                                std::vector<Livery> liveries) {
    std::unique_ptr<LiveryIndex> ix(new LiveryIndex());
    ix->liveries_ = std::move(liveries);
    ix->index(db);

    // The views point into liveries_'s titles and tell loadRegcodes which titles are installed.
    std::unordered_set<std::string_view> installed;
    installed.reserve(ix->liveries_.size());
    for (const auto& l : ix->liveries_) installed.insert(l.title);
    loadRegcodes(ix->regcodes_, ix->liveries_, installed, paths, &db);
    logLine("{:5} registration codes", ix->regcodes_.size());

    // Built from the list rather than the nested index so that the titles keep
    // the list order whatever the hash order of the airlines is.
    auto inListOrder = [&](std::unordered_map<ModelIndex, Titles>& map, bool cargo) {
        // Pax and cargo lists are built in separate passes over the list.
        for (const auto& l : ix->liveries_) {
            if (l.cargo == cargo) map[l.model].push_back(l.title);
        }
    };
    inListOrder(ix->paxByModel_, false);
    inListOrder(ix->cargoByModel_, true);
    logLine("{:5} airlines, {} pax aircraft models and {} cargo aircraft models", ix->nested_.size(),
            ix->paxByModel_.size(), ix->cargoByModel_.size());

    ix->buildSubstitutes(db);
    ix->reportCategories(db);
    return ix;
}

// Each livery goes into nested_ (airline, then model, then title with cargo flag) and into the pax
// or cargo airline-and-model map chosen by its flag; the reserve sizes only preallocate.
void LiveryIndex::index(const ReferenceDatabase&) {
    nested_.reserve(2048);
    paxByAirlineModel_.reserve(2048);
    cargoByAirlineModel_.reserve(256);
    for (const auto& l : liveries_) {
        auto& models = nested_[l.airline];
        if (models.empty()) models.reserve(128);
        models[l.model].push_back({l.title, l.cargo});
        (l.cargo ? cargoByAirlineModel_ : paxByAirlineModel_)[key(l.airline, l.model)].push_back(l.title);
    }
}

void LiveryIndex::buildSubstitutes(const ReferenceDatabase& db) {
    auto hasLiveries = [&](ModelIndex m) { return paxByModel_.count(m) > 0 || cargoByModel_.count(m) > 0; };
    auto appendOnce = [](std::vector<ModelIndex>& list, ModelIndex m) {
        if (std::find(list.begin(), list.end(), m) == list.end()) list.push_back(m);
    };
    CodeTable& models = db.modelTable();
    std::vector<std::vector<ModelIndex>> groups;
    // A model can belong to several groups, so groupsOf keeps every group index it appears in.
    std::unordered_map<ModelIndex, std::vector<std::size_t>> groupsOf;
    for (const auto& group : db.similarGroups()) {
        std::vector<ModelIndex> members;
        for (const auto& code : group) members.push_back(models.intern(code));
        for (ModelIndex m : members) {
            groupsOf[m].push_back(groups.size());
            for (ModelIndex other : members) {
                // Any airline's liveries qualify a substitute; appendOnce keeps the first-found
                // order and leaves no duplicates across groups.
                if (other != m && hasLiveries(other)) appendOnce(substitutes_[m], other);
            }
        }
        groups.push_back(std::move(members));
    }
    // Per airline only the groups of the models it has liveries of can give substitutes.
    for (const auto& [airline, own] : nested_) {
        std::set<std::size_t> touched;
        for (const auto& [model, entries] : own) {
            if (auto it = groupsOf.find(model); it != groupsOf.end()) touched.insert(it->second.begin(), it->second.end());
        }
        for (std::size_t g : touched) {
            for (ModelIndex m : groups[g]) {
                // For each model the airline lacks, every other group member it has becomes a
                // substitute: with group {A319, A320, A321} and only A320 liveries, A319 and A321
                // each get [A320].
                if (own.count(m) > 0) continue;
                for (ModelIndex other : groups[g]) {
                    if (other != m && own.count(other) > 0) appendOnce(airlineSubstitutes_[key(airline, m)], other);
                }
            }
        }
    }
    logLine("{:5} similar model definitions", substitutes_.size());
}

void LiveryIndex::reportCategories(const ReferenceDatabase& db) {
    constexpr AircraftCategory kOrder[] = {AircraftCategory::Light,    AircraftCategory::Buzjets,
                                           AircraftCategory::Large,    AircraftCategory::Heavy,
                                           AircraftCategory::HighPerf, AircraftCategory::Rotorcraft};
    // Counts pax and cargo liveries per category in the fixed order above.
    for (AircraftCategory c : kOrder) {
        std::size_t pax = 0, cargo = 0;
        std::set<ModelIndex> models;
        for (const auto& l : liveries_) {
            if (db.category(l.model) != c) continue;
            (l.cargo ? cargo : pax) += 1;
            models.insert(l.model);
        }
        std::string_view name = categoryText(c);
        if (pax + cargo == 0) {
            logLine("Category {}: No livery found", name);
            // Only when the option is on: it is turned off and saved, its check box is cleared if
            // a window exists, and the options area is redrawn.
            if (const OptionalCategory* o = optionalCategory(c); o && o->parameter->value()) {
                setAndSave(*o->parameter, false);
                if (WindowPort* port = windowPort()) port->setCheck(o->checkBox, false);
                invalidateArea(kOptionsArea);
                logLine("{} temporarily switched off because you do not have {} installed", o->parameter->name(),
                        o->what);
            }
            continue;
        }
        std::string cargoText =
            cargo > 0 ? fmt::format(" and {} cargo liverie{}", cargo, plural(static_cast<long long>(cargo))) : "";
        logLine("Category {}: {} pax liverie{}{}", name, pax, plural(static_cast<long long>(pax)), cargoText);
        std::vector<std::string_view> codes;
        for (ModelIndex m : models) codes.push_back(db.modelTable().text(m));
        logModelCodes(codes);
        if (keepsModelList(c)) {
            auto& list = categoryModels_[static_cast<size_t>(c)];
            list.assign(models.begin(), models.end());
        }
    }

    // find rather than intern, so a ZZZ code missing from the table gives 0 and the generic report
    // is skipped.
    AirlineIndex generic = db.airlineTable().find("ZZZ");
    if (auto it = nested_.find(generic); generic != 0 && it != nested_.end()) {
        std::vector<std::string_view> codes;
        for (const auto& [model, entries] : it->second) {
            generic_.push_back(model);
            codes.push_back(db.modelTable().text(model));
        }
        // Sorted by code text, so generic_ follows the order of the logged codes.
        std::sort(generic_.begin(), generic_.end(), [&](ModelIndex a, ModelIndex b) {
            return db.modelTable().text(a) < db.modelTable().text(b);
        });
        logLine("{} model{} have a generic livery", generic_.size(), plural(static_cast<long long>(generic_.size())));
        logModelCodes(codes);
    } else {
        logLine("No generic liveries");
    }
}

const LiveryIndex::Titles* LiveryIndex::airlineModel(AirlineIndex airline, ModelIndex model, bool cargo) const {
    const auto& map = cargo ? cargoByAirlineModel_ : paxByAirlineModel_;
    // The returned pointer stays valid while the index and its maps are unchanged.
    auto it = map.find(key(airline, model));
    return it == map.end() ? nullptr : &it->second;
}

const LiveryIndex::Titles* LiveryIndex::anyAirline(ModelIndex model, bool cargo) const {
    const auto& map = cargo ? cargoByModel_ : paxByModel_;
    auto it = map.find(model);
    return it == map.end() ? nullptr : &it->second;
}

const std::vector<ModelIndex>* LiveryIndex::substitutes(ModelIndex model) const {
    auto it = substitutes_.find(model);
    return it == substitutes_.end() ? nullptr : &it->second;
}

const std::vector<ModelIndex>* LiveryIndex::airlineSubstitutes(AirlineIndex airline, ModelIndex model) const {
    auto it = airlineSubstitutes_.find(key(airline, model));
    return it == airlineSubstitutes_.end() ? nullptr : &it->second;
}

const std::vector<ModelIndex>& LiveryIndex::categoryModels(AircraftCategory category) const {
    // at() throws for a value outside the container; reportCategories fills only Light, Buzjets
    // and Rotorcraft.
    return categoryModels_.at(static_cast<size_t>(category));
}

}  // namespace lks
