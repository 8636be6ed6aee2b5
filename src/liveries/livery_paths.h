#pragma once
// Where the livery code reads and writes, below the program folder. The
// program runs with the program folder as its current directory, so the
// default root is empty; tests give a temporary folder.
#include <filesystem>

namespace lks {

struct LiveryPaths {
    std::filesystem::path root;

    std::filesystem::path output() const { return root / "output"; }
    std::filesystem::path info() const { return root / "output" / "info"; }
    std::filesystem::path liveriesXml() const { return root / "output" / "LiveriesScanned.xml"; }
    std::filesystem::path input() const { return root / "input"; }
    std::filesystem::path myRegcodes() const { return root / "input" / "my_regcodes"; }
    std::filesystem::path aigEncrypted() const { return root / "input" / "AIG-regcodes.enc"; }
    std::filesystem::path aigPlain() const { return root / "input" / "AIG-regcodes.xml"; }
    std::filesystem::path offlineRegcodes() const { return info() / "OfflineRegcodes.txt"; }
    std::filesystem::path inlineRegcodes() const { return info() / "InlineRegcodes.txt"; }
};

}  // namespace lks
