// livery-gen: writes an installed-liveries tree (aircraft.cfg files with their
// model and texture folders and .air files) for the airlines and types that
// the shipped registration records and the demo traffic use, and optionally
// the matching AIG registration-code list (for the demo and the tests; the
// shipped registration codes hold real fleets, not these titles).
//
//   livery-gen <out-folder> [--dbase FILE] [--aig FILE]
//
// --dbase   the shipped reference database (default data/input/dbase.enc of
//           this source tree); its registration records decide which airline
//           and type pairs get a livery
// --aig     also write the plain AIG regcode list for these titles
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fleet_names.h"
#include "liveries/reference_db.h"

namespace fs = std::filesystem;
using livery_gen::airlineName;
using livery_gen::modelName;

namespace {

// One [fltsim.N] entry of an aircraft.cfg. An empty airline writes no parking codes, ZZZ marks a
// generic livery that gets an empty atc_airline, and a non-empty registration adds an atc_id line.
struct Section {
    std::string title;
    std::string airline;  // atc_parking_codes; empty for none
    std::string registration;
    bool cargo = false;
};

// Counts for one (airline, model) pair; whichever count is larger decides whether its livery is a
// cargo one, and registrations gathers those of at most 12 characters for titles.
struct Combo {
    std::vector<std::string> registrations;
    int cargo = 0;
    int passenger = 0;
};

// Airlines whose liveries carry registrations and regcodes: the big carriers
// round Zurich and the ones of the recorded flights.
const std::set<std::string> kMajorAirlines{
    "SWR", "EDW", "DLH", "BAW", "AFR", "KLM", "UAL", "DAL", "AAL", "EZY", "EJU", "EZS", "RYR", "UAE", "QTR",
    "THY", "AUA", "SAS", "HBL", "CTN", "ACA", "AEE", "CAI", "ENT", "VJT", "FDX", "UPS", "BCS", "DHK", "CLX"};

// Pairs the demo traffic needs even when the records miss them.
const std::vector<std::pair<const char*, const char*>> kBaseFleet{
    {"SWR", "A320"}, {"SWR", "A321"}, {"SWR", "A21N"}, {"SWR", "A20N"}, {"SWR", "BCS1"}, {"SWR", "BCS3"},
    {"SWR", "A333"}, {"SWR", "A343"}, {"SWR", "B77W"}, {"EDW", "A320"}, {"EDW", "A333"}, {"EDW", "A343"},
    {"DLH", "A320"}, {"DLH", "A321"}, {"DLH", "A20N"}, {"DLH", "A359"}, {"DLH", "B748"}, {"BAW", "A319"},
    {"BAW", "A320"}, {"BAW", "A321"}, {"BAW", "B772"}, {"AFR", "A319"}, {"AFR", "A320"}, {"AFR", "B77W"},
    {"KLM", "B738"}, {"KLM", "B77W"}, {"KLM", "E190"}, {"UAL", "B763"}, {"UAL", "B772"}, {"DAL", "A333"},
    {"DAL", "B763"}, {"AAL", "B738"}, {"AAL", "B772"}, {"EZY", "A319"}, {"EZY", "A320"}, {"EZS", "A320"},
    {"RYR", "B738"}, {"UAE", "A388"}, {"UAE", "B77W"}, {"QTR", "B77W"}, {"QTR", "A359"}, {"THY", "A321"},
    {"THY", "B738"}, {"AUA", "A320"}, {"AUA", "E195"}, {"SAS", "A20N"}, {"CTN", "DH8D"}, {"HBL", "E190"},
    {"HBL", "E295"}, {"ACA", "B77W"}, {"ACA", "A333"}, {"AEE", "A320"}, {"CAI", "B738"}, {"ENT", "B738"},
    {"VJT", "CL60"}, {"VJT", "GLEX"}, {"NJE", "C68A"}, {"EJA", "E55P"}};
// Freighter pairs; addBase raises their cargo count above the passenger count so they come out as
// cargo liveries.
const std::vector<std::pair<const char*, const char*>> kCargoFleet{
    {"FDX", "B77L"}, {"FDX", "MD11"}, {"FDX", "B763"}, {"UPS", "B763"}, {"UPS", "B744"}, {"UPS", "MD11"},
    {"BCS", "B752"}, {"BCS", "A306"}, {"DHK", "B752"}, {"DHK", "B763"}, {"CLX", "B744"}, {"CLX", "B748"},
    {"GEC", "B77L"}};
// Private and club aircraft, business jets and helicopters.
const std::vector<const char*> kPrivateModels{"C172", "C152", "C182", "P28A", "SR22", "DA40", "DA42", "PC12",
                                              "C208", "BE20", "C25A", "C56X", "CL35", "PC24", "EC35", "EC45",
                                              "AS50", "R44",  "B06",  "A109"};

// Prefixes LKS_ and turns every character other than a letter, digit or underscore into an
// underscore, so a code like F/A becomes LKS_F_A and cannot open a subfolder.
std::string folderName(const std::string& code) {
    std::string s = "LKS_" + code;
    for (char& c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
    }
    return s;
}

// Parent folders are created first, and the stream is checked after writing, so a failed open or
// write throws runtime_error; main does not catch it here, so it propagates out of main.
void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

// Escapes &, <, > and the double quote, which covers the double-quoted attribute values written
// below; apostrophes pass through.
std::string xmlEscape(const std::string& s) {
    std::string r;
    for (char c : s) {
        switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '"': r += "&quot;"; break;
            default: r += c;
        }
    }
    return r;
}

