/*
 * Builds small test worlds. RefDbFixture writes a plain-XML reference database into its own
 * temporary folder and loads it over its two code tables. writeAircraftFolder writes an
 * aircraft.cfg with numbered fltsim sections and a closing [General] section, along with the
 * model, texture and .air entries those sections name.
 */
#include "livery_fixture.h"

#include <fmt/format.h>
#include <stdexcept>

namespace lks::test {

namespace fs = std::filesystem;

// Throws instead of leaving a half-built fixture, so any test using it fails at once if the XML
// does not load.
RefDbFixture::RefDbFixture() {
    writeFile(dir_ / "dbase.xml", R"(<?xml version="1.0"?>
<root>
  <aircrafts><aircraft types="A320,A20N,A321,B738,B744,B77W,C172,C25A,EC35,F16"/></aircrafts>
  <cargo_types><cargo_type types="B744"/></cargo_types>
  <heavy><hvy types="B744,B77W"/></heavy>
  <large><lar types="A320,A20N,A321,B738"/></large>
  <buzjet><bzj types="C25A"/></buzjet>
  <high_performance><hpf types="F16"/></high_performance>
  <rotorcraft><rot types="EC35"/></rotorcraft>
  <similar_types><similar types="A320,A20N,A321"/></similar_types>
  <ICAO_airlines><ICAO codes="SWR,BAW,DLH,EZY,FDX,ZZZ,PVT"/></ICAO_airlines>
  <cargo_operators><ICAO codes="FDX"/></cargo_operators>
  <fixes><fx wro="B77L" cor="B77W"/></fixes>
  <simaddonsP3D><simaddonP3D arpts="LSZH"/></simaddonsP3D>
  <dbase>
    <d r="HB-JLT" a="SWR" m="A320" o="" c="false"/>
    <d r="D-AIBL" a="DLH" m="A320" o="EZY" c="false"/>
    <d r="N123" a="PVT" m="C172" o="" c="false"/>
    <d r="HB-ABC" a="SWR" m="C172" o="" c="true"/>
  </dbase>
</root>
)");
    // models_ and airlines_ are declared before db_, so they already exist when the database is
    // built from them.
    db_ = std::make_unique<ReferenceDatabase>(models_, airlines_);
    if (!db_->loadPlain(dir_ / "dbase.xml")) throw std::runtime_error("fixture dbase.xml did not load");
}

void writeAircraftFolder(const fs::path& folder, const std::string& atcModel,
                         const std::vector<SectionSpec>& sections) {
    fs::create_directories(folder / "model.x");
    writeFile(folder / "x.air", "air");
    std::string cfg;
    // Sections are numbered by position, so the first spec becomes [fltsim.0]. Every section names
    // sim=x and model=x, matching the single x.air and model.x, plus its own texture folder:
    // texture "1" creates texture.1.
    for (size_t i = 0; i < sections.size(); ++i) {
        const auto& s = sections[i];
        fs::create_directories(folder / ("texture." + s.texture));
        cfg += fmt::format("[fltsim.{}]\ntitle={}\nsim=x\nmodel=x\ntexture={}\n", i, s.title, s.texture);
        if (!s.parkingCodes.empty()) cfg += "atc_parking_codes=" + s.parkingCodes + "\n";
        if (!s.parkingTypes.empty()) cfg += "atc_parking_types=" + s.parkingTypes + "\n";
        if (!s.atcId.empty()) cfg += "atc_id=" + s.atcId + "\n";
        cfg += s.extraLines;
        cfg += "\n";
    }
    // [General] comes last, so it ends the final fltsim section; atc_model is written only when
    // one is given.
    cfg += "[General]\n";
    if (!atcModel.empty()) cfg += "atc_model=" + atcModel + "\n";
    writeFile(folder / "aircraft.cfg", cfg);
}

}  // namespace lks::test
