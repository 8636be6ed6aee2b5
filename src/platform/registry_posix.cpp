/*
 * Answers registry queries from a text file of bracketed sections, one per key path, holding
 * name=value lines. Each query opens the file anew and scans it from the top, so edits show at the
 * next call. A missing or unreadable file reads as no keys. Section and value names match without
 * regard to case, and the first matching value wins.
 */
#include "platform/registry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include "platform/known_folders.h"

namespace lks::platform {

namespace {
std::string lower(std::string s) {
    // The unsigned char cast keeps std::tolower defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    // A line of only spaces, tabs or carriage returns trims to empty.
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::string sectionName(Hive hive, const std::string& keyPath) {
    // e.g. CurrentUser with "Software\X" gives "hkey_current_user\software\x".
    return lower(std::string(hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\") + keyPath);
}

// Calls f(value name, value) for each entry of the section; returns whether the section exists.
template <class F>
bool scanSection(Hive hive, const std::string& keyPath, F&& f) {
    std::ifstream in(registryFilePath());
    if (!in) return false;
    const std::string wanted = sectionName(hive, keyPath);
    bool inSection = false, found = false;
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            // Each header resets inSection; a section repeated later in the file is scanned again.
            inSection = lower(line.substr(1, line.size() - 2)) == wanted;
            found = found || inSection;
            continue;
        }
        if (!inSection) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        f(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }
    return found;
}
}  // namespace

std::filesystem::path registryFilePath() {
    if (const char* v = std::getenv("LKS_REGISTRY_FILE"); v && *v) return v;
    if (auto appData = appDataFolder()) return *appData / "Larkspan_P3D-registry.ini";
    return "Larkspan_P3D-registry.ini";
}

bool registryKeyExists(Hive hive, const std::string& keyPath) {
    return scanSection(hive, keyPath, [](const std::string&, const std::string&) {});
}

std::optional<std::string> registryReadString(Hive hive, const std::string& keyPath, const std::string& valueName) {
    std::optional<std::string> result;
    const std::string wanted = lower(valueName);
    scanSection(hive, keyPath, [&](const std::string& name, const std::string& value) {
        if (!result && lower(name) == wanted) result = value;
    });
    return result;
}

}  // namespace lks::platform
