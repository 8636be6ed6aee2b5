#pragma once
// What the live traffic asks of the simulator. Nothing here talks to the
// simulator directly: wishes go into command queues under the command mutex,
// and the session sends them on the next simulator frame. Requests for data
// are the exception: they are sent at once, under the command mutex.
#include "core/user_aircraft.h"
#include "sim/sim_records.h"

#include <array>
#include <cstdint>
#include <optional>

namespace lks::sim {

// Definition 402, in its datum order.
struct AiPosition {
    double latitude = 0;       // degrees
    double longitude = 0;      // degrees
    double pitch = 0;          // radians
    double bank = 0;           // radians
    double heading = 0;        // radians, true
    double altitude = 0;       // feet
    double verticalSpeed = 0;  // feet per second
    double airspeed = 0;       // knots, true
};

struct ClientEventCommand {
    uint32_t objectId = 0;
    uint32_t eventId = 0;
    uint32_t data = 0;
    bool operator==(const ClientEventCommand&) const = default;
};

// ---- queues (each call takes the command mutex) ----
void queueCreate(const AiCreateRequest& request);
void queueRemove(uint32_t objectId);
void queueClientEvent(uint32_t objectId, uint32_t eventId, uint32_t data);
void queueEngineStart(uint32_t objectId);  // event 221, data 0
void queueEngineStop(uint32_t objectId);   // event 222, data 0
// Navigation, beacon, landing, taxi, strobe, logo, cabin: events 208, 207, 211, 209, 210, 213, 212.
void queueLights(uint32_t objectId, const std::array<uint32_t, 7>& values);
void queueNavLights(uint32_t objectId, uint32_t value);
void queueCabinLights(uint32_t objectId, uint32_t value);

// ---- per-aircraft control tables (pure: which event, if any) ----
inline constexpr int kRotorcraft = 5;
// Flaps 0..4 -> 0, 3072, 10240, 16383, 0. Nothing for the same index or a rotorcraft;
// an index outside 0..4 logs "gf_setFlaps: invalid flaps index". `flapsIdx` takes the new index.
std::optional<ClientEventCommand> flapsCommand(uint32_t objectId, int category, int& flapsIdx, int index);
std::optional<ClientEventCommand> spoilersCommand(uint32_t objectId, int category, bool on);
std::optional<ClientEventCommand> gearCommand(uint32_t objectId, int category, uint32_t down);
// Steps 0..4 -> 0, 4914, 8191, 11468, 16383; a step of 5 or more sends nothing.
std::optional<ClientEventCommand> throttleCommand(uint32_t objectId, int& throttleIdx, int step);

// For any live aircraft record with the members objectId, category, flapsIdx
// and throttleIdx (the live table's LiveAc).
template <class Ac>
void gf_setFlaps(Ac& ac, int index) {
    int current = static_cast<int>(ac.flapsIdx);
    auto command = flapsCommand(ac.objectId, static_cast<int>(ac.category), current, index);
    ac.flapsIdx = static_cast<decltype(ac.flapsIdx)>(current);
    if (command) queueClientEvent(command->objectId, command->eventId, command->data);
}
template <class Ac>
void setSpoilers(Ac& ac, bool on) {
    if (auto c = spoilersCommand(ac.objectId, static_cast<int>(ac.category), on)) queueClientEvent(c->objectId, c->eventId, c->data);
}
template <class Ac>
void setGear(Ac& ac, uint32_t down) {
    if (auto c = gearCommand(ac.objectId, static_cast<int>(ac.category), down)) queueClientEvent(c->objectId, c->eventId, c->data);
}
template <class Ac>
void setThrottle(Ac& ac, int step) {
    int current = static_cast<int>(ac.throttleIdx);
    auto command = throttleCommand(ac.objectId, current, step);
    ac.throttleIdx = static_cast<decltype(ac.throttleIdx)>(current);
    if (command) queueClientEvent(command->objectId, command->eventId, command->data);
}

// ---- position hand-over (the traffic thread only) ----
// Appends to the back list; no lock, the back list belongs to the traffic thread.
void queuePosition(uint32_t objectId, const AiPosition& position);
// Swaps back and front when the command mutex is free at once; otherwise the
// back list is dropped (the next tick writes newer positions). True when handed over.
bool handOverPositions();

// ---- requests (sent at once under the command mutex; a failure runs the request-error step) ----
// Asks for the user aircraft state once (answer 109) and returns the state as known now.
UserAircraftState requestUserPosition();
void requestUserTitleAndModel();
// The user on-ground state every second (answer 108, which also sets cycleDue).
bool subscribeUserOnGround();
void requestStaticData(uint32_t objectId);
// Ground data of AI aircraft within the radius (answer 101); not sent while the link is broken.
void requestGroundDataByType(uint32_t radiusMeters);

}  // namespace lks::sim
