// Scenery airport scan timings.
//
//   bench_scenery [files] [airports-per-file] [stands-per-airport]   (default 600 x 6 x 28)
//
// The default is 3,600 airports with 100,800 stands in 600 BGL files.
// 1. Only reading the generated files (walk + read every byte, one thread).
// 2. The scan of the same tree with 2 tasks: decoding, one airport file per
//    airport written. Goal: at most 1.5 x (1).
#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "airports/scanned_airport_writer.h"
#include "airports/scenery_scan.h"
#include "bgl_writer.h"
#include "core/log.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Three base-26 letters follow K: 0 gives KAAA and 27 gives KABB. n and n + 17576 give the same
// ident.
std::string ident(int n) {
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return fmt::format("K{}{}{}", digits[(n / 676) % 26], digits[(n / 26) % 26], digits[n % 26]);
}

void makeTree(const fs::path& root, int files, int airportsPerFile, int standsPerAirport) {
    int airport = 0;
    for (int f = 0; f < files; ++f) {
        bglgen::FileLayout layout;
        // airport keeps counting across files, so idents, names and positions continue from file
        // to file.
        for (int a = 0; a < airportsPerFile; ++a, ++airport) {
            bglgen::AirportSpec ap;
            ap.icao = ident(airport);
            ap.names = {fmt::format("Bench airport {}", airport)};
            ap.altitudeFt = 100 + airport % 3000;
            ap.longVariant = airport % 2 == 1;
            // Latitudes cycle through -60 to 59 and longitudes through -170 to 169. Within an
            // airport, stands step 0.0003° north and 0.0004° east.
            const double lat = -60.0 + (airport % 120);
            const double lon = -170.0 + (airport % 340);
            for (int s = 0; s < standsPerAirport; ++s) {
                bglgen::StandSpec st;
                st.nameCode = 12 + s % 5;
                st.number = 1 + s;
                // Every fourth stand, starting at 0, gets type 5. The others get 9, 10 or 8 for s
                // % 3 equal to 1, 2 or 0.
                st.type = s % 4 == 0 ? 5 : 8 + s % 3;
                st.latitude = lat + s * 0.0003;
                st.longitude = lon + s * 0.0004;
                // The radius runs from 18 to 37 m. The heading steps 37° per stand, modulo 360.
                st.radiusM = 18.0f + static_cast<float>(s % 20);
                st.headingDeg = static_cast<float>((s * 37) % 360);
                // Every third stand, starting at 0, carries two airline codes.
                if (s % 3 == 0) st.airlines = {"SWR", "DLH"};
                ap.stands.push_back(st);
            }
            // Only the first airport of each file gets a helipad, 0.01° south-west of its base
            // point.
            if (a == 0) ap.helipads.push_back({lat - 0.01, lon - 0.01, 24.0f});
            layout.airports.push_back(std::move(ap));
        }
        const auto bytes = bglgen::buildBgl(layout);
        // Files are grouped 50 per scenery folder: f = 123 goes to "Bench Scenery
        // 02/scenery/AP0123.bgl".
        const fs::path file = root / fmt::format("Bench Scenery {:02}", f / 50) / "scenery" / fmt::format("AP{:04}.bgl", f);
        fs::create_directories(file.parent_path());
        // The temporary stream is flushed and closed at the end of this statement.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }
// Processor time of the whole process (all threads): steadier than wall time on a busy machine.
double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double readOnly(const fs::path& root, std::size_t& bytes) {
    const auto t0 = Clock::now();
    bytes = 0;
    std::vector<char> buffer;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".bgl") continue;
        // Opening at the end lets tellg give the file size. The buffer is sized to it before
        // rewinding and reading everything.
        std::ifstream in(e.path(), std::ios::binary | std::ios::ate);
        buffer.resize(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        bytes += buffer.size();
    }
    return secondsSince(t0);
}

// Reads and decodes every file on one thread; with `xml` also makes each airport file's text.
double decodeOnly(const fs::path& root, bool xml, std::size_t& airports) {
    const double t0 = cpuSeconds();
    airports = 0;
    std::vector<uint8_t> buffer;
    lks::BglLogLines log;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".bgl") continue;
        std::ifstream in(e.path(), std::ios::binary | std::ios::ate);
        buffer.resize(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        for (auto& a : lks::readBglAirports(buffer, e.path().string(), log)) {
            ++airports;
            if (!xml) continue;
            // The stands move into the file object, get sorted and become XML text in memory.
            // Nothing is written to disk.
            lks::ScannedAirportFile f{"Bench", a.icao, a.altitudeFt, e.path().string(), std::move(a.stands)};
            lks::sortScannedStands(f.stands);
            airports += lks::scannedAirportXml(f).size() > 0 ? 0 : 1;
        }
    }
    return cpuSeconds() - t0;
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::stoi(argv[1]) : 600;
    const int perFile = argc > 2 ? std::stoi(argv[2]) : 6;
    const int stands = argc > 3 ? std::stoi(argv[3]) : 28;
    // The folder name carries all three parameters, so only a run with the same sizes reuses a
    // generated tree.
    const fs::path work = fs::temp_directory_path() / fmt::format("bench_scenery_{}_{}_{}", files, perFile, stands);
    const fs::path tree = work / "tree";
    fs::create_directories(work);
    lks::openLog(work / "Log.txt");
    if (!fs::exists(tree)) {
        const auto t0 = Clock::now();
        makeTree(tree, files, perFile, stands);
        fmt::print("generated {} BGL files ({} airports, {} stands) in {:.1f} s\n", files, files * perFile,
                   files * perFile * stands, secondsSince(t0));
    }

    lks::SceneryScanSetup setup;
    // These callbacks count every decoded airport as third-party, name no sim addon airports and
    // report no archived stand counts. Every airport therefore takes the path that writes an
    // airport file.
    setup.publisherOf = [](const fs::path&) { return std::string("Bench"); };
    setup.isSimAddonAirport = [](std::string_view) { return false; };
    setup.isThirdPartyAirport = [](std::string_view, std::string_view) { return true; };
    setup.archivedStandCount = [](std::string_view, std::string_view) { return std::optional<int>(); };
    setup.stockScenery = work / "sim" / "Scenery";
    setup.airportsFolder = work / "airports";
    setup.workers = 2;

    std::size_t bytes = 0;
    readOnly(tree, bytes);  // warm the cache
    // CPU time is taken around the timed read as well, giving a per-process CPU baseline next to
    // the wall-clock one.
    double cpu0 = cpuSeconds();
    double read = readOnly(tree, bytes);
    const double readCpu = cpuSeconds() - cpu0;
    // Clearing the airports folder makes each run write every airport file afresh instead of
    // finding the previous run's output.
    fs::remove_all(setup.airportsFolder);
    cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    std::size_t generated = 0;
    {
        lks::ScanLog log;
        lks::SceneryScanner scanner(setup, log);
        scanner.walkFolder(tree, lks::SceneryMode::Addon);
        // The count is read inside the block, before the scanner is destroyed. The block's end
        // falls before the scan time is taken.
        generated = scanner.thirdPartyAirports().size();
    }
    const double scan = secondsSince(t0);
    const double scanCpu = cpuSeconds() - cpu0;
    // The faster of the two reads is the wall-clock baseline.
    read = std::min(read, readOnly(tree, bytes));
    fmt::print("read only : {:.3f} s ({} files, {:.1f} MB)\n", read, files, bytes / 1e6);
    fmt::print("scan (2)  : {:.3f} s ({} airport files written)\n", scan, generated);
    fmt::print("ratio     : {:.2f} (goal <= 1.5)\n", scan / read);
    // The CPU ratio covers both scan tasks' processor time against one thread's read, so it can
    // exceed the wall-clock ratio.
    fmt::print("cpu       : read {:.3f} s, scan {:.3f} s, ratio {:.2f}\n", readCpu, scanCpu, scanCpu / readCpu);
    std::size_t airports = 0;
    fmt::print("decode    : {:.3f} s cpu, one thread ({} airports)\n", decodeOnly(tree, false, airports), airports);
    // The second decode repeats the first and also builds each airport's XML text. Subtracting the
    // two lines prices the text generation.
    fmt::print("+ xml text: {:.3f} s cpu, one thread\n", decodeOnly(tree, true, airports));
    lks::closeLog();
    return 0;
}
