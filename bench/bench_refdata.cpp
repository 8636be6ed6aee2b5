// Loading the shipped reference data against parsing the same XML alone,
// registration lookups, the closest-airport pass and code interning.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "airports/airport_db.h"
#include "core/log.h"
#include "liveries/code_table.h"
#include "liveries/reference_db.h"
#include "liveries/stream_decrypt.h"

namespace fs = std::filesystem;

namespace {

// The shipped encrypted files are copied into a fresh temporary folder and made plain with
// gf_streamDecrypt. ok is true only when both inputs exist and both decryptions succeed, and every
// data benchmark skips otherwise.
struct Fixture {
    fs::path work;
    fs::path dbaseEnc, airportsEnc, dbaseXml, airportsXml;
    bool ok = false;

    Fixture() {
        const fs::path input = fs::path(LKS_SOURCE_DIR) / "data" / "input";
        // The random number keeps two simultaneous runs out of each other's folder.
        work = fs::temp_directory_path() / ("bench_refdata-" + std::to_string(std::random_device{}()));
        fs::create_directories(work / "plain");
        dbaseEnc = work / "dbase.enc";
        airportsEnc = work / "airports.enc";
        dbaseXml = work / "plain" / "dbase.xml";
        airportsXml = work / "plain" / "airports.xml";
        // Returning here leaves ok false and the copies and plain files absent.
        if (!fs::exists(input / "dbase.enc") || !fs::exists(input / "airports.enc")) return;
        fs::copy_file(input / "dbase.enc", dbaseEnc);
        fs::copy_file(input / "airports.enc", airportsEnc);
        ok = lks::gf_streamDecrypt(dbaseEnc, dbaseXml) && lks::gf_streamDecrypt(airportsEnc, airportsXml);
    }
    ~Fixture() { fs::remove_all(work); }
};

Fixture& fixture() {
    // A function-local static is built on first use and destroyed at exit, and its destructor
    // removes the whole work folder.
    static Fixture f;
    return f;
}

// The loaded data shared by the lookup benchmarks.
struct Loaded {
    // The code tables are declared before db, so they exist when db's constructor receives them.
    lks::CodeTable models{"model"}, airlines{"airline"};
    lks::ReferenceDatabase db{models, airlines};
    lks::AirportDatabase airports;
    Loaded() {
        db.load(fixture().dbaseEnc);
        airports.read(fixture().airportsEnc);
    }
};

Loaded& loaded() {
    // The load happens on the first call only. printLoadLog makes that call while the log is open,
    // so the load messages land in Log.txt.
    static Loaded l;
    return l;
}

void BM_LoadReferenceDatabase(benchmark::State& state) {
    if (!fixture().ok) return state.SkipWithError("shipped data missing");
    for (auto _ : state) {
        // Fresh tables for each iteration mean every load interns codes into empty tables, and
        // their construction counts toward the time.
        lks::CodeTable models("model"), airlines("airline");
        lks::ReferenceDatabase db(models, airlines);
        benchmark::DoNotOptimize(db.load(fixture().dbaseEnc));
    }
}
BENCHMARK(BM_LoadReferenceDatabase)->Unit(benchmark::kMillisecond);

void BM_ParseDbaseXmlOnly(benchmark::State& state) {
    if (!fixture().ok) return state.SkipWithError("shipped data missing");
    for (auto _ : state) {
        pugi::xml_document doc;
        // This is a document parse of the plain file only, the floor for BM_LoadPlainDbase.
        benchmark::DoNotOptimize(doc.load_file(fixture().dbaseXml.c_str()));
    }
}
BENCHMARK(BM_ParseDbaseXmlOnly)->Unit(benchmark::kMillisecond);

// The two parts of the load: decryption to the plain file, and reading it.
void BM_DecryptDbase(benchmark::State& state) {
    if (!fixture().ok) return state.SkipWithError("shipped data missing");
    // Output goes to a separate file, so the dbaseXml read by other benchmarks is never rewritten
    // while they run.
    const fs::path out = fixture().work / "decrypted.xml";
    for (auto _ : state) benchmark::DoNotOptimize(lks::gf_streamDecrypt(fixture().dbaseEnc, out));
}
BENCHMARK(BM_DecryptDbase)->Unit(benchmark::kMillisecond);

void BM_LoadPlainDbase(benchmark::State& state) {
    if (!fixture().ok) return state.SkipWithError("shipped data missing");
    for (auto _ : state) {
        lks::CodeTable models("model"), airlines("airline");
        lks::ReferenceDatabase db(models, airlines);
        benchmark::DoNotOptimize(db.loadPlain(fixture().dbaseXml));
    }
}
BENCHMARK(BM_LoadPlainDbase)->Unit(benchmark::kMillisecond);

void BM_ReadAirports(benchmark::State& state) {
    if (!fixture().ok) return state.SkipWithError("shipped data missing");
    for (auto _ : state) {
        lks::AirportDatabase db;
        benchmark::DoNotOptimize(db.read(fixture().airportsEnc));
    }
}
BENCHMARK(BM_ReadAirports)->Unit(benchmark::kMillisecond);

void BM_ParseAirportsXmlOnly(benchmark::State& state) {
    if (!fixture().ok) return state.SkipWithError("shipped data missing");
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(fixture().airportsXml.c_str()));
    }
}
BENCHMARK(BM_ParseAirportsXmlOnly)->Unit(benchmark::kMillisecond);

