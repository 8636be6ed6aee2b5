#pragma once
// The program headless against the simulator stand-in and the feed stand-in,
// all real processes on loopback, each test with its own folders and ports.
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/test_support.h"

namespace lks::test {

// A port the kernel just handed out and took back: free for a moment.
int freeTcpPort();
int freeUdpPort();

class LinksFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The simulator stand-in on an ephemeral port, with SimConnect.cfg pointing at it.
    void startSimStandin(const std::vector<std::string>& extraArgs = {});
    void startFeedStandin(const std::vector<std::string>& extraArgs = {});
    void startProgram();
    // Scenario text for the simulator stand-in's user aircraft.
    std::filesystem::path writeScenario(const std::string& text);

    std::filesystem::path program() const { return root / "program"; }
    std::string log() const { return readFile(program() / "Log.txt"); }
    std::string console() const { return readFile(root / "program.out"); }
    bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }
    bool waitForLog(const std::string& text, std::chrono::milliseconds timeout);
    // Ends the program like the close button and waits for it.
    std::optional<int> closeProgram();

    TempDir root;
    int positionPort = 0;
    int trafficPort = 0;
    int qnhPort = 0;
    std::unique_ptr<Process> sim, feed, app;
};

}  // namespace lks::test
