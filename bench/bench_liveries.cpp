// Livery scan and matching timings.
//
//   bench_liveries [files]      (default 20000 aircraft.cfg files, 3 sections each)
//
// 1. Only reading the generated files (walk + read every byte, one thread).
// 2. The livery scan of the same tree with 2 tasks. Goal: at most 1.5 x (1).
// 3. Matching throughput over a mix of aircraft: own liveries, similar
//    models, generic and private ones, and types without any livery.
#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/livery_index.h"
#include "liveries/livery_matcher.h"
#include "liveries/livery_scan.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const std::vector<std::string> kAirlines{"SWR", "DLH", "BAW", "AFR", "KLM", "UAL", "DAL", "AAL", "EZY", "RYR",
                                         "UAE", "QTR", "THY", "AUA", "FDX", "UPS", "ZZZ"};
const std::vector<std::string> kModels{"A320", "A321", "A20N", "A319", "B738", "B77W", "B744", "A333",
                                       "C172", "C25A", "EC35", "E190"};

// std::ofstream truncates an existing file, and binary mode keeps the "\n" line ends byte for
// byte, so a rerun overwrites each generated file with identical bytes.
void write(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The reference data covers every model in kModels, plus E195, which is reachable only through its
// similar group with E190. It lists every airline in kAirlines, plus PVT. The returned path is
// what loadPlain reads in main.
fs::path makeDbase(const fs::path& dir) {
    fs::path p = dir / "dbase.xml";
    write(p, R"(<root>
  <aircrafts><aircraft types="A320,A321,A20N,A319,B738,B77W,B744,A333,C172,C25A,EC35,E190,E195"/></aircrafts>
  <cargo_types><cargo_type types="B744"/></cargo_types>
  <heavy><hvy types="B744,B77W,A333"/></heavy>
  <large><lar types="A320,A321,A20N,A319,B738,E190,E195"/></large>
  <buzjet><bzj types="C25A"/></buzjet>
  <high_performance><hpf types="F16"/></high_performance>
  <rotorcraft><rot types="EC35"/></rotorcraft>
  <similar_types><similar types="A319,A320,A321,A20N"/><similar types="E190,E195"/></similar_types>
  <ICAO_airlines><ICAO codes="SWR,DLH,BAW,AFR,KLM,UAL,DAL,AAL,EZY,RYR,UAE,QTR,THY,AUA,FDX,UPS,ZZZ,PVT"/></ICAO_airlines>
  <cargo_operators><ICAO codes="FDX,UPS"/></cargo_operators>
  <simaddonsP3D><simaddonP3D arpts="LSZH"/></simaddonsP3D>
</root>)");
    return p;
}

// files aircraft.cfg files in folders of 50, three sections each.
void makeTree(const fs::path& root, int files) {
    // Folders hold 50 aircraft each: f = 123 goes to pack002/ac00123. The model.m folder and the
    // texture.0 to texture.2 folders exist, so each section's model=m and texture=s names a real
    // folder.
    for (int f = 0; f < files; ++f) {
        fs::path folder = root / fmt::format("pack{:03}", f / 50) / fmt::format("ac{:05}", f);
        fs::create_directories(folder / "model.m");
        const std::string& model = kModels[f % kModels.size()];
        std::string cfg;
        for (int s = 0; s < 3; ++s) {
            fs::create_directories(folder / fmt::format("texture.{}", s));
            // The airline rotates over sections and files. For f = 5 and s = 2 the index is 17 %
            // 17 = 0, which is SWR. Consecutive files therefore spread their three sections over
            // all 17 codes.
            const std::string& airline = kAirlines[(f * 3 + s) % kAirlines.size()];
            // Arguments go in order. For f = 7 and s = 1 the model is A333 and the airline is
            // index 22 % 17 = 5, UAL. That gives title "A333 UAL livery 7-1", texture=1,
            // atc_parking_codes=UAL and atc_id=HB-000071.
            cfg += fmt::format(
                "[fltsim.{}]\ntitle={} {} livery {}-{}\nsim=ac\nmodel=m\ntexture={}\natc_airline=Airline\n"
                "atc_parking_codes={}\natc_parking_types=GATE,RAMP\natc_id=HB-{:05}{}\nui_manufacturer=Bench\n"
                "ui_type=Type\ndescription=A generated livery for timing the scan, with some text to read.\n\n",
                s, model, airline, f, s, s, airline, f, s, s);
        }
        // One [General] section per file carries atc_model, shared by all three fltsim sections
        // above it.
        cfg += fmt::format("[General]\natc_type=Type\natc_model={}\ncategory=airplane\n", model);
        write(folder / "aircraft.cfg", cfg);
        write(folder / "ac.air", "air");
    }
}

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// This uses the same name test as the scanner, so the baseline reads exactly the files the scan
// reads. The buffer is reused across files. The return value is wall seconds, and the byte total
// comes back through the out parameter.
double readOnly(const fs::path& root, std::size_t& bytes) {
    auto t0 = Clock::now();
    bytes = 0;
    std::string buffer;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || !lks::isAircraftCfgName(e.path())) continue;
        std::ifstream in(e.path(), std::ios::binary);
        buffer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        bytes += buffer.size();
    }
    return secondsSince(t0);
}

}  // namespace

