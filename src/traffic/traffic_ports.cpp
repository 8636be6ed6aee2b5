// The live traffic's settings read from the parameters, and the defaults of its ports.
#include <fmt/format.h>

#include "core/parameters.h"
#include "liveries/code_table.h"
#include "traffic/live_aircraft.h"
#include "traffic/traffic_ports.h"

namespace lks::traffic {

TrafficSettings TrafficSettings::fromParameters() {
    TrafficSettings s;
    s.range = params::RANGE.value();
    s.rangeMin = params::RANGE.minimum();
    s.rangeMax = params::RANGE.maximum();
    s.maxLiveSel = params::MAX_LIVE_SEL.value();
    s.guidChanges = params::GUID_CHANGES.value();
    s.collisionUserGnd = params::COLLISION_USER_GND.value();
    s.collisionUserAir = params::COLLISION_USER_AIR.value();
    s.collisionLiveParkedGnd = params::COLLISION_LIVE_PARKED_GND.value();
    s.airborneOnly = params::AIRBORNE_ONLY.value();
    s.holdingThresholdMeters = params::HOLDING_THRESHOLD_METERS.value();
    s.maxHoldingMinutes = params::MAX_HOLDING_MINUTES.value();
    s.straightPbsOnly = params::STRAIGHT_PBS_ONLY.value();
    s.navLightsWhileParked = params::NAV_LIGHTS_WHILE_PARKED.value();
    s.lightAircraft = params::LIGHT_AIRCRAFT.value();
    s.helicopters = params::HELICOPTERS.value();
    s.highPerfAircraft = params::HIGH_PERF_AIRCRAFT.value();
    s.autoRange = params::AUTO_RANGE.value();
    s.arAboveHeight = params::AR_ABOVE_HEIGHT.value();
    s.airpHeight = params::AIRP_HEIGHT.value();
    s.initialLoadOnly = params::INITIAL_LOAD_ONLY.value();
    s.blockCallsign = params::BLOCK_CALLSIGN.value();
    return s;
}

std::string LiveryChooser::noLiveryKey(const LiveAc& ac) const {
    return fmt::format("{}|{}", ac.registration, modelCode(ac.typeIdx));
}

}  // namespace lks::traffic
