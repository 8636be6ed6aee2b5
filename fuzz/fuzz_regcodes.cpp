// A user's registration code file, line by line.
#include <exception>
#include <string>

#include "fuzz_input.h"
#include "liveries/regcodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto text = lks::fuzz::asText(data, size);
    std::size_t start = 0;
    // Using <= also parses the piece after the last newline, so "a\n" yields "a" and then an empty
    // line, and empty input yields one empty line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string warning;
        try {
            (void)lks::parseRegcodeLine(text.substr(start, end - start), "fuzz.txt", warning);
        } catch (const std::exception&) {
        }
        start = end + 1;
    }
    return 0;
}
