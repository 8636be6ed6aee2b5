#pragma once
// The record of one live aircraft, from its first report until it has left
// the simulator, and the common head it shares with static parked aircraft so
// that the same simulator operations serve both.
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <string_view>

#include "core/fixed_code.h"
#include "feed/traffic_report.h"

namespace lks::traffic {

enum class LifeState : uint32_t { Buffer = 0, Adding2Sim = 1, Active = 2, LiveryRespawn = 3, RemovingFromSim = 4 };

enum class FlightPhase : uint32_t {
    PushingBack = 0,
    PushedBack = 1,
    Taxi = 2,
    TakeOff = 3,
    Flying = 4,
    Parking = 5,
    Parked = 6,
    Birth = 7,
};

inline constexpr uint32_t kCategoryLight = 0, kCategoryBuzjets = 1, kCategoryLarge = 2, kCategoryHeavy = 3,
                          kCategoryHighPerf = 4, kCategoryRotorcraft = 5;

// Fixed texts; a value outside a table throws std::out_of_range.
std::string_view stateText(LifeState state);
std::string_view phaseText(FlightPhase phase);
std::string_view categoryText(uint32_t category);

struct CategoryConstants {
    double maxBank;         // radians
    double maxBankChange;   // radians per tick
    double maxPitchChange;  // radians per tick
    double referenceSpeed;  // knots
    double creationA;
    double creationB;
};
// Throws std::out_of_range for a category outside 0..5.
const CategoryConstants& categoryConstants(uint32_t category);

// Per-model constants; the livery matching fills them, the category gives defaults.
struct ModelData {
    double rotationPitch = 0.0;   // radians (negative is nose up, as the simulator counts)
    double climbPitch = 0.0;      // radians
    double groundTurnStep = 0.0;  // radians per tick
    double taxiSpeed = 0.0;       // knots
    double creationA = 0.0;
    double creationB = 0.0;
    uint32_t settlingSteps = 0;  // ticks to settle pitch and bank after touchdown
    uint32_t rotationSteps = 0;  // ticks of the rotation at take-off
    bool cargo = false;
    bool reverseThrust = false;
};
ModelData defaultModelData(uint32_t category);

// Shared by live and static parked aircraft.
struct AcHead {
    AirlineIndex airlineIdx = 0;
    ModelIndex typeIdx = 0;
    IataCode origin;
    IataCode destination;
    bool standOptionsDone = false;
    std::string callsign;
    std::string shownCallsign;
    std::string extraId;
    std::string registration;
    double halfSpan = 0.0;     // nautical miles
    double cgHeight = 0.0;     // feet
    double staticPitch = 0.0;  // radians
    ModelData model;
    uint32_t hexid = 0;  // live: transponder address (> 10000); static: id 1..9999
    uint32_t category = kCategoryLarge;
    std::string_view livery;  // title owned by the livery table; empty until chosen
    uint32_t objectId = 0;
    double standLat = 0.0, standLon = 0.0;
    double standHeading = 0.0;  // radians
    int32_t standId = 0;
    LifeState state = LifeState::Buffer;
    uint32_t throttleIdx = 5;
    uint32_t flapsIdx = 4;
    bool removeWhenCreated = false;
    bool eraseNow = false;
    bool eraseQueued = false;
    bool hasFlightPlan = false;
};

// A quadratic curve in the local frame of its origin; an absent control point
// (not a number) means that the leg is straight.
struct GroundCurve {
    double originLat = 0.0, originLon = 0.0;
    double controlNorth = std::numeric_limits<double>::quiet_NaN(), controlEast = 0.0;
    double endNorth = 0.0, endEast = 0.0;
    double weight = 1.0;
    double t = 0.0;
    double step = 0.0;
    bool active() const { return !std::isnan(controlNorth); }
    void clear() { controlNorth = std::numeric_limits<double>::quiet_NaN(); }
};

struct LiveAc : AcHead {
    double lat = 0.0, lon = 0.0;
    double pitch = 0.0, bank = 0.0, heading = 0.0;
    double alt = 0.0;
    double vs = 0.0;   // feet per second
    double tas = 0.0;  // knots
    std::deque<TrafficReport> reports;
    double lastReportTime = 0.0;
    // Ground speed the feed gave with the last report taken; the queued copy
    // may have been set to 0 by the jitter filter for a repeated position.
    double lastFeedSpeed = 0.0;
    int64_t parkedSince = 0;  // steady-clock seconds
    int32_t extraPoints = 0;
    Tick holdingSinceTick = 0;
    FlightPhase phase = FlightPhase::Birth;
    FlightPhase prevPhase = FlightPhase::Birth;
    bool reportedAtStand = false;
    bool groundMode = false;
    bool userConflict = false;
    bool holding = false;
    bool airborneStart = false;     // the first report was airborne
    bool keepPlacement = false;     // a livery respawn is placed where the old object was
    double createdAboveGround = 0;  // height above ground reported with the creation

