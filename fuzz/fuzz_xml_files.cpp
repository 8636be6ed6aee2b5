// The XML files the program reads: parameters.xml, and the reference and
// airport databases after decryption. The first byte picks the reader.
#include <exception>

#include "airports/airport_db.h"
#include "core/parameter_file.h"
#include "fuzz_input.h"
#include "liveries/code_table.h"
#include "liveries/reference_db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t which = data[0] % 3;
    ++data;
    --size;
    try {
        if (which == 0) {
            lks::setParametersPath(lks::fuzz::writeScratch("parameters.xml", data, size));
            (void)lks::loadParameters();
        } else if (which == 1) {
            lks::CodeTable models{"model"}, airlines{"airline"};
            lks::ReferenceDatabase db(models, airlines);
            (void)db.loadPlain(lks::fuzz::writeScratch("dbase.xml", data, size));
        } else {
            lks::AirportDatabase airports;
            (void)airports.readPlain(lks::fuzz::writeScratch("airports.xml", data, size));
        }
    } catch (const std::exception&) {
        // Bad content is reported by exception (user errors 61 and 88 among them).
    }
    return 0;
}
