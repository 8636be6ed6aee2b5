// The 10 ms tick step: events, aircraft updates, the hand-over of positions,
// the paced creations and removals, new reports, and the range requests.
#include <algorithm>
#include <chrono>
#include <exception>

#include "core/log.h"
#include "sim/sim_ids.h"
#include "traffic/geometry.h"
#include "traffic/live_traffic.h"

namespace lks::traffic {

// The clock counts whole seconds of the steady clock, and settings are read from the parameters by
// default; the reserves size the per-cycle buffers.
LiveTraffic::LiveTraffic(TrafficPorts ports) : ports_(ports) {
    clock = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    settingsSource_ = [] { return TrafficSettings::fromParameters(); };
    addingStack_.reserve(64);
    created_.reserve(128);
    eventScratch_.reserve(256);
}

void LiveTraffic::refreshSettings() {
    if (settingsSource_) settings_ = settingsSource_();
}

void LiveTraffic::refreshUser() {
    user_.state = ports_.sim.requestUserPosition();
    user_.onGround = user_.state.groundState == GroundState::OnGround;
    double span = 0.0;
    user_.halfSpanKnown = ports_.sim.userHalfSpan(span);
    user_.halfSpanNm = user_.halfSpanKnown ? span : 0.0;
}

// The order matters. Settings come first, so every step sees fresh values, and positions queued by
// updateAll are handed over before pacing creates or removes objects. tick_ grows only at the end,
// so every step in one call sees the same tick.
void LiveTraffic::cycleStep() {
    refreshSettings();
    carryOutWindowRequests();
    applySimEvents();
    updateAll();
    ports_.sim.handOverPositions();
    pacing();
    routeNewReports();
    handleAddingStack();
    rangeAndPositionRefresh();
    ++tick_;
    ports_.sim.publishTick(tick_);
}

// Erasure is collected through the loop and the table is compacted once afterwards, so the indices
// stay stable while iterating. After an exception, the record's own erase flags still count.
void LiveTraffic::updateAll() {
    bool anyErase = false;
    auto& records = table_.records();
    for (size_t i = 0; i < records.size(); ++i) {
        LiveAc& ac = records[i];
        try {
            if (updateLiveAc(ac)) anyErase = true;
        } catch (const std::exception& e) {
            logAcError("updateLiveAc", e.what(), ac);
            anyErase = anyErase || ac.eraseNow || ac.eraseQueued;
        }
    }
    if (anyErase) table_.compact();
}

// Guards the text lookups so that logging an error cannot throw a second time.
void LiveTraffic::logAcError(const char* routine, const std::string& what, const LiveAc& ac) {
    std::string phase, state;
    try {
        phase = std::string(phaseText(ac.phase));
        state = std::string(stateText(ac.state));
    } catch (const std::exception& e) {
        phase = state = e.what();
    }
    logErrorLine("{}: {} {}, sz:{}, fs:{}, st:{}", routine, what, acLabel(ac), ac.reports.size(), phase, state);
}

// Returns true when the record should be erased. A due front report is consumed by nextPosMain,
// which may deactivate the aircraft. vs is vrate divided by 60, and tas is zero for a stationary
// report.
bool LiveTraffic::updateLiveAc(LiveAc& ac) {
    if (ac.eraseNow || ac.eraseQueued) return true;
    if (ac.state == LifeState::Buffer) return handleBuffer(ac);
    if (ac.state != LifeState::Active) return false;

    if (ac.reports.empty()) {
        logErrorLine("{} stream empty ? {}, hexid:{}, objectid:{}, alt:{:.0f} ft, lalo:{}, TAS:{:.0f}", "updateLiveAc",
                     acLabel(ac), ac.hexid, ac.objectId, ac.alt, fmt::format("{:.6f},{:.6f}", ac.lat, ac.lon), ac.tas);
        removeAircraftFromSim(ac);
        return ac.eraseNow;
    }
    if (tick_ >= ac.reports.front().dueTick) {
        nextPosMain(ac);
        if (ac.state != LifeState::Active || ac.reports.empty()) return ac.eraseNow;
        ac.vs = ac.vrate / 60.0;
        ac.tas = ac.reports.front().samePos ? 0.0 : std::fabs(ac.speed);
    }
    if (ac.state == LifeState::Active && !ac.reports.empty() && !ac.reports.front().samePos) moveStep(ac);
    if (ac.state != LifeState::Active) return ac.eraseNow;

    // An active aircraft without an object id cannot be positioned and is removed.
    if (ac.objectId != 0) {
        sim::AiPosition p;
        p.latitude = ac.lat;
        p.longitude = ac.lon;
        p.pitch = ac.pitch;
        p.bank = ac.bank;
        p.heading = ac.heading;
        p.altitude = ac.alt;
        p.verticalSpeed = ac.vs;
        p.airspeed = ac.tas;
        ports_.sim.queuePosition(ac.objectId, p);
    } else {
        logErrorLine("{} objectid=0? hexid: {},cs:{}, reg:{}, aimo:{} sz:{}", "updateLiveAc", ac.hexid, ac.callsign,
                     ac.registration, aimoText(ac), ac.reports.size());
        removeAircraftFromSim(ac);
    }
    return ac.eraseNow;
}

// Removes at most one object every 10 ticks and creates at most one every 50 ticks. Live creations
// take priority over static ones, and the static work step runs only when both queues are empty.
void LiveTraffic::pacing() {
    if (tick_ % 10 == 0 && !removals_.empty()) {
        ports_.sim.removeObject(removals_.front());
        removals_.pop_front();
    }
    if (tick_ % 50 != 0) return;
    if (!liveCreations_.empty()) {
        sim::AiCreateRequest& r = liveCreations_.front();
        // Created where its reports put it when it will start to move, after
        // the object has settled; not where it was when the request was made.
        // A livery respawn appears where the old object was.
        TrafficReport then;
        const LiveAc* ac = table_.findByHexid(r.key);
        // Altitude is taken from the predicted report only for airborne aircraft; ground creations
        // keep the requested altitude.
        if (ac && !ac->keepPlacement && reportedPositionAt(*ac, tick_ + kCreatedSettleTicks, then)) {
            r.position.latitude = then.latitude;
            r.position.longitude = then.longitude;
            r.position.heading = then.heading * kRadToDeg;
            if (ac->reports.front().airborne) r.position.altitude = then.altitude;
        }
        ports_.sim.createObject(r);
        liveCreations_.pop_front();
    } else if (!staticCreations_.empty()) {
        ports_.sim.createObject(staticCreations_.front());
        staticCreations_.pop_front();
    } else if (staticWorkStep) {
        staticWorkStep();
    }
}

void LiveTraffic::routeNewReports() {
    reportScratch_.clear();
    ports_.sim.takeReports(2, reportScratch_);
    // Each report is guarded on its own, so one failing report does not stop the rest of the
    // batch.
    for (TrafficReport& r : reportScratch_) {
        try {
            routeReport(std::move(r));
        } catch (const std::exception& e) {
            logErrorLine("{} exception: {}", "routeReport", e.what());
        }
    }
}

// Handles one hexid per cycle, taken from the back (last pushed first). Stale entries, whose
// aircraft is gone or no longer Adding2Sim, are discarded.
void LiveTraffic::handleAddingStack() {
    if (addingStack_.empty()) return;
    uint32_t hexid = addingStack_.back();
    addingStack_.pop_back();
    LiveAc* ac = table_.findByHexid(hexid);
    if (!ac || ac->state != LifeState::Adding2Sim) return;
    if (ac->callsign.empty()) {
        logErrorLine("{} {} objectid = 0?", "lf_handleAddingStack", acLabel(*ac));
        return;
    }
    sim::AiCreateRequest r;
    r.position.latitude = ac->lat;
    r.position.longitude = ac->lon;
    r.position.altitude = ac->alt;
    r.position.pitch = ac->pitch * kRadToDeg;
    r.position.bank = ac->bank * kRadToDeg;
    r.position.heading = ac->heading * kRadToDeg;
    // An empty queue counts as airborne; the ground flag is set only when the front report is a
    // ground report.
    r.position.onGround = ac->reports.empty() || ac->reports.front().airborne ? 0u : 1u;
    r.position.airspeed = static_cast<uint32_t>(ac->tas);
    r.callsign = ac->callsign;
    r.title = ac->livery;
    r.key = ac->hexid;
    liveCreations_.push_back(std::move(r));
}

void LiveTraffic::rangeAndPositionRefresh() {
    // Ground data is requested every 20 ticks while fastRangeCount_ is above zero, otherwise every
    // 100, and is skipped after a failed request. The user position is refreshed every 100 ticks.
    const Tick period = fastRangeCount_ > 0 ? 20 : 100;
    if (tick_ % period == 0 && !ports_.sim.requestFailed())
        ports_.sim.requestGroundData(static_cast<uint32_t>(settings_.range * kMetresPerNm));
    if (tick_ % 100 == 0) {
        refreshUser();
        ports_.sim.sendPositionToFeed(user_.state);
    }
}

// Requests may come from another thread, so they are queued under the mutex.
void LiveTraffic::postWindowRequest(WindowRequest request) {
    std::lock_guard lock(requestMutex_);
    requests_.push_back(request);
}

void LiveTraffic::carryOutWindowRequests() {
    std::vector<WindowRequest> todo;
    {
        std::lock_guard lock(requestMutex_);
        if (requests_.empty()) return;
        // The list is swapped out under the lock and handled outside it, so posting never waits
        // for the handling.
        todo.swap(requests_);
    }
    for (WindowRequest r : todo) {
        switch (r) {
        case WindowRequest::NavLightsChanged:
            // Parked aircraft follow the switch at once.
            for (LiveAc& ac : table_.records())
                if (ac.state == LifeState::Active && ac.phase == FlightPhase::Parked && ac.objectId)
                    ports_.sim.clientEvent(ac.objectId, sim::EVT_NAV_LIGHTS, settings_.navLightsWhileParked ? 1 : 0);
            for (StaticAc& s : statics_.records())
                if (s.state == LifeState::Active && s.objectId)
                    ports_.sim.clientEvent(s.objectId, sim::EVT_NAV_LIGHTS, settings_.navLightsWhileParked ? 1 : 0);
            break;
        case WindowRequest::TrimToMaxLive: {
            // The active aircraft farthest from the user go first.
            std::vector<LiveAc*> active;
            for (LiveAc& ac : table_.records())
                if (ac.state == LifeState::Active) active.push_back(&ac);
            // A negative maximum counts as zero, so every active aircraft is removed. With 12
            // active and a limit of 10, the two farthest go.
            const auto limit = static_cast<size_t>(std::max(0, settings_.maxLiveSel));
            if (active.size() <= limit) break;
            const auto& u = user_.state;
            std::sort(active.begin(), active.end(), [&u](const LiveAc* a, const LiveAc* b) {
                return distanceNm(u.latitude, u.longitude, a->lat, a->lon) >
                       distanceNm(u.latitude, u.longitude, b->lat, b->lon);
            });
            for (size_t i = 0; i < active.size() - limit; ++i) removeAircraftFromSim(*active[i]);
            break;
        }
        case WindowRequest::BlockCallsign:
            // Only sets the flag; no aircraft is blocked here.
            blockPending_ = true;
            break;
        case WindowRequest::ListCallsigns: {
            std::vector<std::string> list;
            for (const LiveAc& ac : table_.records())
                if (ac.state == LifeState::Active && ac.objectId && !ac.callsign.empty())
                    list.push_back(ac.callsign + " " + std::to_string(ac.objectId));
            std::sort(list.begin(), list.end());
            if (callsignListSink) callsignListSink(std::move(list));
            break;
        }
        }
    }
}

// ---- simulator command helpers ----

void LiveTraffic::sendLights(const AcHead& ac, bool nav, bool beacon, bool landing, bool taxi, bool strobes,
                             bool logo, bool cabin) {
    // Lights are sent only to created objects.
    if (!ac.objectId) return;
    ports_.sim.lights(ac.objectId, {nav ? 1u : 0u, beacon ? 1u : 0u, landing ? 1u : 0u, taxi ? 1u : 0u,
                                    strobes ? 1u : 0u, logo ? 1u : 0u, cabin ? 1u : 0u});
}

void LiveTraffic::setThrottle(LiveAc& ac, int step) {
    int current = static_cast<int>(ac.throttleIdx);
    auto c = sim::throttleCommand(ac.objectId, current, step);
    // The index is written back from current after the command is built, and the event is sent
    // only when a command came back and the object exists; the same pattern holds for the flaps.
    ac.throttleIdx = static_cast<uint32_t>(current);
    if (c && ac.objectId) ports_.sim.clientEvent(c->objectId, c->eventId, c->data);
}

void LiveTraffic::setFlaps(AcHead& ac, int index) {
    int current = static_cast<int>(ac.flapsIdx);
    auto c = sim::flapsCommand(ac.objectId, static_cast<int>(ac.category), current, index);
    ac.flapsIdx = static_cast<uint32_t>(current);
    if (c && ac.objectId) ports_.sim.clientEvent(c->objectId, c->eventId, c->data);
}

void LiveTraffic::setSpoilers(const AcHead& ac, bool on) {
    auto c = sim::spoilersCommand(ac.objectId, static_cast<int>(ac.category), on);
    if (c && ac.objectId) ports_.sim.clientEvent(c->objectId, c->eventId, c->data);
}

void LiveTraffic::setGear(const AcHead& ac, bool down) {
    auto c = sim::gearCommand(ac.objectId, static_cast<int>(ac.category), down ? 1u : 0u);
    if (c && ac.objectId) ports_.sim.clientEvent(c->objectId, c->eventId, c->data);
}

}  // namespace lks::traffic
