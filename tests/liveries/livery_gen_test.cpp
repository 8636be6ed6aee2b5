// The generated demo livery tree against the shipped data: every generated
// section is accepted by the scan, the generated AIG codes name its titles, and
// the airlines of the demo traffic find their own liveries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/parameter_file.h"
#include "core/parameters.h"
#include "liveries/livery_index.h"
#include "liveries/livery_matcher.h"
#include "liveries/livery_scan.h"
#include "liveries/stream_decrypt.h"
#include "support/test_support.h"

namespace lks {
namespace {

namespace fs = std::filesystem;

// Runs the built livery-gen tool as a child process and scans the tree it writes, against the
// shipped encrypted database. It then checks the scan's report files, the size and codes of the
// index, and live matches for eight demo airlines. The test is skipped, not failed, when either
// the tool or the shipped dbase.enc is absent.
TEST(LiveryGen, GeneratedTreeScansCleanAndMatchesTheShippedData) {
    fs::path generator = test::binaryDir() / "tools" / "livery-gen" / "livery-gen";
    fs::path shipped = test::sourceDir() / "data" / "input";
    if (!fs::exists(generator)) GTEST_SKIP() << "livery-gen not built: " << generator;
    if (!fs::exists(shipped / "dbase.enc")) GTEST_SKIP() << "no shipped dbase.enc in " << shipped;

    test::CapturedLog log;
    test::TempDir program;
    // Parameters go back to defaults and are saved into the temporary program folder, so anything
    // the scan writes to parameters.xml stays out of the real one; they are reset again at the
    // end.
    resetParametersToDefaults();
    setParametersPath(program / "parameters.xml");
    fs::path tree = program / "liveries";
    // The generator's standard output is redirected to gen.txt in the program folder, and only its
    // exit status is checked: it must be 0.
    std::string command = generator.string() + " " + tree.string() + " --aig " + (program / "aig.xml").string() +
                          " > " + (program / "gen.txt").string();
    ASSERT_EQ(std::system(command.c_str()), 0);

    LiveryPaths paths;
    paths.root = program.path();
    fs::create_directories(paths.input());
    fs::copy_file(shipped / "dbase.enc", program / "dbase.enc");
    // The generated plain AIG list is stored encrypted at the path LiveryPaths gives for it, the
    // same form the shipped database comes in.
    streamEncryptFile(program / "aig.xml", paths.aigEncrypted());
    CodeTable models("models"), airlines("airlines");
    ReferenceDatabase db(models, airlines);
    ASSERT_TRUE(db.load(program / "dbase.enc"));

    // The generated tree becomes livery folder 0 and prioritising is off, so the scan must end in
    // ScanOutcome::Saved.
    params::lfolder[0].set(tree.string());
    params::LIG_PRIORITIZE.set(false);
    ASSERT_EQ(gf_scanLiveries(db, paths, 2), ScanOutcome::Saved);
    // Private aircraft carry no airline code, as real packages do: that is the only remark allowed.
    fs::path incomplete = paths.info() / "IncompleFltsimSections.txt";
    // A missing remarks file counts as no remarks, and the loop below then checks nothing.
    std::string remarks = fs::exists(incomplete) ? test::readFile(incomplete) : "";
    std::istringstream lines(remarks);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_THAT(line, testing::HasSubstr("icao_airline is missing")) << line;
    }
    // Each of these reports must be absent; the file is read for the message only when the
    // expectation fails.
    for (const char* report : {"InvalidAirlineCodes.txt", "InvalidAircraftCodes.txt", "InvalidAircraftCfgFiles.txt",
                               "AircraftCfgWithNoFltsimSection.txt"}) {
        EXPECT_FALSE(fs::exists(paths.info() / report)) << test::readFile(paths.info() / report);
    }

    std::ifstream titlesFile(tree / "livery-titles.txt");
    std::size_t generated = 0;
    // Counts the lines of livery-titles.txt, which the test takes as one generated title per line.
    for (std::string line; std::getline(titlesFile, line);) ++generated;

    auto index = LiveryIndex::build(db, paths);
    // Only the don't-use test livery of the AIG list is left out.
    EXPECT_EQ(index->liveries().size() + 1, generated);
    // A file of offline regcodes appearing here means the AIG codes and the in-line registrations
    // disagreed.
    EXPECT_FALSE(fs::exists(paths.offlineRegcodes()))
        << "the AIG codes must not contradict the in-line codes:\n"
        << test::readFile(paths.offlineRegcodes());
    EXPECT_GT(index->regcodes().specialCount(), 10u);

    MatchBook book;
    LiveryMatcher matcher(*index, db, book, MatchSettings{4, false});
    // Each pair is interned into the same tables the database was loaded with, so codes compare by
    // identity.
    for (auto [airline, model] : {std::pair{"SWR", "A320"}, {"DLH", "A321"}, {"BAW", "A320"}, {"KLM", "B738"},
                                  {"UAE", "A388"}, {"FDX", "MD11"}, {"EZY", "A320"}, {"VJT", "CL60"}}) {
        MatchAircraft ac;
        ac.airline = airlines.intern(airline);
        ac.model = models.intern(model);
        ac.category = db.category(ac.model);
        // Only the FedEx aircraft is flagged as cargo.
        ac.cargo = std::string_view(airline) == "FDX";
        EXPECT_TRUE(matcher.matchLive(ac)) << airline << " " << model;
        // For the A320 pairs the livery title must contain "A320"; for the others the expected
        // substring is empty, so the line always passes and only the match above counts.
        EXPECT_THAT(std::string(ac.livery), testing::HasSubstr(model == std::string("A320") ? "A320" : ""));
    }
    // All eight aircraft must be counted at step 2, the own-airline-and-model step, rather than at
    // any later fallback.
    EXPECT_EQ(book.stepCount(2), 8u) << "every demo airline has its own livery";
    resetParametersToDefaults();
}

}  // namespace
}  // namespace lks
