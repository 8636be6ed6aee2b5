/*
 * Stands in for every port LiveTraffic needs so tests can drive it one tick at a time. FakeSim
 * records each request; creations and removals are confirmed by events scheduled confirmDelay
 * ticks later, and Harness::step first releases the events that are due and then runs one traffic
 * cycle. Positions the traffic queues become visible in tracks only once handOverPositions runs.
 * With groundAltitude set, static-data and ground-data requests are answered from the tracks
 * against the fake's own terrain. Reports reach the traffic through the feed deque, which
 * Harness::feed fills with a due tick and a timestamp.
 */
#pragma once
// Fake ports for driving the live traffic tick by tick: a simulator that
// records what it is asked and confirms creations and removals after a
// delay, a feed queue, and small reference, livery and stand fakes.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/sim_ids.h"
#include "traffic/geometry.h"
#include "traffic/live_traffic.h"

namespace lks::traffic::test {

// One handed-over position and the tick at which it was queued.
struct Track {
    Tick tick = 0;
    sim::AiPosition pos;
};

class FakeSim : public SimPort {
public:
    // Set by advance; each confirmation is due at now + confirmDelay, e.g. a creation asked at
    // tick 40 becomes pending at advance(45).
    Tick now = 0;
    // When false, requests are only recorded and never answered, so the traffic keeps waiting for
    // its confirmations.
    bool autoConfirm = true;
    int confirmDelay = 5;
    // Ids are handed out upward from 100, one per auto-confirmed creation.
    uint32_t nextObjectId = 100;
    std::vector<sim::AiCreateRequest> creations;
    std::vector<uint32_t> removals;
    std::vector<sim::ClientEventCommand> clientEvents;
    std::vector<std::pair<uint32_t, std::array<uint32_t, 7>>> lightSets;
    std::vector<uint32_t> engineStarts, engineStops;
    // Keyed by object id and filled only by handOverPositions.
    std::map<uint32_t, std::vector<Track>> tracks;
    std::deque<TrafficReport> feed;
    bool feedOpen = true;
    UserAircraftState user;
    double userSpan = 0.01;
    int groundRequests = 0;
    // When set, ground-data requests are answered as the simulator does: for
    // every object within 2500 ft of the terrain under it, on the ground once
    // its reference point is no higher than the model's static CG height.
    // The terrain is the simulator's own: this elevation plus the offset, or
    // the terrain function when one is given; never the airport elevation the
    // program is told.
    std::optional<double> groundAltitude;
    double groundOffsetFt = 0.0;
    std::function<double(double latitude, double longitude)> terrainFt;
    // The model's static CG height: not the height the program would assume.
    double staticCgFeet = 9.0;
    // The terrain function takes precedence; without it the height is groundAltitude plus the
    // offset, or the offset alone when groundAltitude is unset.
    double terrainAt(double latitude, double longitude) const {
        return terrainFt ? terrainFt(latitude, longitude) : groundAltitude.value_or(0.0) + groundOffsetFt;
    }
    std::vector<std::pair<Tick, sim::SimEvent>> scheduled;
    std::vector<sim::SimEvent> pending;

