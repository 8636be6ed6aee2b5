/*
 * Tests the livery matcher through a fixture that builds a small index from hand-made liveries and
 * then matches aircraft with freshly created LiveryMatcher objects. Each matcher shares the
 * fixture's MatchBook, which counts matches per ladder step and records refused titles and
 * unmatched aircraft. Tests clear the book before each case, because stepOf reads the first step
 * that has a count. Other tests cover the cargo-role decision, fallbacks to freighter, substitute
 * and category models, special and refused titles, and the switching off of optional categories
 * that have no liveries when the index is built.
 */
#include "liveries/livery_matcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/parameter_file.h"
#include "core/parameters.h"
#include "liveries/cargo_role.h"
#include "livery_fixture.h"

namespace lks {
namespace {

namespace fs = std::filesystem;

class LiveryMatcherTest : public testing::Test {
protected:
    // Parameters are reset and saved into the temporary folder, because building the index can
    // change and write them. The myRegcodes folder is created so that tests can drop a codes.txt
    // into it before buildIndex.
    void SetUp() override {
        resetParametersToDefaults();
        setParametersPath(program / "parameters.xml");
        paths.root = program.path();
        fs::create_directories(paths.myRegcodes());
    }
    void TearDown() override { resetParametersToDefaults(); }

    // Appends a livery with priority 0; the airline and model codes are interned into the
    // fixture's shared tables.
    void add(const char* airline, const char* model, std::string title, bool cargo = false, std::string reg = "") {
        liveries.push_back(Livery{std::move(title), std::move(reg), ref.airlines().intern(airline),
                                  ref.models().intern(model), 0, cargo});
    }
    void buildIndex() {
        // Orders liveries by airline code text, then by model text, as sortLiveries does in the
        // scan tests. Because the sort is stable, titles of the same pair keep their insertion
        // order, which the "first title that is not special" check relies on.
        std::stable_sort(liveries.begin(), liveries.end(), [&](const Livery& a, const Livery& b) {
            auto x = ref.airlines().text(a.airline), y = ref.airlines().text(b.airline);
            return x != y ? x < y : ref.models().text(a.model) < ref.models().text(b.model);
        });
        index = LiveryIndex::build(ref.db(), paths, liveries);
    }
    // Builds a live aircraft whose category comes from the reference database for its model, with
    // a fixed callsign; tests may overwrite the category afterwards.
    MatchAircraft aircraft(const char* airline, const char* model, std::string reg = "", bool cargo = false) {
        MatchAircraft ac;
        ac.airline = ref.airlines().intern(airline);
        ac.model = ref.models().intern(model);
        ac.category = ref.db().category(ac.model);
        ac.registration = std::move(reg);
        ac.cargo = cargo;
        ac.callsign = "TEST1";
        return ac;
    }
    // A new matcher is created on every call, but all of them write into the same book, so its
    // counts accumulate until book.clear().
    LiveryMatcher matcher(int depth = 4, bool random = false) {
        return LiveryMatcher(*index, ref.db(), book, MatchSettings{depth, random});
    }
    // The step that matched, -1 for none.
    int stepOf(const MatchAircraft& ac) {
        // Returns the lowest step with a nonzero count, which is right only when the book was
        // cleared before the match. The value -2 flags a livery that was set without any step
        // being counted.
        for (int s = 0; s < kMatchSteps; ++s) {
            if (book.stepCount(s) > 0) return s;
        }
        return ac.livery.empty() ? -1 : -2;
    }

