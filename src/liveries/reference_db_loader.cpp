// Reading dbase.xml into the lookups of the reference database.
#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "core/log.h"
#include "liveries/reference_db.h"
#include "liveries/stream_decrypt.h"
#include "liveries/xml_lists.h"

namespace lks {

namespace {
// Half of 0.000539956…, the nautical miles per metre (1/1852), so a span in metres times this
// gives half the span in nautical miles. For example, 36 m gives about 0.00972 nm.
constexpr double kNmPerHalfMetre = 0.5 * 0.0005399568034557236;

void removePlainFile(const std::filesystem::path& path) {
    std::error_code ec;
    // An absent file needs nothing. A failed removal is logged, not thrown, so it cannot hide the
    // caller's result or exception.
    if (!std::filesystem::exists(path, ec)) return;
    if (!std::filesystem::remove(path, ec) && ec)
        logErrorLine("Warning: could not remove {}, errorcode: {}", path.string(), ec.value());
}
}  // namespace

// A friend of ReferenceDatabase that fills its private members from one parsed document. Each
// reader clears or replaces the lookups it fills, except the code tables, which keep their earlier
// codes.
class ReferenceDatabaseLoader {
public:
    ReferenceDatabaseLoader(ReferenceDatabase& db, const pugi::xml_document& doc) : db_(db), doc_(doc) {}

    // The order matters. readModels builds the known-model set that readWingspans and readFixes
    // check against. fillCategoryTable runs last because it sizes its table by the model code
    // table after all interning, including the models of the registrations.
    void run() {
        readModels();
        readCategories();
        readSimilarTypes();
        readAirlines();
        readPublishers();
        readWingspans();
        readFixes();
        readScenery();
        readRegistrations();
        fillCategoryTable();
    }

private:
    // A missing section yields a null node, which tests false, so optional sections are skipped.
    pugi::xml_node section(const char* name) const { return doc_.child("root").child(name); }

    void readModels() {
        db_.models_ = readRequiredSet(doc_, "aircrafts", "aircraft", "types");
        logLine("\n{:5} ICAO model codes", db_.models_.size());
        db_.cargoTypes_ = readRequiredSet(doc_, "cargo_types", "cargo_type", "types");
        auto& models = db_.modelTable_;
        // The empty code is interned before any real code.
        models.intern("");
        for (const auto& code : db_.models_) models.intern(code);
        db_.cargoTypeIndices_.clear();
        // Cargo types are interned again here to obtain their indices.
        for (const auto& code : db_.cargoTypes_) db_.cargoTypeIndices_.insert(models.intern(code));
    }

    void readCategories() {
        struct Source {
            const char* section;
            const char* element;
            AircraftCategory category;
        };
        // Read and interned in this order; the lookup order is a separate rule.
        static constexpr Source kSources[] = {
            {"heavy", "hvy", AircraftCategory::Heavy},
            {"large", "lar", AircraftCategory::Large},
            {"buzjet", "bzj", AircraftCategory::Buzjets},
            {"high_performance", "hpf", AircraftCategory::HighPerf},
            {"rotorcraft", "rot", AircraftCategory::Rotorcraft},
        };
        // No source names Light, so its slot is never filled.
        for (const auto& source : kSources)
            db_.categoryCodes_[static_cast<int>(source.category)] =
                readRequiredSet(doc_, source.section, source.element, "types");
        for (auto& indices : db_.categoryIndices_) indices.clear();
        for (const auto& source : kSources) {
            auto c = static_cast<int>(source.category);
            // Category codes are interned even when they are absent from the aircraft list.
            for (const auto& code : db_.categoryCodes_[c]) db_.categoryIndices_[c].insert(db_.modelTable_.intern(code));
        }
    }

    void readSimilarTypes() {
        auto& groups = db_.similarGroups_;
        groups.clear();
        groups.reserve(64);
        // The section is optional; without it, no two different models are compatible.
        if (auto node = section("similar_types")) {
            for (pugi::xml_node similar : node.children("similar")) {
                auto group = splitCommaList(similar.attribute("types").as_string());
                // Sorted so that compatibleModels can binary-search each group.
                std::sort(group.begin(), group.end());
                groups.push_back(std::move(group));
            }
        }
        groups.shrink_to_fit();
    }

    void readAirlines() {
        db_.airlines_ = readRequiredSet(doc_, "ICAO_airlines", "ICAO", "codes");
        logLine("{:5} ICAO airline codes", db_.airlines_.size());
        db_.cargoOperators_ = readRequiredSet(doc_, "cargo_operators", "ICAO", "codes");
        logLine("{:5} cargo operators", db_.cargoOperators_.size());
        auto& airlines = db_.airlineTable_;
        airlines.intern("");
        for (const auto& code : db_.airlines_) airlines.intern(code);
        // Cargo operators missing from the airline list still get an index.
        for (const auto& code : db_.cargoOperators_) airlines.intern(code);
        db_.cargoOperatorIndices_.clear();
        for (const auto& code : db_.cargoOperators_) db_.cargoOperatorIndices_.insert(airlines.intern(code));
    }