int main(int argc, char** argv) {
    int files = argc > 1 ? std::stoi(argv[1]) : 20000;
    // The folder name carries the file count, so a later run with the same count finds the tree
    // already there.
    fs::path work = fs::temp_directory_path() / fmt::format("bench_liveries_{}", files);
    fs::path tree = work / "tree";
    fs::create_directories(work);
    lks::openLog(work / "Log.txt");
    // Building the index may switch categories off and save the parameters: keep them here.
    lks::setParametersPath(work / "parameters.xml");
    // The tree is generated only when the folder is absent. An existing tree is reused as it
    // stands, without checking its contents.
    if (!fs::exists(tree)) {
        auto t0 = Clock::now();
        makeTree(tree, files);
        fmt::print("generated {} aircraft.cfg files in {:.1f} s\n", files, secondsSince(t0));
    }
    lks::CodeTable models("models"), airlines("airlines");
    lks::ReferenceDatabase db(models, airlines);
    // The benchmark stops with exit code 1 if the generated reference file does not load.
    if (!db.loadPlain(makeDbase(work))) return 1;

    std::size_t bytes = 0;
    // The first pass only fills the file cache, so the timed pass measures reading from memory
    // rather than the disk.
    readOnly(tree, bytes);  // warm the cache
    double read = readOnly(tree, bytes);
    std::vector<lks::Livery> liveries;
    auto t0 = Clock::now();
    {
        // The scanner lives in its own block, which closes before secondsSince, so the measured
        // scan time includes its teardown.
        lks::LiveryScanner scanner(db, {}, 2);
        liveries = scanner.walkFolder(tree, 0);
    }
    double scan = secondsSince(t0);
    double readAgain = readOnly(tree, bytes);
    // The faster of the two read passes becomes the baseline. For example, read 0.80 s and scan
    // 1.10 s give a ratio of 1.38, which is within the 1.5 goal.
    read = std::min(read, readAgain);
    fmt::print("read only : {:.3f} s ({} files, {:.1f} MB)\n", read, files, bytes / 1e6);
    fmt::print("scan (2)  : {:.3f} s ({} liveries)\n", scan, liveries.size());
    fmt::print("ratio     : {:.2f} (goal <= 1.5)\n", scan / read);

    lks::sortLiveries(liveries, db);
    lks::LiveryPaths paths;
    paths.root = work / "program";
    // liveries is moved into the index here and not touched again.
    auto index = lks::LiveryIndex::build(db, paths, std::move(liveries));
    lks::MatchBook book;
    lks::LiveryMatcher matcher(*index, db, book, lks::MatchSettings{4, true});
    // The mix: own airline and model, a similar model only, private, a type without liveries.
    std::vector<lks::MatchAircraft> mix;
    std::mt19937 rng(7);
    // The ten kinds mix three cases: pairs with liveries in the tree, and PVT, which is a known
    // code with no livery. The rest are XXX, unknown to the reference data, and CRJ9, absent from
    // both the reference data and the tree.
    const std::vector<std::pair<std::string, std::string>> kinds{
        {"SWR", "A320"}, {"DLH", "A321"}, {"BAW", "B738"}, {"UAE", "B77W"}, {"EZY", "A20N"}, {"KLM", "E195"},
        {"FDX", "B744"}, {"PVT", "C172"}, {"XXX", "C25A"},  {"SWR", "CRJ9"}};
    for (int i = 0; i < 1000; ++i) {
        // Seed 7 makes the 1000-aircraft mix the same on every run.
        const auto& [a, m] = kinds[rng() % kinds.size()];
        lks::MatchAircraft ac;
        ac.airline = airlines.intern(a);
        ac.model = models.intern(m);
        ac.category = db.category(ac.model);
        // Only FDX is flagged as cargo, although the reference data also lists UPS as a cargo
        // operator.
        ac.cargo = a == "FDX";
        ac.callsign = a + std::to_string(i);
        ac.label = ac.callsign;
        mix.push_back(ac);
    }
    lks::closeLog();  // matching logs one line per match; time the matching, not the disk
    const int rounds = 200;
    std::size_t matched = 0;
    t0 = Clock::now();
    for (int r = 0; r < rounds; ++r) {
        // The loop copies each aircraft, so mix stays the same for all 200 rounds whatever
        // matchLive does with its argument.
        for (auto ac : mix) matched += matcher.matchLive(ac) ? 1 : 0;
    }
    double match = secondsSince(t0);
    // For example, 200 rounds of 1000 aircraft in 0.5 s prints 400000 matches/s.
    fmt::print("matching  : {:.0f} matches/s ({} of {} matched)\n", rounds * mix.size() / match, matched,
               rounds * mix.size());
    return 0;
}
