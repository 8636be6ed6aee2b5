/*
 * Works out which aircraft fly at an airport and draws them at random. regionOf finds the
 * airport's country by the longest matching ICAO prefix in the home table. It then finds the
 * region, by that row's region name or else by the code's first letter. The TrafficMix constructor
 * sorts the fleet's entry indices into pools by role and nationality mark. The pick methods then
 * choose a pool by weight through fromPools and an entry uniformly inside it. The pools hold
 * indices into fleet_.entries(), so they stay valid only while fleet_ keeps the entries it had at
 * construction.
 */
#include "standin_mix.h"

#include <algorithm>
#include <cctype>

namespace standin {

namespace {

struct RegionRow {
    const char* name;
    // An empty string here matches no airport, so that region is reached only through a home row
    // naming it.
    const char* icaoLetters;  // first letters of the region's airport codes
    // Compared exactly with what registrationPrefix returns, e.g. "D" for "D-AIAB".
    std::vector<std::string> marks;
};

// Nationality marks of the aircraft that mostly fly within each region.
const std::vector<RegionRow>& regionTable() {
    // Built once on first call; regionOf takes the last row whose letters contain the code's first
    // letter.
    static const std::vector<RegionRow> rows = {
        {"Europe", "EL",
         {"HB", "D", "OE", "F", "G", "EI", "PH", "I", "EC", "OO", "LX", "SE", "OY", "LN", "OH", "TF", "CS", "SX", "9H",
          "9A", "S5", "OK", "OM", "SP", "HA", "YR", "LZ", "YL", "ES", "LY", "TC", "YU", "Z3", "4O", "T7", "M"}},
        {"North America", "KCP", {"N", "C"}},
        {"Latin America", "MST", {"XA", "XB", "XC", "HK", "CC", "LV", "PR", "PT", "PP", "PS", "HP", "OB", "YV", "CX", "TG", "TI"}},
        {"Middle East", "O", {"A6", "A7", "HZ", "9K", "A9C", "A4O", "JY", "OD", "AP", "EP", "4X"}},
        {"Africa", "DFGH", {"ZS", "5N", "ET", "SU", "CN", "7T", "5Y", "TS", "5H", "9J", "V5", "3B", "D2", "5X"}},
        {"Russia and Central Asia", "U", {"RA", "EW", "UR", "UP", "UK", "4K", "EK", "EX", "EY"}},
        {"South Asia", "", {"VT", "AP", "4R", "S2", "9N", "8Q"}},
        {"South-East Asia", "W", {"9V", "9M", "PK", "HS", "RP", "VN", "XU", "RDPL", "V8"}},
        {"East Asia", "RZ", {"B", "JA", "HL"}},
        {"Oceania", "YN", {"VH", "ZK", "DQ", "P2"}},
    };
    return rows;
}

struct HomeRow {
    const char* icaoPrefix;
    // Must equal a RegionRow name exactly; otherwise regionOf keeps the name "world" but still
    // uses this row's marks.
    const char* region;  // overrides the first-letter region where the letter is shared
    std::vector<std::string> marks;
};

// The airport's own country: its aircraft are drawn more often still.
const std::vector<HomeRow>& homeTable() {
    // Prefixes differ in length, and regionOf keeps the longest match. "EDDF" matches "ED" and
    // gives Europe with home mark "D". "VHHH" matches "VH" and gives East Asia, though no region
    // lists 'V' among its first letters.
    static const std::vector<HomeRow> rows = {
        {"LS", "Europe", {"HB"}},  {"ED", "Europe", {"D"}},   {"ET", "Europe", {"D"}},   {"LO", "Europe", {"OE"}},
        {"LF", "Europe", {"F"}},   {"EG", "Europe", {"G"}},   {"EI", "Europe", {"EI"}},  {"EH", "Europe", {"PH"}},
        {"LI", "Europe", {"I"}},   {"LE", "Europe", {"EC"}},  {"EB", "Europe", {"OO"}},  {"EL", "Europe", {"LX"}},
        {"ES", "Europe", {"SE"}},  {"EK", "Europe", {"OY"}},  {"EN", "Europe", {"LN"}},  {"EF", "Europe", {"OH"}},
        {"LP", "Europe", {"CS"}},  {"LG", "Europe", {"SX"}},  {"LM", "Europe", {"9H"}},  {"LD", "Europe", {"9A"}},
        {"LK", "Europe", {"OK"}},  {"EP", "Europe", {"SP"}},  {"LH", "Europe", {"HA"}},  {"LR", "Europe", {"YR"}},
        {"LT", "Europe", {"TC"}},  {"BI", "Europe", {"TF"}},  {"LL", "Middle East", {"4X"}},
        {"K", "North America", {"N"}}, {"PA", "North America", {"N"}}, {"PH", "North America", {"N"}},
        {"C", "North America", {"C"}}, {"MM", "Latin America", {"XA", "XB", "XC"}},
        {"SB", "Latin America", {"PR", "PT", "PP", "PS"}}, {"OM", "Middle East", {"A6"}},
        {"OT", "Middle East", {"A7"}}, {"OE", "Middle East", {"HZ"}}, {"RJ", "East Asia", {"JA"}},
        {"RK", "East Asia", {"HL"}}, {"Z", "East Asia", {"B"}},   {"VH", "East Asia", {"B"}},
        {"VA", "South Asia", {"VT"}}, {"VE", "South Asia", {"VT"}}, {"VI", "South Asia", {"VT"}},
        {"VO", "South Asia", {"VT"}}, {"VT", "South-East Asia", {"HS"}}, {"VV", "South-East Asia", {"VN"}},
        {"WS", "South-East Asia", {"9V"}}, {"WM", "South-East Asia", {"9M"}}, {"Y", "Oceania", {"VH"}},
        {"NZ", "Oceania", {"ZK"}}, {"FA", "Africa", {"ZS"}}, {"HE", "Africa", {"SU"}}, {"U", "Russia and Central Asia", {"RA"}},
    };
    return rows;
}

// Carriers that fly wide-bodies between the regions' hubs.
const std::vector<std::string>& longHaulCarriers() {
    // Matched exactly against FleetEntry::airline, and only for Heavy entries from outside the
    // region.
    static const std::vector<std::string> codes = {
        "UAE", "QTR", "ETD", "SIA", "CPA", "UAL", "DAL", "AAL", "ACA", "ANA", "JAL", "KAL", "CCA", "ETH",
        "SAA", "QFA", "AIC", "SVA", "ELY", "THY", "BAW", "DLH", "AFR", "KLM", "SWR", "EVA", "CES", "MAS"};
    return codes;
}

bool contains(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

}  // namespace

// With no match in either table the result keeps the name "world" and no prefixes, which the
// constructor and isRegional read as "every aircraft is regional".
Region regionOf(std::string_view icao) {
    Region r{"world", {}, {}};
    const HomeRow* home = nullptr;
    for (const auto& row : homeTable()) {
        const std::string_view p = row.icaoPrefix;
        // Strictly longer prefixes replace an earlier match, so on equal length the first row in
        // the table wins.
        if (icao.substr(0, p.size()) == p && (!home || p.size() > std::string_view(home->icaoPrefix).size())) home = &row;
    }
    const RegionRow* region = nullptr;
    // A home row decides the region by name and the first letter is then ignored; otherwise the
    // first letter decides.
    for (const auto& row : regionTable()) {
        if (home ? std::string_view(row.name) == home->region
                 : !icao.empty() && std::string_view(row.icaoLetters).find(icao[0]) != std::string_view::npos)
            region = &row;
    }
    if (region) {
        r.name = region->name;
        r.registrationPrefixes = region->marks;
    }
    // Home marks are added to the regional marks, skipping ones already there, so home aircraft
    // also pass the regional test.
    if (home) {
        r.homePrefixes = home->marks;
        for (const auto& m : home->marks)
            if (!contains(r.registrationPrefixes, m)) r.registrationPrefixes.push_back(m);
    }
    return r;
}

// Examples: "HB-JLT" gives "HB" and "N641UA" gives "N". "B2447" gives "B" and "JA8089" gives "JA".
// A registration shorter than two characters comes back whole, and an empty one comes back empty.
std::string registrationPrefix(std::string_view registration) {
    const auto dash = registration.find('-');
    if (dash != std::string_view::npos) return std::string(registration.substr(0, dash));
    if (registration.size() > 1 && registration[0] == 'N' && std::isdigit(static_cast<unsigned char>(registration[1])))
        return "N";
    if (registration.size() > 1 && registration[0] == 'B' && std::isdigit(static_cast<unsigned char>(registration[1])))
        return "B";
    return std::string(registration.substr(0, 2));  // JA8089, HL7611
}

TrafficMix::TrafficMix(Fleet fleet, const Airport& airport, MixWeights weights)
    : fleet_(std::move(fleet)), region_(regionOf(airport.icao)), weights_(weights) {
    double longest = 0;
    for (const auto& r : airport.runways) longest = std::max(longest, r.lengthFt);
    // A hub needs at least two runways and one of at least 9000 ft. A single 12000 ft runway is
    // not a hub, so pickScheduled gives long-haul weight 0 even though longHaul_ may be filled.
    hub_ = airport.runways.size() >= 2 && longest >= 9000;
    const bool wideBodies = longest >= 8000;
    // For a "world" airport every mark counts as regional, and home_ stays empty because
    // homePrefixes is empty.
    const bool anyRegion = region_.registrationPrefixes.empty();
    Pool allBizjets, allLight, allHelicopters;
    const auto& entries = fleet_.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FleetEntry& e = entries[i];
        const std::string mark = registrationPrefix(e.registration);
        const bool home = contains(region_.homePrefixes, mark);
        const bool regional = anyRegion || contains(region_.registrationPrefixes, mark);
        switch (e.role) {
        case Role::Heavy:
        case Role::Airliner:
            // Every Heavy and Airliner lands here whatever the runway length; only pickOverflight
            // draws from it.
            airliners_.push_back(i);
            // With no runway of 8000 ft, heavies join no scheduled pool.
            if (e.role == Role::Heavy && !wideBodies) break;
            // Each airliner goes to one pool at most: home first, then regional, then long-haul
            // for listed heavy carriers from other regions.
            if (home) home_.push_back(i);
            else if (regional) regional_.push_back(i);
            else if (e.role == Role::Heavy && contains(longHaulCarriers(), e.airline)) longHaul_.push_back(i);
            break;
        case Role::Bizjet:
            allBizjets.push_back(i);
            if (regional) bizjets_.push_back(i);
            break;
        case Role::Light:
            allLight.push_back(i);
            if (regional) light_.push_back(i);
            break;
        case Role::Helicopter:
            allHelicopters.push_back(i);
            if (regional) helicopters_.push_back(i);
            break;
        }
    }
    // A region without aircraft of a kind borrows them from everywhere.
    if (bizjets_.empty()) bizjets_ = std::move(allBizjets);
    if (light_.empty()) light_ = std::move(allLight);
    if (helicopters_.empty()) helicopters_ = std::move(allHelicopters);
}

// The weights run parallel to the pools. With default weights at a non-hub airport whose home_ is
// empty, the weights become {0, 0.42, 0, 0.10, 0.06}. regional_ is then drawn 0.42/0.58, about 72%
// of the time.
const FleetEntry& TrafficMix::fromPools(const std::vector<const Pool*>& pools, const std::vector<double>& weights,
                                        std::mt19937& rng) const {
    std::vector<double> w(weights);
    for (std::size_t i = 0; i < pools.size(); ++i)
        if (pools[i]->empty()) w[i] = 0;
    // When every non-empty pool has weight 0 or less, the whole fleet is drawn through Fleet::pick
    // instead.
    if (std::all_of(w.begin(), w.end(), [](double x) { return x <= 0; })) return fleet_.pick(rng);
    const std::size_t p = std::discrete_distribution<std::size_t>(w.begin(), w.end())(rng);
    // Only non-empty pools keep a positive weight, so the chosen pool has at least one index for
    // the uniform draw.
    const Pool& pool = *pools[p];
    return fleet_.entries()[pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)]];
}

