// One aircraft.cfg as the livery scan reads it: decoding, sections, keys, titles.
#include <exception>
#include <unordered_set>

#include "fuzz_input.h"
#include "liveries/code_table.h"
#include "liveries/livery_cfg_scan.h"
#include "liveries/livery_scan_report.h"
#include "liveries/reference_db.h"

// The code tables, database and short-registration set are static, so they are built once per
// process; reports and title claims are fresh for each input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static lks::CodeTable models{"model"}, airlines{"airline"};
    static lks::ReferenceDatabase db(models, airlines);
    static const std::unordered_set<std::string> dontUse{"Dont Use Me"};
    static const lks::ShortRegistrations shortRegistrations(db.registrations());
    lks::ScanReports reports;
    lks::TitleClaims titles;
    lks::CfgScanContext context{db, reports, titles, dontUse, shortRegistrations};
    // scanCfgFile takes a path, so the bytes are written to a scratch file first.
    const auto file = lks::fuzz::writeScratch("aircraft.cfg", data, size);
    // The lowest bit of the size picks the boolean argument, so both values are exercised.
    try {
        (void)lks::scanCfgFile(file, 1, (size & 1) != 0, context);
    } catch (const std::exception&) {
    }
    return 0;
}
