// A livery folder written the way add-on publishers and community painters
// write theirs (installed_pack/), scanned against the shipped reference data,
// and the livery each of a set of live aircraft gets from it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <iostream>
#include <map>
#include <regex>

#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/text_encoding.h"
#include "liveries/cargo_role.h"
#include "liveries/livery_index.h"
#include "liveries/livery_matcher.h"
#include "liveries/livery_scan.h"
#include "support/test_support.h"

namespace lks {
namespace {

namespace fs = std::filesystem;

// The packs ship only their aircraft.cfg files here; the model and texture
// folders and .air files they name are laid out beside each copy.
void layOutPack(const fs::path& from, const fs::path& to) {
    // Copies the pack, then creates whatever each aircraft.cfg names, so the scan finds every
    // referenced file present.
    fs::copy(from, to, fs::copy_options::recursive);
    // Matches a whole line with optional blanks and ignores the key's case; the lazy value group
    // followed by \s* drops trailing blanks, so "  Texture = SWR  " gives name Texture and value
    // SWR.
    static const std::regex key(R"(\s*(model|texture|sim)\s*=\s*(.*?)\s*)", std::regex::icase);
    for (const auto& entry : fs::recursive_directory_iterator(to)) {
        if (entry.path().filename() != "aircraft.cfg") continue;
        fs::path folder = entry.path().parent_path();
        for (const auto& line : readTextFile(entry.path())) {
            std::smatch m;
            if (!std::regex_match(line, m, key)) continue;
            std::string name = m[1].str(), value = m[2].str();
            // Lower-casing the key makes "Model=" and "model=" lead to the same folder name.
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name == "sim") {
                test::writeFile(folder / (value + ".air"), "air");
            } else {
                // model=X or texture=X needs a folder model.X or texture.X beside the cfg; an
                // empty value means the plain model or texture folder.
                fs::create_directories(folder / (value.empty() ? name : name + "." + value));
            }
        }
    }
}

// Each test gets a fresh temporary program folder holding the shipped reference database, the
// laid-out pack, and the livery index built from scanning it.
class InstalledPack : public testing::Test {
protected:
    void SetUp() override {
        shipped = test::sourceDir() / "data" / "input";
        // GTEST_SKIP here skips the test body, so a checkout without the shipped data file does
        // not fail.
        if (!fs::exists(shipped / "dbase.enc")) GTEST_SKIP() << "no shipped dbase.enc";
        // Parameters are global: they are reset and pointed into the temp folder before the scan
        // reads them, and reset again in TearDown so later tests start from defaults.
        resetParametersToDefaults();
        setParametersPath(program / "parameters.xml");
        paths.root = program.path();
        fs::create_directories(paths.input());
        fs::copy_file(shipped / "dbase.enc", program / "dbase.enc");
        if (fs::exists(shipped / "AIG-regcodes.enc")) fs::copy_file(shipped / "AIG-regcodes.enc", paths.aigEncrypted());
        // A failed ASSERT in SetUp stops the test before its body runs, so the body never sees a
        // null index or an unloaded database.
        ASSERT_TRUE(db.load(program / "dbase.enc"));
        layOutPack(test::sourceDir() / "tests" / "liveries" / "installed_pack", program / "pack");
        // The scan reads the livery folder and LIG_PRIORITIZE as set here; the index is built only
        // after the scan has returned Saved.
        params::lfolder[0].set((program / "pack").string());
        params::LIG_PRIORITIZE.set(false);
        ASSERT_EQ(gf_scanLiveries(db, paths, 2), ScanOutcome::Saved);
        index = LiveryIndex::build(db, paths);
    }
    void TearDown() override { resetParametersToDefaults(); }

    // Reads a report the scan wrote into the info folder; a missing report gives an empty string,
    // so a substring check on it simply fails.
    std::string report(const char* name) {
        fs::path p = paths.info() / name;
        return fs::exists(p) ? test::readFile(p) : std::string();
    }
    // Linear search by exact title over the built index; null means no such livery, which tests
    // use to assert that one was not installed.
    const Livery* livery(std::string_view title) const {
        for (const auto& l : index->liveries()) {
            if (l.title == title) return &l;
        }
        return nullptr;
    }

