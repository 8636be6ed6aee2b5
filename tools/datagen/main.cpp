// datagen: builds and encrypts the shipped data files.
//
//   datagen build <raw-data-folder> <output-folder>
//   datagen encrypt <plain-in> <encrypted-out>
//   datagen decrypt <encrypted-in> <plain-out>
//   datagen check <folder-with-enc-files>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "airports/airport_db.h"
#include "core/log.h"
#include "liveries/code_table.h"
#include "liveries/reference_db.h"
#include "liveries/stream_decrypt.h"

namespace fs = std::filesystem;

namespace {

// Returns 2, also used by main when the command or its argument count does not match.
int usage() {
    std::cerr << "usage:\n"
                 "  datagen build <raw-data-folder> <output-folder>\n"
                 "  datagen encrypt <plain-in> <encrypted-out>\n"
                 "  datagen decrypt <encrypted-in> <plain-out>\n"
                 "  datagen check <folder-with-enc-files>\n";
    return 2;
}

std::string quoted(const fs::path& p) {
    std::ostringstream out;
    // Quoting escapes the path, so paths with spaces survive the shell command in build.
    out << std::quoted(p.string());
    return out.str();
}

fs::path makeTempFolder() {
    fs::path folder = fs::temp_directory_path() / ("datagen-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    return folder;
}

// Loads the encrypted files with the program's own readers and prints their log.
int check(const fs::path& folder) {
    // Copies the files into a fresh temporary folder so the log and the decrypted output do not
    // land in the checked folder.
    fs::path work = makeTempFolder();
    int result = 0;
    try {
        fs::copy_file(folder / "dbase.enc", work / "dbase.enc", fs::copy_options::overwrite_existing);
        fs::copy_file(folder / "airports.enc", work / "airports.enc", fs::copy_options::overwrite_existing);
        // The log is opened before the readers run, so their messages go into it.
        lks::openLog(work / "check-Log.txt");
        lks::CodeTable models("model"), airlines("airline");
        lks::ReferenceDatabase db(models, airlines);
        // A failed load sets the result to 1 but the next file is still checked.
        if (!db.load(work / "dbase.enc")) result = 1;
        lks::AirportDatabase airports;
        if (!airports.read(work / "airports.enc")) result = 1;
        // The registration codes are optional and are checked only when present.
        if (fs::exists(folder / "AIG-regcodes.enc")) {
            if (!lks::gf_streamDecrypt(folder / "AIG-regcodes.enc", work / "AIG-regcodes.xml")) result = 1;
        }
        // Closed before being read back and printed.
        lks::closeLog();
        std::ifstream log(work / "check-Log.txt");
        std::cout << log.rdbuf();
        // The half wingspan is doubled and multiplied by 1852, which turns nautical miles into
        // metres; 0.0175 gives 64.8 m.
        std::cout << "model codes interned: " << models.size() << ", airline codes interned: " << airlines.size()
                  << ", largest half wingspan: " << db.largestHalfWingspan() * 1852.0 * 2.0 << " m\n";
    } catch (const std::exception& e) {
        std::cerr << "check failed: " << e.what() << '\n';
        result = 1;
    }
    // Reached after both success and a caught exception, so the work folder is removed either way.
    fs::remove_all(work);
    return result;
}

int build(const fs::path& raw, const fs::path& out) {
    // A compile-time definition that locates build_data.py.
    fs::path source = LKS_DATAGEN_DIR;
    fs::path work = makeTempFolder();
    std::string command = "python3 " + quoted(source / "build_data.py") + " " + quoted(raw) + " " + quoted(work);
    // A non-zero status from the script stops the build before any output folder is created.
    if (std::system(command.c_str()) != 0) {
        std::cerr << "build_data.py failed\n";
        fs::remove_all(work);
        return 1;
    }
    fs::create_directories(out);
    // The three XML files are encrypted; runways.csv is copied as it is.
    lks::streamEncryptFile(work / "dbase.xml", out / "dbase.enc");
    lks::streamEncryptFile(work / "airports.xml", out / "airports.enc");
    lks::streamEncryptFile(work / "aig-regcodes.xml", out / "AIG-regcodes.enc");
    fs::copy_file(work / "runways.csv", out / "runways.csv", fs::copy_options::overwrite_existing);
    fs::remove_all(work);
    std::cout << "written to " << out.string() << ": dbase.enc, airports.enc, AIG-regcodes.enc, runways.csv\n";
    // The build's exit status is that of checking what it just wrote.
    return check(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    try {
        // Both the command and its argument count must match; otherwise the loop falls through to
        // usage, which returns 2.
        if (command == "build" && argc == 4) return build(argv[2], argv[3]);
        if (command == "encrypt" && argc == 4) {
            lks::streamEncryptFile(argv[2], argv[3]);
            return 0;
        }
        if (command == "decrypt" && argc == 4) {
            if (lks::gf_streamDecrypt(argv[2], argv[3])) return 0;
            std::cerr << "decryption of " << argv[2] << " failed\n";
            return 1;
        }
        if (command == "check" && argc == 3) return check(argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "datagen " << command << ": " << e.what() << '\n';
        return 1;
    }
    return usage();
}
