// What the simulator tells the live traffic, the created list that lets a new
// object settle before it moves, and the one way out of the table.
#include <algorithm>

#include "core/log.h"
#include "core/user_error.h"
#include "sim/sim_ids.h"
#include "traffic/geometry.h"
#include "traffic/live_traffic.h"

namespace lks::traffic {

namespace {
constexpr int kFlapsTaxi = 1;
}  // namespace

// Each call is one tick of the created list. Events are dispatched in the order the simulator
// delivered them. A UserErrorException leaves at once, and the events after it in this batch are
// not applied. Any other std::exception is logged, and the loop goes on with the next event.
void LiveTraffic::applySimEvents() {
    // The scratch vector is reused from call to call, so it is cleared first and holds only this
    // call's events.
    eventScratch_.clear();
    // The events are copied out under the event lock and applied without it,
    // so no simulator lock is ever taken inside another.
    ports_.sim.takeEvents(eventScratch_);
    for (const sim::SimEvent& e : eventScratch_) {
        try {
            onSimEvent(e);
        } catch (const UserErrorException&) {
            // Meant for the user: it ends the run at the session's boundary.
            throw;
        } catch (const std::exception& ex) {
            logErrorLine("{} exception: {}", "onSimEvent", ex.what());
        }
    }
    // The list advances after the events, so an entry added by this batch gets its first count in
    // the same call.
    advanceCreatedList();
}

// keyOrValue carries the hexid for live objects and the record id for statics. For GroundData it
// is a flag. An event whose record is no longer known is dropped without effect.
void LiveTraffic::onSimEvent(const sim::SimEvent& e) {
    switch (e.kind) {
    case sim::SimEventKind::LiveCreated:
        onLiveCreated(e);
        break;
    case sim::SimEventKind::StaticCreated:
        // The created-list entry is {objectId, key, live=false, counter=0, aboveGround=0.0}, so
        // statics never get the light toggles or the above-ground light flag.
        if (StaticAc* s = statics_.findById(e.keyOrValue)) {
            s->objectId = e.objectId;
            created_.push_back({e.objectId, e.keyOrValue, false, 0, 0.0});
        }
        break;
    case sim::SimEventKind::Removed:
        onObjectRemoved(e.objectId);
        break;
    case sim::SimEventKind::GroundData:
        if (LiveAc* ac = table_.findByObjectId(e.objectId)) onGroundData(*ac, e.keyOrValue != 0, e.a, e.b);
        break;
    case sim::SimEventKind::StaticData: {
        // Static data may answer a live or a static record, so both tables are searched through
        // their shared AcHead.
        AcHead* head = table_.findByObjectId(e.objectId);
        if (!head) head = statics_.findByObjectId(e.objectId);
        if (!head) break;
        // A height outside 1..35 is ignored and the previous cgHeight is kept.
        if (e.a >= 1.0 && e.a <= 35.0) head->cgHeight = e.a;
        double pitch = e.b;
        // A pitch outside (-1°, +2.5°] is replaced by 0.7°. For example, 3° or exactly -1° becomes
        // 0.7°, while 2.5° is kept.
        if (pitch <= -1.0 * kDegToRad || pitch > 2.5 * kDegToRad) pitch = 0.7 * kDegToRad;
        head->staticPitch = pitch;
        break;
    }
    case sim::SimEventKind::CallsignBlocked:
        onBlocked(e.keyOrValue);
        break;
    case sim::SimEventKind::CreateRefused:
        onCreationFailed(e.keyOrValue);
        break;
    case sim::SimEventKind::CreateAbandoned:
        onCreationAbandoned(e.keyOrValue);
        break;
    }
}

// This is the answer to a live creation request, matched by hexid.
void LiveTraffic::onLiveCreated(const sim::SimEvent& e) {
    LiveAc* ac = table_.findByHexid(e.keyOrValue);
    if (!ac) {
        // The record is gone; the object must not stay behind in the simulator.
        if (e.objectId > sim::kInitialUserObjectId) removals_.push_back(e.objectId);
        return;
    }
    // An objectId below 3 is ignored: the record keeps its old objectId and gets no created-list
    // entry.
    if (e.objectId < 3) return;
    ac->objectId = e.objectId;
    // prepareFirstPlacement reads keepPlacement, so it must run before the flag is cleared below.
    prepareFirstPlacement(*ac);
    ac->keepPlacement = false;
    // hasFlightPlan keeps the result so that onObjectRemoved calls removeFlightPlan only when one
    // was set.
    ac->hasFlightPlan = ports_.sim.setFlightPlan(ac->objectId, static_cast<int>(ac->category), ac->origin.view(),
                                                 ac->destination.view(), acLabel(*ac));
    // The reply comes back as a StaticData event, which sets cgHeight and staticPitch.
    ports_.sim.requestStaticData(ac->objectId);
    if (ac->phase == FlightPhase::Parked) ports_.stands.liveParkedCreated(*ac);
    // e.b travels as aboveGround. activateLive uses it to choose the last light flag (≥ 2000).
    created_.push_back({e.objectId, e.keyOrValue, true, 0, e.b});
}

// Each entry counts calls until kCreatedSettleTicks. Live entries get a lights toggle at counts 50
// and 100 when the settle count exceeds them. A finished entry is erased without advancing i, so
// the next entry slides into slot i. If its record has gone meanwhile, nothing is activated.
void LiveTraffic::advanceCreatedList() {
    for (size_t i = 0; i < created_.size();) {
        CreatedEntry& entry = created_[i];
        ++entry.counter;
        if (entry.live && (entry.counter == 50 || entry.counter == 100))
            ports_.sim.clientEvent(entry.objectId, sim::EVT_ALL_LIGHTS_TOGGLE, 0);
        if (entry.counter < kCreatedSettleTicks) {
            ++i;
            continue;
        }
        // The entry is copied because erase invalidates the reference.
        CreatedEntry done = entry;
        created_.erase(created_.begin() + static_cast<std::ptrdiff_t>(i));
        if (done.live) {
            if (LiveAc* ac = table_.findByHexid(done.key)) activateLive(*ac, done);
        } else if (StaticAc* s = statics_.findById(done.key)) {
            activateStatic(*s);
        }
    }
}

// Gives the position the reports imply at tick `at`. It needs two or more reports, a moving first
// report already due, and an aircraft that is not parked or pushing back. It interpolates linearly
// inside the pair around `at`. For example, a due 100 and b due 140 with at=110 gives u=0.25, so
// latitude 50→51 becomes 50.25.
bool LiveTraffic::reportedPositionAt(const LiveAc& ac, Tick at, TrafficReport& out) const {
    const auto& q = ac.reports;
    if (q.size() < 2 || q.front().samePos || q.front().dueTick >= at) return false;
    if (ac.phase == FlightPhase::Parked || ac.phase == FlightPhase::PushingBack) return false;
    size_t i = 0;
    while (i + 2 < q.size() && q[i + 1].dueTick <= at) ++i;
    const TrafficReport &a = q[i], &b = q[i + 1];
    out = a;
    // If b does not move or is not later than a, nothing is interpolated: b is used if already
    // due, else a.
    if (b.samePos || b.dueTick <= a.dueTick) {
        out = b.dueTick <= at ? b : a;
        return true;
    }
    // u is never negative, since a.dueTick ≤ at. The min caps it at 1 when `at` lies beyond the
    // last report.
    const double u = std::min(1.0, static_cast<double>(at - a.dueTick) / static_cast<double>(b.dueTick - a.dueTick));
    out.latitude = a.latitude + u * (b.latitude - a.latitude);
    out.longitude = a.longitude + u * lonDelta(a.longitude, b.longitude);
    wrapPosition(out.latitude, out.longitude);
    out.altitude = a.altitude + u * (b.altitude - a.altitude);
    // The heading is the bearing of the whole leg a→b, whatever u is.
    out.heading = bearingRad(a.latitude, a.longitude, b.latitude, b.longitude);
    out.hasHeading = true;
    out.dueTick = at;
    return true;
}

// Moves the aircraft to where its reports put it now.
void LiveTraffic::catchUp(LiveAc& ac) {
    TrafficReport now;
    if (!reportedPositionAt(ac, tick_, now)) return;
    auto& q = ac.reports;
    while (q.size() > 2 && q[1].dueTick <= tick_) q.pop_front();
    // The queued extension count cannot exceed the reports left after the front.
    ac.extensionQueued = std::min<int32_t>(ac.extensionQueued, static_cast<int32_t>(q.size()) - 1);
    // Read before the front is overwritten. The altitude follows only for an airborne start, so a
    // ground aircraft keeps its ground-based altitude.
    const bool airborne = q.front().airborne;
    q.front() = now;
    ac.lat = now.latitude;
    ac.lon = now.longitude;
    ac.heading = now.heading;
    ac.legBearing = now.heading;
    if (airborne) ac.alt = now.altitude;
}

// This runs only for a record still in Adding2Sim, so a second activation does nothing.
void LiveTraffic::activateLive(LiveAc& ac, const CreatedEntry& entry) {
    if (ac.state != LifeState::Adding2Sim) return;
    ac.state = LifeState::Active;
    // Created late (creations are paced): it starts where its reports put it
    // now and flies on at their speed, instead of sprinting after them.
    catchUp(ac);
    ports_.liveries.created(ac);
    // catchUp has already run, so this is the current report. airborneStart covers a record with
    // no reports.
    const bool airborne = !ac.reports.empty() ? ac.reports.front().airborne : ac.airborneStart;
    setSpoilers(ac, false);
    if (airborne) {
        ports_.sim.engineStart(ac.objectId);
        const bool low = ac.alt <= 10000.0;
        sendLights(ac, true, true, low, false, true, low, entry.aboveGround >= 2000.0);
    } else {
        const bool parked = ac.phase == FlightPhase::Parked;
        if (parked)
            ports_.sim.engineStop(ac.objectId);
        else
            ports_.sim.engineStart(ac.objectId);
        sendLights(ac, parked ? settings_.navLightsWhileParked : true, !parked, false, ac.phase == FlightPhase::Taxi,
                   false, true, true);
        // On the ground, the throttle index is 4 for rotorcraft and 0 for everything else.
        setThrottle(ac, ac.category == kCategoryRotorcraft ? 4 : 0);
        if (ac.phase == FlightPhase::Taxi) setFlaps(ac, kFlapsTaxi);
    }
    if (ac.removeWhenCreated) {
        // Cleared first because removeAircraftFromSim returns at once while the flag is set.
        ac.removeWhenCreated = false;
        removeAircraftFromSim(ac);
    }
}

// This mirrors activateLive for a static aircraft: engine off, flaps 0, and no moving-aircraft
// lights.
void LiveTraffic::activateStatic(StaticAc& s) {
    if (s.state != LifeState::Adding2Sim) return;
    s.state = LifeState::Active;
    ports_.sim.engineStop(s.objectId);
    setFlaps(s, 0);
    sendLights(s, settings_.navLightsWhileParked, false, false, false, false, true, s.cabinLights);
    logLine("{:8}: {:8} parked", s.standName, s.callsign);
    if (s.removeWhenCreated) {
        // Cleared first because removeStaticAircraft returns at once while the flag is set.
        s.removeWhenCreated = false;
        removeStaticAircraft(s);
    }
}

// Removes a creation not yet sent. It searches the live queue, then the static queue, then
// addingStack_, and erases the first match by key. false means the request is already out, so the
// caller must wait for the Created event.
bool LiveTraffic::withdrawCreation(uint32_t key) {
    for (auto* queue : {&liveCreations_, &staticCreations_}) {
        auto it = std::find_if(queue->begin(), queue->end(), [key](const auto& r) { return r.key == key; });
        if (it != queue->end()) {
            queue->erase(it);
            return true;
        }
    }
    // Decided but not yet built into a request: the same as withdrawn.
    auto it = std::find(addingStack_.begin(), addingStack_.end(), key);
    if (it != addingStack_.end()) {
        addingStack_.erase(it);
        return true;
    }
    return false;
}

// Duplicate calls are harmless: a record already leaving returns early. Out of the simulator, the
// Removed event erases the record in onObjectRemoved.
void LiveTraffic::removeAircraftFromSim(LiveAc& ac) {
    // Only an aircraft in the simulator needs the fast ground-data requests of a flare.
    endFastRange(ac);
    if (ac.state == LifeState::Buffer) {
        // A Buffer record was never created in the simulator, so it is simply marked for erasure.
        ac.eraseNow = true;
        return;
    }
    if (ac.removeWhenCreated || ac.state == LifeState::RemovingFromSim) return;
    if (ac.state == LifeState::Adding2Sim) {
        // If the request is withdrawn, no Created event will come. Otherwise activateLive removes
        // the aircraft once it exists.
        if (withdrawCreation(ac.hexid))
            ac.eraseQueued = true;
        else
            ac.removeWhenCreated = true;
        return;
    }
    if (ac.standId != 0) {
        // The stand is released before the state changes, so a new fill or placement may use it.
        ports_.stands.releaseStand(ac.standId);
        ac.standId = 0;
    }
    ac.state = LifeState::RemovingFromSim;
    if (ac.objectId == 0) {
        logErrorLine("{} removing act {}, with objectid=0 ?", "removeAircraftFromSim", acLabel(ac));
        ac.eraseNow = true;
    } else {
        removals_.push_back(ac.objectId);
    }
}

// Erases the record for a removed object. A livery respawn instead keeps the record, reset to
// Buffer with no object, to be created again.
void LiveTraffic::onObjectRemoved(uint32_t objectId) {
    if (LiveAc* ac = table_.findByObjectId(objectId)) {
        if (ac->state == LifeState::LiveryRespawn) {
            ac->objectId = 0;
            ac->throttleIdx = 5;
            ac->flapsIdx = 4;
            ac->state = LifeState::Buffer;
            ac->hasFlightPlan = false;
            // Created again with a new livery, where it was and in the phase
            // it had: a standing aircraft must not wait for its next move.
            liveryMemory_.erase(ac->hexid);
            ac->livery = {};
            endFastRange(*ac);
            ac->curve.clear();
            ac->extraPoints = 0;
            ac->extensionQueued = 0;
            ac->holding = false;
            return;
        }
        // removeFlightPlan is called only when setFlightPlan succeeded at creation.
        if (ac->hasFlightPlan) ports_.sim.removeFlightPlan(objectId);
        endFastRange(*ac);
        table_.erase(ac);
        return;
    }
    if (StaticAc* s = statics_.findByObjectId(objectId)) statics_.erase(s);
}

// isLiveId decides whether id is a hexid or a static id.
void LiveTraffic::onCreationFailed(uint32_t id) {
    if (isLiveId(id)) {
        if (LiveAc* ac = table_.findByHexid(id)) {
            liveryMemory_.erase(id);
            // The record leaves the table even when this refusal is the one that ends the run.
            try {
                ports_.liveries.creationFailed(*ac);
            } catch (...) {
                // creationFailed may throw, for example a UserErrorException that applySimEvents
                // lets through. The record is still erased before the exception moves on.
                table_.erase(ac);
                throw;
            }
            table_.erase(ac);
        }
        return;
    }
    if (StaticAc* s = statics_.findById(id)) statics_.erase(s);
}

// The simulator never showed the object; nothing is said about the livery, and
// the next report of the hexid starts it afresh.
void LiveTraffic::onCreationAbandoned(uint32_t id) {
    if (isLiveId(id)) {
        // Only a record still waiting for creation is erased; one that has moved on in the
        // meantime is left alone.
        if (LiveAc* ac = table_.findByHexid(id); ac && ac->state == LifeState::Adding2Sim) table_.erase(ac);
        return;
    }
    if (StaticAc* s = statics_.findById(id); s && s->state == LifeState::Adding2Sim) statics_.erase(s);
}

// An active aircraft leaves the simulator and a buffered one is erased. Records in any other state
// are left alone.
void LiveTraffic::onBlocked(uint32_t hexid) {
    LiveAc* ac = table_.findByHexid(hexid);
    if (!ac) return;
    if (ac->state == LifeState::Active) {
        logLine("{} removed from simulator immediately while blocked", acLabel(*ac));
        removeAircraftFromSim(*ac);
    } else if (ac->state == LifeState::Buffer) {
        logLine("{} will be removed from buffer while blocked", acLabel(*ac));
        ac->eraseNow = true;
    }
}

void LiveTraffic::addStaticAircraft(StaticAc ac, sim::AiCreateRequest request) {
    ac.state = LifeState::Adding2Sim;
    // The key is the static hexid, so withdrawCreation and the StaticCreated event find the record
    // by it.
    request.key = ac.hexid;
    statics_.append(std::move(ac));
    staticCreations_.push_back(std::move(request));
}

// This has the same states as removeAircraftFromSim. A static record without an object is erased
// at once, which invalidates s for the caller.
void LiveTraffic::removeStaticAircraft(StaticAc& s) {
    if (s.removeWhenCreated || s.state == LifeState::RemovingFromSim) return;
    if (s.state == LifeState::Adding2Sim) {
        if (withdrawCreation(s.hexid))
            statics_.erase(&s);
        else
            s.removeWhenCreated = true;
        return;
    }
    s.state = LifeState::RemovingFromSim;
    if (s.objectId == 0)
        statics_.erase(&s);
    else
        removals_.push_back(s.objectId);
}

// Sets the first placement from the front report. It does nothing when there are no reports.
void LiveTraffic::prepareFirstPlacement(LiveAc& ac) {
    if (ac.reports.empty()) return;
    const TrafficReport& f = ac.reports.front();
    ac.airborneStart = f.airborne;
    const double keptAlt = ac.alt;
    // With keepPlacement, position and heading stay as they are. Only the altitude is restored at
    // the end, since the branches below overwrite it.
    if (ac.keepPlacement) {
        // A livery respawn appears where the old object was.
    } else if (ac.phase == FlightPhase::Parked && ac.standId != 0) {
        ac.lat = ac.standLat;
        ac.lon = ac.standLon;
        ac.heading = ac.standHeading;
    } else {
        ac.lat = f.latitude;
        ac.lon = f.longitude;
        // With no heading, the track in degrees is converted to radians.
        ac.heading = f.hasHeading ? f.heading : normalizeAngle(f.track * kDegToRad);
    }
    ac.legBearing = ac.heading;
    ac.bank = 0.0;
    ac.tas = f.samePos ? 0.0 : f.groundSpeed;
    ac.vrate = f.verticalRate;
    // vrate divided by 60: for example, 1200 gives vs 20.
    ac.vs = ac.vrate / 60.0;
    if (f.airborne) {
        ac.groundMode = false;
        ac.alt = f.altitude;
        ac.takeoffCounter = 0;
        ac.pitch = 0.0;
    } else {
        ac.groundMode = true;
        ac.takeoffCounter = 1;
        ac.pitch = ac.staticPitch;
        // The ground altitude comes from known ground data first, then the loaded airport's
        // elevation, then the report's own altitude. The first two add cgHeight.
        if (ac.groundAltKnown)
            ac.alt = ac.groundAlt + ac.cgHeight;
        else if (auto airport = ports_.stands.loadedAirport())
            ac.alt = airport->elevationFt + ac.cgHeight;
        else
            ac.alt = f.altitude;
    }
    if (ac.keepPlacement) ac.alt = keptAlt;
}

}  // namespace lks::traffic
