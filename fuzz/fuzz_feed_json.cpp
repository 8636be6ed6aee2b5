// The weather message and RealTraffic's version answer.
#include <exception>

#include <nlohmann/json.hpp>

#include "feed/qnh.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto text = lks::fuzz::asText(data, size);
    (void)lks::qnhFromMessage(text);
    // The version answer is read the way the position server reads it.
    try {
        const auto json = nlohmann::json::parse(text);
        if (json.is_object()) {
            (void)json.value("level", 0);
            (void)json.value("version", std::string());
        }
    } catch (const std::exception&) {
    }
    return 0;
}
