/*
 * Reads SimConnect.cfg files with a small case-insensitive INI parser and layers the matching
 * section of each folder, in order, onto default settings. The published TCP ports are read from
 * the registry. connectionPlan then turns the settings and ports into the ordered list of connect
 * attempts that the open call walks.
 */
#include "sim/simconnect_config.h"

#include "platform/known_folders.h"
#include "platform/registry.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>

namespace lks::sc {

namespace {

std::string lower(std::string text) {
    // The cast to unsigned char keeps bytes above 127 out of tolower's undefined range.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(const std::string& text) {
    size_t b = text.find_first_not_of(" \t\r\n");
    // A line that is all whitespace trims to an empty string.
    if (b == std::string::npos) return {};
    size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

using Section = std::map<std::string, std::string>;  // lower-case key -> value

// The named section of an INI file (section and key names without regard to
// case, as the Windows profile functions read them); nullopt when absent.
std::optional<Section> readSection(const std::filesystem::path& file, const std::string& wanted) {
    // Binary mode keeps any trailing carriage return, and trim removes it.
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::optional<Section> section;
    bool inside = false;
    std::string line;
    std::string wantedLower = lower(wanted);
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[') {
            size_t close = t.find(']');
            // A header with no closing bracket takes the rest of the line as its name.
            std::string name = lower(trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            inside = (name == wantedLower);
            // A section that appears more than once merges into one map, and for each key only the
            // first value read is kept.
            if (inside && !section) section.emplace();
            continue;
        }
        if (!inside) continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string key = lower(trim(t.substr(0, eq)));
        if (!section->count(key)) (*section)[key] = trim(t.substr(eq + 1));
    }
    // nullopt only when the file cannot be opened or the header never appears. A header with no
    // keys yields an empty section.
    return section;
}

std::string sectionName(uint32_t index) {
    // Index 0 names "SimConnect"; index 2 names "SimConnect.2".
    return index == 0 ? "SimConnect" : "SimConnect." + std::to_string(index);
}

// Digits only: a sign, spaces or an empty string fail. Anything above 32 bits fails too, so
// "4294967296" gives nullopt.
std::optional<uint64_t> decimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return value;
}

void apply(const Section& section, SimConnectConfig& config) {
    if (auto it = section.find("protocol"); it != section.end()) {
        std::string p = lower(it->second);
        // "auto" is treated as pipe, and an unknown protocol value leaves the transport unchanged.
        if (p == "auto" || p == "pipe") config.transport = Transport::Pipe;
        else if (p == "ipv4") config.transport = Transport::IPv4;
        else if (p == "ipv6") config.transport = Transport::IPv6;
    }
    if (auto it = section.find("address"); it != section.end()) config.address = it->second;
    if (auto it = section.find("port"); it != section.end()) config.port = it->second;
    if (auto it = section.find("maxreceivesize"); it != section.end()) {
        // The limit can only grow: a value at or below the current limit is ignored, including in
        // later files.
        if (auto v = decimal(it->second); v && *v > config.receiveLimit) config.receiveLimit = static_cast<uint32_t>(*v);
    }
    if (auto it = section.find("disablenagle"); it != section.end()) {
        // Any non-zero number turns Nagle off and zero turns it back on; text that is not a
        // decimal leaves the setting as it was.
        if (auto v = decimal(it->second)) config.disableNagle = (*v != 0);
    }
}

}  // namespace

std::vector<std::filesystem::path> simConnectConfigFolders() {
    std::vector<std::filesystem::path> folders;
    // A folder the platform cannot resolve is skipped, while the current directory is always added
    // and always read last.
    if (auto p = platform::publicDocumentsFolder()) folders.push_back(*p);
    if (auto p = platform::documentsFolder()) folders.push_back(*p);
    folders.push_back(std::filesystem::path("."));
    return folders;
}

HRESULT loadSimConnectConfig(uint32_t index, const std::vector<std::filesystem::path>& folders,
                             SimConnectConfig& config) {
    // The reset means nothing from an earlier call survives, and kNoConfigIndex yields exactly the
    // defaults.
    config = SimConnectConfig{};
    if (index == kNoConfigIndex) return S_OK;
    std::string name = sectionName(index);
    std::vector<Section> found;
    for (const auto& folder : folders) {
        auto section = readSection(folder / "SimConnect.cfg", name);
        // Some documentation names the first configuration [SimConnect.0].
        if (!section && index == 0) section = readSection(folder / "SimConnect.cfg", "SimConnect.0");
        // Each folder adds at most one section. Because they are applied in folder order, later
        // files override protocol, address and port.
        if (section) found.push_back(std::move(*section));
    }
    // A missing index 0 is not an error; the defaults stand.
    if (index != 0 && found.empty()) return E_INVALIDARG;
    for (const auto& section : found) apply(section, config);
    return S_OK;
}

PublishedPorts readPublishedPorts() {
    const std::string key = "SOFTWARE\\Lockheed Martin\\Prepar3D v5";
    // A missing registry value leaves its port empty, and connectionPlan then drops that TCP step.
    PublishedPorts ports;
    if (auto v = platform::registryReadString(platform::Hive::CurrentUser, key, "SimConnect_Port_IPv6")) ports.ipv6 = *v;
    if (auto v = platform::registryReadString(platform::Hive::CurrentUser, key, "SimConnect_Port_IPv4")) ports.ipv4 = *v;
    return ports;
}

std::string defaultPipeName() { return pipeName(".", ""); }

std::string pipeName(const std::string& address, const std::string& port) {
    // An empty address means the local machine. An empty port gives the default pipe on that host;
    // otherwise the port text is the pipe name, so port "X" on an empty address gives \\.\pipe\X.
    std::string host = address.empty() ? "." : address;
    if (port.empty()) return "\\\\" + host + "\\pipe\\Lockheed Martin Prepar3D v5\\SimConnect";
    return "\\\\" + host + "\\pipe\\" + port;
}

std::vector<ConnectAttempt> connectionPlan(const SimConnectConfig& config, const PublishedPorts& ports) {
    std::vector<ConnectAttempt> plan;
    auto ipv6Step = [&](const std::string& address, const std::string& port) {
        if (!port.empty()) plan.push_back({Transport::IPv6, address, port});
    };
    auto ipv4Step = [&](const std::string& address, const std::string& port) {
        if (!port.empty()) plan.push_back({Transport::IPv4, address, port});
    };
    auto finalPipe = [&] { plan.push_back({Transport::Pipe, ".", defaultPipeName()}); };

    switch (config.transport) {
        case Transport::Pipe: {
            std::string address = config.address.empty() ? "." : config.address;
            plan.push_back({Transport::Pipe, address, pipeName(address, config.port)});
            if (address != ".") return plan;
            ipv6Step("::1", ports.ipv6);
            ipv4Step("127.0.0.1", ports.ipv4);
            finalPipe();
            return plan;
        }
        case Transport::IPv6: {
            std::string address = config.address.empty() ? "::1" : config.address;
            // A port in the configuration overrides the published one.
            ipv6Step(address, config.port.empty() ? ports.ipv6 : config.port);
            if (address != "::1") return plan;
            ipv4Step("127.0.0.1", ports.ipv4);
            finalPipe();
            return plan;
        }
        case Transport::IPv4: {
            std::string address = config.address.empty() ? "127.0.0.1" : config.address;
            ipv4Step(address, config.port.empty() ? ports.ipv4 : config.port);
            if (address != "127.0.0.1") return plan;
            finalPipe();
            return plan;
        }
    }
    // Reached only for a value outside the enum; the plan is empty.
    return plan;
}

}  // namespace lks::sc
