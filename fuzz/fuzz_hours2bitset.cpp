// The hours text of an airport file's learned entries.
#include <exception>

#include "core/half_hours.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)lks::gf_hours2bitset(lks::fuzz::asText(data, size));
    } catch (const std::exception&) {
    }
    return 0;
}
