// Once per simulator frame the session sends what the live traffic queued;
// and the identification of the objects that "ObjectAdded" announced.
#include "core/feed_clock.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/text_encoding.h"
#include "core/time_format.h"
#include "sim/sim_dispatch.h"
#include "sim/sim_ids.h"
#include "sim/sim_state.h"

#include <array>

namespace lks::sim {

namespace {

// Packs the position into the DEF_AI_POSITION layout: eight doubles, 8 bytes apart, in the
// struct's datum order.
std::array<uint8_t, AI_POSITION_SIZE> encode(const AiPosition& p) {
    std::array<uint8_t, AI_POSITION_SIZE> block;
    const double v[8] = {p.latitude, p.longitude, p.pitch, p.bank, p.heading, p.altitude, p.verticalSpeed, p.airspeed};
    for (int i = 0; i < 8; ++i) sc::putF64(&block[8 * i], v[i]);
    return block;
}

// The simulator's text fields hold Windows-1252; characters it lacks become '?'.
std::string tailNumberFor(const std::string& callsign) {
    std::string out;
    for (size_t i = 0; i < callsign.size();) {
        unsigned char c = static_cast<unsigned char>(callsign[i]);
        // Gives the length of one UTF-8 sequence from its lead byte (110xxxxx is 2, 1110xxxx is 3,
        // 11110xxx is 4), and any other byte counts as 1. Each sequence is converted alone, so one
        // unconvertible character becomes a single '?' and the rest of the callsign survives.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        std::string one;
        if (!utf8ToWindows1252(callsign.substr(i, len), one)) one = "?";
        out += one;
        i += len;
    }
    // The cut is by bytes of the Windows-1252 result, which uses one byte per character.
    if (out.size() > 11) out.resize(11);  // the field holds 11 characters and its NUL
    return out;
}

std::string feedClock() { return clockTimeOf(static_cast<long long>(feedOrSystemTime())); }

// Returns false when the creation was refused here, before reaching the simulator.
bool createAircraft(SimState& s, const AiCreateRequest& r) {
    std::string title;
    std::string tail = tailNumberFor(r.callsign);
    // A title that cannot be converted, or that is 256 bytes or more, is refused before any call;
    // frameHandler then reports CreateRefused for its key.
    if (!utf8ToWindows1252(r.title, title) || title.size() >= 256) {
        logErrorLine("! livery title cannot be sent to the simulator, hexid:{}, liv: '{}', callsign: {}", r.key, r.title,
                     r.callsign);
        return false;
    }
    sc::HRESULT hr = sc::SimConnect_AICreateNonATCAircraft(s.simHandle, title.c_str(), tail.c_str(), r.position, REQ_CREATE);
    // A failed send still returns true: the request-error step takes over the link, and no pending
    // creation is recorded, so no refusal is pushed.
    if (sc::failed(hr)) {
        logErrorLine("! Simcon call to create ac in sim failed, hexid:{}, liv: '{}', callsign: {})", r.key, r.title,
                     r.callsign);
        requestErrorStep();
        return true;
    }
    uint32_t sendId = 0;
    // The send id lets a later CreateObjectFailed exception find this creation.
    if (sc::failed(sc::SimConnect_GetLastSentPacketID(s.simHandle, &sendId))) logErrorLine("GetLastSentPacketID");
    // The tail is stored converted back to UTF-8, because identificationStep compares it with the
    // ATC ID decoded the same way; objectId 0 means no object has been assigned yet.
    s.queue.pending.push_back({sendId, r.key, windows1252ToUtf8(tail), std::chrono::steady_clock::now(), 0});
    return true;
}

}  // namespace

// Pending creations whose sentAt is the default value take now as their start. Any creation at
// least the timeout old is removed and returned, with its object id listed for removal when one
// was assigned. With a 10000 ms timeout, a creation sent 12 s ago expires.
ExpiredCreations expireUnidentified(SimCommandQueue& q, std::chrono::steady_clock::time_point now,
                                    std::chrono::milliseconds timeout) {
    ExpiredCreations out;
    for (PendingCreation& p : q.pending)
        if (p.sentAt == std::chrono::steady_clock::time_point{}) p.sentAt = now;
    std::erase_if(q.pending, [&](const PendingCreation& p) {
        if (now - p.sentAt < timeout) return false;
        if (p.objectId != 0) out.objectsToRemove.push_back(p.objectId);
        out.creations.push_back(p);
        return true;
    });
    // Objects of other clients beyond the request radius would otherwise stay for good.
    std::erase_if(q.newObjects, [&](const NewObject& o) { return now - o.seenAt >= timeout; });
    return out;
}

void frameHandler() {
    SimState& s = simState();
    // With the link broken, the queues a frame would send are emptied under the mutex and nothing
    // reaches the simulator; pending creations and new objects are kept.
    if (s.simLinkBroken) {
        std::lock_guard lock(s.commandMutex);
        s.queue.positionsFront.clear();
        s.queue.events.clear();
        s.queue.creations.clear();
        s.queue.removals.clear();
        return;
    }
    std::vector<uint32_t> refusedKeys;
    ExpiredCreations expired;
    {
        std::unique_lock lock(s.commandMutex, std::try_to_lock);
        // The frame never waits for the mutex: while another thread holds it, this frame sends
        // nothing and the queues wait for the next one.
        if (!lock.owns_lock()) return;
        SimCommandQueue& q = s.queue;
        const uint32_t userId = s.userObjectId;
        sc::HANDLE h = s.simHandle;

        for (const PositionUpdate& u : q.positionsFront) {
            // Positions for the user aircraft or any lower id are skipped.
            if (u.objectId <= userId) continue;
            auto block = encode(u.position);
            sc::SimConnect_SetDataOnSimObject(h, DEF_AI_POSITION, u.objectId, 0, 0, AI_POSITION_SIZE, block.data());
        }
        q.positionsFront.clear();

        for (const ClientEventCommand& e : q.events) {
            // AI control is released before a flaps event and again after it; a failed transmit
            // shows a message and skips only the second release.
            if (e.eventId == EVT_FLAPS_SET) sc::SimConnect_AIReleaseControl(h, e.objectId, REQ_RELEASE_CONTROL);
            sc::HRESULT hr = sc::SimConnect_TransmitClientEvent(h, e.objectId, e.eventId, e.data, GROUP_AI, 0);
            if (sc::failed(hr)) {
                showMessage(fmt::format("SimConnect TransmitClientEvent: {} fails", e.eventId), false);
                continue;
            }
            if (e.eventId == EVT_FLAPS_SET) sc::SimConnect_AIReleaseControl(h, e.objectId, REQ_RELEASE_CONTROL);
        }
        q.events.clear();

        for (const AiCreateRequest& r : q.creations)
            if (!createAircraft(s, r)) refusedKeys.push_back(r.key);
        q.creations.clear();

        for (uint32_t id : q.removals) {
            // Removals are sent only for ids above the user's object id; a lower or equal id is
            // logged and never removed.
            if (id > userId) {
                if (sc::failed(sc::SimConnect_AIRemoveObject(h, id, REQ_REMOVE))) {
                    logErrorLine("{} !SimConnect call to remove AI ac from sim failed, id {}?", feedClock(), id);
                    requestErrorStep();
                }
            } else {
                logErrorLine("SimConnect call to remove ac with objectid {}", id);
            }
        }
        q.removals.clear();

        // A creation refused for capacity, created out of reach of the
        // identification, or removed before it: whatever the simulator made of
        // it is ours (it was assigned to this client) and goes.
        expired = expireUnidentified(q, std::chrono::steady_clock::now(),
                                     std::chrono::milliseconds(s.identificationTimeoutMs.load()));
        // Expired objects were assigned to this client, so they are removed here while the mutex
        // is still held.
        for (uint32_t id : expired.objectsToRemove)
            if (sc::failed(sc::SimConnect_AIRemoveObject(h, id, REQ_REMOVE))) requestErrorStep();
    }
    // Outside the command mutex: the live traffic takes it inside the event lock.
    for (uint32_t key : refusedKeys) simEvents().push({0, key, 0, SimEventKind::CreateRefused, 0.0, 0.0});
    // Each expired creation is logged with the timeout in whole seconds and reported as
    // CreateAbandoned, with object id 0 when none was assigned.
    for (const PendingCreation& p : expired.creations) {
        logLine("{} (key {}) not identified by the simulator within {} s, creation given up{}", p.callsign, p.key,
                s.identificationTimeoutMs.load() / 1000,
                p.objectId != 0 ? fmt::format(", object {} removed", p.objectId) : std::string());
        simEvents().push({p.objectId, p.key, 0, SimEventKind::CreateAbandoned, 0.0, 0.0});
    }
}

void identificationStep(uint32_t objectId, double altAboveGround, double groundAltitude, int64_t onGround,
                        const std::string& atcId) {
    SimState& s = simState();
    // Answers for the user aircraft or any lower id are ignored.
    if (objectId <= s.userObjectId) return;
    bool isNew = false;
    std::optional<PendingCreation> match;
    {
        std::lock_guard lock(s.commandMutex);
        auto& fresh = s.queue.newObjects;
        for (auto it = fresh.begin(); it != fresh.end(); ++it) {
            if (it->objectId == objectId) {
                fresh.erase(it);
                isNew = true;
                break;
            }
        }
        if (isNew) {
            auto& pending = s.queue.pending;
            for (auto it = pending.begin(); it != pending.end(); ++it) {
                // The pending creation is matched by tail number against the ATC ID. The first
                // match wins, so two pending creations with the same callsign are resolved in send
                // order.
                if (it->callsign == atcId) {
                    match = *it;
                    pending.erase(it);
                    break;
                }
            }
            // A matched aircraft has AI control released at once and three freeze events with data
            // 1 queued for the next frame.
            if (match) {
                sc::SimConnect_AIReleaseControl(s.simHandle, objectId, REQ_RELEASE_CONTROL);
                for (uint32_t e : {EVT_FREEZE_LAT_LON, EVT_FREEZE_ALTITUDE, EVT_FREEZE_ATTITUDE})
                    s.queue.events.push_back({objectId, e, 1});
            }
        }
    }
    if (isNew) {
        if (!match) {
            logLine("just spawned, but not by {}, oid: {}, callsign '{}', altaboveGnd:{:.0f} ft, onground:{}, gnd_alt:{:.0f} ft",
                    kProgramName, objectId, atcId, altAboveGround, onGround, groundAltitude);
            return;
        }
        // Keys above 10000 are reported as live aircraft with their height above ground, and
        // smaller keys as static ones.
        if (match->key > 10000)
            simEvents().push({objectId, match->key, 0, SimEventKind::LiveCreated, 0.0, altAboveGround});
        else
            simEvents().push({objectId, match->key, 0, SimEventKind::StaticCreated, 0.0, 0.0});
        return;
    }
    // For aircraft that are already known, ground data goes on only below 2500 ft above ground and
    // with an ATC ID that is not empty and does not end in '*', so "ABC*" at 100 ft is skipped.
    // The on-ground flag travels as 0 or 1 in the key field.
    if (altAboveGround > 2500.0 || atcId.empty() || atcId.back() == '*') return;
    simEvents().push({objectId, static_cast<uint32_t>(onGround != 0 ? 1 : 0), 0, SimEventKind::GroundData,
                      groundAltitude, altAboveGround});
}

}  // namespace lks::sim
