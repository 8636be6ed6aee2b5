// The once-per-second step, the paused step, the periodic housekeeping, the
// automatic range and the reset before a restart.
#include <cmath>

#include "core/log.h"
#include "core/status.h"
#include "core/window_port.h"
#include "core/time_format.h"
#include "traffic/geometry.h"
#include "traffic/live_traffic.h"

namespace {
// The window shows the count; it is repainted only when the count changes.
void publishLiveCount(int32_t active) {
    bool changed = false;
    // `changed` is set inside the callback from the value held before this write, so the
    // comparison has to come before the assignment below.
    lks::status().update([&](lks::StatusFields& f) {
        changed = f.liveAircraft != active;
        f.liveAircraft = active;
    });
    if (changed) lks::invalidateArea(lks::kStatusArea);
}
}  // namespace

namespace lks::traffic {

// Settings and window requests are taken up before anything else in the step. Because of the
// short-circuit, the sim's resumed flag is only taken when `paused_` is clear. The feed is
// reopened only if `pausedStep` had closed it.
void LiveTraffic::secondStep() {
    refreshSettings();
    carryOutWindowRequests();
    if (paused_ || ports_.sim.takeResumedFlag()) {
        logLine("{} Flight resumed", clockTime());
        if (paused_) ports_.sim.setFeedOpen(true);
        paused_ = false;
        pausedPasses_ = 0;
    }
    collisionChecks();

    // The block request is handled once: only the first active record with the blocked callsign is
    // removed on this pass.
    if (blockPending_) {
        blockPending_ = false;
        if (!settings_.blockCallsign.empty()) {
            for (LiveAc& ac : table_.records()) {
                if (ac.state == LifeState::Active && ac.callsign == settings_.blockCallsign) {
                    logLine("{} removed from simulator immediately while blocked", acLabel(ac));
                    removeAircraftFromSim(ac);
                    break;
                }
            }
        }
    }

    // Only one landed aircraft is handled per second step, in arrival order. Stand matching runs
    // at most once per aircraft, guarded by `standOptionsDone`. Then the first active static with
    // the same registration, or the shown callsign with or without a trailing `*`, is removed.
    if (!landed_.empty()) {
        const uint32_t hexid = landed_.front();
        landed_.pop_front();
        if (LiveAc* ac = table_.findByHexid(hexid)) {
            if (!ac->standOptionsDone) {
                ac->standOptionsDone = true;
                ports_.stands.matchLearnedTraffic(*ac);
            }
            for (StaticAc& s : statics_.records()) {
                if (s.state != LifeState::Active) continue;
                const bool sameReg = !ac->registration.empty() && s.registration == ac->registration;
                const bool sameCs = !ac->shownCallsign.empty() &&
                                    (s.callsign == ac->shownCallsign || s.callsign == ac->shownCallsign + "*");
                if (sameReg || sameCs) {
                    removeStaticAircraft(s);
                    break;
                }
            }
        }
    }
    ++secondSteps_;
    publishLiveCount(static_cast<int32_t>(activeLiveCount()));
}

// Only the first call after running closes the feed and clears positions. Because the counter
// restarts at 0, the user refresh and count update first come on the 100th paused pass and then
// every 100th after it.
void LiveTraffic::pausedStep() {
    if (!paused_) {
        paused_ = true;
        pausedPasses_ = 0;
        ports_.sim.setFeedOpen(false);
        ports_.sim.clearPositions();
    }
    applySimEvents();
    if (++pausedPasses_ % 100 == 0) {
        refreshUser();
        ports_.sim.sendPositionToFeed(user_.state);
        publishLiveCount(static_cast<int32_t>(activeLiveCount()));
    }
}

// Each active ground aircraft removes at most one matching static. Unlike `secondStep`, it matches
// on the callsign with `*` appended, never on the bare or shown callsign.
void LiveTraffic::liveTrafficHousekeeping() {
    for (LiveAc& ac : table_.records()) {
        if (ac.state != LifeState::Active || !ac.groundMode) continue;
        for (StaticAc& s : statics_.records()) {
            if (s.state != LifeState::Active) continue;
            const bool sameReg = !ac.registration.empty() && s.registration == ac.registration;
            const bool sameCs = !ac.callsign.empty() && s.callsign == ac.callsign + "*";
            if (sameReg || sameCs) {
                removeStaticAircraft(s);
                break;
            }
        }
    }
}

// On the ground the range is 10. Above `arAboveHeight` it is 100, and above `airpHeight` it is 40.
// Otherwise it follows the distance to the first parking airport.
int LiveTraffic::computeAutoRange() {
    refreshSettings();
    // At start-up no tick has refreshed the user yet; a range computed from an
    // empty record would open the feed far wider than the simulator is asked about.
    if (!user_.state.positionKnown()) refreshUser();
    const UserAircraftState& u = user_.state;
    int range;
    if (user_.onGround) {
        range = 10;
    } else if (u.altitude > settings_.arAboveHeight) {
        range = 100;
    } else if (u.altitude > settings_.airpHeight) {
        range = 40;
    } else {
        const double d = ports_.stands.firstParkAirportDistanceNm(u.latitude, u.longitude);
        if (d <= 7.0) {
            range = 10;
        } else if (d >= 37.0) {
            range = 40;
        } else {
            // Example: d = 23.4 rounds to 23, which passes 22 and falls under 27, so the range is
            // 25.
            const long n = std::lround(d);
            if (n <= 8)
                range = 8;
            else if (n <= 10)
                range = 10;
            else if (n <= 12)
                range = 12;
            else if (n <= 14)
                range = 14;
            else if (n <= 16)
                range = 16;
            else if (n <= 18)
                range = 18;
            else if (n <= 22)
                range = 20;
            else if (n <= 27)
                range = 25;
            else if (n <= 32)
                range = 30;
            else
                range = 35;  // 33 to 37: 36.5 and more rounds to 37, still 35
        }
    }
    // `std::clamp` needs `rangeMin` to be no greater than `rangeMax`. The bounds can also lift the
    // 10 or 100 picked above.
    return std::clamp(range, settings_.rangeMin, settings_.rangeMax);
}

bool LiveTraffic::staticRefreshDue() {
    // The counter is decremented before the test, so starting from 20 the 20th call is the one
    // that returns true and rearms it.
    if (--staticRefreshCounter_ > 0) return false;
    staticRefreshCounter_ = 20;
    return true;
}

void LiveTraffic::removeAllLiveAircraft() {
    for (LiveAc& ac : table_.records()) removeAircraftFromSim(ac);
    // Records are compacted only after every one has been passed to `removeAircraftFromSim`.
    table_.compact();
}

void LiveTraffic::resetLiveTraffic() {
    eventScratch_.clear();
    // Pending sim events are drained and thrown away so none of them reaches the emptied tables.
    ports_.sim.takeEvents(eventScratch_);
    eventScratch_.clear();
    created_.clear();
    ghosts_.clear();
    liveryMemory_.clear();
    addingStack_.clear();
    removals_.clear();
    liveCreations_.clear();
    staticCreations_.clear();
    ports_.sim.clearReports();
    statics_.clear();
    table_.clear();
    landed_.clear();
    ports_.stands.forget();
    fastRangeCount_ = 0;
    paused_ = false;
    pausedPasses_ = 0;
    blockPending_ = false;
    // This matches the starting count, so the first static refresh again comes on the 20th check.
    staticRefreshCounter_ = 20;
    // Only the request list is cleared under `requestMutex_`.
    std::lock_guard lock(requestMutex_);
    requests_.clear();
}

void LiveTraffic::clearPerTypeTable() { ports_.liveries.clearPerTypeTable(); }

}  // namespace lks::traffic