    void readPublishers() {
        auto& groups = db_.publishers_;
        groups.clear();
        groups.reserve(640);
        if (auto node = section("publishers")) {
            std::vector<std::string> names;
            for (pugi::xml_node pub : node.children("pub")) names.emplace_back(pub.attribute("names").as_string());
            // Identical name lists are dropped whole before splitting. The sort also sets the
            // group order that publisherOf searches in.
            std::sort(names.begin(), names.end());
            names.erase(std::unique(names.begin(), names.end()), names.end());
            for (const auto& list : names) {
                auto group = splitCommaList(list);
                // A group without names has no name to give back.
                if (!group.empty()) groups.push_back(std::move(group));
            }
        }
        logLine("{:5} publishers", groups.size());
    }

    void readWingspans() {
        db_.wingspanMap_.clear();
        db_.largestHalfWingspan_ = 0.0;
        // Every slot starts at 0.0, so a model without an entry reports a zero half span.
        db_.halfWingspanNm_.assign(ReferenceDatabase::kWingspanSlots, 0.0);
        auto node = section("wingspans");
        // Without the section all spans stay 0.0, and so does the largest.
        if (!node) return;
        for (pugi::xml_node span : node.children("wingspan")) {
            std::string type = span.attribute("type").as_string();
            // Entries with an unknown or empty type are logged and skipped. A missing meters
            // attribute gives 0.0.
            if (type.empty() || !db_.isKnownModel(type)) {
                logErrorLine("wingspan model {} is not valid, skipped", type);
                continue;
            }
            double half = span.attribute("meters").as_double(0.0) * kNmPerHalfMetre;
            // The first entry of a type wins; the hint makes sorted input cheap.
            auto hint = db_.wingspanMap_.lower_bound(type);
            if (hint == db_.wingspanMap_.end() || hint->first != type) db_.wingspanMap_.emplace_hint(hint, std::move(type), half);
            // The largest value takes every valid entry, including later values of a repeated
            // type, although only the first value is stored.
            db_.largestHalfWingspan_ = std::max(db_.largestHalfWingspan_, half);
        }
        for (const auto& [type, half] : db_.wingspanMap_) {
            ModelIndex index = db_.modelTable_.intern(type);
            if (index == 0) {  // only when the code table is full
                logErrorLine("wsp fill what: {}", fmt::format("no index for model {}", type));
                continue;
            }
            // The table has a slot for every index a code table hands out, so the index needs no
            // range check.
            db_.halfWingspanNm_[index] = half;
        }
    }

    void readFixes() {
        db_.fixes_.clear();
        if (auto node = section("fixes")) {
            for (pugi::xml_node fx : node.children("fx")) {
                std::string wrong = fx.attribute("wro").as_string();
                std::string right = fx.attribute("cor").as_string();
                // The corrected code must be a known model. The wrong code is not checked and may
                // be empty.
                if (right.empty() || !db_.isKnownModel(right)) {
                    logErrorLine("wrong fix {} -> {}, the latter is not valid", wrong, right);
                    continue;
                }
                // The first fix for a wrong code wins; later ones are logged and skipped.
                if (db_.fixes_.count(wrong)) {
                    logErrorLine("wrong part of fix: '{}', already exists, skipped", wrong);
                    continue;
                }
                db_.fixes_.emplace(std::move(wrong), std::move(right));
            }
        }
        logLine("{:5} fixes", db_.fixes_.size());
    }

    void readScenery() {
        db_.simAddons_ = readRequiredSet(doc_, "simaddonsP3D", "simaddonP3D", "arpts");
        auto& entries = db_.thirdParties_;
        entries.clear();
        entries.reserve(200);
        // Optional. Each entry keeps its publisher text, even when empty, together with the
        // comma-split airport list.
        if (auto node = section("thirdpartiesP3D"))
            for (pugi::xml_node entry : node.children("thirdpartieP3D"))
                entries.push_back({entry.attribute("pub").as_string(), splitCommaList(entry.attribute("arpts").as_string())});
    }

