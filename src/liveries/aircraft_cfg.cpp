/*
 * Scans aircraft.cfg text without regexes. splitLines turns the file into line views,
 * findFltsimSections marks each [fltsim.N] section as a line range, and matchCfgKey or
 * matchAnyCfgKey read key values from the lines in those ranges. Every returned view points into
 * the caller's text, which must outlive it. Case folding is ASCII only, and the path helpers pick
 * the model code out of an MTL package's location.
 */
#include "liveries/aircraft_cfg.h"

#include <array>
#include <charconv>

namespace lks {

namespace {

constexpr std::array<std::string_view, kCfgKeyCount> kKeyNames{
    "title", "sim", "model", "texture", "atc_model", "atc_id", "atc_parking_types", "atc_parking_codes",
};

// ASCII only; any byte outside A–Z is returned unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // Only text is folded, so the prefix must already be lower case. Every prefix used here
        // is, so "TITLE" matches "title".
        if (lower(text[i]) != prefix[i]) return false;
    }
    return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && startsWithIgnoringCase(a, b);
}

size_t skipBlanks(std::string_view text, size_t pos) {
    while (pos < text.size() && isCfgBlank(text[pos])) ++pos;
    return pos;
}

// After the key: \s*=\s*(.*\S)\s* up to the end of the line. '.' does not
// cross a line terminator, so a CR or LF inside the value is no match.
std::optional<std::string_view> valueAfterKey(std::string_view line, size_t pos) {
    // For example, "title = My Plane  " read from after "title" yields "My Plane", while "title ="
    // and "titlex = a" yield nullopt. The second is rejected because 'x' is neither a blank nor
    // '='.
    pos = skipBlanks(line, pos);
    if (pos >= line.size() || line[pos] != '=') return std::nullopt;
    pos = skipBlanks(line, pos + 1);
    size_t end = line.size();
    while (end > pos && isCfgBlank(line[end - 1])) --end;
    if (end == pos) return std::nullopt;
    std::string_view value = line.substr(pos, end - pos);
    if (value.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    return value;
}

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool isCfgBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trimBlanks(std::string_view text) {
    size_t b = 0;
    while (b < text.size() && isCfgBlank(text[b])) ++b;
    size_t e = text.size();
    while (e > b && isCfgBlank(text[e - 1])) --e;
    return text.substr(b, e - b);
}

std::string_view cfgKeyName(CfgKey key) { return kKeyNames.at(static_cast<size_t>(key)); }

std::optional<std::string_view> matchCfgKey(std::string_view line, CfgKey key) {
    size_t pos = skipBlanks(line, 0);
    std::string_view name = cfgKeyName(key);
    if (!startsWithIgnoringCase(line.substr(pos), name)) return std::nullopt;
    return valueAfterKey(line, pos + name.size());
}

std::optional<CfgKeyLine> matchAnyCfgKey(std::string_view line) {
    size_t pos = skipBlanks(line, 0);
    if (pos >= line.size()) return std::nullopt;
    char first = lower(line[pos]);
    // Quick rejection: every key name starts with t, s, m or a.
    if (first != 't' && first != 's' && first != 'm' && first != 'a') return std::nullopt;
    // A key must be followed by blanks and '=', so no name can shadow another.
    for (int k = kCfgKeyCount - 1; k >= 0; --k) {
        auto key = static_cast<CfgKey>(k);
        std::string_view name = cfgKeyName(key);
        if (name[0] != first) continue;
        if (!startsWithIgnoringCase(line.substr(pos), name)) continue;
        // When a name matches but no value follows, the next candidate is tried. If none fits, the
        // line as a whole is no match.
        if (auto value = valueAfterKey(line, pos + name.size())) return CfgKeyLine{key, *value};
    }
    return std::nullopt;
}

std::optional<std::string_view> matchFltsimHeader(std::string_view line) {
    size_t pos = skipBlanks(line, 0);
    constexpr std::string_view kOpen = "[fltsim.";
    if (!startsWithIgnoringCase(line.substr(pos), kOpen)) return std::nullopt;
    pos += kOpen.size();
    size_t digitsBegin = pos;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
    // At least one digit must be present, directly followed by ']'. Only blanks may follow after
    // that. "  [FLTSIM.12] " gives "12", while "[fltsim.]" and "[fltsim.3a]" give nullopt.
    if (pos == digitsBegin || pos >= line.size() || line[pos] != ']') return std::nullopt;
    std::string_view digits = line.substr(digitsBegin, pos - digitsBegin);
    if (skipBlanks(line, pos + 1) != line.size()) return std::nullopt;
    return digits;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    // The reserve is only a capacity guess of about 24 characters per line.
    lines.reserve(text.size() / 24 + 1);
    size_t begin = 0;
    while (begin < text.size()) {
        size_t nl = text.find('\n', begin);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        size_t stop = end;
        // One CR before the LF is dropped; a lone CR does not split lines. "a\r\nb\n" gives "a"
        // and "b", with no empty last line, and empty text gives no lines.
        if (stop > begin && text[stop - 1] == '\r') --stop;
        lines.push_back(text.substr(begin, stop - begin));
        if (nl == std::string_view::npos) break;
        begin = nl + 1;
    }
    return lines;
}

std::vector<CfgSection> findFltsimSections(const std::vector<std::string_view>& lines) {
    std::vector<CfgSection> sections;
    size_t i = 0;
    while (i < lines.size()) {
        auto digits = matchFltsimHeader(lines[i]);
        if (!digits) {
            ++i;
            continue;
        }
        CfgSection section;
        section.header = std::string(trimBlanks(lines[i]));
        section.digits = std::string(*digits);
        section.firstLine = i + 1;
        size_t j = i + 1;
        while (j < lines.size() && lines[j].substr(0, 6).find('[') == std::string_view::npos) ++j;
        size_t end = j;
        while (end > section.firstLine && lines[end - 1].starts_with("//")) --end;
        section.endLine = end;
        sections.push_back(std::move(section));
        i = j;
    }
    return sections;
}

std::optional<std::string_view> firstKeyValue(const std::vector<std::string_view>& lines, CfgKey key) {
    for (std::string_view line : lines) {
        if (auto value = matchCfgKey(line, key)) return value;
    }
    return std::nullopt;
}

std::optional<int32_t> parseSectionNumber(std::string_view digits) {
    int32_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An overflow such as "2147483648" reports an error and gives nullopt; leading zeros are
    // accepted, so "007" gives 7.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

bool isAircraftCfgName(const std::filesystem::path& file) {
    // extension() includes the dot, so "AIRCRAFT.CFG" gives ".CFG", which matches.
    std::string ext = file.extension().string();
    if (!equalsIgnoringCase(ext, ".cfg")) return false;
    std::string stem = file.stem().string();
    return equalsIgnoringCase(stem, "aircraft") || equalsIgnoringCase(stem, "sim");
}

bool isMtlPath(std::string_view pathText) {
    // Unlike the file name check, this one is case-sensitive.
    return pathText.find("ivao_x-csl") != std::string_view::npos || pathText.find("IVAO_MTL") != std::string_view::npos;
}

std::optional<std::string> mtlPackageName(std::string_view path) {
    // .+ <sep> IVAO_MTL <sep> IVAO_(\w+) <sep> aircraft.cfg $
    constexpr std::string_view kFile = "aircraft.cfg";
    if (path.size() < kFile.size() + 1) return std::nullopt;
    size_t fileBegin = path.size() - kFile.size();
    if (!equalsIgnoringCase(path.substr(fileBegin), kFile) || !isSeparator(path[fileBegin - 1])) return std::nullopt;
    size_t packageEnd = fileBegin - 1;
    size_t packageBegin = packageEnd;
    while (packageBegin > 0 && isWordChar(path[packageBegin - 1])) --packageBegin;
    std::string_view package = path.substr(packageBegin, packageEnd - packageBegin);
    constexpr std::string_view kPrefix = "IVAO_";
    if (!package.starts_with(kPrefix) || package.size() == kPrefix.size()) return std::nullopt;
    if (packageBegin == 0 || !isSeparator(path[packageBegin - 1])) return std::nullopt;
    constexpr std::string_view kMtl = "IVAO_MTL";
    size_t mtlEnd = packageBegin - 1;
    // mtlEnd indexes the separator before the package. The check leaves room for "IVAO_MTL", the
    // separator before it and at least one more character.
    if (mtlEnd < kMtl.size() + 2) return std::nullopt;  // needs ".+" and a separator before it
    size_t mtlBegin = mtlEnd - kMtl.size();
    if (path.substr(mtlBegin, kMtl.size()) != kMtl || !isSeparator(path[mtlBegin - 1])) return std::nullopt;
    return std::string(package.substr(kPrefix.size()));
}

std::string mtlModelCode(std::string_view name) {
    std::string code(name);
    // Only a lower-case 'w' is dropped, and before the other rules, so "T154Mw" becomes "T154" and
    // "B744Fw" becomes "B744".
    if (!code.empty() && code.back() == 'w') code.pop_back();
    if (code == "B744F" || code == "T154M") {
        code.pop_back();
    } else if (code == "T154B2") {
        code.resize(code.size() - 2);
    } else if (code == "GLID_SH" || code == "GLID_A13" || code == "GLID_A25" || code == "GLID_KA6" ||
               code == "GLID_KA8" || code == "GLID_L13") {
        code = "GLID";
    }
    return code;
}

}  // namespace lks
