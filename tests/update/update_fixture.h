/*
 * SetUp resets the parameters, the run state and the message lines. It creates config/,
 * program/input and program/output below a temporary folder, writes the encrypted good data files,
 * sets every data and scan version to 1.0.0 and saves the parameters. Only after all that does it
 * make program/ the working folder. TearDown leaves the working folder first and then resets the
 * shared state, so no test sees another test's parameters or exit reason. Helpers read input
 * files, serve the version list and count log fragments.
 */
#pragma once
// A program folder with good data files, the parameters in a temporary file,
// the log captured, and a download server on loopback steered by the test.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/messages.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "liveries/stream_decrypt.h"
#include "support/http_server.h"
#include "support/test_support.h"

namespace lks::test {

// Puts back the four run-state fields that the tests inspect. Both SetUp and TearDown call it.
inline void resetRunState() {
    auto& run = runState();
    run.endSession = false;
    run.closeRequested = false;
    run.exitReason = ExitReason::NotYetSet;
    run.restartDelay = 0;
}

// Builds one versions.json member: version(2, 1, 0) gives {"major":2,"minor":1,"patch":0}.
inline nlohmann::json version(int major, int minor, int patch) {
    return {{"major", major}, {"minor", minor}, {"patch", patch}};
}

class UpdateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resetParametersToDefaults();
        resetRunState();
        clearMessageAndErrorLines();
        std::filesystem::create_directories(dir / "config");
        setParametersPath(dir / "config" / "parameters.xml");
        // Every download in a test goes to the loopback server.
        params::DOWNLOAD_URL.set(server.baseUrl());
        std::filesystem::create_directories(program() / "input");
        std::filesystem::create_directories(program() / "output");
        for (const auto& [name, plain] : goodFiles()) writeFile(program() / "input" / name, good(name));
        for (auto* p : {&params::AIRPORTS_VERSION, &params::AIG_VERSION, &params::DBASE_VERSION,
                        &params::LIV_SCAN_VERSION, &params::ADDONS_SCAN_VERSION})
            p->set("1.0.0");
        saveParameters(false);
        // The working folder changes last, so the paths above stay under dir. The update code then
        // resolves input/ and output/ relative to program/.
        cwd = std::make_unique<ScopedCurrentDir>(program());
    }
    void TearDown() override {
        // Leaves the temporary folder before dir is destroyed.
        cwd.reset();
        resetRunState();
        clearMessageAndErrorLines();
        resetParametersToDefaults();
    }

    std::filesystem::path program() const { return dir / "program"; }
    std::string input(const std::string& name) const { return readFile(program() / "input" / name); }

    // The good copies in input/, each encrypted once so their bytes stay fixed.
    static const std::vector<std::pair<std::string, std::string>>& goodFiles() {
        static const std::vector<std::pair<std::string, std::string>> files = {
            {"airports.enc", "<airports>old</airports>"},
            {"AIG-regcodes.enc", "<aig>old</aig>"},
            {"dbase.enc", "<dbase>old</dbase>"}};
        return files;
    }
    std::string good(const std::string& name) {
        auto& cached = goodBytes[name];
        // An empty entry means the file is not encrypted yet. A name that is not in goodFiles
        // stays empty, and good() returns an empty string for it.
        if (cached.empty())
            for (const auto& [n, plain] : goodFiles())
                if (n == name) cached = streamEncrypt(plain);
        return cached;
    }
    void serveVersions(const nlohmann::json& doc) { server.put("downloads/versions.json", doc.dump()); }
    // Every input file as it was at the start.
    void expectGoodCopies() {
        for (const auto& [name, plain] : goodFiles()) {
            EXPECT_EQ(input(name), good(name)) << name;
            // No leftover name.part file may sit beside the good copy.
            EXPECT_FALSE(std::filesystem::exists(program() / "input" / (name + ".part"))) << name;
        }
    }
    size_t count(const std::string& fragment) const {
        const std::string text = log.text();
        size_t n = 0;
        // Each search restarts one character after the last hit, so overlapping hits count: "aa"
        // in "aaa" counts 2.
        for (size_t pos = text.find(fragment); pos != std::string::npos; pos = text.find(fragment, pos + 1)) ++n;
        return n;
    }

    TempDir dir;
    HttpTestServer server;
    CapturedLog log;
    std::map<std::string, std::string> goodBytes;
    // Held by pointer so it can be created after the folders exist and dropped first in TearDown.
    std::unique_ptr<ScopedCurrentDir> cwd;
};

}  // namespace lks::test
