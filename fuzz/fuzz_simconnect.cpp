// Bytes from the simulator: cut into messages by their size field, each one
// dispatched as the SimClient thread does.
#include <exception>
#include <vector>

#include "fuzz_input.h"
#include "sim/sim_dispatch.h"
#include "sim/simconnect_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lks::sc::FrameCutter cutter(65536);
    std::vector<std::vector<uint8_t>> messages;
    (void)cutter.feed(data, size, [&](std::vector<uint8_t>&& message) { messages.push_back(std::move(message)); });
    for (const auto& message : messages) {
        try {
            lks::sim::handleMessage(message.data(), static_cast<uint32_t>(message.size()));
        } catch (const std::exception&) {
            // Errors of one message end the dispatch call with an exception by design.
        }
    }
    return 0;
}