    void readRegistrations() {
        std::vector<RegRecord> records;
        records.reserve(60000);
        if (auto node = section("dbase")) {
            // Codes are interned in record order (airline, model, operator of
            // each record), one lock per table for the whole section.
            std::vector<std::string_view> airlineTexts, modelTexts;
            // The views point into the document, which outlives this call, so no strings are
            // copied before interning.
            for (pugi::xml_node d : node.children("d")) {
                // One pass over the attributes instead of a search per name.
                RegRecord record;
                std::string_view airline, model, owner;
                unsigned seen = 0;  // the first of a repeated name counts, as in a lookup by name
                for (pugi::xml_attribute attribute : d.attributes()) {
                    const char* name = attribute.name();
                    // Only one-letter attribute names are considered; longer names are skipped.
                    if (name[0] == '\0' || name[1] != '\0') continue;
                    // The low five bits of the letter pick a bit: 'a' 1, 'c' 3, 'm' 13, 'o' 15 and
                    // 'r' 18, so the five names used never share one.
                    const unsigned bit = 1u << (static_cast<unsigned char>(name[0]) & 31u);
                    if (seen & bit) continue;
                    seen |= bit;
                    switch (name[0]) {
                        case 'r': record.registration = attribute.value(); break;
                        case 'a': airline = attribute.value(); break;
                        case 'm': model = attribute.value(); break;
                        case 'o': owner = attribute.value(); break;
                        // A missing or unreadable cargo value counts as false.
                        case 'c': record.cargo = attribute.as_bool(false); break;
                        default: break;
                    }
                }
                // Airline and owner alternate in one list, with record i at positions 2i and 2i+1,
                // while models go one per record. A missing attribute adds an empty view.
                airlineTexts.push_back(airline);
                modelTexts.push_back(model);
                airlineTexts.push_back(owner);
                records.push_back(std::move(record));
            }
            auto airlines = db_.airlineTable_.internAll(airlineTexts);
            auto models = db_.modelTable_.internAll(modelTexts);
            // Indices are read back by position: airline at 2i, operator at 2i+1 and model at i.
            for (std::size_t i = 0; i < records.size(); ++i) {
                records[i].airline = airlines[2 * i];
                records[i].operatorCode = airlines[2 * i + 1];
                records[i].model = models[i];
            }
        }
        // Without a dbase section, an empty table replaces the old one.
        db_.registrations_.assign(std::move(records));
        logLine("{:5} dbase records read", db_.registrations_.size());
        flushLog();
    }

    void fillCategoryTable() {
        static constexpr AircraftCategory kLookupOrder[] = {
            AircraftCategory::Large,      AircraftCategory::Heavy,    AircraftCategory::Buzjets,
            AircraftCategory::Rotorcraft, AircraftCategory::HighPerf,
        };
        auto& table = db_.categoryByIndex_;
        // Sized now, after all interning. Models interned later fall outside the table, and
        // category() returns Light for them.
        table.assign(db_.modelTable_.size(), AircraftCategory::Light);
        for (std::size_t i = 0; i < table.size(); ++i) {
            // The first set in lookup order wins, so a model in both the large and heavy sets is
            // Large, although heavy is read first.
            for (auto c : kLookupOrder) {
                if (db_.categoryIndices_[static_cast<int>(c)].count(static_cast<ModelIndex>(i))) {
                    table[i] = c;
                    break;
                }
            }
        }
    }

    ReferenceDatabase& db_;
    const pugi::xml_document& doc_;
};

bool ReferenceDatabase::load(const std::filesystem::path& encrypted) {
    std::error_code ec;
    // With an error code, exists does not throw; an error counts as the file being absent.
    if (!std::filesystem::exists(encrypted, ec))
        throw std::runtime_error(fmt::format("{} not available", encrypted.string()));
    auto plain = encrypted;
    // The plain XML goes next to the encrypted file under the same name, for example
    // input/dbase.xml.
    plain.replace_extension(".xml");
    if (!gf_streamDecrypt(encrypted, plain))
        throw std::runtime_error(fmt::format("{} stream decrypt failed", encrypted.string()));
    try {
        // The plain file is removed on every way out: after a result, a parse failure included,
        // and after an exception.
        bool ok = loadPlain(plain);
        removePlainFile(plain);
        return ok;
    } catch (...) {
        // The plain text of the shipped data never stays on disk.
        removePlainFile(plain);
        throw;
    }
}

bool ReferenceDatabase::loadPlain(const std::filesystem::path& xmlFile) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_file(xmlFile.c_str());
    // On a parse failure the loader does not run, so the database keeps its earlier content.
    if (!parsed) {
        logErrorLine("'{}' not read because of {}", xmlFile.string(), parsed.description());
        return false;
    }
    ReferenceDatabaseLoader(*this, doc).run();
    return true;
}

ReferenceDatabase& referenceDb() {
    // Created on the first call; the language makes the initialisation of a function-local static
    // thread-safe.
    static ReferenceDatabase db(modelCodes(), airlineCodes());
    return db;
}

// The path is relative to the current directory.
bool gf_readReferenceDatabase() { return referenceDb().load(std::filesystem::path("input") / "dbase.enc"); }

}  // namespace lks
