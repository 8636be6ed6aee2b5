#pragma once
// Small worlds for the livery tests: a reference database and installed
// aircraft folders written into a temporary folder.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "liveries/code_table.h"
#include "liveries/reference_db.h"
#include "support/test_support.h"

namespace lks::test {

// Types: A320 A20N A321 (Large, similar), B738 (Large), B744 B77W (Heavy),
// C172 (Light), C25A (Buzjets), EC35 (Rotorcraft), F16 (HighPerf), B77L
// fixed to B77W. Airlines: SWR BAW DLH EZY FDX ZZZ PVT. Registrations:
// HB-JLT (SWR A320), D-AIBL (DLH A320 operated by EZY), N123 (PVT C172),
// HB-ABC (SWR C172 cargo).
class RefDbFixture {
public:
    RefDbFixture();
    ReferenceDatabase& db() { return *db_; }
    CodeTable& models() { return models_; }
    CodeTable& airlines() { return airlines_; }

private:
    TempDir dir_;
    CodeTable models_{"test models"};
    CodeTable airlines_{"test airlines"};
    std::unique_ptr<ReferenceDatabase> db_;
};

struct SectionSpec {
    std::string title;
    std::string parkingCodes;  // empty: no atc_parking_codes line
    std::string atcId;         // empty: no atc_id line
    std::string parkingTypes;  // empty: no line
    std::string texture = "1";
    std::string extraLines;    // appended as written
};

// <folder>/aircraft.cfg with a [General] section naming atcModel (omitted
// when empty) and one [fltsim.i] section per spec, plus model.x,
// texture.<each>, and x.air beside it.
void writeAircraftFolder(const std::filesystem::path& folder, const std::string& atcModel,
                         const std::vector<SectionSpec>& sections);

}  // namespace lks::test
