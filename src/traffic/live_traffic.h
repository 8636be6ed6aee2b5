#pragma once
// The live traffic: the table of live aircraft with its side lists, the 10 ms
// tick step, the once-per-second step and the movement of every aircraft.
// One object, driven by the run-loop thread only; everything it shares with
// other threads goes through the ports (traffic_ports.h). Tests drive ticks
// directly with fake ports.
//
// The member functions are implemented by concern:
//   cycle.cpp            tick step, pacing, adding stack, range requests
//   sim_events.cpp       simulator events, created list, removal, blocking
//   report_router.cpp    routeReport, addReport, jitter filter, respawn
//   buffer_spawn.cpp     buffer handling, spawnLiveAc, ghosts, record creation
//   second_step.cpp      second step, paused step, housekeeping, automatic range, reset
//   air_movement.cpp     nextPosMain, moveStep, air legs, take-off, flare, touchdown
//   ground_movement.cpp  ground legs, curves, speed profiles
//   pushback.cpp         pushback and pull-out
//   path_extension.cpp   checkExtendingSituations, extendPath, holding, drive2Stand, arrival
//   collisions.cpp       collision tests against the user aircraft and static parked aircraft
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "traffic/live_table.h"
#include "traffic/traffic_ports.h"

namespace lks::traffic {

// Ticks a new object settles in the simulator before it moves.
inline constexpr int32_t kCreatedSettleTicks = 200;

// Seconds a pushback's quarter turn takes (at least 1).
int32_t pushbackCurveSeconds(double groundTurnStep);

struct TrafficPorts {
    SimPort& sim;
    ReferenceLookup& reference;
    LiveryChooser& liveries;
    StandFinder& stands;
};

// A confirmed creation waiting for its aircraft to settle.
struct CreatedEntry {
    uint32_t objectId = 0;
    uint32_t key = 0;  // hexid or static id
    bool live = true;
    int32_t counter = 0;
    double aboveGround = 0.0;
};

// Requests from the window thread, carried out by the tick or second step.
enum class WindowRequest { NavLightsChanged, TrimToMaxLive, BlockCallsign, ListCallsigns };

struct UserView {
    UserAircraftState state;
    bool onGround = false;
    double halfSpanNm = 0.0;
    bool halfSpanKnown = false;
};

class LiveTraffic {
public:
    explicit LiveTraffic(TrafficPorts ports);

    // ---- run-loop entry points ----
    // Every 10 ms pass while the simulation runs.
    void cycleStep();
    // Once per simulator user report (about once a second).
    void secondStep();
    // Instead of cycleStep while the simulation is not running.
    void pausedStep();
    // Every 61st cycle.
    void liveTrafficHousekeeping();
    // Every 30th cycle with AUTO_RANGE on: the new range in NM (already
    // limited to the RANGE choices); the caller stores it in RANGE.
    int computeAutoRange();
    // Every 60th cycle: counts the static parking refresh down; true when the
    // static parking is to be calculated again.
    bool staticRefreshDue();
    int staticRefreshCountdown() const { return staticRefreshCounter_; }
    // RealTraffic was lost: every live aircraft leaves the simulator.
    void removeAllLiveAircraft();
    // Restart: every table and list emptied.
    void resetLiveTraffic();
    void clearPerTypeTable();
    // Thread-safe: the window's handlers post here (carried out on the next step).
    void postWindowRequest(WindowRequest request);

    // ---- settings and inputs ----
    void setSettingsSource(std::function<TrafficSettings()> source) { settingsSource_ = std::move(source); }
    const TrafficSettings& settings() const { return settings_; }
    void refreshSettings();
    Tick tick() const { return tick_; }
    void setTick(Tick t) { tick_ = t; }
    const UserView& user() const { return user_; }
    void refreshUser();
    // Steady-clock seconds; tests may replace it.
    std::function<int64_t()> clock;

