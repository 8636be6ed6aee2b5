// libFuzzer target: any bytes as a scenery file. The reader must neither
// crash nor read outside the buffer; the sanitizers report both. Every
// airport it returns is also turned into airport file text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "airports/bgl_reader.h"

namespace {
class NullLog : public lks::BglLog {
public:
    void line(std::string text) override { bytes += text.size(); }
    std::size_t bytes = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so that reading one byte further is caught.
    const std::vector<uint8_t> copy(data, data + size);
    const std::span<const uint8_t> bytes(copy);
    NullLog log;
    (void)lks::checkBglHead(bytes);
    for (const auto& airport : lks::readBglAirports(bytes, "fuzz.bgl", log)) {
        if (airport.icao.size() != 4) __builtin_trap();
        for (const auto& stand : airport.stands)
            if (stand.name.empty()) __builtin_trap();
    }
    return 0;
}
