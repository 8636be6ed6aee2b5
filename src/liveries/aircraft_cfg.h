#pragma once
// The text side of aircraft.cfg and sim.cfg files: key lines, [fltsim.N]
// sections and the model name hidden in the path of an IVAO MTL package.
//
// Every key line must match as a whole, ignoring case:
//   \s*(key)\s*=\s*(.*\S)\s*      the value runs up to the last non-blank
//   \s*(\[fltsim\.)(\d+)\]\s*     a section header
// The matchers below are hand-written equivalents of these patterns: the scan
// reads tens of thousands of files and a regex per line would dominate it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lks {

enum class CfgKey : uint8_t {
    Title,
    Sim,
    Model,
    Texture,
    AtcModel,
    AtcId,
    AtcParkingTypes,
    AtcParkingCodes,
};
inline constexpr int kCfgKeyCount = 8;

// "title", "sim", ... as written in the file (lower case).
std::string_view cfgKeyName(CfgKey key);

// The value of a `key = value` line, or nullopt when the line is not one.
std::optional<std::string_view> matchCfgKey(std::string_view line, CfgKey key);
// Which key a line carries, with its value.
struct CfgKeyLine {
    CfgKey key;
    std::string_view value;
};
std::optional<CfgKeyLine> matchAnyCfgKey(std::string_view line);

// The digits of a `[fltsim.N]` header line, or nullopt.
std::optional<std::string_view> matchFltsimHeader(std::string_view line);

// The file's text split into lines (LF or CRLF; the line breaks are dropped).
std::vector<std::string_view> splitLines(std::string_view text);

struct CfgSection {
    std::string header;  // the header line as written, trimmed
    std::string digits;  // the number's digits
    size_t firstLine = 0;       // index of the line after the header
    size_t endLine = 0;         // one past the section's last line, trailing "//" lines dropped
};

// Sections in file order. A section runs from the line after its header up to
// the next line with '[' among its first six characters, or the file's end.
std::vector<CfgSection> findFltsimSections(const std::vector<std::string_view>& lines);

// The value of the first line in the file with this key.
std::optional<std::string_view> firstKeyValue(const std::vector<std::string_view>& lines, CfgKey key);

// Section number as a signed 32-bit integer; nullopt when it does not fit.
std::optional<int32_t> parseSectionNumber(std::string_view digits);

// Files the scan reads: extension ".cfg", stem "aircraft" or "sim", any case.
bool isAircraftCfgName(const std::filesystem::path& file);
// MTL packages are recognised by these parts of the path.
bool isMtlPath(std::string_view pathText);

// The package name of ...\IVAO_MTL\IVAO_<name>\aircraft.cfg (either path
// separator), nullopt when the path has no such shape.
std::optional<std::string> mtlPackageName(std::string_view pathText);
// The model code a package name stands for: a final "w" dropped, B744F/T154M
// lose their last character, T154B2 its last two, the glider packages are GLID.
std::string mtlModelCode(std::string_view packageName);

// ASCII blanks as the pattern's \s understands them.
bool isCfgBlank(char c);
std::string_view trimBlanks(std::string_view text);

}  // namespace lks
