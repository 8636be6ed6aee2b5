/*
 * Builds the fleet the synthetic traffic draws from. load reads the reference database's
 * registration records when that library is built in and the file exists, keeping only records
 * that fit a role. Otherwise it returns the fixed built-in list. Each Fleet holds its entries and
 * a text naming their source; pick draws one entry, and callsign turns an entry into the name the
 * feed reports.
 */
#include "standin_fleet.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <optional>

#if __has_include("liveries/reference_db.h")
#include "liveries/reference_db.h"
// The database code below is compiled only when its header is found; without it, load always ends
// in the built-in list.
#define STANDIN_HAS_REFERENCE_DB 1
#endif

namespace standin {

namespace {

#ifdef STANDIN_HAS_REFERENCE_DB
// A civil registration: a nationality mark of letters (or a digit and a letter,
// as 9H-, 4X-), then letters and digits; no spaces.
bool civilRegistration(const std::string& r) {
    auto alpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    // Accepts 3 to 10 characters with a letter in the first or second place, so "9H-ABC" passes
    // and "12345" does not; the next check rejects anything but letters, digits and hyphens.
    if (r.size() < 3 || r.size() > 10 || !(alpha(r[0]) || alpha(r[1]))) return false;
    return std::all_of(r.begin(), r.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

// Airliners without an airline are VIP or leasing aircraft: left out, as are fast military types.
std::optional<Role> roleOf(lks::AircraftCategory c, bool hasAirline) {
    switch (c) {
    // Large and Heavy become roles only with an airline code; private ones yield no role and load
    // drops the record, as it does for every category not listed.
    case lks::AircraftCategory::Large: return hasAirline ? std::optional(Role::Airliner) : std::nullopt;
    case lks::AircraftCategory::Heavy: return hasAirline ? std::optional(Role::Heavy) : std::nullopt;
    case lks::AircraftCategory::Buzjets: return Role::Bizjet;
    case lks::AircraftCategory::Light: return Role::Light;
    case lks::AircraftCategory::Rotorcraft: return Role::Helicopter;
    default: return std::nullopt;
    }
}
#endif

}  // namespace

std::string FleetEntry::callsign(int flightNumber) const {
    // Example: airline "SWR" with 123 gives "SWR123"; a private "HB-JLT" gives "HBJLT", with the
    // hyphens dropped.
    if (!airline.empty()) return airline + std::to_string(flightNumber);
    std::string c;
    for (char ch : registration)
        if (ch != '-') c += ch;
    return c;
}

Fleet Fleet::of(std::vector<FleetEntry> entries, std::string source) {
    Fleet f;
    f.entries_ = std::move(entries);
    f.source_ = std::move(source);
    return f;
}

Fleet Fleet::builtIn() {
    Fleet f;
    f.source_ = "built-in list";
    // Entries without a fourth value take the default role Airliner.
    f.entries_ = {
        {"SWR", "A320", "HB-JLT"}, {"SWR", "A21N", "HB-JPA"}, {"SWR", "BCS3", "HB-JCA"}, {"SWR", "A333", "HB-JHA", Role::Heavy},
        {"SWR", "B77W", "HB-JNA", Role::Heavy}, {"EDW", "A320", "HB-JJN"}, {"DLH", "A321", "D-AIDA"}, {"DLH", "A20N", "D-AINA"},
        {"AFR", "A319", "F-GRHA"}, {"BAW", "A320", "G-EUUA"}, {"KLM", "B738", "PH-BXA"}, {"AUA", "A320", "OE-LBO"},
        {"EZY", "A320", "G-EZWA"}, {"UAE", "A388", "A6-EDA", Role::Heavy}, {"THY", "A321", "TC-JRA"}, {"SAS", "A20N", "SE-ROA"},
        {"CTN", "DH8D", "9A-CQA"}, {"HBL", "E190", "HB-JVL"}, {"QTR", "B77W", "A7-BAA", Role::Heavy}, {"UAL", "B763", "N641UA", Role::Heavy},
    };
    return f;
}

Fleet Fleet::load(const std::string& dbaseFile) {
#ifdef STANDIN_HAS_REFERENCE_DB
    try {
        if (std::filesystem::exists(dbaseFile)) {
            // Decrypting writes the plain file beside the encrypted one; use a private copy.
            const auto work = std::filesystem::temp_directory_path() /
                              ("feed-standin-" + std::to_string(::getpid()));
            // The directory name carries the process id, so concurrent runs do not share the copy.
            std::filesystem::create_directories(work);
            const auto copy = work / "dbase.enc";
            std::filesystem::copy_file(dbaseFile, copy, std::filesystem::copy_options::overwrite_existing);
            lks::CodeTable models("models"), airlines("airlines");
            models.intern("");
            airlines.intern("");
            lks::ReferenceDatabase db(models, airlines);
            const bool ok = db.load(copy);
            // The work directory is removed whether or not the load succeeded.
            std::filesystem::remove_all(work);
            if (ok) {
                Fleet f;
                f.source_ = dbaseFile;
                for (const auto& r : db.registrations().records()) {
                    // Records with no model or marked cargo are skipped, as are type designators
                    // that are empty or longer than four characters.
                    if (r.model == 0 || r.cargo) continue;
                    const auto airline = airlines.text(r.airline);
                    const auto type = models.text(r.model);
                    if (type.empty() || type.size() > 4) continue;
                    if (!civilRegistration(r.registration)) continue;  // military serials and odd entries
                    const auto role = roleOf(db.category(r.model), !airline.empty());
                    if (!role) continue;
                    // An airline code, when present, must be exactly three characters; an empty
                    // one means a private aircraft.
                    if (!airline.empty() && airline.size() != 3) continue;
                    f.entries_.push_back({std::string(airline), std::string(type), r.registration, *role});
                }
                // A database that loads but leaves no usable entry falls through to the built-in
                // list, like a failed load.
                if (!f.entries_.empty()) return f;
            }
        }
    } catch (const std::exception& e) {
        // Filesystem or database errors end here and also fall back to the built-in list.
        std::cerr << "feed-standin: reference database not usable: " << e.what() << "\n";
    }
#else
    (void)dbaseFile;
#endif
    std::cerr << "feed-standin: using the built-in fleet list\n";
    return builtIn();
}

const FleetEntry& Fleet::pick(std::mt19937& rng) const {
    // Expects at least one entry; each entry is equally likely.
    std::uniform_int_distribution<std::size_t> d(0, entries_.size() - 1);
    return entries_[d(rng)];
}

}  // namespace standin