const FleetEntry& TrafficMix::pickScheduled(std::mt19937& rng) const {
    // The order of the weights must match the order of the pools.
    return fromPools({&home_, &regional_, &longHaul_, &bizjets_, &light_},
                     {weights_.home, weights_.regional, hub_ ? weights_.longHaul : 0.0, weights_.bizjet, weights_.light},
                     rng);
}

const FleetEntry& TrafficMix::pickOverflight(std::mt19937& rng) const {
    // Fixed shares, independent of MixWeights and of hub status.
    return fromPools({&home_, &regional_, &longHaul_, &airliners_}, {0.15, 0.45, 0.25, 0.15}, rng);
}

const FleetEntry* TrafficMix::pickHelicopter(std::mt19937& rng) const {
    // Empty only when the whole fleet has no helicopters, since the constructor already borrowed
    // from allHelicopters.
    if (helicopters_.empty()) return nullptr;
    return &fleet_.entries()[helicopters_[std::uniform_int_distribution<std::size_t>(0, helicopters_.size() - 1)(rng)]];
}

bool TrafficMix::isRegional(const FleetEntry& e) const {
    // The same test as the constructor's regional flag, so it agrees with the pool sorting.
    return region_.registrationPrefixes.empty() || contains(region_.registrationPrefixes, registrationPrefix(e.registration));
}

}  // namespace standin
