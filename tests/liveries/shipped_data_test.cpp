// What the shipped data files say about real aircraft and airlines: the facts
// a user's installation is matched against.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "liveries/reference_db.h"
#include "liveries/stream_decrypt.h"
#include "support/test_support.h"

namespace lks {
namespace {

namespace fs = std::filesystem;

// Shipped data lives under data/input in the source tree.
fs::path shippedFile(const char* name) { return test::sourceDir() / "data" / "input" / name; }

// The plain text of a shipped file.
std::string decrypted(const char* name, const test::TempDir& dir) {
    // Decrypts into the temp directory and returns "" on failure, which the callers' non-empty
    // checks turn into a test failure.
    fs::path plain = dir / (std::string(name) + ".xml");
    if (!gf_streamDecrypt(shippedFile(name), plain)) return {};
    return test::readFile(plain);
}

class ShippedData : public testing::Test {
protected:
    void SetUp() override {
        // The database is loaded from a copy in a temp directory, so the plain file written during
        // load never lands beside the shipped file.
        if (!fs::exists(shippedFile("dbase.enc"))) GTEST_SKIP() << "no shipped dbase.enc";
        fs::copy_file(shippedFile("dbase.enc"), dir / "dbase.enc");
        ASSERT_TRUE(db.load(dir / "dbase.enc"));
    }
    test::CapturedLog log;
    test::TempDir dir;
    // Declared before db, which fills them, so they are constructed first.
    CodeTable models{"models"}, airlines{"airlines"};
    ReferenceDatabase db{models, airlines};
};

TEST_F(ShippedData, CategoriesOfAirlinersAndMilitaryJets) {
    struct Case {
        const char* type;
        AircraftCategory category;
    } cases[] = {
        {"F100", AircraftCategory::Large},    {"VF14", AircraftCategory::Large},
        {"F70", AircraftCategory::Large},     {"B738", AircraftCategory::Large},
        {"F16", AircraftCategory::HighPerf},  {"EUFI", AircraftCategory::HighPerf},
        {"F15", AircraftCategory::HighPerf},  {"HAWK", AircraftCategory::HighPerf},
        {"A388", AircraftCategory::Heavy},    {"C25A", AircraftCategory::Buzjets},
    };
    for (const auto& c : cases) EXPECT_EQ(db.category(c.type), c.category) << c.type;
}

TEST_F(ShippedData, FreightAndPassengerAirlines) {
    // Integrators, freight airlines without a freight word in their names, and
    // names with a freight word in Spanish (Estafeta Carga Aerea, Linea Aerea
    // Mexicana de Carga).
    for (const char* code : {"FDX", "UPS", "GTI", "CLX", "GEC", "BOX", "CSS", "AHK", "CYZ", "ABR", "MNB", "AZG", "DHA",
                             "DHK", "BCS", "CKS", "NCA", "CAO", "ESF", "LMC"}) {
        EXPECT_TRUE(db.isCargoOperator(airlines.find(code))) << code << " flies freight";
    }
    for (const char* code : {"SFR", "AFN", "TAC", "DLH", "BAW", "CPA", "QTR", "THY", "UAE", "RYR", "SWR", "ETH"}) {
        EXPECT_FALSE(db.isCargoOperator(airlines.find(code))) << code << " flies passengers";
    }
}

TEST_F(ShippedData, TypeFixesForWhatPublishersWriteInAtcModel) {
    struct Case {
        const char* written;
        const char* type;
    } cases[] = {
        {"B747", "B744"}, {"B777", "B77W"}, {"A380", "A388"}, {"MD80", "MD82"}, {"B757", "B752"},
        {"B767", "B763"}, {"A330", "A333"}, {"A350", "A359"}, {"E175", "E75L"}, {"CRJ900", "CRJ9"},
        {"DHC8", "DH8D"}, {"A220", "BCS3"}, {"B787", "B789"},
    };
    for (const auto& c : cases) {
        // Each written name is not itself a valid code; it must be mapped by a fix.
        EXPECT_FALSE(db.isKnownModel(c.written)) << c.written << " is no designator";
        auto fixed = db.fixedModel(c.written);
        ASSERT_TRUE(fixed.has_value()) << c.written;
        EXPECT_EQ(*fixed, c.type) << c.written;
    }
}

TEST_F(ShippedData, WingspansOfInServiceTypesAndEstimatesMarked) {
    struct Case {
        const char* type;
        double metres;
    } cases[] = {
        {"C919", 35.8}, {"CRJX", 26.2}, {"C5M", 67.9}, {"CONC", 25.6}, {"A20N", 35.8}, {"AT76", 27.1},
    };
    for (const auto& c : cases) {
        // Converts the stored half span in nautical miles back to full metres; the allowed
        // deviation is 3 % of the expected value.
        double span = db.halfWingspan(models.find(c.type)) * 2 * 1852;
        EXPECT_NEAR(span, c.metres, c.metres * 0.03) << c.type;
    }
    std::string xml = decrypted("dbase.enc", dir);
    ASSERT_FALSE(xml.empty());
    // Group 1 captures the type and group 2 the optional estimated flag. Matching depends on this
    // exact attribute order and spacing.
    std::regex element(R"re(<wingspan type="([^"]*)" meters="[^"]*"( estimated="true")?/>)re");
    std::size_t all = 0, estimated = 0;
    for (std::sregex_iterator it(xml.begin(), xml.end(), element), end; it != end; ++it) {
        ++all;
        if ((*it)[2].matched) {
            ++estimated;
            // C919 has to carry a measured span, not an estimate.
            EXPECT_NE((*it)[1].str(), "C919");
        }
    }
    EXPECT_GT(estimated, 0u) << "class defaults are marked as estimates";
    // Fewer than a quarter of all wingspan elements may be estimates.
    EXPECT_LT(estimated * 4, all) << "most types have a wingspan from public data";
}

TEST_F(ShippedData, RegistrationsOfSeveralPublicSources) {
    // From the aircraft database of dump1090: registration and type, no airline.
    const RegRecord* r = db.findRegistration("EI-DAC");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(models.text(r->model), "B738");
    EXPECT_GT(db.registrations().size(), 30000u);
}

TEST_F(ShippedData, RegcodesNameRealFleetsAndAirportsOweNothingToShareAlike) {
    std::string aig = decrypted("AIG-regcodes.enc", dir);
    ASSERT_FALSE(aig.empty());
    // The AIG regcode file must list this fleet entry in exactly this form.
    EXPECT_THAT(aig, testing::HasSubstr(R"(<f r="D-ABPA" a="DLH" m="B789"/>)"));
    EXPECT_THAT(aig, testing::Not(testing::HasSubstr("American Airlines N306XR"))) << "generated demo titles";

    std::string airports = decrypted("airports.enc", dir);
    ASSERT_FALSE(airports.empty());
    // Captures the numeric s attribute of each airport; only a nonzero value counts as having
    // stands.
    std::regex stands(R"re( s="([0-9]+)")re");
    std::size_t withStands = 0;
    for (std::sregex_iterator it(airports.begin(), airports.end(), stands), end; it != end; ++it) {
        if ((*it)[1].str() != "0") ++withStands;
    }
    EXPECT_EQ(withStands, 0u) << "stand counts from OpenStreetMap would make the file a share-alike database";
}

}  // namespace
}  // namespace lks
