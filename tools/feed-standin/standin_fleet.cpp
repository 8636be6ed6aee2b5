#include "standin_fleet.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>

#if __has_include("liveries/reference_db.h")
#include "liveries/reference_db.h"
#define STANDIN_HAS_REFERENCE_DB 1
#endif

namespace standin {

Fleet Fleet::builtIn() {
    Fleet f;
    f.source_ = "built-in list";
    f.entries_ = {
        {"SWR", "A320", "HB-JLT"}, {"SWR", "A21N", "HB-JPA"}, {"SWR", "BCS3", "HB-JCA"}, {"SWR", "A333", "HB-JHA"},
        {"SWR", "B77W", "HB-JNA"}, {"EDW", "A320", "HB-JJN"}, {"DLH", "A321", "D-AIDA"}, {"DLH", "A20N", "D-AINA"},
        {"AFR", "A319", "F-GRHA"}, {"BAW", "A320", "G-EUUA"}, {"KLM", "B738", "PH-BXA"}, {"AUA", "A320", "OE-LBO"},
        {"EZY", "A320", "G-EZWA"}, {"UAE", "A388", "A6-EDA"}, {"THY", "A321", "TC-JRA"}, {"SAS", "A20N", "SE-ROA"},
        {"CTN", "DH8D", "9A-CQA"}, {"HBL", "E190", "HB-JVL"}, {"QTR", "B77W", "A7-BAA"}, {"UAL", "B763", "N641UA"},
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
            std::filesystem::create_directories(work);
            const auto copy = work / "dbase.enc";
            std::filesystem::copy_file(dbaseFile, copy, std::filesystem::copy_options::overwrite_existing);
            lks::CodeTable models("models"), airlines("airlines");
            models.intern("");
            airlines.intern("");
            lks::ReferenceDatabase db(models, airlines);
            const bool ok = db.load(copy);
            std::filesystem::remove_all(work);
            if (ok) {
                Fleet f;
                f.source_ = dbaseFile;
                for (const auto& r : db.registrations().records()) {
                    if (r.airline == 0 || r.model == 0 || r.cargo) continue;
                    const auto airline = airlines.text(r.airline);
                    const auto type = models.text(r.model);
                    if (airline.size() != 3 || type.empty() || type.size() > 4 || r.registration.size() > 12) continue;
                    f.entries_.push_back({std::string(airline), std::string(type), r.registration});
                }
                if (!f.entries_.empty()) return f;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "feed-standin: reference database not usable: " << e.what() << "\n";
    }
#else
    (void)dbaseFile;
#endif
    std::cerr << "feed-standin: using the built-in fleet list\n";
    return builtIn();
}

const FleetEntry& Fleet::pick(std::mt19937& rng) const {
    std::uniform_int_distribution<std::size_t> d(0, entries_.size() - 1);
    return entries_[d(rng)];
}

}  // namespace standin