    test::CapturedLog log;
    test::TempDir program;
    test::RefDbFixture ref;
    LiveryPaths paths;
    std::vector<Livery> liveries;
    std::unique_ptr<LiveryIndex> index;
    MatchBook book;
};

struct LadderCase {
    const char* name;
    const char* airline;
    const char* model;
    const char* registration;
    bool cargo;
    int depth;
    const char* title;  // "" for no match
    int step;           // -1 for no match
};

// Walks the matching ladder: steps 0 and 1 use registrations, 2 the own airline and model, 3 a
// similar model, 4 a generic livery, 5 and 6 wider fallbacks. Each case also fixes the search
// depth that limits how far down the ladder the matcher goes.
TEST_F(LiveryMatcherTest, LadderSteps) {
    add("SWR", "A320", "Swiss A320");
    add("SWR", "A320", "Swiss A320 HB-JLT", false, "HB-JLT");
    add("FDX", "B77W", "FedEx 777F", true);
    add("ZZZ", "C172", "Generic Cessna");
    add("DLH", "C172", "Lufthansa club Cessna");
    add("DLH", "B744", "Lufthansa 747");
    add("BAW", "A20N", "BA neo");
    add("DLH", "C25A", "Lufthansa Citation");
    add("DLH", "A320", "Lufthansa A320");
    add("SWR", "A320", "Swiss A320 HB-JLU");
    // Each line maps a title to its registrations: "Swiss A320" gets HB-JLA and HB-JLB, and "Swiss
    // A320 HB-JLU" gets HB-JLU.
    test::writeFile(paths.myRegcodes() / "codes.txt", "Swiss A320;HB-JLA,HB-JLB\nSwiss A320 HB-JLU;HB-JLU\n");
    buildIndex();

    // Worked traces: HB-JLU belongs to one title only, so it matches at step 0. An EZY A320
    // registered D-AIBL gets the Lufthansa A320 at step 2, through the registration's record. A
    // BAW A321 only reaches the A20N "BA neo" at step 3, so at depth 2 it stays unmatched. The BAW
    // 747 finds nothing at depth 4, because only DLH has one and a heavy never falls through to
    // steps 5 and 6.
    const LadderCase cases[] = {
        {"registration with a unique livery", "SWR", "A320", "HB-JLU", false, 1, "Swiss A320 HB-JLU", 0},
        {"in-line registration", "SWR", "A320", "HB-JLT", false, 1, "Swiss A320 HB-JLT", 1},
        {"registration shared by several", "SWR", "A320", "HB-JLA", false, 4, "Swiss A320", 1},
        {"depth 1 tries the registration only", "SWR", "A320", "HB-XYZ", false, 1, "", -1},
        {"own airline and model", "SWR", "A320", "", false, 2, "Swiss A320", 2},
        {"cargo falls back to passenger", "SWR", "A320", "", true, 2, "Swiss A320", 2},
        {"registration record's airline", "EZY", "A320", "D-AIBL", false, 2, "Lufthansa A320", 2},
        {"similar model of the own airline", "BAW", "A321", "", false, 3, "BA neo", 3},
        {"similar model needs depth 3", "BAW", "A321", "", false, 2, "", -1},
        {"private aircraft take the generic", "PVT", "C172", "", false, 2, "Generic Cessna", 4},
        {"generic at depth 4", "SWR", "C172", "", false, 4, "Generic Cessna", 4},
        {"light aircraft: any airline", "SWR", "EC35", "", false, 4, "", -1},
        {"heavy never reaches steps 5 and 6", "BAW", "B744", "", false, 4, "", -1},
        {"heavy of the own airline", "DLH", "B744", "", false, 4, "Lufthansa 747", 2},
        {"buzjet: any airline", "SWR", "C25A", "", false, 3, "Lufthansa Citation", 5},
    };
    // Each case starts with an empty book and a matcher of its own depth, so stepOf sees only that
    // case's step.
    for (const auto& c : cases) {
        book.clear();
        auto ac = aircraft(c.airline, c.model, c.registration, c.cargo);
        bool matched = matcher(c.depth).matchLive(ac);
        EXPECT_EQ(matched, c.step >= 0) << c.name;
        EXPECT_EQ(ac.livery, c.title) << c.name;
        EXPECT_EQ(stepOf(ac), c.step) << c.name;
    }
}

// The cargo role comes from the registration's record first, then from the operator, then from the
// aircraft type. So HB-JLT's passenger record outweighs FedEx as a freight operator, while an
// unknown N999 on a passenger airline and type is not cargo.
TEST_F(LiveryMatcherTest, CargoRoleFromRecordThenOperatorThenType) {
    struct Case {
        const char* airline;
        const char* model;
        const char* registration;
        bool cargo;
        const char* why;
    } cases[] = {
        {"SWR", "C172", "HB-ABC", true, "the registration record flies cargo"},
        {"FDX", "A320", "HB-JLT", false, "the record's passenger role beats the freight operator"},
        {"FDX", "A320", "", true, "freight operator"},
        {"SWR", "B744", "", true, "freighter-only type"},
        {"SWR", "A320", "N999", false, "no record, passenger airline and type"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isCargoFlight(ref.db(), ref.airlines().intern(c.airline), ref.models().intern(c.model),
                                c.registration),
                  c.cargo)
            << c.why;
    }
}

// A passenger aircraft whose airline only has a freighter livery of the model takes it at step 2,
// ahead of a generic at step 4. It is also chosen ahead of a similar model of the same airline at
// step 3, as the DLH A320 case shows.
TEST_F(LiveryMatcherTest, PassengerAircraftWearTheirAirlinesFreighterBeforeAGeneric) {
    add("SWR", "B77W", "Swiss 777 freighter", true);
    add("ZZZ", "B77W", "Generic 777");
    add("DLH", "A320", "Lufthansa A320 freighter", true);
    add("DLH", "A321", "Lufthansa A321");
    buildIndex();
    struct Case {
        const char* airline;
        const char* model;
        const char* title;
        int step;
    } cases[] = {
        {"SWR", "B77W", "Swiss 777 freighter", 2},
        {"BAW", "B77W", "Generic 777", 4},
        {"DLH", "A320", "Lufthansa A320 freighter", 2},  // before the similar A321 of step 3
    };
    for (const auto& c : cases) {
        book.clear();
        auto ac = aircraft(c.airline, c.model);
        matcher().matchLive(ac);
        EXPECT_EQ(ac.livery, c.title) << c.airline << " " << c.model;
        EXPECT_EQ(stepOf(ac), c.step) << c.airline << " " << c.model;
    }
}

TEST_F(LiveryMatcherTest, LightAircraftReachSubstitutesAndCategoryModels) {
    add("DLH", "C172", "Lufthansa club Cessna");
    add("SWR", "A20N", "Swiss neo");
    buildIndex();
    // No livery of the model anywhere: a light aircraft takes a model of its class (step 6).
    auto light = aircraft("BAW", "ZZ01", "", false);
    light.category = AircraftCategory::Light;
    EXPECT_TRUE(matcher().matchLive(light));
    EXPECT_EQ(light.livery, "Lufthansa club Cessna");
    EXPECT_EQ(book.stepCount(6), 1u);

    // An empty class list makes step 6 fail instead of reading past it.
    auto jet = aircraft("BAW", "C25A");
    EXPECT_FALSE(matcher().matchLive(jet));
    EXPECT_THAT(book.noMatchLines(), testing::Contains(testing::HasSubstr("BAW C25A")));

    // A parked aircraft takes a similar model of its airline whatever its class.
    auto parked = aircraft("SWR", "A321");
    parked.category = AircraftCategory::Heavy;
    EXPECT_TRUE(matcher().matchStatic(parked));
    EXPECT_EQ(parked.livery, "Swiss neo");
    EXPECT_TRUE(matcher().matchStatic(parked)) << "a parked aircraft keeps its title";
    EXPECT_TRUE(log.contains(" =s= Swiss neo"));
}

TEST_F(LiveryMatcherTest, SpecialTitlesRandomAndRefusedTitles) {
    add("SWR", "A320", "Swiss special");
    add("SWR", "A320", "Swiss second");
    add("SWR", "A320", "Swiss third");
    // Listing "Swiss special" with a registration makes it a special title, which general matches
    // for SWR A320 then pass over.
    test::writeFile(paths.myRegcodes() / "codes.txt", "Swiss special;HB-IJK\n");
    buildIndex();

    // With random choice off, every one of the 20 matches returns the same first non-special title
    // in index order.
    for (int i = 0; i < 20; ++i) {
        auto ac = aircraft("SWR", "A320");
        ASSERT_TRUE(matcher(4, false).matchLive(ac));
        EXPECT_EQ(ac.livery, "Swiss second") << "RANDOM off: the first title that is not special";
    }
    std::set<std::string_view> seen;
    // With random choice on, the 200 draws must reach both non-special titles and never the
    // special one.
    for (int i = 0; i < 200; ++i) {
        auto ac = aircraft("SWR", "A320");
        ASSERT_TRUE(matcher(4, true).matchLive(ac));
        seen.insert(ac.livery);
    }
    EXPECT_THAT(seen, testing::UnorderedElementsAre("Swiss second", "Swiss third"));

    // After refusing "Swiss second" for the SWR A320 pair, random matches must never return it
    // again, and the book's summary lists the pair.
    EXPECT_EQ(book.addRefused("Swiss second", "SWR A320"), 1u);
    for (int i = 0; i < 200; ++i) {
        auto ac = aircraft("SWR", "A320");
        matcher(4, true).matchLive(ac);
        EXPECT_NE(ac.livery, "Swiss second");
    }
    auto summary = book.summaryLines();
    EXPECT_THAT(summary, testing::Contains("  SWR A320"));
    EXPECT_THAT(summary, testing::Contains("Matches at step: "));
}

// Building the index checks each optional category. Helicopters were enabled but no rotorcraft
// livery exists, so the switch is turned off, logged and saved to the parameters file. Light
// aircraft stay on because the Cessna livery exists.
TEST_F(LiveryMatcherTest, OptionalCategoriesWithoutLiveriesAreSwitchedOff) {
    add("SWR", "A320", "Swiss A320");
    add("DLH", "C172", "Lufthansa club Cessna");
    params::HELICOPTERS.set(true);
    params::LIGHT_AIRCRAFT.set(true);
    params::HIGH_PERF_AIRCRAFT.set(false);
    buildIndex();
    EXPECT_FALSE(params::HELICOPTERS.value());
    EXPECT_TRUE(params::LIGHT_AIRCRAFT.value());
    EXPECT_TRUE(log.contains("HELICOPTERS temporarily switched off because you do not have Helicopters installed"));
    EXPECT_TRUE(log.contains("Category Rotorcraft: No livery found"));
    EXPECT_TRUE(log.contains("Category Large: 1 pax liverie"));
    EXPECT_TRUE(log.contains("No generic liveries"));
    EXPECT_THAT(test::readFile(parametersPath()), testing::HasSubstr("HELICOPTERS"));
}

}  // namespace
}  // namespace lks
