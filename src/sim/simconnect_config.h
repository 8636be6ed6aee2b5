#pragma once
// SimConnect.cfg: which transport, address and port the client uses, and the
// largest message it accepts. Read from up to three folders (public
// Documents, the user's Documents, the current directory), later files
// overriding earlier ones.
#include "sim/simconnect_wire.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lks::sc {

enum class Transport { Pipe, IPv4, IPv6 };

// Index that reads no configuration file at all.
inline constexpr uint32_t kNoConfigIndex = 0xFFFFFFFFu;

struct SimConnectConfig {
    Transport transport = Transport::Pipe;
    std::string address;  // empty: the default of the transport
    std::string port;     // TCP port, or the pipe name; empty: none given
    uint32_t receiveLimit = kDefaultReceiveLimit;
    bool disableNagle = false;
};

// The three folders in reading order; folders the platform does not know are left out.
std::vector<std::filesystem::path> simConnectConfigFolders();

// E_INVALIDARG when a non-zero index names a section no file has; S_OK otherwise.
HRESULT loadSimConnectConfig(uint32_t index, const std::vector<std::filesystem::path>& folders,
                             SimConnectConfig& config);

// One step of the connection chain.
struct ConnectAttempt {
    Transport transport;
    std::string address;  // host for TCP
    std::string target;   // pipe name or TCP port
    bool operator==(const ConnectAttempt&) const = default;
};

// The SimConnect ports the simulator published (registry values); empty when unknown.
struct PublishedPorts {
    std::string ipv4;
    std::string ipv6;
};
PublishedPorts readPublishedPorts();

std::string defaultPipeName();
std::string pipeName(const std::string& address, const std::string& port);

// The chain pipe -> IPv6 -> IPv4 -> default pipe, entered at the configured
// transport; it goes on past a step only while that step used the loopback
// default address. TCP steps without a known port are left out.
std::vector<ConnectAttempt> connectionPlan(const SimConnectConfig& config, const PublishedPorts& ports);

}  // namespace lks::sc
