/*
 * Decodes each message the simulator sends to this client and turns it into state changes, log
 * lines, user errors or events for the live traffic. dispatchOnce hands the transport a callback
 * that calls handleMessage, which checks the header and each message's minimum size and then
 * routes by message id to a handler that reads fields at fixed byte offsets. The handlers share
 * simState(): its queue and user record are touched under the command mutex, and lifecycle news
 * goes to simEvents(). A handler's exception is parked in the dispatch context and rethrown once
 * the transport call has returned.
 */
#include "sim/sim_dispatch.h"

#include <fmt/format.h>
#include <stdexcept>

#include "core/log.h"
#include "core/messages.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "core/status.h"
#include "core/text_encoding.h"
#include "core/user_error.h"
#include "core/window_port.h"
#include "sim/sim_ids.h"
#include "sim/sim_state.h"

#include <exception>

namespace lks::sim {

using sc::get32;
using sc::get64;
using sc::getF64;

namespace {

// Carries the first exception out of the callback; it starts empty for every dispatchOnce call.
struct DispatchContext {
    std::exception_ptr error;
};

// Runs inside the transport call once per message; nothing may propagate from here, so every
// exception is caught and stored.
void callback(const uint8_t* data, uint32_t size, void* context) {
    auto* ctx = static_cast<DispatchContext*>(context);
    if (ctx->error) return;  // the run is ending; what follows is not looked at
    try {
        handleMessage(data, size);
    } catch (...) {
        ctx->error = std::current_exception();
    }
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Asks for a NewFlight session end only when no stop has been requested yet.
void requestNewFlight() {
    if (!stopRequested()) requestSessionEnd(ExitReason::NewFlight, 30);
}

// The run loop moves the reserved stand only for an aircraft standing still on the ground.
void markFlightLoaded() {
    // The user state is copied under the command mutex and tested outside it.
    UserAircraftState user;
    {
        std::lock_guard lock(simState().commandMutex);
        user = simState().user;
    }
    // Marks only a known ground state at a ground speed of at most 2 knots: 1.5 knots marks, 3
    // knots does not.
    if (user.groundState != GroundState::Unknown && user.groundSpeed <= 2.0) simState().flightLoadedMark = true;
}

// Text fields from the simulator are Windows-1252.
std::string simText(const uint8_t* field, size_t width) { return windows1252ToUtf8(sc::getText(field, width)); }

// Reads the simulator name from the 256-byte field at offset 12 and the four version numbers after
// it, refuses the names KittyHawk and SunRise, reports the connection in the status area, then
// checks the version.
void handleOpen(const uint8_t* d) {
    std::string name = simText(d + 12, 256);
    uint32_t major = get32(d + 268), minor = get32(d + 272), buildMajor = get32(d + 276), buildMinor = get32(d + 280);
    if (name.empty()) logLine("! Simulator name empty?");
    if (name == "KittyHawk" || name == "SunRise")
        throw UserErrorException(78, name + ", (MSFS) not being P3D connects ... ?");
    std::string text = fmt::format("{} ({}.{}.{}.{})", name, major, minor, buildMajor, buildMinor);
    logLine("{} connected", text);
    status().update([&](StatusFields& f) {
        f.simConnected = true;
        f.simText = fmt::format("{} connected", text);
    });
    invalidateArea(kStatusArea);
    std::string path = params::SIM_INSTALL_PATH.value();
    int version = simState().simVersion;
    // Each version needs its tag in the name, confirmed by the install path or the configured
    // version. A name with "v5", a path with only "v6" and simVersion 6 fails both tests and
    // throws user error 78.
    bool v5 = contains(name, "v5") && (contains(path, "v5") || contains(path, "V5") || version == 5);
    bool v6 = contains(name, "v6") && (contains(path, "v6") || contains(path, "V6") || version == 6);
    if (!v5 && !v6) throw UserErrorException(78, fmt::format("wrong P3D version '{}' connects ... ?)", text));
}

void handleException(const uint8_t* d) {
    // Reads the exception code, the send id of the packet it concerns, and the parameter index.
    uint32_t code = get32(d + 12), sendId = get32(d + 16), index = get32(d + 20);
    switch (static_cast<sc::ExceptionCode>(code)) {
        case sc::ExceptionCode::UnrecognizedId:
            // Unrecognized ids are logged only once the user aircraft is known and no stop is
            // pending, which keeps them quiet during startup and shutdown.
            if (userAircraftKnown() && !stopRequested()) logErrorLine("SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID");
            break;
        case sc::ExceptionCode::VersionMismatch:
            throw UserErrorException(95, fmt::format("SimConnect Version Mismatch, dwIndex: {}", index));
        case sc::ExceptionCode::TooManyObjects: {
            const char* text = "SimConnect: too many objects (max 1000)";
            // The message line is filled only when it is empty, so an existing message stays; the
            // log line and the repaint happen either way.
            if (messageLines().message.empty()) showMessage(text, false);
            logLine(text);
            postToMainWindow(WindowMessage::RepaintMessageArea);
            break;
        }
        case sc::ExceptionCode::InvalidDataSize: logLine("SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE"); break;
        case sc::ExceptionCode::CreateObjectFailed: {
            // The failed create is found by the packet send id that createAircraft recorded. That
            // pending creation is dropped, and for a nonzero key the live traffic is told the
            // creation was refused, after the mutex is released.
            std::optional<uint32_t> key;
            {
                std::lock_guard lock(simState().commandMutex);
                auto& pending = simState().queue.pending;
                for (auto it = pending.begin(); it != pending.end(); ++it) {
                    if (it->sendId == sendId) {
                        key = it->key;
                        pending.erase(it);
                        break;
                    }
                }
            }
            if (key && *key != 0) simEvents().push({0, *key, 0, SimEventKind::CreateRefused, 0.0, 0.0});
            break;
        }
        case sc::ExceptionCode::LoadFlightplanFailed: logErrorLine("SimConnect exception: load flight plan failed"); break;
        case sc::ExceptionCode::OperationInvalidForObjectType:
            logLine("SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE");
            break;
        default: logLine("SIMCONNECT_EXCEPTION #{}", code); break;
    }
}

void handleEvent(const uint8_t* d) {
    // Reads the event id and its data word; for EVT_SIM only the value 1 counts as running.
    uint32_t eventId = get32(d + 16), value = get32(d + 20);
    switch (eventId) {
        case EVT_SIM:
            simState().simRunning = (value == 1);
            invalidateArea(kStatusArea);
            break;
        case EVT_FRAME: frameHandler(); break;  // some servers deliver the frame as a plain event
        case EVT_POSITION_CHANGED:
            logErrorLine("User ac position changed");
            requestNewFlight();
            break;
        case EVT_FLIGHT_LOADED:
            logLine("SimConnect: flight loaded event");
            markFlightLoaded();
            requestNewFlight();
            break;
        default: break;  // our own client events coming back through group 301
    }
}

void handleAddRemove(const uint8_t* d) {
    // Only aircraft and helicopters are tracked; every other object type is ignored.
    uint32_t eventId = get32(d + 16), objectId = get32(d + 20), type = get32(d + 24);
    if (type != static_cast<uint32_t>(sc::ObjectType::Aircraft) &&
        type != static_cast<uint32_t>(sc::ObjectType::Helicopter))
        return;
    if (eventId == EVT_OBJECT_ADDED) {
        // Ids at or below the user's object id are never queued; a new id waits in newObjects
        // until identificationStep matches it.
        if (objectId > simState().userObjectId) {
            std::lock_guard lock(simState().commandMutex);
            simState().queue.newObjects.push_back(objectId);
        }
    } else if (eventId == EVT_OBJECT_REMOVED) {
        {
            std::lock_guard lock(simState().commandMutex);
            SimCommandQueue& q = simState().queue;
            // The id is forgotten whether or not it was still waiting for identification.
            std::erase(q.newObjects, objectId);
            // Gone before it was identified: nothing of it is left to remove.
            for (PendingCreation& p : q.pending)
                if (p.objectId == objectId) p.objectId = 0;
        }
        // Removed is pushed for every removed aircraft or helicopter, outside the command mutex.
        simEvents().push({objectId, 0, 0, SimEventKind::Removed, 0.0, 0.0});
    }
}

// The simulator names the object it made for a create call; creations are
// answered in the order they were sent.
void handleAssignedObjectId(const uint8_t* d) {
    // Only answers to create requests count; the id goes to the first pending creation still at 0,
    // which relies on answers arriving in send order.
    if (get32(d + 12) != REQ_CREATE) return;
    std::lock_guard lock(simState().commandMutex);
    for (PendingCreation& p : simState().queue.pending)
        if (p.objectId == 0) {
            p.objectId = get32(d + 16);
            return;
        }
}

// Logs and returns true when the message is shorter than needed, so the caller skips it.
bool shortMessage(uint32_t id, uint32_t size, uint32_t needed) {
    if (size >= needed) return false;
    logLine("! SimConnect message {} too short: {} bytes, {} expected", id, size, needed);
    return true;
}

void handleObjectData(const uint8_t* d, uint32_t size) {
    const uint32_t id = static_cast<uint32_t>(sc::RecvId::SimObjectData);
    uint32_t requestId = get32(d + 12), objectId = get32(d + 16);
    const uint8_t* data = d + sc::kObjectDataHeaderSize;
    // handleMessage has already checked that size covers the header, so this subtraction cannot
    // wrap.
    uint32_t available = size - sc::kObjectDataHeaderSize;
    switch (requestId) {
        case REQ_STATIC_DATA:
            // Static data holds two doubles, CG to ground and static pitch, in the DEF_AI_STATIC
            // datum order.
            if (shortMessage(id, size, sc::kObjectDataHeaderSize + AI_STATIC_SIZE)) return;
            simEvents().push({objectId, 0, 0, SimEventKind::StaticData, getF64(data), getF64(data + 8)});
            break;
        case REQ_USER_TITLE: titleStep(simText(data, available)); break;
        // The model text is cut to MODEL_SIZE bytes even when more arrived; the title takes the
        // whole payload.
        case REQ_USER_MODEL: modelStep(simText(data, std::min<uint32_t>(available, MODEL_SIZE))); break;
        case REQ_USER_ON_GROUND: {
            if (shortMessage(id, size, sc::kObjectDataHeaderSize + ON_GROUND_SIZE)) return;
            int64_t onGround = static_cast<int64_t>(get64(data));
            {
                std::lock_guard lock(simState().commandMutex);
                UserAircraftState& user = simState().user;
                // The ground state is set only once a user position is known, but cycleDue is set
                // on every answer.
                if (user.positionKnown()) user.groundState = onGround != 0 ? GroundState::OnGround : GroundState::Airborne;
            }
            runState().cycleDue = true;
            break;
        }
        case REQ_USER_POSITION: {
            if (shortMessage(id, size, sc::kObjectDataHeaderSize + USER_STATE_SIZE)) return;
            // The offsets follow the DEF_USER_STATE datum order: eight doubles and then four
            // 64-bit integers, 8 bytes each, so lightStates sits at 88.
            UserAircraftState u;
            u.latitude = getF64(data);
            u.longitude = getF64(data + 8);
            u.pitch = getF64(data + 16);
            u.bank = getF64(data + 24);
            u.heading = getF64(data + 32);
            u.altitude = getF64(data + 40);
            u.altitudeAboveGround = getF64(data + 48);
            u.groundSpeed = getF64(data + 56);
            u.zuluTime = static_cast<int64_t>(get64(data + 64));
            u.zuluDayOfYear = static_cast<int64_t>(get64(data + 72));
            u.zuluYear = static_cast<int64_t>(get64(data + 80));
            u.lightStates = static_cast<int64_t>(get64(data + 88));
            userPositionStep(u, objectId);
            break;
        }
        default: break;
    }
}

void handleByType(const uint8_t* d, uint32_t size) {
    // Only answers to the ground request are read; the field at offset 32 is the total entry
    // count.
    if (get32(d + 12) != REQ_GROUND_BY_TYPE) return;
    // "Entry 0 of 0": a simulator may say so when nothing is within the radius.
    if (get32(d + 32) == 0) return;
    if (shortMessage(static_cast<uint32_t>(sc::RecvId::SimObjectDataByType), size,
                     sc::kObjectDataHeaderSize + AI_GROUND_SIZE))
        return;
    uint32_t objectId = get32(d + 16);
    const uint8_t* data = d + sc::kObjectDataHeaderSize;
    // Decodes DEF_AI_GROUND in datum order: altitude above ground, ground altitude, the on-ground
    // flag, then the 32-byte ATC ID at offset 24.
    identificationStep(objectId, getF64(data), getF64(data + 8), static_cast<int64_t>(get64(data + 16)),
                       simText(data + 24, 32));
}

}  // namespace

bool userAircraftKnown() {
    std::lock_guard lock(simState().commandMutex);
    return simState().user.positionKnown();
}

void dispatchOnce(sc::HANDLE handle) {
    DispatchContext context;
    const sc::HRESULT result = sc::SimConnect_CallDispatch(handle, callback, &context);
    // Messages delivered after the first error were skipped by the callback, so only that first
    // exception surfaces.
    if (context.error) std::rethrow_exception(context.error);
    // Everything received has been handled; a transport that has failed for
    // good delivers nothing more. After the simulator's Quit, or on a broken
    // frame, the simulator is gone for this run. A connection that merely
    // dropped is what every further request would report: the request-error
    // path, whose restart waits for the simulator to come back.
    if (result == sc::E_BAD_MESSAGE || (result == sc::E_CONNECTION_CLOSED && simState().quitReceived))
        throw std::runtime_error(fmt::format("connection to the simulator lost (0x{:08X})", static_cast<uint32_t>(result)));
    // A connection closed without Quit starts the request-error step; nothing is done when the
    // link is already marked broken.
    if (result == sc::E_CONNECTION_CLOSED && !simState().simLinkBroken) requestErrorStep();
}

void handleMessage(const uint8_t* d, uint32_t size) {
    // Messages shorter than the server header are dropped without a log line; every other short
    // message is logged by shortMessage.
    if (size < sc::kServerHeaderSize) return;
    uint32_t id = get32(d + 8);
    switch (static_cast<sc::RecvId>(id)) {
        case sc::RecvId::Exception:
            if (!shortMessage(id, size, sc::kExceptionSize)) handleException(d);
            break;
        case sc::RecvId::Open:
            if (!shortMessage(id, size, sc::kOpenReplySize)) handleOpen(d);
            break;
        case sc::RecvId::Quit:
            // Quit only records state; the run ends in dispatchOnce when the transport then
            // reports the connection closed.
            simState().simRunning = false;
            simState().quitReceived = true;
            break;
        case sc::RecvId::Event:
            if (!shortMessage(id, size, sc::kEventSize)) handleEvent(d);
            break;
        case sc::RecvId::EventObjectAddRemove:
            if (!shortMessage(id, size, sc::kAddRemoveSize)) handleAddRemove(d);
            break;
        // A new flight file is handled like the flight loaded event.
        case sc::RecvId::EventFilename:
            logErrorLine("SimConnect: New file event");
            markFlightLoaded();
            requestNewFlight();
            break;
        case sc::RecvId::EventFrame: frameHandler(); break;
        case sc::RecvId::SimObjectData:
            if (!shortMessage(id, size, sc::kObjectDataHeaderSize)) handleObjectData(d, size);
            break;
        case sc::RecvId::SimObjectDataByType:
            if (!shortMessage(id, size, sc::kObjectDataHeaderSize)) handleByType(d, size);
            break;
        case sc::RecvId::AssignedObjectId:
            if (!shortMessage(id, size, sc::kAssignedIdSize)) handleAssignedObjectId(d);
            break;
        // Client data is accepted and ignored.
        case sc::RecvId::ClientData: break;
        default: logLine("! Unknown Dispatch dwID {}", id); break;
    }
}

}  // namespace lks::sim
