/*
 * Holds the fixed numeric ids the program shares with the simulator connection: data definition,
 * event, group and request ids, the byte sizes of the fixed-size definitions, the first user
 * object id and the program name. Each kind has its own hundred. Requests start at 101, system
 * events at 201 with the client events following straight on, the group sits at 301 and the
 * definitions start at 401, so no two ranges overlap.
 */
#pragma once
// The fixed numbers the program uses with the simulator.
#include <cstdint>

namespace lks::sim {

// Data definitions.
inline constexpr uint32_t DEF_AI_CONTROLS = 401;
inline constexpr uint32_t DEF_AI_POSITION = 402;
inline constexpr uint32_t DEF_USER_STATE = 403;
inline constexpr uint32_t DEF_AI_GROUND = 404;
inline constexpr uint32_t DEF_AI_STATIC = 405;
inline constexpr uint32_t DEF_LIGHTS = 406;
inline constexpr uint32_t DEF_TITLE = 407;
inline constexpr uint32_t DEF_MODEL = 408;
inline constexpr uint32_t DEF_ON_GROUND = 409;

// System events.
inline constexpr uint32_t EVT_SIM = 201;
inline constexpr uint32_t EVT_OBJECT_ADDED = 202;
inline constexpr uint32_t EVT_OBJECT_REMOVED = 203;
inline constexpr uint32_t EVT_FRAME = 204;
inline constexpr uint32_t EVT_POSITION_CHANGED = 205;
inline constexpr uint32_t EVT_FLIGHT_LOADED = 206;

// Client events.
inline constexpr uint32_t EVT_BEACON_LIGHTS = 207;
inline constexpr uint32_t EVT_NAV_LIGHTS = 208;
inline constexpr uint32_t EVT_TAXI_LIGHTS = 209;
inline constexpr uint32_t EVT_STROBES = 210;
inline constexpr uint32_t EVT_LANDING_LIGHTS = 211;
inline constexpr uint32_t EVT_CABIN_LIGHTS = 212;
inline constexpr uint32_t EVT_LOGO_LIGHTS = 213;
inline constexpr uint32_t EVT_ALL_LIGHTS_TOGGLE = 214;
inline constexpr uint32_t EVT_FREEZE_LAT_LON = 215;
inline constexpr uint32_t EVT_FREEZE_ALTITUDE = 216;
inline constexpr uint32_t EVT_FREEZE_ATTITUDE = 217;
inline constexpr uint32_t EVT_FLAPS_SET = 218;
inline constexpr uint32_t EVT_SPOILERS_SET = 219;
inline constexpr uint32_t EVT_GEAR_SET = 220;
inline constexpr uint32_t EVT_ENGINE_AUTO_START = 221;
inline constexpr uint32_t EVT_ENGINE_AUTO_SHUTDOWN = 222;
inline constexpr uint32_t EVT_THROTTLE_SET = 223;

// This is the only group id; it sits in the 300s, apart from the event ids 201 to 223.
inline constexpr uint32_t GROUP_AI = 301;

// Request ids.
inline constexpr uint32_t REQ_GROUND_BY_TYPE = 101;
inline constexpr uint32_t REQ_STATIC_DATA = 102;
inline constexpr uint32_t REQ_RELEASE_CONTROL = 103;
inline constexpr uint32_t REQ_CREATE = 104;
inline constexpr uint32_t REQ_REMOVE = 105;
inline constexpr uint32_t REQ_USER_TITLE = 106;
inline constexpr uint32_t REQ_USER_MODEL = 107;
// The answer to this request carries the user aircraft's ground state, which the position step
// keeps rather than overwriting with the position answer.
inline constexpr uint32_t REQ_USER_ON_GROUND = 108;
inline constexpr uint32_t REQ_USER_POSITION = 109;
inline constexpr uint32_t REQ_FLIGHT_PLAN = 110;

// Bytes of the fixed-size definitions.
inline constexpr uint32_t AI_POSITION_SIZE = 64;
inline constexpr uint32_t USER_STATE_SIZE = 96;
inline constexpr uint32_t AI_GROUND_SIZE = 56;
inline constexpr uint32_t AI_STATIC_SIZE = 16;
inline constexpr uint32_t MODEL_SIZE = 32;
inline constexpr uint32_t ON_GROUND_SIZE = 8;

// Object ids up to this value belong to the simulator after a reset.
inline constexpr uint32_t kInitialUserObjectId = 2;

// The connect loop passes this as the client name when it opens the connection, and the log line
// names it when the simulator goes away.
inline constexpr const char* kProgramName = "Larkspan_P3D";

}  // namespace lks::sim
