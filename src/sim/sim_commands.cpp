/*
 * Builds and queues commands for the simulator. Creations, removals and client events go into
 * simState().queue under the command mutex. Positions collect in an unlocked back buffer until
 * handOverPositions moves them into the queue's front buffer. The flaps, spoilers, gear and
 * throttle helpers only build a ClientEventCommand and return nothing when none should be sent.
 * The request functions send SimConnect data requests through sendRequest, which reports failures.
 */
#include "sim/sim_commands.h"

#include "core/log.h"
#include "core/messages.h"
#include "sim/sim_ids.h"
#include "sim/sim_state.h"

namespace lks::sim {

// Reserves n in each of the six queue vectors; clear below empties the same six.
void SimCommandQueue::reserve(size_t n) {
    positionsFront.reserve(n);
    events.reserve(n);
    creations.reserve(n);
    removals.reserve(n);
    pending.reserve(n);
    newObjects.reserve(n);
}

void SimCommandQueue::clear() {
    positionsFront.clear();
    events.clear();
    creations.clear();
    removals.clear();
    pending.clear();
    newObjects.clear();
}

void queueCreate(const AiCreateRequest& request) {
    std::lock_guard lock(simState().commandMutex);
    simState().queue.creations.push_back(request);
}

void queueRemove(uint32_t objectId) {
    std::lock_guard lock(simState().commandMutex);
    simState().queue.removals.push_back(objectId);
}

void queueClientEvent(uint32_t objectId, uint32_t eventId, uint32_t data) {
    std::lock_guard lock(simState().commandMutex);
    simState().queue.events.push_back({objectId, eventId, data});
}

void queueEngineStart(uint32_t objectId) { queueClientEvent(objectId, EVT_ENGINE_AUTO_START, 0); }
void queueEngineStop(uint32_t objectId) { queueClientEvent(objectId, EVT_ENGINE_AUTO_SHUTDOWN, 0); }

void queueLights(uint32_t objectId, const std::array<uint32_t, 7>& values) {
    static constexpr std::array<uint32_t, 7> order = {EVT_NAV_LIGHTS,  EVT_BEACON_LIGHTS, EVT_LANDING_LIGHTS,
                                                      EVT_TAXI_LIGHTS, EVT_STROBES,       EVT_LOGO_LIGHTS,
                                                      EVT_CABIN_LIGHTS};
    // All seven events are pushed under one lock, so they stay together and in this order;
    // values[i] goes with order[i].
    std::lock_guard lock(simState().commandMutex);
    for (size_t i = 0; i < order.size(); ++i) simState().queue.events.push_back({objectId, order[i], values[i]});
}

void queueNavLights(uint32_t objectId, uint32_t value) { queueClientEvent(objectId, EVT_NAV_LIGHTS, value); }
void queueCabinLights(uint32_t objectId, uint32_t value) { queueClientEvent(objectId, EVT_CABIN_LIGHTS, value); }

// flapsIdx holds the caller's last index. A repeat sends nothing, and rotorcraft are skipped
// without changing it. An out-of-range index is stored and logged, so repeating it stays silent.
// Example: index 2 sends 10240.
std::optional<ClientEventCommand> flapsCommand(uint32_t objectId, int category, int& flapsIdx, int index) {
    static constexpr uint32_t table[5] = {0, 3072, 10240, 16383, 0};
    if (index == flapsIdx || category == kRotorcraft) return std::nullopt;
    flapsIdx = index;
    if (index < 0 || index > 4) {
        logErrorLine("gf_setFlaps: invalid flaps index");
        return std::nullopt;
    }
    return ClientEventCommand{objectId, EVT_FLAPS_SET, table[index]};
}

// On sends 16383, off sends 0; rotorcraft get nothing.
std::optional<ClientEventCommand> spoilersCommand(uint32_t objectId, int category, bool on) {
    if (category == kRotorcraft) return std::nullopt;
    return ClientEventCommand{objectId, EVT_SPOILERS_SET, on ? 16383u : 0u};
}

// down is passed through unchanged.
std::optional<ClientEventCommand> gearCommand(uint32_t objectId, int category, uint32_t down) {
    if (category == kRotorcraft) return std::nullopt;
    return ClientEventCommand{objectId, EVT_GEAR_SET, down};
}

// Works like flapsCommand without logging: step 3 sends 11468. A repeated step, or one outside
// 0-4, sends nothing, and the step is stored either way.
std::optional<ClientEventCommand> throttleCommand(uint32_t objectId, int& throttleIdx, int step) {
    static constexpr uint32_t table[5] = {0, 4914, 8191, 11468, 16383};
    if (step == throttleIdx) return std::nullopt;
    throttleIdx = step;
    if (step < 0 || step > 4) return std::nullopt;
    return ClientEventCommand{objectId, EVT_THROTTLE_SET, table[step]};
}

void queuePosition(uint32_t objectId, const AiPosition& position) {
    // positionsBack is filled without the lock; only handOverPositions moves it into the locked
    // queue.
    simState().positionsBack.push_back({position, objectId});
}

// Never waits for the mutex. When it is free, the batch replaces positionsFront and the old front
// contents, swapped into positionsBack, are dropped. When it is busy, this batch is dropped and
// false comes back.
bool handOverPositions() {
    SimState& s = simState();
    std::unique_lock lock(s.commandMutex, std::try_to_lock);
    if (lock.owns_lock()) {
        s.queue.positionsFront.swap(s.positionsBack);
        s.positionsBack.clear();
        return true;
    }
    s.positionsBack.clear();
    return false;
}

namespace {

// Sends one request under the command mutex; on failure shows its own text
// and runs the request-error step. Returns whether it went out.
template <class Send>
bool sendRequest(const char* failureText, Send&& send) {
    sc::HRESULT hr;
    {
        std::lock_guard lock(simState().commandMutex);
        // The lock covers only the send; logging, the message and requestErrorStep run after it is
        // released.
        hr = send(simState().simHandle);
    }
    if (!sc::failed(hr)) return true;
    logErrorLine(failureText);
    showMessage(failureText, false);
    requestErrorStep();
    return false;
}

}  // namespace

// Returns simState().user as it stands now, read under the lock, whether or not the request went
// out.
UserAircraftState requestUserPosition() {
    sendRequest("SimConnect request user ac position fails", [](sc::HANDLE h) {
        return sc::SimConnect_RequestDataOnSimObject(h, REQ_USER_POSITION, DEF_USER_STATE, sc::kUserObjectId,
                                                     sc::Period::Once, 0, 0, 0, 0);
    });
    std::lock_guard lock(simState().commandMutex);
    return simState().user;
}

void requestUserTitleAndModel() {
    bool ok = sendRequest("SimConnect request user ac title fails", [](sc::HANDLE h) {
        return sc::SimConnect_RequestDataOnSimObject(h, REQ_USER_TITLE, DEF_TITLE, sc::kUserObjectId,
                                                     sc::Period::Once, 0, 0, 0, 0);
    });
    // The model is requested only when the title request went out.
    if (!ok) return;
    sendRequest("SimConnect reques user ac model fails", [](sc::HANDLE h) {
        return sc::SimConnect_RequestDataOnSimObject(h, REQ_USER_MODEL, DEF_MODEL, sc::kUserObjectId,
                                                     sc::Period::Once, 0, 0, 0, 0);
    });
}

// Period::Second asks for the value every second rather than once; returns whether the request was
// sent.
bool subscribeUserOnGround() {
    return sendRequest("SimConnect request ac gnd/air fails", [](sc::HANDLE h) {
        return sc::SimConnect_RequestDataOnSimObject(h, REQ_USER_ON_GROUND, DEF_ON_GROUND, sc::kUserObjectId,
                                                     sc::Period::Second, 0, 0, 0, 0);
    });
}

void requestStaticData(uint32_t objectId) {
    sendRequest("SimConnect request StaticCG fails", [objectId](sc::HANDLE h) {
        return sc::SimConnect_RequestDataOnSimObject(h, REQ_STATIC_DATA, DEF_AI_STATIC, objectId, sc::Period::Once,
                                                     0, 0, 0, 0);
    });
}

void requestGroundDataByType(uint32_t radiusMeters) {
    // No request is made while the simulator link is marked broken, so no failure is shown for it.
    if (simState().simLinkBroken) return;
    sendRequest("SimConnect request ac within range fails", [radiusMeters](sc::HANDLE h) {
        return sc::SimConnect_RequestDataOnSimObjectType(h, REQ_GROUND_BY_TYPE, DEF_AI_GROUND, radiusMeters,
                                                         sc::ObjectType::Aircraft);
    });
}

}  // namespace lks::sim