    // Movement state.
    double stepLat = 0.0, stepLon = 0.0;
    double legBearing = 0.0;
    double headingRate = 0.0, bankRate = 0.0, pitchRate = 0.0;
    double bankTarget = 0.0, pitchTarget = 0.0;
    double altRate = 0.0;
    double vrate = 0.0;  // feet per minute
    double speed = 0.0;  // knots, negative while pushing back
    // A leg with a speed profile: position = start + delta * (a u + (1 - a) u^2).
    bool profiled = false;
    double legStartLat = 0.0, legStartLon = 0.0, legDeltaLat = 0.0, legDeltaLon = 0.0;
    double profileA = 1.0;
    int32_t legTicks = 0, legElapsed = 0;
    GroundCurve curve;
    int32_t pushCounter = 0;
    bool pushTurnRight = false, pushTurnKnown = false;
    bool pushTurned = false;       // the pushback ends in a quarter turn
    double pushTurnHeading = 0.0;  // heading at the end of that turn
    int32_t takeoffCounter = 0;
    int32_t flareStage = 0;
    bool groundAltKnown = false;
    double groundAlt = 0.0;
    double heightAboveGround = 2500.0;
    bool landing = false, fromRunway = false, takeoffRun = false, landingRoll = false, towed = false,
         leavingStand = false, turnNeeded = false;
    bool touchdown = false, fastRange = false, rollOutDone = false;
    double runwayHeading = 0.0;
    double driftMax = 0.0, driftFirst = -1.0;
    int32_t driftCount = 0;
    double lastDrift = 900.0;  // metres; pushed-back distance test
    int32_t blendFast = 1000, blendSlow = 1000;
    int32_t extensionQueued = 0;  // self-made reports at the back of the queue
    double lastTry2ParkLat = 1000.0, lastTry2ParkLon = 1000.0;
    // Where the report that made the aircraft leave its stand lies: pulling
    // out or pushing back follows from it.
    double leaveTowardLat = 0.0, leaveTowardLon = 0.0;
    bool leaveTowardKnown = false;
    int32_t leftStandId = 0;  // the stand given up, for the log of the way out
    double lastCollisionLat = 0.0, lastCollisionLon = 0.0;
};

// Stores the old phase in prevPhase when the phase really changes.
inline void setPhase(LiveAc& ac, FlightPhase phase) {
    if (ac.phase == phase) return;
    ac.prevPhase = ac.phase;
    ac.phase = phase;
}

// "{:3} {:4}" of airline and type ("aimo").
std::string aimoText(const AcHead& ac);
// "{} {:8} {}": aimo, callsign, registration or hexid.
std::string acLabel(const AcHead& ac);
// Valid: non-empty, at most 8 characters, not "@@@@@@@@".
bool validCallsign(std::string_view callsign);
inline bool isGhostCallsign(std::string_view cs) { return !cs.empty() && cs.back() == '_'; }
inline bool isLiveId(uint32_t id) { return id > 10000; }

}  // namespace lks::traffic
