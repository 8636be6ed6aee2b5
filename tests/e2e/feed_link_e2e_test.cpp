// The program against the feed stand-in (and the simulator stand-in, which the
// session needs before it starts the position server).
#include <regex>
#include <sstream>

#include "e2e/links_fixture.h"

namespace lks::test {
namespace {

using namespace std::chrono_literals;

class FeedLinkEndToEnd : public LinksFixture {};

// "<seconds> Qs121=..." lines the program sent, as the stand-in recorded them.
std::vector<std::pair<double, std::string>> positionLines(const std::string& recorded) {
    std::vector<std::pair<double, std::string>> lines;
    std::istringstream in(recorded);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        if (space == std::string::npos || line.compare(space + 1, 6, "Qs121=") != 0) continue;
        lines.emplace_back(std::stod(line.substr(0, space)), line.substr(space + 1));
    }
    return lines;
}

TEST_F(FeedLinkEndToEnd, VersionPositionsTrafficAndAReconnect) {
    startSimStandin();
    startFeedStandin({"--record-lines", (root / "lines.txt").string(), "--drop-after", "25", "--reopen-after", "3"});
    startProgram();

    ASSERT_TRUE(waitForLog("RealTraffic version: RT 9.0.240 edition: prof", 40s));
    ASSERT_TRUE(waitForLog("first traffic report queued: hexid", 30s));

    // The stand-in drops the link 25 s after it connected and comes back 3 s later.
    ASSERT_TRUE(eventually([&] { return console().find("RealTraffic gone? Wait for RealTraffic to re-connect ...") !=
                                        std::string::npos; },
                           60s));
    ASSERT_TRUE(eventually([&] { return console().find("RealTraffic re-connected") != std::string::npos; }, 30s));

    // Position lines: whole numbers for pitch, bank, altitude and speed; about one a second.
    const auto lines = positionLines(readFile(root / "lines.txt"));
    ASSERT_GE(lines.size(), 10u);
    const std::regex shape(R"(Qs121=-?\d+;-?\d+;-?\d+\.\d{6};-?\d+;-?\d+;-?\d+\.\d{6};-?\d+\.\d{6})");
    for (const auto& [t, line] : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
    int regular = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const double gap = lines[i].first - lines[i - 1].first;
        if (gap > 0.7 && gap < 1.3) ++regular;
    }
    EXPECT_GE(regular, static_cast<int>(lines.size()) * 2 / 3) << "position lines not once a second";

    const auto code = closeProgram();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace lks::test
