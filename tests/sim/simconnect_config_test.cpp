/*
 * Checks how loadSimConnectConfig merges SimConnect.cfg files from an ordered folder list into one
 * SimConnectConfig, and how connectionPlan turns that config plus published TCP ports into an
 * ordered list of connect attempts. Each test writes files into some of three temporary folders,
 * loads with a section index, then inspects the config fields or the plan. A later folder
 * overrides an earlier one key by key, and the result code tells whether the requested section
 * existed.
 */
#include "sim/simconnect_config.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace lks::sc;
using lks::test::TempDir;
using lks::test::writeFile;

namespace {
// Three fresh temporary folders; list() returns them in search order a, b, c, so a file in c is
// read after one in a.
struct Folders {
    TempDir a, b, c;
    std::vector<std::filesystem::path> list() const { return {a.path(), b.path(), c.path()}; }
};
}  // namespace

TEST(SimConnectConfig, NoFileGivesTheDefaultPipeAndLimit) {
    Folders f;
    SimConnectConfig config;
    ASSERT_EQ(loadSimConnectConfig(0, f.list(), config), S_OK);
    EXPECT_EQ(config.transport, Transport::Pipe);
    EXPECT_EQ(config.receiveLimit, 41088u);
    auto plan = connectionPlan(config, PublishedPorts{});
    ASSERT_EQ(plan.size(), 2u);  // the pipe, and the default pipe once more
    EXPECT_EQ(plan[0].target, "\\\\.\\pipe\\Lockheed Martin Prepar3D v5\\SimConnect");
    EXPECT_EQ(plan[1], plan[0]);
}

// MaxReceiveSize can only raise the limit: 4096 and junk keep 41088, 41088 stays 41088, and 65536
// raises it to 65536.
TEST(SimConnectConfig, MaxReceiveSizeOnlyRaisesTheLimit) {
    struct Case {
        const char* value;
        uint32_t limit;
    } cases[] = {{"4096", 41088}, {"41088", 41088}, {"65536", 65536}, {"junk", 41088}};
    for (const auto& c : cases) {
        Folders f;
        writeFile(f.c / "SimConnect.cfg", std::string("[SimConnect]\nMaxReceiveSize=") + c.value + "\n");
        SimConnectConfig config;
        ASSERT_EQ(loadSimConnectConfig(0, f.list(), config), S_OK);
        EXPECT_EQ(config.receiveLimit, c.limit) << c.value;
    }
}

// Port and MaxReceiveSize from folder a survive because c does not set them, while c overrides
// Protocol; the lowercase [simconnect] header and lowercase keys in c still match.
TEST(SimConnectConfig, LaterFilesOverrideAndSectionsAreCaseBlind) {
    Folders f;
    writeFile(f.a / "SimConnect.cfg", "[SimConnect]\nProtocol=IPv6\nPort=600\nMaxReceiveSize=90000\n");
    writeFile(f.c / "SimConnect.cfg", "; local\n[simconnect]\nprotocol=ipv4\naddress=10.0.0.5\nDisableNagle=1\n");
    SimConnectConfig config;
    ASSERT_EQ(loadSimConnectConfig(0, f.list(), config), S_OK);
    EXPECT_EQ(config.transport, Transport::IPv4);
    EXPECT_EQ(config.address, "10.0.0.5");
    EXPECT_EQ(config.port, "600");
    EXPECT_EQ(config.receiveLimit, 90000u);
    EXPECT_TRUE(config.disableNagle);
}

// Index 1 names a section no file holds, so the load fails; index 2 reads [SimConnect.2], and
// kNoConfigIndex leaves the IPv4 setting of [SimConnect] unapplied, giving the pipe.
TEST(SimConnectConfig, AnIndexNoFileNamesIsAnInvalidArgument) {
    Folders f;
    writeFile(f.b / "SimConnect.cfg", "[SimConnect]\nProtocol=IPv4\n[SimConnect.2]\nProtocol=IPv6\nPort=7\n");
    SimConnectConfig config;
    EXPECT_EQ(loadSimConnectConfig(1, f.list(), config), E_INVALIDARG);
    ASSERT_EQ(loadSimConnectConfig(2, f.list(), config), S_OK);
    EXPECT_EQ(config.transport, Transport::IPv6);
    ASSERT_EQ(loadSimConnectConfig(kNoConfigIndex, f.list(), config), S_OK);
    EXPECT_EQ(config.transport, Transport::Pipe);
}

// Loopback fallbacks on the published ports follow only when the configured target is a local
// default; a named server or a remote address gives just the one attempt.
TEST(SimConnectConfig, ChainGoesOnOnlyFromLoopbackDefaults) {
    PublishedPorts ports{"500", "600"};
    auto plan = [&](Transport t, std::string address, std::string port) {
        SimConnectConfig c;
        c.transport = t;
        c.address = std::move(address);
        c.port = std::move(port);
        return connectionPlan(c, ports);
    };
    auto p = plan(Transport::Pipe, "", "");
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[1], (ConnectAttempt{Transport::IPv6, "::1", "600"}));
    EXPECT_EQ(p[2], (ConnectAttempt{Transport::IPv4, "127.0.0.1", "500"}));
    EXPECT_EQ(p[3].transport, Transport::Pipe);

    // A pipe port is appended to the pipe prefix exactly as given, slash included.
    EXPECT_EQ(plan(Transport::Pipe, "", "Custom/SimConnect")[0].target, "\\\\.\\pipe\\Custom/SimConnect");
    EXPECT_EQ(plan(Transport::Pipe, "server", "").size(), 1u);

    p = plan(Transport::IPv6, "", "700");
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], (ConnectAttempt{Transport::IPv6, "::1", "700"}));
    EXPECT_EQ(p[1], (ConnectAttempt{Transport::IPv4, "127.0.0.1", "500"}));

    p = plan(Transport::IPv4, "192.168.1.9", "5111");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0], (ConnectAttempt{Transport::IPv4, "192.168.1.9", "5111"}));

    // An empty address counts as local here, so the chain continues past the configured attempt.
    EXPECT_EQ(plan(Transport::IPv4, "", "5111").size(), 2u);
    // No port anywhere: the TCP steps are left out.
    EXPECT_EQ(connectionPlan(SimConnectConfig{}, PublishedPorts{}).size(), 2u);
}