    // ---- the table and its lists ----
    LiveTable& table() { return table_; }
    StaticTable& statics() { return statics_; }
    const std::vector<uint32_t>& addingStack() const { return addingStack_; }
    const std::deque<sim::AiCreateRequest>& liveCreationQueue() const { return liveCreations_; }
    const std::deque<sim::AiCreateRequest>& staticCreationQueue() const { return staticCreations_; }
    const std::deque<uint32_t>& removalQueue() const { return removals_; }
    const std::vector<CreatedEntry>& createdList() const { return created_; }
    const std::vector<std::string>& ghostList() const { return ghosts_; }
    const std::deque<uint32_t>& landedList() const { return landed_; }
    bool inNoLiverySet(const std::string& key) const { return noLivery_.count(key) > 0; }
    size_t activeLiveCount() const { return table_.countInState(LifeState::Active); }

    // Static parked aircraft (filled by the static parking).
    void addStaticAircraft(StaticAc ac, sim::AiCreateRequest request);
    void removeStaticAircraft(StaticAc& ac);
    // Receives "CALLSIGN objectid" of every active live aircraft when the window asks for the list.
    std::function<void(std::vector<std::string>)> callsignListSink;
    // Processes one entry of the static parking work list; false when it is empty.
    std::function<bool()> staticWorkStep;

    // ---- record life ----
    // Makes a record for the first report of an unknown hexid; nullptr when dropped.
    LiveAc* createLiveAc(const TrafficReport& report);
    void removeAircraftFromSim(LiveAc& ac);
    void onSimEvent(const sim::SimEvent& event);

    // ---- the cycle ----
    void routeReport(TrafficReport report);
    bool addReport(LiveAc& ac, TrafficReport report);
    // Returns whether the record is marked for erasing.
    bool updateLiveAc(LiveAc& ac);
    void spawnLiveAc(LiveAc& ac);
    bool respawn(LiveAc& ac, TrafficReport& report);
    void liveryRespawn(LiveAc& ac);
    void removeGhostOf(const std::string& callsign);
    // The jitter filter (may rewrite the report); true when it is taken.
    bool jitterAccepts(LiveAc& ac, TrafficReport& report);

    // ---- movement ----
    void nextPosMain(LiveAc& ac);
    void moveStep(LiveAc& ac);
    bool extendPath(LiveAc& ac);
    void drive2Stand(LiveAc& ac, double standLat, double standLon);
    bool checkExtendingSituations(LiveAc& ac, TrafficReport& report);
    bool checkNewPosDuringLanding(LiveAc& ac, TrafficReport& report);
    void startTakeoffRun(LiveAc& ac);
    // Ground data event for the object (touchdown and ground altitude).
    void onGroundData(LiveAc& ac, bool onGround, double groundAltitude, double aboveGround);
    // The first placement from the front report.
    void prepareFirstPlacement(LiveAc& ac);

