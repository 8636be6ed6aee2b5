/*
 * Defines the global parameter objects with their file keys, defaults, ranges or allowed-value
 * lists and control bindings, and builds the lists that other code walks over them.
 * parameterRegistries groups pointers to these objects into the six ordered lists that fix what
 * parameters.xml carries, and builds them once on the first call. allParameters returns a flat
 * list of every object, and resetParametersToDefaults walks that list to restore each default. The
 * helpers in the anonymous namespace only build allowed-value lists while the globals are
 * initialised.
 */
#include "core/parameters.h"

#include <fmt/format.h>

namespace lks {

// Takes a 64-bit value so a caller can pass a number beyond the int32 range and still get the
// nearest bound; after the two comparisons the value fits, so the narrowing cast keeps it. For
// combo-box parameters the bounds are the first and last allowed entries and the value is not
// snapped to an entry: RANGE given 7 keeps 7, given 500 becomes 100.
void IntParameter::setClamped(int64_t v) {
    if (v < minimum_) v = minimum_;
    if (v > maximum_) v = maximum_;
    value_.store(static_cast<int32_t>(v));
}

// fmt's default format writes the shortest text that reads back as the same float, so 24.0f is
// written as "24" and 0.5f as "0.5".
std::string FloatParameter::valueText() const { return fmt::format("{}", value()); }
std::string FloatParameter::defaultText() const { return fmt::format("{}", defaultValue_); }

namespace {
// Pairs a control identifier with its row, only to keep the table below short.
ControlBinding check(uint16_t id, int16_t row) { return {id, row}; }

// Includes to when (to - from) is a multiple of step: steps(0, 100, 5) gives the 21 values 0, 5,
// ..., 100. step must be positive or the loop never ends, and to must lie at least step below
// INT32_MAX so x cannot overflow.
std::vector<int32_t> steps(int32_t from, int32_t to, int32_t step) {
    std::vector<int32_t> v;
    for (int32_t x = from; x <= to; x += step) v.push_back(x);
    return v;
}

// Eleven ascending heights: 2000 to 18000 in steps of 2000, then 36000 and 48000. The order
// matters because the first and last entries become AIRP_HEIGHT's minimum and maximum.
std::vector<int32_t> airportHeights() {
    auto v = steps(2000, 18000, 2000);
    v.push_back(36000);
    v.push_back(48000);
    return v;
}
}  // namespace

namespace params {
// Bools: the window's check boxes carry their identifier and row.
BoolParameter RANDOM{"RANDOM", true};
BoolParameter ALWAYS_ON_TOP{"ALWAYS_ON_TOP", false, check(32771, 147)};
BoolParameter NAV_LIGHTS_WHILE_PARKED{"NAV_LIGHTS_WHILE_PARKED", true, check(32774, 175)};
BoolParameter AEROWINX{"AEROWINX", false, check(32776, 203)};
BoolParameter GUID_CHANGES{"GUID_CHANGES", true, check(32773, 203)};
BoolParameter SCAN_LIVERIES{"SCAN_LIVERIES", true, check(32798, 147)};
BoolParameter LIG_PRIORITIZE{"LIG_PRIORITIZE", true, check(32800, 147)};
BoolParameter SCAN_AIRPORTS{"SCAN_AIRPORTS", true, check(32802, 175)};
BoolParameter LIGHT_AIRCRAFT{"LIGHT_AIRCRAFT", true, check(32809, 203)};
BoolParameter HELICOPTERS{"HELICOPTERS", true, check(32810, 203)};
BoolParameter HIGH_PERF_AIRCRAFT{"HIGH_PERF_AIRCRAFT", true, check(32811, 203)};
BoolParameter AUTO_RANGE{"AUTO_RANGE", true, check(32819, 231)};
BoolParameter AIRBORNE_ONLY{"AIRBORNE_ONLY", false, check(32821, 231)};
BoolParameter COLLISION_USER_GND{"COLLISION_USER_GND", true, check(32834, 287)};
BoolParameter COLLISION_USER_AIR{"COLLISION_USER_AIR", true, check(32833, 287)};
BoolParameter COLLISION_LIVE_PARKED_GND{"COLLISION_LIVE_PARKED_GND", false, check(32835, 287)};
BoolParameter STRAIGHT_PBS_ONLY{"STRAIGHT_PBS_ONLY", false, check(32855, 315)};
BoolParameter INITIAL_LOAD_ONLY{"INITIAL_LOAD_ONLY", false, check(32851, 371)};
BoolParameter WEEK{"WEEK", false, check(32853, 371)};
BoolParameter PARK_SOFT{"PARK_SOFT", false, check(32852, 371)};
BoolParameter AFG_AUTOMATIC{"AFG_AUTOMATIC", true, check(32803, 175)};

// Plain ranges give the default, then the minimum and maximum; setClamped pulls values into them,
// so HOLDING_THRESHOLD_METERS given 5 becomes 10.
IntParameter MAIN_WINDOW_X{"MAIN_WINDOW_X", 400, -30000, 30000};
IntParameter MAIN_WINDOW_Y{"MAIN_WINDOW_Y", 20, -30000, 30000};
IntParameter LAST_EPOCH_TIME{"LAST_EPOCH_TIME:", 0, 0, 2147483647};
IntParameter CUSTOM_PARKING_PERCENTAGE{"CUSTOM_PARKING_PERCENTAGE", -1, -1, 100};
IntParameter HOLDING_THRESHOLD_METERS{"HOLDING_THRESHOLD_METERS", 250, 10, 4000};
IntParameter MAX_HOLDING_MINUTES{"MAX_HOLDING_MINUTES", 20, 1, 60};
IntParameter MAX_FIT{"MAX_FIT", 47, 0, 47};
IntParameter P3D_VERSION{"P3D_VERSION", 5, 5, 6};
// List-form parameters: the list must be non-empty and ascending, since its front and back become
// the minimum and maximum.
IntParameter MATCHING_DEPTH{"MATCHING_DEPTH", 4, std::vector<int32_t>{1, 2, 3, 4}, check(32808, 203)};
IntParameter RANGE{"RANGE", 40,
                   std::vector<int32_t>{2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 18, 20, 25, 30, 35, 40, 50, 65, 80, 100},
                   check(32818, 231)};
// steps(18000, 48000, 3000) gives 11 values, the last of which is the default 48000.
IntParameter AR_ABOVE_HEIGHT{"AR_ABOVE_HEIGHT", 48000, steps(18000, 48000, 3000), check(32820, 231)};
IntParameter MAX_PARK_SEL{"MAX_PARK_SEL", 500, std::vector<int32_t>{0, 10, 25, 50, 75, 100, 500}, check(32848, 315)};
IntParameter MAX_LIVE_SEL{"MAX_LIVE_SEL", 500, std::vector<int32_t>{0, 10, 25, 50, 75, 100, 500}, check(32849, 315)};
IntParameter AIRP_RANGE{"AIRP_RANGE", 20, std::vector<int32_t>{5, 10, 15, 20, 25, 30}, check(32840, 343)};
IntParameter AIRP_HEIGHT{"AIRP_HEIGHT", 18000, airportHeights(), check(32841, 343)};
IntParameter parking_percentage{"parking_percentage", 30, steps(0, 100, 5), check(32850, 371)};

// The float's range is read straight from the list's front and back, 0.5 and 24.0, and the default
// equals the last entry.
FloatParameter MAX_FIT_FL{"MAX_FIT_FL", 24.0f,
                          std::vector<float>{0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f,
                                             6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 12.0f, 15.0f, 18.0f, 21.0f, 24.0f},
                          check(32854, 371)};

StringParameter PROGRAM_VERSION{"PROGRAM_VERSION"};
StringParameter SIM_INSTALL_PATH{"SIM_INSTALL_PATH"};
StringParameter PORT_NUMBER{"PORT_NUMBER", "10747"};
StringParameter AIG_VERSION{"AIG_VERSION"};
StringParameter DBASE_VERSION{"DBASE_VERSION"};
StringParameter AIRPORTS_VERSION{"AIRPORTS_VERSION"};
StringParameter LIV_SCAN_VERSION{"LIV_SCAN_VERSION"};
StringParameter ADDONS_SCAN_VERSION{"ADDONS_SCAN_VERSION"};
StringParameter DESTINATION{"DESTINATION", "", check(32839, 343)};
StringParameter BLOCK_CALLSIGN{"BLOCK_CALLSIGN", "", check(32828, 259)};
StringParameter ALL_INSTALL_PATH{"ALL_INSTALL_PATH", "", check(32788, 119)};
StringParameter DOWNLOAD_URL{"DOWNLOAD_URL", "https://www.tolvane.com/"};

// Ten numbered slots in each array; the registries and allParameters append them in index order.
std::array<StringParameter, 10> lfolder{
    StringParameter{"lfolder0"}, StringParameter{"lfolder1"}, StringParameter{"lfolder2"}, StringParameter{"lfolder3"},
    StringParameter{"lfolder4"}, StringParameter{"lfolder5"}, StringParameter{"lfolder6"}, StringParameter{"lfolder7"},
    StringParameter{"lfolder8"}, StringParameter{"lfolder9"}};
std::array<StringParameter, 10> afolder{
    StringParameter{"afolder0"}, StringParameter{"afolder1"}, StringParameter{"afolder2"}, StringParameter{"afolder3"},
    StringParameter{"afolder4"}, StringParameter{"afolder5"}, StringParameter{"afolder6"}, StringParameter{"afolder7"},
    StringParameter{"afolder8"}, StringParameter{"afolder9"}};
}  // namespace params

const ParameterRegistries& parameterRegistries() {
    using namespace params;
    // The lambda runs once, on the first call; C++ lets only one thread initialise a
    // function-local static, so concurrent first calls all see the same finished lists.
    static const ParameterRegistries registries = [] {
        ParameterRegistries r;
        r.boolsWithoutControl = {&RANDOM};
        r.boolsWithCheckBox = {&ALWAYS_ON_TOP,      &NAV_LIGHTS_WHILE_PARKED,
                               &AEROWINX,           &GUID_CHANGES,
                               &SCAN_LIVERIES,      &LIG_PRIORITIZE,
                               &SCAN_AIRPORTS,      &LIGHT_AIRCRAFT,
                               &HELICOPTERS,        &HIGH_PERF_AIRCRAFT,
                               &AUTO_RANGE,         &AIRBORNE_ONLY,
                               &COLLISION_USER_GND, &COLLISION_USER_AIR,
                               &COLLISION_LIVE_PARKED_GND, &STRAIGHT_PBS_ONLY,
                               &INITIAL_LOAD_ONLY,  &WEEK,
                               &PARK_SOFT};
        // AIRP_HEIGHT stands here a second time, after MAX_HOLDING_MINUTES, as
        // files written by earlier versions carry it twice.
        r.numbersWithoutControl = {&MAIN_WINDOW_X, &MAIN_WINDOW_Y,           &LAST_EPOCH_TIME,
                                   &CUSTOM_PARKING_PERCENTAGE, &HOLDING_THRESHOLD_METERS, &MAX_HOLDING_MINUTES,
                                   &AIRP_HEIGHT,   &MAX_FIT,                 &P3D_VERSION};
        r.numbersWithComboBox = {&MATCHING_DEPTH, &RANGE,        &AR_ABOVE_HEIGHT, &MAX_PARK_SEL,
                                 &MAX_LIVE_SEL,   &AIRP_RANGE,   &AIRP_HEIGHT};
        r.stringsWithoutControl = {&PROGRAM_VERSION, &SIM_INSTALL_PATH, &PORT_NUMBER};
        // stringsWithoutControl ends up as the three strings above, the ten lfolder slots, the ten
        // afolder slots, the five version strings and DOWNLOAD_URL: 29 entries in that order.
        for (auto& p : lfolder) r.stringsWithoutControl.push_back(&p);
        for (auto& p : afolder) r.stringsWithoutControl.push_back(&p);
        for (auto* p : {&AIG_VERSION, &DBASE_VERSION, &AIRPORTS_VERSION, &LIV_SCAN_VERSION, &ADDONS_SCAN_VERSION})
            r.stringsWithoutControl.push_back(p);
        r.stringsWithoutControl.push_back(&DOWNLOAD_URL);
        r.stringsWithEditBox = {&DESTINATION, &BLOCK_CALLSIGN};
        return r;
    }();
    return registries;
}

std::vector<Parameter*> allParameters() {
    using namespace params;
    // Each object appears once here, AIRP_HEIGHT included. This list also holds AFG_AUTOMATIC,
    // parking_percentage, MAX_FIT_FL and ALL_INSTALL_PATH, which none of the registries contain.
    std::vector<Parameter*> all = {
        &RANDOM, &ALWAYS_ON_TOP, &NAV_LIGHTS_WHILE_PARKED, &AEROWINX, &GUID_CHANGES, &SCAN_LIVERIES, &LIG_PRIORITIZE,
        &SCAN_AIRPORTS, &LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT, &AUTO_RANGE, &AIRBORNE_ONLY,
        &COLLISION_USER_GND, &COLLISION_USER_AIR, &COLLISION_LIVE_PARKED_GND, &STRAIGHT_PBS_ONLY, &INITIAL_LOAD_ONLY,
        &WEEK, &PARK_SOFT, &AFG_AUTOMATIC, &MAIN_WINDOW_X, &MAIN_WINDOW_Y, &LAST_EPOCH_TIME,
        &CUSTOM_PARKING_PERCENTAGE, &HOLDING_THRESHOLD_METERS, &MAX_HOLDING_MINUTES, &MAX_FIT, &P3D_VERSION,
        &MATCHING_DEPTH, &RANGE, &AR_ABOVE_HEIGHT, &MAX_PARK_SEL, &MAX_LIVE_SEL, &AIRP_RANGE, &AIRP_HEIGHT,
        &parking_percentage, &MAX_FIT_FL, &PROGRAM_VERSION, &SIM_INSTALL_PATH, &PORT_NUMBER, &AIG_VERSION,
        &DBASE_VERSION, &AIRPORTS_VERSION, &LIV_SCAN_VERSION, &ADDONS_SCAN_VERSION, &DESTINATION, &BLOCK_CALLSIGN,
        &ALL_INSTALL_PATH, &DOWNLOAD_URL};
    for (auto& p : lfolder) all.push_back(&p);
    for (auto& p : afolder) all.push_back(&p);
    return all;
}

// The static_casts rely on each final class returning its own kind, so the kind always matches the
// object's real type.
void resetParametersToDefaults() {
    for (Parameter* p : allParameters()) {
        switch (p->kind()) {
            case ParameterKind::Bool: {
                auto* b = static_cast<BoolParameter*>(p);
                b->set(b->defaultValue());
                break;
            }
            case ParameterKind::Int: {
                auto* i = static_cast<IntParameter*>(p);
                i->set(i->defaultValue());
                break;
            }
            case ParameterKind::Float: {
                auto* f = static_cast<FloatParameter*>(p);
                f->set(f->defaultValue());
                break;
            }
            case ParameterKind::String: {
                auto* s = static_cast<StringParameter*>(p);
                // PROGRAM_VERSION's default can be replaced through setDefault, so it is forced
                // back to empty before the value is reset.
                if (s == &params::PROGRAM_VERSION) s->setDefault("");
                s->set(s->defaultValue());
                break;
            }
        }
    }
}

}  // namespace lks
