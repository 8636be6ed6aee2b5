/*
 * Checks the aircraft.cfg line parsers against literal strings. Key lines must match as a whole
 * line, ignoring case and surrounding blanks. It also covers [fltsim.N] headers and the lines each
 * section spans, which file names count as aircraft configs, and how an IVAO_MTL path yields a
 * package name and a model code. Each check feeds one string to one parser and compares its
 * optional result.
 */
#include "liveries/aircraft_cfg.h"

#include <gtest/gtest.h>

namespace lks {
namespace {

// One row of the key table: the line to parse, the key it is tried against, and the value expected
// back.
struct KeyCase {
    const char* line;
    CfgKey key;
    const char* value;  // nullptr: no match
};

TEST(AircraftCfg, KeyLinesMatchTheWholeLineIgnoringCase) {
    const KeyCase cases[] = {
        {"title=Swiss A320", CfgKey::Title, "Swiss A320"},
        {"  TITLE =  Swiss A320  \r", CfgKey::Title, "Swiss A320"},
        {"Title\t=\tX", CfgKey::Title, "X"},
        {"title=", CfgKey::Title, nullptr},
        {"title =   ", CfgKey::Title, nullptr},
        {"title_extra=abc", CfgKey::Title, nullptr},
        {"// title=abc", CfgKey::Title, nullptr},
        {"atc_id=HB-JLT", CfgKey::AtcId, "HB-JLT"},
        {"atc_id_color=0xffffffff", CfgKey::AtcId, nullptr},
        {"atc_parking_codes=SWR,EZS", CfgKey::AtcParkingCodes, "SWR,EZS"},
        {"atc_parking_types=gate,cargo", CfgKey::AtcParkingTypes, "gate,cargo"},
        {"ATC_MODEL=B738", CfgKey::AtcModel, "B738"},
        {"sim=B738-800", CfgKey::Sim, "B738-800"},
        {"model=", CfgKey::Model, nullptr},
        {"texture=SWR HB-JLT", CfgKey::Texture, "SWR HB-JLT"},
    };
    // A line that matches its key must also be found by matchAnyCfgKey under that same key, so the
    // two matchers agree; lines that should not match are tried only against the given key.
    for (const auto& c : cases) {
        auto got = matchCfgKey(c.line, c.key);
        if (c.value == nullptr) {
            EXPECT_FALSE(got.has_value()) << c.line;
        } else {
            ASSERT_TRUE(got.has_value()) << c.line;
            EXPECT_EQ(*got, c.value) << c.line;
            auto any = matchAnyCfgKey(c.line);
            ASSERT_TRUE(any.has_value()) << c.line;
            EXPECT_EQ(any->key, c.key) << c.line;
        }
    }
}

TEST(AircraftCfg, SectionHeadersAndTheirExtent) {
    EXPECT_EQ(matchFltsimHeader("[fltsim.12]").value_or("-"), "12");
    EXPECT_EQ(matchFltsimHeader("  [FLTSIM.0]  ").value_or("-"), "0");
    EXPECT_FALSE(matchFltsimHeader("[fltsim.-1]"));
    EXPECT_FALSE(matchFltsimHeader("[fltsim.1] x"));
    EXPECT_FALSE(matchFltsimHeader("[fltsim.]"));
    // A digit run too long for a section number yields no value.
    EXPECT_FALSE(parseSectionNumber("99999999999"));

    // The text mixes CRLF and LF endings. The indented "    [x]" has its '[' at index 4, so it
    // ends [fltsim.1] and leaves title=C outside any section; [General] is no fltsim header, so
    // two sections are found.
    std::string text =
        "[fltsim.0]\r\ntitle=A\r\n// trailing comment\r\n\r\n[fltsim.1]\ntitle=B\n    [x]\ntitle=C\n[General]\n";
    auto lines = splitLines(text);
    auto sections = findFltsimSections(lines);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].digits, "0");
    // The section ends at the next line with '[' in its first six characters;
    // a trailing comment line is dropped, a blank line is not a comment.
    EXPECT_EQ(sections[0].endLine - sections[0].firstLine, 3u);
    EXPECT_EQ(lines[sections[1].endLine - 1], "title=B");
}

TEST(AircraftCfg, QualifyingFilesAndMtlPackages) {
    EXPECT_TRUE(isAircraftCfgName("a/b/Aircraft.CFG"));
    EXPECT_TRUE(isAircraftCfgName("a/sim.cfg"));
    EXPECT_FALSE(isAircraftCfgName("a/aircraft.cfg.bak"));
    EXPECT_FALSE(isAircraftCfgName("a/panel.cfg"));

    // Both backslash and slash paths give the folder under IVAO_MTL without its IVAO_ prefix; the
    // two paths shaped otherwise below give no name.
    EXPECT_EQ(mtlPackageName(R"(C:\P3D\SimObjects\IVAO_MTL\IVAO_B738w\aircraft.cfg)").value_or("-"), "B738w");
    EXPECT_EQ(mtlPackageName("/sim/SimObjects/IVAO_MTL/IVAO_A320/aircraft.cfg").value_or("-"), "A320");
    EXPECT_FALSE(mtlPackageName("/sim/IVAO_MTL/A320/aircraft.cfg"));
    EXPECT_FALSE(mtlPackageName("IVAO_MTL/IVAO_A320/aircraft.cfg"));
    EXPECT_TRUE(isMtlPath("/x/IVAO_MTL/IVAO_A320/aircraft.cfg"));
    EXPECT_TRUE(isMtlPath("/x/ivao_x-csl/y/aircraft.cfg"));

    // Each expected code here is the first four characters of its package name, e.g. T154B2 gives
    // T154 and GLID_KA8 gives GLID.
    const std::pair<const char*, const char*> codes[] = {
        {"B738w", "B738"}, {"B744F", "B744"}, {"T154M", "T154"}, {"T154B2", "T154"},
        {"GLID_KA8", "GLID"}, {"A320", "A320"},
    };
    for (auto [name, code] : codes) EXPECT_EQ(mtlModelCode(name), code) << name;
}

}  // namespace
}  // namespace lks