    void push(const sim::SimEvent& e) { pending.push_back(e); }
    // Moves every event whose tick has been reached into pending, keeping the order in which they
    // were scheduled; erase returns the next element, so none is skipped.
    void advance(Tick tick) {
        now = tick;
        for (auto it = scheduled.begin(); it != scheduled.end();) {
            if (it->first <= tick) {
                pending.push_back(it->second);
                it = scheduled.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Null when the object has never had a position handed over.
    const sim::AiPosition* last(uint32_t objectId) const {
        auto it = tracks.find(objectId);
        return it == tracks.end() || it->second.empty() ? nullptr : &it->second.back().pos;
    }

    // Drains pending, so each event is delivered exactly once.
    void takeEvents(std::vector<sim::SimEvent>& out) override {
        out.insert(out.end(), pending.begin(), pending.end());
        pending.clear();
    }
    void createObject(const sim::AiCreateRequest& r) override {
        creations.push_back(r);
        // The confirmation's kind depends on the request key alone: keys above 10000 come back as
        // live creations, the rest as static ones.
        if (autoConfirm)
            scheduled.push_back({now + confirmDelay, {nextObjectId++, r.key, 0, r.key > 10000 ? sim::SimEventKind::LiveCreated : sim::SimEventKind::StaticCreated, 0.0, 3000.0}});
    }
    // Removed objects keep their tracks, but ground-data answers skip them.
    std::set<uint32_t> removedIds;
    void removeObject(uint32_t objectId) override {
        removals.push_back(objectId);
        removedIds.insert(objectId);
        if (autoConfirm) scheduled.push_back({now + confirmDelay, {objectId, 0, 0, sim::SimEventKind::Removed, 0.0, 0.0}});
    }
    void clientEvent(uint32_t o, uint32_t e, uint32_t d) override { clientEvents.push_back({o, e, d}); }
    void lights(uint32_t o, const std::array<uint32_t, 7>& v) override { lightSets.push_back({o, v}); }
    void engineStart(uint32_t o) override { engineStarts.push_back(o); }
    void engineStop(uint32_t o) override { engineStops.push_back(o); }
    void controls(uint32_t, double, double) override {}
    // Answered only when groundAltitude is set, straight into pending, with the fake's own CG
    // height rather than the program's.
    void requestStaticData(uint32_t o) override {
        if (groundAltitude) pending.push_back({o, 0, 0, sim::SimEventKind::StaticData, staticCgFeet, 0.0});
    }
    // Every request is counted, including those that get no answer because groundAltitude is
    // unset.
    void requestGroundData(uint32_t) override {
        ++groundRequests;
        if (!groundAltitude) return;
        for (const auto& [id, track] : tracks) {
            if (track.empty() || removedIds.count(id)) continue;
            const sim::AiPosition& p = track.back().pos;
            const double ground = terrainAt(p.latitude, p.longitude);
            const double above = std::max(0.0, p.altitude - ground);
            // Objects more than 2500 ft above their terrain get no answer at all.
            if (above > 2500.0) continue;
            // Half a foot of slack over the CG height: with 9 ft, 9.4 ft above terrain counts as
            // on the ground and 9.6 ft does not; a position below the terrain is clamped to 0 and
            // so counts as on the ground.
            const uint32_t onGround = above <= staticCgFeet + 0.5 ? 1 : 0;
            pending.push_back({id, onGround, 0, sim::SimEventKind::GroundData, ground, above});
        }
    }
    // Queued positions stay in back_ with the tick they were queued at; clearPositions drops them
    // without them ever reaching tracks.
    void queuePosition(uint32_t o, const sim::AiPosition& p) override { back_.push_back({now, p, o}); }
    bool handOverPositions() override {
        // Always succeeds, so the traffic sees every hand-over as delivered.
        for (auto& b : back_) tracks[b.objectId].push_back({b.tick, b.pos});
        back_.clear();
        return true;
    }
    void clearPositions() override { back_.clear(); }
    UserAircraftState requestUserPosition() override { return user; }
    bool userHalfSpan(double& nm) override {
        nm = userSpan;
        return true;
    }
    bool requestFailed() override { return false; }
    // The codes each flight plan was asked with, as text.
    std::vector<std::pair<std::string, std::string>> flightPlanCodes;
    bool setFlightPlan(uint32_t, int, std::string_view origin, std::string_view destination,
                       std::string_view) override {
        flightPlanCodes.emplace_back(origin, destination);
        // Records the codes and returns false for every flight plan.
        return false;
    }
    void removeFlightPlan(uint32_t) override {}
    // Hands over at most max reports, oldest first; a max of 0 takes none.
    void takeReports(size_t max, std::vector<TrafficReport>& out) override {
        while (max-- > 0 && !feed.empty()) {
            out.push_back(feed.front());
            feed.pop_front();
        }
    }
    void setFeedOpen(bool open) override { feedOpen = open; }
    void clearReports() override { feed.clear(); }
    void sendPositionToFeed(const UserAircraftState&) override {}
    void publishTick(Tick) override {}

private:
    struct Back {
        Tick tick;
        sim::AiPosition pos;
        uint32_t objectId;
    };
    std::vector<Back> back_;
};

// Types 1..6 map to categories 0..5; every type gets the same half span of 17 m expressed in
// nautical miles.
class FakeReference : public ReferenceLookup {
public:
    // Type index = category + 1; 0 and 99 are unknown.
    bool isKnownType(ModelIndex type) const override { return type >= 1 && type <= 6; }
    int category(ModelIndex type) const override { return type >= 1 && type <= 6 ? type - 1 : -1; }
    double halfSpan(ModelIndex) const override { return 17.0 / kMetresPerNm; }
    std::optional<Registration> registration(std::string_view) const override { return std::nullopt; }
    AirlineIndex airlineOfCallsign(std::string_view) const override { return 0; }
};

class FakeLiveries : public LiveryChooser {
public:
    // The registration "NOLIV" gets no livery; per-callsign titles are kept in titles_ so the
    // returned string_view stays valid after the call.
    std::optional<std::string_view> choose(const LiveAc& ac) override {
        if (ac.registration == "NOLIV") return std::nullopt;
        if (titlePerCallsign) return *titles_.insert("Livery " + ac.callsign).first;
        return std::string_view("Test Livery");
    }
    // Records the hexid first, then runs the optional callback.
    void creationFailed(const LiveAc& ac) override {
        failed.push_back(ac.hexid);
        if (onFailed) onFailed(ac);
    }
    std::vector<uint32_t> failed;
    bool titlePerCallsign = false;
    std::function<void(const LiveAc&)> onFailed;

private:
    std::set<std::string> titles_;
};

// One airport with stands at given positions; parked start takes the nearest within 55 m.
class FakeStands : public StandFinder {
public:
    struct StandPos {
        int32_t id;
        double lat, lon, heading;
    };
    std::vector<StandPos> stands;
    LoadedAirport airport;
    std::vector<std::pair<uint32_t, int>> uses;
    std::vector<int32_t> released;

    std::optional<LoadedAirport> loadedAirport() const override { return airport; }
    bool standsKnown() const override { return !stands.empty(); }
    // Reads the first report, so the aircraft must have at least one; takes the first stand in
    // list order that lies within 55 m and copies its id, position and heading onto the aircraft.
    bool parkedStart(LiveAc& ac) override {
        const auto& r = ac.reports.front();
        for (const auto& s : stands) {
            if (distanceMetres(r.latitude, r.longitude, s.lat, s.lon) <= 55.0) {
                ac.standId = s.id;
                ac.standLat = s.lat;
                ac.standLon = s.lon;
                ac.standHeading = s.heading;
                return true;
            }
        }
        return false;
    }
    void releaseStand(int32_t id) override { released.push_back(id); }
    void recordStandUse(const LiveAc& ac, int mode) override { uses.push_back({ac.hexid, mode}); }
};

// Members are built in declaration order, so the fakes and settings exist before LiveTraffic is
// given references to them.
struct Harness {
    FakeSim sim;
    FakeReference reference;
    FakeLiveries liveries;
    FakeStands stands;
    TrafficSettings settings;
    LiveTraffic traffic{TrafficPorts{sim, reference, liveries, stands}};

    Harness() {
        // The source returns a copy of settings, so a test's change takes effect only once
        // refreshSettings is called.
        traffic.setSettingsSource([this] { return settings; });
        // One clock unit per 100 ticks: tick 2500 reads as 25.
        traffic.clock = [this] { return static_cast<int64_t>(traffic.tick() / 100); };
        stands.airport.elevationFt = 0.0;
        // Both user-collision settings start off; the refreshSettings below loads them into the
        // traffic.
        settings.collisionUserAir = false;
        settings.collisionUserGnd = false;
        traffic.refreshSettings();
    }

    // Queues a report as the receiver would at this tick (due 30 s later).
    void feed(TrafficReport r) {
        // Due kReportDelayTicks after the current tick.
        r.dueTick = traffic.tick() + kReportDelayTicks;
        // A report without a timestamp gets one from the tick: at tick 2500 it is 1025.0.
        if (r.timestamp == 0.0) r.timestamp = static_cast<double>(traffic.tick()) / 100.0 + 1000.0;
        sim.feed.push_back(std::move(r));
    }
    void step() {
        // Advancing first makes the confirmations due at this tick pending before cycleStep takes
        // the events.
        sim.advance(traffic.tick());
        traffic.cycleStep();
    }
    // The optional callback runs before each step, never after the last.
    void run(Tick n, const std::function<void()>& each = {}) {
        for (Tick i = 0; i < n; ++i) {
            if (each) each();
            step();
        }
    }
    LiveAc* ac(uint32_t hexid) { return traffic.table().findByHexid(hexid); }
};

inline TrafficReport report(uint32_t hexid, double lat, double lon, double alt, double speed, double track,
                            bool airborne, const std::string& callsign = "TST123") {
    TrafficReport r;
    r.hexid = hexid;
    r.latitude = lat;
    r.longitude = lon;
    r.altitude = alt;
    r.groundSpeed = speed;
    r.track = track;
    r.airborne = airborne;
    r.callsign = callsign;
    r.registration = "D-ABCD";
    // FakeReference maps type 3 to category 2, which matches kCategoryLarge in parkedAt.
    r.typeIdx = 3;  // Large
    return r;
}

}  // namespace lks::traffic::test