// Registrations as a feed gives them: half as stored, half without the hyphen.
void BM_RegistrationLookup(benchmark::State& state) {
    if (!fixture().ok) return state.SkipWithError("shipped data missing");
    auto& l = loaded();
    std::vector<std::string> queries;
    for (const auto& r : l.db.registrations().records()) {
        std::string q = r.registration;
        // Queries at odd positions lose their hyphens, so "HB-JLT" is asked as "HBJLT". Even
        // positions keep the stored form.
        if (queries.size() % 2) std::erase(q, '-');
        queries.push_back(std::move(q));
    }
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        found += l.db.findRegistration(queries[i]) != nullptr;
        // The loop cycles through all queries. found% reaches 100 only if the hyphen-less forms
        // resolve as well.
        if (++i == queries.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["found%"] = 100.0 * static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RegistrationLookup);

void BM_FindClosestAirport(benchmark::State& state) {
    if (!fixture().ok) return state.SkipWithError("shipped data missing");
    auto& l = loaded();
    for (auto _ : state) benchmark::DoNotOptimize(l.airports.findClosestAirport(47.4582, 8.5555));
    state.counters["airports"] = static_cast<double>(l.airports.size());
}
BENCHMARK(BM_FindClosestAirport)->Unit(benchmark::kMicrosecond);

// Interning a code that is already there: the shared-lock path every
// feed line and livery takes.
void BM_InternKnownCode(benchmark::State& state) {
    static lks::CodeTable table("model");
    // The initialiser interns all 3000 codes once, before any timing. Every timed intern therefore
    // finds an existing code. The static is also shared by both thread counts.
    static std::vector<std::string> codes = [] {
        std::vector<std::string> c;
        for (int i = 0; i < 3000; ++i) c.push_back("M" + std::to_string(i));
        for (const auto& code : c) table.intern(code);
        return c;
    }();
    // Threads start at different codes: thread 1 starts at M7, thread 0 at M0.
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 7;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.intern(codes[i]));
        if (++i == codes.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
// Running with one thread and then two shows what contention on the shared lock costs.
BENCHMARK(BM_InternKnownCode)->Threads(1)->Threads(2);

// Unlocked hash lookup of the same codes, to price the lock.
void BM_UnlockedLookupBaseline(benchmark::State& state) {
    // Keys are views into the static strings, which outlive the map. The map is rebuilt on each
    // run, outside the timed loop.
    std::unordered_map<std::string_view, uint16_t, lks::Fnv1aHash> map;
    static std::vector<std::string> codes = [] {
        std::vector<std::string> c;
        for (int i = 0; i < 3000; ++i) c.push_back("M" + std::to_string(i));
        return c;
    }();
    for (std::size_t k = 0; k < codes.size(); ++k) map.emplace(codes[k], static_cast<uint16_t>(k));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(codes[i]));
        if (++i == codes.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnlockedLookupBaseline);

void printLoadLog() {
    if (!fixture().ok) return;
    const fs::path logPath = fixture().work / "Log.txt";
    lks::openLog(logPath);
    loaded();
    std::cout << "model codes interned " << loaded().models.size() << ", wingspans "
              << loaded().db.halfWingspans().size() << ", similar groups " << loaded().db.similarGroups().size()
              << '\n';
    lks::closeLog();
    std::ifstream in(logPath);
    std::cout << in.rdbuf() << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // This runs before any benchmark, so the lookup benchmarks find the data already loaded and no
    // run pays for loading.
    printLoadLog();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