    test::CapturedLog log;
    test::TempDir program;
    fs::path shipped;
    LiveryPaths paths;
    // Declared before db, which is built from both tables, so they are constructed before it and
    // destroyed after it.
    CodeTable models{"models"}, airlines{"airlines"};
    ReferenceDatabase db{models, airlines};
    std::unique_ptr<LiveryIndex> index;
};

// One live aircraft: its airline and type codes, its registration (empty when unknown), the livery
// title the matcher must pick, and the reason printed when it picks another; "LONG" stands for
// kLongTitle.
struct LiveCase {
    const char* airline;
    const char* type;
    const char* registration;
    const char* livery;  // empty: none
    const char* why;
};

// clang-format off
const LiveCase kLiveCases[] = {
    {"CSS", "B763", "B-220T",  "SF Airlines Boeing 767-300BCF B-220R", "its registration record flies cargo; the freighter livery of its airline"},
    {"CSS", "B763", "",        "SF Airlines Boeing 767-300BCF B-220R", "SF Airlines is a freight airline"},
    {"AHK", "A333", "B-LDV",   "Air Hong Kong Airbus A330-300P2F B-LDU", "freight airline; atc_model A330 stands for the A330-300"},
    {"MNB", "A333", "TC-MCN",  "MNG Airlines Airbus A330-300P2F TC-MCM", "freight airline, freighter livery only"},
    {"AZG", "B744", "4K-BCH",  "Boeing 747-4EVF Silk Way West Airlines 4K-SW888", "freight airline; atc_model B747 stands for the 747-400"},
    {"CYZ", "B738", "",        "Boeing 737-800BCF China Postal Airlines B-222T", "freight airline"},
    {"ABR", "B738", "EI-AZA",  "Boeing 737-800SF ASL Airlines Ireland EI-FXA", "freight airline"},
    {"DHA", "B752", "OE-LNB",  "DHL Air Austria Boeing 757-223PCF OE-LNZ", "freight airline; atc_model B757 stands for the 757-200"},
    {"CPA", "B748", "B-LJB",   "Boeing 747-867F Cathay Pacific Cargo B-LJA", "a passenger flight of an airline with only a freighter livery of the type takes it"},
    {"THY", "A333", "TC-JNB",  "Turkish Airlines Airbus A330-303 TC-JNA", "passenger flight: the passenger livery, not the freighter of the same airline and type"},
    {"THY", "A333", "TC-JOO",  "Turkish Cargo Airbus A330-300P2F TC-JOO", "its own registration"},
    {"QTR", "B77L", "A7-BFZ",  "Qatar Airways Cargo Boeing 777F A7-BFA", "Qatar's 777F"},
    {"QTR", "A359", "A7-ALB",  "Qatar Airways Airbus A350-941 A7-ALA", "atc_model A350 stands for the A350-900"},
    {"GEC", "B77L", "D-ALFJ",  "Boeing 777F Lufthansa Cargo D-ALFA", "freight airline with a freight word in its name"},
    {"BOX", "B77L", "D-AALT",  "Boeing 777-FZN AeroLogic D-AALA", "freight airline without a freight word"},
    {"FDX", "MD11", "N583FE",  "FedEx Express MD-11F N582FE", "integrator"},
    {"UPS", "B748", "N606UP",  "UPS Boeing 747-8F N605UP", "integrator"},
    {"SFR", "B738", "ZS-SJV",  "Boeing 737-8K5 FlySafair ZS-FGF", "FlySafair flies passengers; its livery stays a passenger livery"},
    {"DLH", "B744", "D-ABVN",  "Boeing 747-430 Lufthansa D-ABVM", "atc_model B747 stands for the 747-400"},
    {"UAE", "A388", "A6-EVM",  "Emirates Airbus A380-861 A6-EDA", "atc_model A380 stands for the A380-800"},
    {"BAW", "B77W", "G-STBB",  "British Airways Boeing 777-336ER G-STBA", "atc_model B777 stands for the 777-300ER"},
    {"DAL", "MD88", "N901DE",  "Delta Air Lines MD-88 N900DE", "atc_model MD80 stands for an MD-80 series type"},
    {"DAL", "B763", "N172DN",  "Delta Air Lines Boeing 767-332ER N171DN", "passenger airline, passenger livery"},
    {"ICE", "B752", "TF-LLL",  "Icelandair Boeing 757-256 TF-FIA", "atc_model B757 stands for the 757-200"},
    {"UTY", "F100", "VH-UQX",  "Fokker 100 Alliance Airlines VH-UQW", "the Fokker 100 is an airliner"},
    {"RPA", "E75L", "N449YX",  "Embraer 175 American Eagle Republic N401YX", "atc_model E175 stands for the long-wing E175"},
    {"CLH", "CRJ9", "D-ACNB",  "Bombardier CRJ-900 Lufthansa CityLine D-ACNA", "atc_model CRJ900 stands for the CRJ9"},
    {"POE", "DH8D", "C-GLQC",  "Bombardier Dash 8 Q400 Porter Airlines C-GLQB", "atc_model DHC8 stands for the Q400"},
    {"SWR", "BCS3", "HB-JCB",  "Airbus A220-300 Swiss HB-JCA", "atc_model A220 stands for the A220-300"},
    {"UAL", "B789", "N38955",  "United Airlines Boeing 787-9 Dreamliner 2019 Edition N38950", "atc_model B787 stands for the 787-9"},
    {"SWR", "A320", "HB-IJL",  "Airbus A320-214 Swiss International Air Lines HB-IJK", "UTF-16 file with a byte-order mark"},
    {"EZY", "A319", "OE-LKY",  "Airbus A319-111 easyJet G-EZBA", "UTF-16 file without a byte-order mark"},
    {"AUA", "A320", "OE-LBP",  "Airbus A320-214 Austrian Airlines OE-LBO", "UTF-16 file with a stray last byte"},
    {"AFR", "A321", "F-GTAY",  "Airbus A321-211 Air France F-GTAZ", "big-endian UTF-16 file"},
    {"RYR", "B738", "EI-IGE",  "Ryanair Boeing 737-8AS EI-DCL 2019 Edition", "atc_model B737 is the 737-700, similar to its 737-800"},
    {"NSZ", "B738", "SE-RPH",  "Norwegian Air Sweden 737-800 SE-RPF", "atc_model written in lower case"},
    {"AFL", "A320", "RA-73167", "Airbus A320 Generic House Colours", "its own livery's title cannot be given to the simulator; the type's generic"},
    {"IBE", "A320", "EC-LUC",  "Airbus A320 Generic House Colours", "no livery of its own: the type's generic"},
    {"VLG", "A320", "EC-ODJ",  "Airbus A320-214 Vueling EC-MLD", "own livery"},
    {"WZZ", "A21N", "HA-LVB",  "Airbus A321neo Wizz Air HA-LVA", "own livery"},
    {"DLH", "A20N", "D-AINB",  "Airbus A320neo Lufthansa D-AINA (2018 delivery)", "own livery, year in the title"},
    {"VTA", "AT75", "F-OIQO",  "LONG",  "a long accented title fits the simulator's 255 bytes"},
    {"CUA", "AT75", "B-3112",  "", "its only livery's title cannot be given to the simulator, and an airliner takes no other airline's livery"},
    {"PVT", "C172", "N12345",  "Cessna 172 2020 Edition", "a private Cessna; the year in the title names no aircraft"},
    {"PVT", "GLF5", "N550GV",  "Gulfstream G550 2022 Private", "a private Gulfstream; the year in the title names no aircraft"},
    {"CPA", "A333", "B-HLN",   "Airbus A330-342 Cathay Pacific B-HLM", "the registration in the title is Cathay's A330"},
    {"DLH", "B789", "D-ABPA",  "Lufthansa Boeing 787-9 D-ABPA Berlin", "the livery whose title carries its registration"},
    {"DLH", "B789", "D-ABPB",  "Lufthansa Boeing 787-9 Dreamliner", "own livery"},
    {"KLM", "B738", "PH-BXA",  "Boeing 737-800 KLM Royal Dutch Airlines PH-BXA", "its own registration"},
    {"KLM", "B738", "PH-BXC",  "Boeing 737-800 KLM Royal Dutch Airlines PH-BXA", "own livery"},
    {"SWA", "B38M", "N8702Q",  "Southwest Airlines Boeing 737 MAX 8 N8701Q", "own livery"},
    {"KLC", "E190", "PH-EZB",  "Embraer 190 KLM Cityhopper PH-EZA", "own livery"},
    {"BCS", "A306", "D-AEAC",  "Airbus A300B4-622R(F) DHL European Air Transport D-AEAB", "freight airline"},
    {"LOG", "SF34", "G-LGNB",  "Saab 340B Loganair G-LGNA", "own livery"},
    {"IBB", "AT76", "EC-MNO",  "ATR 72-600 Binter Canarias EC-MNN", "own livery"},
};
// clang-format on

const std::string kLongTitle = [] {
    // Built in code because it repeats one sequence 110 times; as written it is 293 bytes (43 +
    // 220 + 30), above 255, yet its case expects the livery to be chosen.
    std::string t = "A\xC3\xA9rospatiale ATR 72-500 Air Tahiti F-OIQN ";
    for (int i = 0; i < 110; ++i) t += "\xC3\xA9";
    // The literal is split because a \x escape takes every following hex digit, and both "d" and
    // "c" are hex digits.
    return t + " \xC3\xA9" "dition sp\xC3\xA9" "ciale Tahiti Nui";
}();

// Buckets for the printed measure: the livery of the aircraft's own airline, the ZZZ livery of the
// same model, any other livery, or nothing sendable.
enum class Outcome { OwnAirline, TypeGeneric, Other, Nothing };

// Each case interns its codes into the fixture's tables, takes category and cargo role from the
// reference database as a live aircraft would, then asks the matcher; the chosen title must match
// exactly.
TEST_F(InstalledPack, EachLiveAircraftGetsTheLiveryItShould) {
    MatchBook book;
    LiveryMatcher matcher(*index, db, book, MatchSettings{4, false});
    std::map<Outcome, int> outcomes;
    for (const auto& c : kLiveCases) {
        std::string expected = std::string(c.livery) == "LONG" ? kLongTitle : c.livery;
        MatchAircraft ac;
        ac.airline = airlines.intern(c.airline);
        ac.model = models.intern(c.type);
        ac.registration = c.registration;
        ac.category = db.category(ac.model);
        ac.cargo = isCargoFlight(db, ac.airline, ac.model, ac.registration);
        matcher.matchLive(ac);
        EXPECT_EQ(std::string(ac.livery), expected) << c.airline << " " << c.type << " " << c.registration << ": "
                                                    << c.why;
        // The chosen livery is looked up by title for classification; a title that does not
        // convert to Windows-1252 counts as Nothing even though a livery was picked.
        const Livery* chosen = ac.livery.empty() ? nullptr : livery(ac.livery);
        std::string text;
        bool sendable = chosen && utf8ToWindows1252(chosen->title, text);
        // The checks run in order, so a livery of the aircraft's own airline counts as OwnAirline
        // before ZZZ and model are looked at.
        Outcome o = !sendable                      ? Outcome::Nothing
                    : chosen->airline == ac.airline ? Outcome::OwnAirline
                    : airlines.text(chosen->airline) == "ZZZ" && chosen->model == ac.model ? Outcome::TypeGeneric
                                                                                            : Outcome::Other;
        ++outcomes[o];
    }
    // The percentages are only printed; no expectation depends on them, so changing the matcher's
    // preferences changes this line but not the test result.
    double n = static_cast<double>(std::size(kLiveCases));
    std::cout << fmt::format("[ measure  ] {} live aircraft: own airline {:.0f} %, same-type generic {:.0f} %, "
                             "other {:.0f} %, nothing {:.0f} %\n",
                             std::size(kLiveCases), 100 * outcomes[Outcome::OwnAirline] / n,
                             100 * outcomes[Outcome::TypeGeneric] / n, 100 * outcomes[Outcome::Other] / n,
                             100 * outcomes[Outcome::Nothing] / n);
}

// Checks what the scan stored for chosen titles: airline, model and cargo flag, as the pack's
// files give them, independently of any live matching.
TEST_F(InstalledPack, LiveriesKeepTheAirlineTypeAndRoleTheirFilesGive) {
    struct Case {
        const char* title;
        const char* airline;
        const char* type;
        bool cargo;
    } cases[] = {
        {"Boeing 737-8K5 FlySafair ZS-FGF", "SFR", "B738", false},
        {"SF Airlines Boeing 767-300BCF B-220R", "CSS", "B763", true},
        {"Turkish Airlines Airbus A330-303 TC-JNA", "THY", "A333", false},
        {"Turkish Cargo Airbus A330-300P2F TC-JOO", "THY", "A333", true},
        {"Boeing 747-430 Lufthansa D-ABVM", "DLH", "B744", false},
        {"Fokker 100 Alliance Airlines VH-UQW", "UTY", "F100", false},
        {"Cessna 172 2020 Edition", "PVT", "C172", false},
        {"Gulfstream G550 2022 Private", "PVT", "GLF5", false},
        {"Airbus A330-342 Cathay Pacific B-HLM", "CPA", "A333", false},
        {"Airbus A330-342 Cathay Pacific old colours B-HLM2", "PVT", "A333", false},
    };
    for (const auto& c : cases) {
        const Livery* l = livery(c.title);
        // The B-HLM2 row stays in the table to record that this PVT heavy, having no airline or
        // registration of its own, must be left out by the scan.
        if (std::string_view(c.title).find("B-HLM2") != std::string_view::npos) {
            EXPECT_EQ(l, nullptr) << c.title << ": a heavy without airline or registration is not installed";
            continue;
        }
        // ASSERT stops this case before the null livery would be dereferenced below.
        ASSERT_NE(l, nullptr) << c.title;
        EXPECT_EQ(airlines.text(l->airline), c.airline) << c.title;
        EXPECT_EQ(models.text(l->model), c.type) << c.title;
        EXPECT_EQ(l->cargo, c.cargo) << c.title;
    }
    EXPECT_EQ(livery("Boeing 747-8 BBJ"), nullptr) << "a heavy without airline or registration";
    // The pack holds a file that leads the scan to mention Windows-1252 in its incomplete-sections
    // report and a B747 model fix in its fixes report; both reports must say so.
    EXPECT_THAT(report("IncompleFltsimSections.txt"), testing::HasSubstr("Windows-1252"));
    EXPECT_THAT(report("Fixes.txt"), testing::HasSubstr("Model fix: B747 found in"));
}

}  // namespace
}  // namespace lks
