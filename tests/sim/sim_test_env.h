#pragma once
// A clean world for the simulator tests: no SimConnect.cfg or registry file
// of the machine is seen, the run state is fresh, and the session is reset.
#include "core/messages.h"
#include "core/run_state.h"
#include "sim/sim_session.h"
#include "sim/sim_state.h"
#include "standin.h"
#include "support/process.h"
#include "support/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace lks::test {

inline void resetRunState() {
    RunState& r = runState();
    r.endSession = false;
    r.closeRequested = false;
    r.exitReason = ExitReason::NotYetSet;
    r.restartDelay = 0;
    r.cycleDue = false;
    clearMessageAndErrorLines();
}

class SimEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("LKS_PUBLIC_DOCUMENTS", (dir_ / "public").c_str(), 1);
        setenv("HOME", dir_.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        setenv("LKS_REGISTRY_FILE", (dir_ / "registry.ini").c_str(), 1);
        cwd_ = std::make_unique<ScopedCurrentDir>(dir_.path());
        resetRunState();
        sim::resetSimSession();
        sim::simState().simLinkBroken = false;
    }
    void TearDown() override {
        sim::stopSimSession();
        sim::resetSimSession();
        resetRunState();
        cwd_.reset();
    }
    // SimConnect.cfg in the current directory pointing at a TCP port.
    void writeTcpConfig(uint16_t port) {
        writeFile(dir_ / "SimConnect.cfg",
                  "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" + std::to_string(port) + "\n");
    }
    TempDir dir_;
    std::unique_ptr<ScopedCurrentDir> cwd_;
};

}  // namespace lks::test
