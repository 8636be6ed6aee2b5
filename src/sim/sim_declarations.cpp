/*
 * Registers with the simulator, on one connection handle, everything the session later relies on:
 * system event subscriptions, the data definitions whose datums make up each record, the client
 * event mappings, and the notification group those events join. The tables are fixed arrays that
 * declareEverything walks in order. Within a definition, the row order sets the byte layout of
 * that definition's records. Reordering rows therefore moves the offsets the dispatch decoders
 * read.
 */
#include "sim/sim_declarations.h"

#include "sim/sim_ids.h"

namespace lks::sim {

using sc::DataType;

// Each id is subscribed under the system event name beside it; handleEvent switches on these ids
// when the simulator reports them.
const NamedId kSystemEvents[6] = {
    {EVT_SIM, "Sim"},
    {EVT_OBJECT_ADDED, "ObjectAdded"},
    {EVT_OBJECT_REMOVED, "ObjectRemoved"},
    {EVT_POSITION_CHANGED, "PositionChanged"},
    {EVT_FLIGHT_LOADED, "FlightLoaded"},
    {EVT_FRAME, "Frame"},
};

// Definition order 407, 408, 409, 402, 403, 405, 406, 404, 401; datums in their order.
const DatumDeclaration kDataDefinitions[] = {
    {DEF_TITLE, "TITLE", "", DataType::StringV},
    {DEF_MODEL, "ATC MODEL", "", DataType::String32},
    {DEF_ON_GROUND, "SIM ON GROUND", "Bool", DataType::Int64},
    {DEF_AI_POSITION, "Plane Latitude", "degree", DataType::Float64},
    {DEF_AI_POSITION, "Plane Longitude", "degree", DataType::Float64},
    {DEF_AI_POSITION, "Plane Pitch degrees", "radians", DataType::Float64},
    {DEF_AI_POSITION, "Plane Bank degrees", "radians", DataType::Float64},
    {DEF_AI_POSITION, "Plane Heading degrees true", "radians", DataType::Float64},
    {DEF_AI_POSITION, "Plane Altitude", "feet", DataType::Float64},
    {DEF_AI_POSITION, "Vertical Speed", "feet per second", DataType::Float64},
    {DEF_AI_POSITION, "Airspeed True", "knots", DataType::Float64},
    {DEF_USER_STATE, "Plane Latitude", "degree", DataType::Float64},
    {DEF_USER_STATE, "Plane Longitude", "degree", DataType::Float64},
    {DEF_USER_STATE, "Plane Pitch degrees", "radians", DataType::Float64},
    {DEF_USER_STATE, "Plane Bank degrees", "radians", DataType::Float64},
    {DEF_USER_STATE, "Plane Heading degrees true", "radians", DataType::Float64},
    {DEF_USER_STATE, "Plane Altitude", "feet", DataType::Float64},
    {DEF_USER_STATE, "Plane Alt Above Ground", "feet", DataType::Float64},
    {DEF_USER_STATE, "Ground Velocity", "knots", DataType::Float64},
    {DEF_USER_STATE, "ZULU TIME", "Seconds", DataType::Int64},
    {DEF_USER_STATE, "ZULU DAY OF YEAR", "Number", DataType::Int64},
    {DEF_USER_STATE, "ZULU YEAR", "Number", DataType::Int64},
    {DEF_USER_STATE, "LIGHT STATES", "Mask", DataType::Int64},
    {DEF_AI_STATIC, "Static CG to Ground", "feet", DataType::Float64},
    {DEF_AI_STATIC, "Static Pitch", "radians", DataType::Float64},
    {DEF_LIGHTS, "Light On States", "Mask", DataType::Int64},
    {DEF_AI_GROUND, "Plane Alt Above Ground", "feet", DataType::Float64},
    {DEF_AI_GROUND, "Ground Altitude", "feet", DataType::Float64},
    {DEF_AI_GROUND, "SIM ON GROUND", "Bool", DataType::Int64},
    {DEF_AI_GROUND, "ATC ID", "", DataType::String32},
    {DEF_AI_CONTROLS, "SPOILERS HANDLE POSITION", "percent", DataType::Float64},
    {DEF_AI_CONTROLS, "GENERAL ENG THROTTLE LEVER POSITION:1", "percent", DataType::Float64},
    {DEF_AI_CONTROLS, "GENERAL ENG THROTTLE LEVER POSITION:2", "percent", DataType::Float64},
};
// Derived from the array itself, so rows can be added without keeping a separate count;
// declareEverything loops up to it.
const size_t kDataDefinitionCount = sizeof kDataDefinitions / sizeof kDataDefinitions[0];

// Each id is mapped to the simulator event name beside it; frameHandler later transmits queued
// client events by these ids through GROUP_AI.
const NamedId kClientEvents[17] = {
    {EVT_GEAR_SET, "GEAR_SET"},
    {EVT_ENGINE_AUTO_START, "ENGINE_AUTO_START"},
    {EVT_ENGINE_AUTO_SHUTDOWN, "ENGINE_AUTO_SHUTDOWN"},
    {EVT_THROTTLE_SET, "THROTTLE_SET"},
    {EVT_FLAPS_SET, "FLAPS_SET"},
    {EVT_SPOILERS_SET, "SPOILERS_SET"},
    {EVT_NAV_LIGHTS, "NAV_LIGHTS_SET"},
    {EVT_BEACON_LIGHTS, "BEACON_LIGHTS_SET"},
    {EVT_LANDING_LIGHTS, "LANDING_LIGHTS_SET"},
    {EVT_TAXI_LIGHTS, "TAXI_LIGHTS_SET"},
    {EVT_STROBES, "STROBES_SET"},
    {EVT_LOGO_LIGHTS, "LOGO_LIGHTS_SET"},
    {EVT_CABIN_LIGHTS, "CABIN_LIGHTS_SET"},
    {EVT_ALL_LIGHTS_TOGGLE, "ALL_LIGHTS_TOGGLE"},
    {EVT_FREEZE_LAT_LON, "FREEZE_LATITUDE_LONGITUDE_SET"},
    {EVT_FREEZE_ALTITUDE, "FREEZE_ALTITUDE_SET"},
    {EVT_FREEZE_ATTITUDE, "FREEZE_ATTITUDE_SET"},
};

// Every client event but ENGINE_AUTO_START joins the group, in this order.
const uint32_t kGroupEventOrder[16] = {
    EVT_NAV_LIGHTS,     EVT_BEACON_LIGHTS,  EVT_LANDING_LIGHTS,       EVT_TAXI_LIGHTS,
    EVT_STROBES,        EVT_LOGO_LIGHTS,    EVT_CABIN_LIGHTS,         EVT_ALL_LIGHTS_TOGGLE,
    EVT_FLAPS_SET,      EVT_SPOILERS_SET,   EVT_GEAR_SET,             EVT_ENGINE_AUTO_SHUTDOWN,
    EVT_THROTTLE_SET,   EVT_FREEZE_LAT_LON, EVT_FREEZE_ALTITUDE,      EVT_FREEZE_ATTITUDE,
};

sc::HRESULT declareEverything(sc::HANDLE h) {
    // hr always holds the latest result; each loop returns it at the first failure, so no later
    // declaration is sent on that handle.
    sc::HRESULT hr = sc::S_OK;
    for (const auto& e : kSystemEvents)
        if (sc::failed(hr = sc::SimConnect_SubscribeToSystemEvent(h, e.id, e.name))) return hr;
    for (size_t i = 0; i < kDataDefinitionCount; ++i) {
        const auto& d = kDataDefinitions[i];
        // Every datum is added with epsilon 0.0 and kUnused as its datum id; the simulator appends
        // datums to a definition in call order, which gives the offsets the decoders read.
        if (sc::failed(hr = sc::SimConnect_AddToDataDefinition(h, d.defineId, d.name, d.units, d.type, 0.0f,
                                                                sc::kUnused)))
            return hr;
    }
    for (const auto& e : kClientEvents)
        if (sc::failed(hr = sc::SimConnect_MapClientEventToSimEvent(h, e.id, e.name))) return hr;
    // Each listed event joins GROUP_AI with the maskable flag set, in kGroupEventOrder order,
    // after all mappings are done.
    for (uint32_t id : kGroupEventOrder)
        if (sc::failed(hr = sc::SimConnect_AddClientEventToNotificationGroup(h, GROUP_AI, id, true))) return hr;
    // The priority is set last, once the group has all its members, and its result is what a fully
    // successful run returns.
    return sc::SimConnect_SetNotificationGroupPriority(h, GROUP_AI, sc::kGroupPriorityHighest);
}

}  // namespace lks::sim