    // ---- collision tests (second step) ----
    void collisionChecks();
    // The airborne test; `atSpawn` widens the limits.
    bool airConflict(double lat, double lon, double alt, double heading, bool atSpawn) const;

private:
    // cycle.cpp
    void updateAll();
    void pacing();
    void routeNewReports();
    void handleAddingStack();
    void rangeAndPositionRefresh();
    void carryOutWindowRequests();
    // sim_events.cpp
    void applySimEvents();
    void advanceCreatedList();
    void onLiveCreated(const sim::SimEvent& e);
    void onObjectRemoved(uint32_t objectId);
    void onCreationFailed(uint32_t id);
    void onCreationAbandoned(uint32_t id);
    void onBlocked(uint32_t hexid);
    void activateLive(LiveAc& ac, const CreatedEntry& entry);
    void activateStatic(StaticAc& ac);
    bool withdrawCreation(uint32_t key);
    // Where the reports put a moving aircraft at a tick after its front report fell due.
    bool reportedPositionAt(const LiveAc& ac, Tick at, TrafficReport& out) const;
    void catchUp(LiveAc& ac);
    // buffer_spawn.cpp
    bool handleBuffer(LiveAc& ac);
    bool userConflictHolds(LiveAc& ac);
    bool makeRoomFor(const LiveAc& ac);
    void completeIdentity(LiveAc& ac);
    bool elevationFilterDrops(const TrafficReport& report) const;
    bool categoryShown(uint32_t category) const;
    // report_router.cpp
    bool thinningDrops(const LiveAc& ac, const TrafficReport& last, const TrafficReport& report) const;
    void cutStandstill(LiveAc& ac, const TrafficReport& report);
    // air_movement.cpp
    void airLeg(LiveAc& ac, const TrafficReport& front, const TrafficReport& second, int32_t ticks);
    void beginTakeoffSequence(LiveAc& ac);
    void takeoffStep(LiveAc& ac);
    bool flareStep(LiveAc& ac);
    void touchdownNow(LiveAc& ac);
    void backOnTheGround(LiveAc& ac);
    void endFastRange(LiveAc& ac);
    double groundUnder(const LiveAc& ac) const;
    // The report flown to and the one after it are on the ground.
    bool queueStartsOnGround(const LiveAc& ac) const;
    // A single report whose air/ground flag disagrees with both neighbours.
    void settleAirGroundFlag(LiveAc& ac);
    // A new report's air/ground flag against the last one's altitude and its speed.
    void judgeAirGroundFlag(const LiveAc& ac, TrafficReport& report) const;
    // ground_movement.cpp
    void groundLeg(LiveAc& ac, int32_t& ticks);
    void groundCommands(LiveAc& ac);
    void groundStep(LiveAc& ac);
    bool curveStep(LiveAc& ac);
    void turnTowards(LiveAc& ac, double target);
    void buildCorner(LiveAc& ac);
    // pushback.cpp
    void pushbackLeg(LiveAc& ac);
    void leaveStandLeg(LiveAc& ac);
    void finishPushback(LiveAc& ac);
    // path_extension.cpp
    void leaveStand(LiveAc& ac);
    void endExtension(LiveAc& ac);
    void arriveAtStand(LiveAc& ac);
    TrafficReport extensionPoint(const LiveAc& ac, double seconds) const;
    bool checkParked(LiveAc& ac, TrafficReport& report);
    bool checkPushedBack(LiveAc& ac, TrafficReport& report);
    // collisions.cpp
    bool userGroundCollision();
    bool userAirCollision();
    void liveParkedCollision();

    // Helpers shared by the files.
    void sendLights(const AcHead& ac, bool nav, bool beacon, bool landing, bool taxi, bool strobes, bool logo, bool cabin);
    void setThrottle(LiveAc& ac, int step);
    void setFlaps(AcHead& ac, int index);
    void setSpoilers(const AcHead& ac, bool on);
    void setGear(const AcHead& ac, bool down);
    void logAcError(const char* routine, const std::string& what, const LiveAc& ac);
    int64_t now() const { return clock ? clock() : 0; }

    TrafficPorts ports_;
    std::function<TrafficSettings()> settingsSource_;
    TrafficSettings settings_;
    Tick tick_ = 0;
    UserView user_;
    double userLastLat_ = 0.0, userLastLon_ = 0.0;

    LiveTable table_;
    StaticTable statics_;
    std::vector<uint32_t> addingStack_;
    std::deque<sim::AiCreateRequest> liveCreations_;
    std::deque<sim::AiCreateRequest> staticCreations_;
    std::deque<uint32_t> removals_;
    std::vector<CreatedEntry> created_;
    std::vector<std::string> ghosts_;
    std::unordered_set<std::string> noLivery_;
    std::unordered_map<uint32_t, std::string_view> liveryMemory_;
    std::deque<uint32_t> landed_;
    std::vector<sim::SimEvent> eventScratch_;
    std::vector<TrafficReport> reportScratch_;
    int fastRangeCount_ = 0;
    bool paused_ = false;
    int pausedPasses_ = 0;
    int secondSteps_ = 0;
    int staticRefreshCounter_ = 20;
    bool blockPending_ = false;

    std::mutex requestMutex_;
    std::vector<WindowRequest> requests_;
};

}  // namespace lks::traffic