// Joins at most max entries with commas: {"A","B","C"} with max 2 gives A,B, and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& v, std::size_t max) {
    std::string s;
    for (std::size_t i = 0; i < v.size() && i < max; ++i) s += (i ? "," : "") + v[i];
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The database path defaults to the source tree's file through the build-time LKS_SOURCE_DIR.
    fs::path out, dbase = fs::path(LKS_SOURCE_DIR) / "data" / "input" / "dbase.enc", aig;
    // A value option must have a following argument; a lone --dbase at the end fails the i + 1
    // check and falls through to usage. The first argument not starting with -- becomes the output
    // folder, and a second such argument also ends in usage.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--dbase" && i + 1 < args.size()) {
            dbase = args[++i];
        } else if (args[i] == "--aig" && i + 1 < args.size()) {
            aig = args[++i];
        } else if (out.empty() && !args[i].starts_with("--")) {
            out = args[i];
        } else {
            std::cerr << "usage: livery-gen <out-folder> [--dbase FILE] [--aig FILE]\n";
            return 2;
        }
    }
    if (out.empty()) {
        std::cerr << "usage: livery-gen <out-folder> [--dbase FILE] [--aig FILE]\n";
        return 2;
    }

    // Decrypting writes the plain file beside the encrypted one: work on a private copy.
    lks::CodeTable models("models"), airlines("airlines");
    lks::ReferenceDatabase db(models, airlines);
    {
        // The folder is named after the process id so parallel runs do not share a copy; the
        // exception from load is caught before remove_all, so the copy is removed whether loading
        // succeeded, failed or threw.
        fs::path work = fs::temp_directory_path() / fmt::format("livery-gen-{}", ::getpid());
        fs::create_directories(work);
        fs::copy_file(dbase, work / "dbase.enc", fs::copy_options::overwrite_existing);
        bool ok = false;
        try {
            ok = db.load(work / "dbase.enc");
        } catch (const std::exception& e) {
            std::cerr << "livery-gen: " << e.what() << "\n";
        }
        fs::remove_all(work);
        // A false result and a caught exception both end here with exit code 1.
        if (!ok) {
            std::cerr << "livery-gen: cannot read the reference database " << dbase << "\n";
            return 1;
        }
    }

    std::map<std::pair<std::string, std::string>, Combo> combos;  // (airline, model)
    std::set<std::string> usedModels;
    std::map<std::string, std::vector<std::string>> privateRegs;  // model -> registrations without airline
    // Records with no model or an unknown one are skipped. A known model is marked used before the
    // airline is checked, so it gets a Generic livery even when its airline is rejected.
    // Airline-less records feed the private registrations, and records with longer registrations
    // are still counted but give no title.
    for (const auto& r : db.registrations().records()) {
        std::string a(airlines.text(r.airline)), m(models.text(r.model));
        if (m.empty() || !db.isKnownModel(m)) continue;
        usedModels.insert(m);
        if (a.empty()) {
            if (r.registration.size() <= 12) privateRegs[m].push_back(r.registration);
            continue;
        }
        if (!db.isKnownAirline(a)) continue;
        Combo& c = combos[{a, m}];
        if (r.registration.size() <= 12) c.registrations.push_back(r.registration);
        (r.cargo ? c.cargo : c.passenger) += 1;
    }
    // Base pairs guarantee a livery without records: a pair with no counts gets one passenger or
    // cargo count, and for cargo pairs cargo is then raised above passenger, e.g. cargo 0 and
    // passenger 5 become cargo 6.
    auto addBase = [&](const auto& list, bool cargo) {
        for (auto [a, m] : list) {
            if (!db.isKnownAirline(a) || !db.isKnownModel(m)) continue;
            usedModels.insert(m);
            Combo& c = combos[{a, m}];
            if (c.cargo + c.passenger == 0) (cargo ? c.cargo : c.passenger) = 1;
            if (cargo) c.cargo = std::max(c.cargo, c.passenger + 1);
        }
    };
    addBase(kBaseFleet, false);
    addBase(kCargoFleet, true);

    std::map<std::string, std::vector<Section>> byModel;
    std::string aigText =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!-- Registration codes of installed AI liveries: t = livery title as in its\n"
        "     aircraft.cfg, r = registrations wearing it (comma separated; none means\n"
        "     the title must not be used), s = the livery is reserved for them.\n"
        "     Written by tools/livery-gen for the liveries it generates. -->\n"
        "<root>\n<aig>\n";
    for (auto& [key, combo] : combos) {
        const auto& [a, m] = key;
        // A pair is cargo when freighters outnumber passenger aircraft or the database marks its
        // operator as a cargo one; " Cargo" then ends the base title, as in Boeing 777-200LR FedEx
        // Express Cargo.
        bool cargo = combo.cargo > combo.passenger || db.isCargoOperator(airlines.intern(a));
        std::string base = fmt::format("{} {}{}", modelName(m), airlineName(a), cargo ? " Cargo" : "");
        byModel[m].push_back({base, a, "", cargo});
        // Only major airlines with at least one short registration get registration liveries and
        // regcode entries; every other pair keeps just its base title.
        if (!kMajorAirlines.count(a) || combo.registrations.empty()) continue;
        // Two liveries with their own registration, the rest of the fleet on the plain one.
        std::sort(combo.registrations.begin(), combo.registrations.end());
        // After sorting, the first two registrations each get a title of base plus registration;
        // of these two, only the second is written to the regcode list, marked reserved.
        for (std::size_t i = 0; i < combo.registrations.size() && i < 2; ++i) {
            const std::string& reg = combo.registrations[i];
            std::string title = fmt::format("{} {}", base, reg);
            byModel[m].push_back({title, a, reg, cargo});
            if (i == 1) aigText += fmt::format("<l t=\"{}\" r=\"{}\" s=\"true\"/>\n", xmlEscape(title), reg);
        }
        // Registrations from the third on share the base title, and at most 12 of them go into its
        // r attribute: with 20 registrations, 18 remain and 12 are listed.
        if (combo.registrations.size() > 2) {
            std::vector<std::string> rest(combo.registrations.begin() + 2, combo.registrations.end());
            aigText += fmt::format("<l t=\"{}\" r=\"{}\" s=\"false\"/>\n", xmlEscape(base), joined(rest, 12));
        }
    }
    // Every used model also gets a Generic livery with the ZZZ placeholder airline.
    for (const std::string& m : usedModels) {
        byModel[m].push_back({fmt::format("{} Generic", modelName(m)), "ZZZ", "", false});
    }
    // Each private model gets a Private livery carrying the alphabetically first airline-less
    // registration when there is one, with PVT parking codes only if the database knows PVT;
    // privateRegs[m] creates an empty list for models without records. Its Generic entry may
    // repeat one added above and is dropped later.
    bool pvtKnown = db.isKnownAirline("PVT");
    for (const char* m : kPrivateModels) {
        if (!db.isKnownModel(m)) continue;
        auto& regs = privateRegs[m];
        std::sort(regs.begin(), regs.end());
        std::string reg = regs.empty() ? "" : regs.front();
        byModel[m].push_back({fmt::format("{} Private{}{}", modelName(m), reg.empty() ? "" : " ", reg),
                              pvtKnown ? "PVT" : "", reg, false});
        byModel[m].push_back({fmt::format("{} Generic", modelName(m)), "ZZZ", "", false});
    }
    // The test livery's r attribute is empty, which by the list's own header means the title must
    // not be used.
    if (db.isKnownModel("B744")) {
        byModel["B744"].push_back({"Boeing 747-400 Test Livery", "ZZZ", "", false});
        aigText += "<l t=\"Boeing 747-400 Test Livery\" r=\"\" s=\"false\"/>\n";
    }
    aigText += "</aig>\n</root>\n";

    // Two codes with one display name (E75L/E75S) must not share titles.
    std::map<std::string, std::string> ownerOfTitle;
    for (auto& [m, list] : byModel) {
        for (auto& s : list) {
            auto [it, added] = ownerOfTitle.try_emplace(s.title, m);
            if (!added && it->second != m) s.title += " (" + m + ")";
        }
    }

    std::size_t files = 0, sections = 0;
    std::string titles;
    fs::path airplanes = out / "SimObjects" / "Airplanes";
    for (auto& [m, list] : byModel) {
        // Duplicates (a private model also in the records) keep their first section.
        std::set<std::string> seen;
        // set::insert returns false as second for a title already seen, so every later repeat
        // within the model is erased.
        std::erase_if(list, [&](const Section& s) { return !seen.insert(s.title).second; });
        fs::path folder = airplanes / folderName(m);
        // Each model folder gets model.<code>, a placeholder .air file, and one texture.N folder
        // per section, numbered to match its fltsim index.
        fs::create_directories(folder / ("model." + m));
        writeText(folder / (m + ".air"), "generated flight model placeholder\n");
        std::string cfg;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Section& s = list[i];
            fs::create_directories(folder / fmt::format("texture.{}", i));
            cfg += fmt::format("[fltsim.{}]\ntitle={}\nsim={}\nmodel={}\ntexture={}\n", i, s.title, m, m, i);
            cfg += fmt::format("atc_airline={}\n", s.airline.empty() || s.airline == "ZZZ" ? "" : airlineName(s.airline));
            if (!s.airline.empty()) cfg += fmt::format("atc_parking_codes={}\n", s.airline);
            // Cargo liveries park at cargo spots, PVT ones at ramps, and all others, including ZZZ
            // generics, at gates or ramps.
            cfg += fmt::format("atc_parking_types={}\n", s.cargo ? "CARGO" : (s.airline == "PVT" ? "RAMP" : "GATE,RAMP"));
            if (!s.registration.empty()) cfg += fmt::format("atc_id={}\n", s.registration);
            cfg += "ui_manufacturer=Larkspan AI\n\n";
            titles += s.title + "\n";
        }
        // The [General] block follows all fltsim sections and gives the type by its display name.
        cfg += fmt::format("[General]\natc_type={}\natc_model={}\ncategory=airplane\n", modelName(m), m);
        writeText(folder / "aircraft.cfg", cfg);
        ++files;
        sections += list.size();
    }
    // livery-titles.txt lists every written title, one per line, in model order and then section
    // order; the regcode file is written only when --aig was given.
    writeText(out / "livery-titles.txt", titles);
    if (!aig.empty()) writeText(aig, aigText);
    std::cout << fmt::format("livery-gen: {} aircraft.cfg files, {} liveries in {}\n", files, sections,
                             airplanes.string());
    return 0;
}
