#pragma once
// The user's settings: typed global parameter objects, each with its key,
// default and range, optionally bound to a window control. Any thread reads
// them; only the window thread and the start-up thread change them, saving
// each change at once (see parameter_file.h).
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lks {

struct ControlBinding {
    uint16_t id = 0;  // 0: no control
    int16_t row = 0;  // y of the control's row in the options area
};

enum class ParameterKind { Bool, Int, Float, String };

class Parameter {
public:
    Parameter(std::string name, ControlBinding control) : name_(std::move(name)), control_(control) {}
    virtual ~Parameter() = default;
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    const std::string& name() const { return name_; }
    const ControlBinding& control() const { return control_; }
    virtual ParameterKind kind() const = 0;
    // Value as written in parameters.xml.
    virtual std::string valueText() const = 0;
    virtual std::string defaultText() const = 0;

private:
    std::string name_;
    ControlBinding control_;
};

class BoolParameter final : public Parameter {
public:
    BoolParameter(std::string name, bool defaultValue, ControlBinding control = {})
        : Parameter(std::move(name), control), defaultValue_(defaultValue), value_(defaultValue) {}
    ParameterKind kind() const override { return ParameterKind::Bool; }
    bool value() const { return value_.load(); }
    void set(bool v) { value_.store(v); }
    bool defaultValue() const { return defaultValue_; }
    std::string valueText() const override { return value() ? "true" : "false"; }
    std::string defaultText() const override { return defaultValue_ ? "true" : "false"; }

private:
    bool defaultValue_;
    std::atomic<bool> value_;
};

// Integer parameter with a range, or with a list of allowed values (a combo box),
// whose first and last entries are the range.
class IntParameter final : public Parameter {
public:
    IntParameter(std::string name, int32_t defaultValue, int32_t minimum, int32_t maximum, ControlBinding control = {})
        : Parameter(std::move(name), control), defaultValue_(defaultValue), minimum_(minimum), maximum_(maximum),
          value_(defaultValue) {}
    IntParameter(std::string name, int32_t defaultValue, std::vector<int32_t> allowed, ControlBinding control = {})
        : Parameter(std::move(name), control), defaultValue_(defaultValue), minimum_(allowed.front()),
          maximum_(allowed.back()), allowed_(std::move(allowed)), value_(defaultValue) {}
    ParameterKind kind() const override { return ParameterKind::Int; }
    int32_t value() const { return value_.load(); }
    void set(int32_t v) { value_.store(v); }
    // Clamped to minimum..maximum.
    void setClamped(int64_t v);
    int32_t defaultValue() const { return defaultValue_; }
    int32_t minimum() const { return minimum_; }
    int32_t maximum() const { return maximum_; }
    const std::vector<int32_t>& allowed() const { return allowed_; }
    std::string valueText() const override { return std::to_string(value()); }
    std::string defaultText() const override { return std::to_string(defaultValue_); }

private:
    int32_t defaultValue_, minimum_, maximum_;
    std::vector<int32_t> allowed_;
    std::atomic<int32_t> value_;
};

class FloatParameter final : public Parameter {
public:
    FloatParameter(std::string name, float defaultValue, std::vector<float> allowed, ControlBinding control = {})
        : Parameter(std::move(name), control), defaultValue_(defaultValue), allowed_(std::move(allowed)),
          value_(defaultValue) {}
    ParameterKind kind() const override { return ParameterKind::Float; }
    float value() const { return value_.load(); }
    void set(float v) { value_.store(v); }
    float defaultValue() const { return defaultValue_; }
    float minimum() const { return allowed_.front(); }
    float maximum() const { return allowed_.back(); }
    const std::vector<float>& allowed() const { return allowed_; }
    std::string valueText() const override;
    std::string defaultText() const override;

private:
    float defaultValue_;
    std::vector<float> allowed_;
    std::atomic<float> value_;
};

class StringParameter final : public Parameter {
public:
    StringParameter(std::string name, std::string defaultValue = {}, ControlBinding control = {})
        : Parameter(std::move(name), control), defaultValue_(defaultValue), value_(std::move(defaultValue)) {}
    ParameterKind kind() const override { return ParameterKind::String; }
    std::string value() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(std::string v) {
        std::lock_guard lock(mutex_);
        value_ = std::move(v);
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return value_.empty();
    }
    const std::string& defaultValue() const { return defaultValue_; }
    void setDefault(std::string v) { defaultValue_ = std::move(v); }
    std::string valueText() const override { return value(); }
    std::string defaultText() const override { return defaultValue_; }

private:
    std::string defaultValue_;
    mutable std::mutex mutex_;
    std::string value_;
};

// The parameters. Names are the file keys.
namespace params {
extern BoolParameter RANDOM, ALWAYS_ON_TOP, NAV_LIGHTS_WHILE_PARKED, AEROWINX, GUID_CHANGES, SCAN_LIVERIES,
    LIG_PRIORITIZE, SCAN_AIRPORTS, LIGHT_AIRCRAFT, HELICOPTERS, HIGH_PERF_AIRCRAFT, AUTO_RANGE, AIRBORNE_ONLY,
    COLLISION_USER_GND, COLLISION_USER_AIR, COLLISION_LIVE_PARKED_GND, STRAIGHT_PBS_ONLY, INITIAL_LOAD_ONLY, WEEK,
    PARK_SOFT, AFG_AUTOMATIC;
extern IntParameter MAIN_WINDOW_X, MAIN_WINDOW_Y, LAST_EPOCH_TIME, CUSTOM_PARKING_PERCENTAGE,
    HOLDING_THRESHOLD_METERS, MAX_HOLDING_MINUTES, MAX_FIT, P3D_VERSION, MATCHING_DEPTH, RANGE, AR_ABOVE_HEIGHT,
    MAX_PARK_SEL, MAX_LIVE_SEL, AIRP_RANGE, AIRP_HEIGHT, parking_percentage;
extern FloatParameter MAX_FIT_FL;
extern StringParameter PROGRAM_VERSION, SIM_INSTALL_PATH, PORT_NUMBER, AIG_VERSION, DBASE_VERSION, AIRPORTS_VERSION,
    LIV_SCAN_VERSION, ADDONS_SCAN_VERSION, DESTINATION, BLOCK_CALLSIGN, ALL_INSTALL_PATH;
// The download server's base address, ending in '/' (a mirror, or a local server for tests).
extern StringParameter DOWNLOAD_URL;
extern std::array<StringParameter, 10> lfolder;
extern std::array<StringParameter, 10> afolder;
}  // namespace params

// The six ordered lists that decide what parameters.xml carries, in file order.
struct ParameterRegistries {
    std::vector<BoolParameter*> boolsWithoutControl;
    std::vector<BoolParameter*> boolsWithCheckBox;
    std::vector<IntParameter*> numbersWithoutControl;
    std::vector<IntParameter*> numbersWithComboBox;
    std::vector<StringParameter*> stringsWithoutControl;
    std::vector<StringParameter*> stringsWithEditBox;
};
const ParameterRegistries& parameterRegistries();

// Every parameter object, for the window's control table and for tests.
std::vector<Parameter*> allParameters();
// Back to the defaults (tests, and nothing else).
void resetParametersToDefaults();

}  // namespace lks
