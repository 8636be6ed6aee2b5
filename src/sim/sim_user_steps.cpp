// What the session does with the answers about the user aircraft.
#include "core/log.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "core/status.h"
#include "core/user_error.h"
#include "core/window_port.h"
#include "sim/sim_dispatch.h"
#include "sim/sim_session.h"
#include "sim/sim_state.h"

#include <atomic>
#include <cmath>

namespace lks::sim {

namespace {

// Atomic, so the store in setUserModelInfo and the load in the model step need no lock; while it
// is null, modelStepInner stores the model with its span unknown.
std::atomic<UserModelInfo*> g_modelInfo{nullptr};

// A position counts as unset only when both coordinates lie within 0.0001 degrees of zero, so a
// fix at 0,0 never triggers a teleport.
bool known(double lat, double lon) { return std::fabs(lat) > 0.0001 || std::fabs(lon) > 0.0001; }

}  // namespace

void setUserModelInfo(UserModelInfo* info) { g_modelInfo = info; }

// Counts the days from the start of 1970 with the leap rules over the years before `year`, plus
// the 1-based day of year. For example, year 1970, day 1 gives y = 1969 and 1969*1461/4 = 719177,
// then +4 -19 +1 -719163 = 0 days, so the result is just zuluTime.
int64_t simTimeOf(int64_t zuluTime, int64_t dayOfYear, int64_t year) {
    int64_t y = year - 1;
    int64_t days = dayOfYear - 719163 + (y * 1461) / 4 + y / 400 - y / 100;
    return days * 86400 + zuluTime;
}

double distanceNm(double lat1, double lon1, double lat2, double lon2) {
    constexpr double toRad = M_PI / 180.0;
    double dLat = (lat2 - lat1) * toRad, dLon = (lon2 - lon1) * toRad;
    double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
               std::cos(lat1 * toRad) * std::cos(lat2 * toRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // This is the haversine angle in radians times 10800/π, the nautical miles in one radian,
    // since one minute of arc is one nautical mile.
    return 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a)) * 3437.746770784939;
}

bool isTeleport(double prevLat, double prevLon, double lat, double lon) {
    return known(prevLat, prevLon) && known(lat, lon) && distanceNm(prevLat, prevLon, lat, lon) > 10.0;
}

void userPositionStep(const UserAircraftState& reported, uint32_t objectId) {
    SimState& s = simState();
    {
        std::lock_guard lock(s.commandMutex);
        GroundState ground = s.user.groundState;  // kept: it comes with answer 108
        s.user = reported;
        s.user.groundState = ground;
        // Only the stored copy is clamped; the previous fix and simTime below use the raw report.
        if (s.user.altitude < 0.0) s.user.altitude = 0.0;
    }
    // Before the first report, and after resetSimSession, the previous fix is 0,0, so that
    // position never counts as a teleport.
    if (isTeleport(s.previousLatitude, s.previousLongitude, reported.latitude, reported.longitude)) {
        logLine("Teleport");
        if (!stopRequested()) requestSessionEnd(ExitReason::NewFlight, 30);
    }
    const bool known = reported.positionKnown();
    bool knownChanged = false;
    // The status area is repainted only when the known flag flips.
    status().update([&](StatusFields& f) {
        knownChanged = f.userAircraftKnown != known;
        f.userAircraftKnown = known;
    });
    if (knownChanged) invalidateArea(kStatusArea);
    s.previousLatitude = reported.latitude;
    s.previousLongitude = reported.longitude;
    s.simTime = simTimeOf(reported.zuluTime, reported.zuluDayOfYear, reported.zuluYear);
    s.userObjectId = objectId;
}

void titleStep(const std::string& title) {
    SimState& s = simState();
    bool changed;
    {
        std::lock_guard lock(s.commandMutex);
        changed = (title != s.userInfo.title);
        if (changed) s.userInfo.title = title;
    }
    if (changed) {
        status().update([&](StatusFields& f) { f.userAircraftTitle = title; });
        invalidateArea(kStatusArea);
        logLine("{}SimConnect: User aircraft title: {}", kLogIndent, title);
    }
    // This warning is logged on every call, whether or not the title changed.
    if (title.empty()) logLine("! Title of your aircraft is empty?");
}

namespace {

void storeModel(const std::string& model, double halfSpan, bool spanKnown, int category) {
    std::lock_guard lock(simState().commandMutex);
    UserInfo& info = simState().userInfo;
    info.model = model;
    info.halfWingSpan = halfSpan;
    info.halfWingSpanKnown = spanKnown;
    info.category = category;
}

void modelStepInner(const std::string& model) {
    if (model.empty())
        throw UserErrorException(71, "atc_model= in [General] section of your aircraft.cfg is empty or missing");
    logLine("{}model raw: {}", kLogIndent, model);
    UserModelInfo* info = g_modelInfo.load();
    if (!info) {
        logLine("SimConnect: no reference data to size the user aircraft '{}'", model);
        storeModel(model, 0.0, false, 0);
        return;
    }
    // These models get the E190 span from the table and category 0, whatever the table says.
    if (model.find("camerapod") != std::string::npos || model.find("Crew Vessel") != std::string::npos) {
        info->intern("E190");
        storeModel("E190", info->halfWingSpan("E190"), true, 0);
        return;
    }
    const double largest = info->largestHalfWingSpan();
    double span = largest;
    // Only names shorter than 5 characters are looked up. A missing type, or one whose span equals
    // the largest, falls through to the title check below.
    if (model.size() < 5) {
        double found = info->halfWingSpan(model);
        if (found > 0.0) span = found;
    }
    if (span != largest) {
        int category = info->category(model);
        logLine("SimConnect: User aircraft model: {}, half wing span: {:.1F} meter, category: {}", model,
                span * 1852.0, category);
        storeModel(model, span, true, category);
        return;
    }
    std::string title = userTitle();
    for (const char* type : {"A319", "A320", "A321"}) {
        // "Aerosoft " plus a four-letter type is exactly 13 characters, so this is a prefix match
        // on the title.
        if (title.size() >= 13 && title.compare(0, 13, std::string("Aerosoft ") + type) == 0) {
            logLine("SimConnect: User aircraft model deduced from title: {}", type);
            double found = info->halfWingSpan(type);
            storeModel(type, found > 0.0 ? found : largest, true, info->category(type));
            return;
        }
    }
    showMessage("User aircraft wing span unknown, max is taken instead, please report in my Forum!", false);
    storeModel(model, largest, true, 0);
}

}  // namespace

// User errors pass through unchanged; any other failure while sizing the model becomes error 73.
void modelStep(const std::string& model) {
    try {
        modelStepInner(model);
    } catch (const UserErrorException&) {
        throw;
    } catch (...) {
        throw UserErrorException(73, "It looks like you have not selected an aircraft as user vehicle");
    }
}

}  // namespace lks::sim
