// bgl-gen <description> <output.bgl>: writes one BGL file from its readable
// description (see bgl_description.h). "-" reads the description from stdin.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "bgl_description.h"

int main(int argc, char** argv) {
    // A wrong argument count exits with 2; a read, parse or write failure exits with 1.
    if (argc != 3) {
        std::cerr << "usage: bgl-gen <description|-> <output.bgl>\n";
        return 2;
    }
    std::stringstream text;
    if (std::string(argv[1]) == "-") {
        text << std::cin.rdbuf();
    } else {
        // Binary mode keeps the description's bytes as they are.
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::cerr << "bgl-gen: cannot read " << argv[1] << "\n";
            return 1;
        }
        text << in.rdbuf();
    }
    try {
        const auto bytes = bglgen::buildBgl(bglgen::parseDescription(text.str()));
        // The output is opened only after parsing and building succeed, so a bad description
        // leaves an existing output untouched.
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The stream state covers both a failed open and a failed write.
        if (!out) {
            std::cerr << "bgl-gen: cannot write " << argv[2] << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        // The path of the description comes before the parser's "line N" message.
        std::cerr << "bgl-gen: " << argv[1] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
