#pragma once
// What the live traffic needs from the rest of the program, as small
// interfaces, so that the cycle can be driven by tests without threads,
// sockets or a simulator. The session (app/session/traffic_ports.cpp) binds them to the real
// simulator session, feed, reference database and parameters.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/user_aircraft.h"
#include "feed/traffic_report.h"
#include "sim/sim_commands.h"
#include "sim/sim_records.h"
#include "traffic/live_aircraft.h"

namespace lks::traffic {

// The simulator session and the feed, as the tick step uses them.
class SimPort {
public:
    virtual ~SimPort() = default;
    // Events queued by the simulator session since the last call, oldest first.
    virtual void takeEvents(std::vector<sim::SimEvent>& out) = 0;
    virtual void createObject(const sim::AiCreateRequest& request) = 0;
    virtual void removeObject(uint32_t objectId) = 0;
    virtual void clientEvent(uint32_t objectId, uint32_t eventId, uint32_t data) = 0;
    // Navigation, beacon, landing, taxi, strobes, logo, cabin.
    virtual void lights(uint32_t objectId, const std::array<uint32_t, 7>& values) = 0;
    virtual void engineStart(uint32_t objectId) = 0;
    virtual void engineStop(uint32_t objectId) = 0;
    // Spoiler handle and both throttle levers, percent.
    virtual void controls(uint32_t objectId, double spoilerPercent, double throttlePercent) = 0;
    virtual void requestStaticData(uint32_t objectId) = 0;
    virtual void requestGroundData(uint32_t radiusMetres) = 0;
    // Appends to this tick's write buffer.
    virtual void queuePosition(uint32_t objectId, const sim::AiPosition& position) = 0;
    // Try-lock swap; false when the buffer was discarded.
    virtual bool handOverPositions() = 0;
    // Empties both position buffers (paused step).
    virtual void clearPositions() = 0;
    virtual UserAircraftState requestUserPosition() = 0;
    // Nautical miles; false while unknown.
    virtual bool userHalfSpan(double& nm) = 0;
    // A request to the simulator has failed: range requests stop.
    virtual bool requestFailed() = 0;
    // The simulator session flagged a resumed flight since the last call.
    virtual bool takeResumedFlag() { return false; }
    virtual bool setFlightPlan(uint32_t objectId, int category, std::string_view origin, std::string_view destination,
                               std::string_view description) = 0;
    virtual void removeFlightPlan(uint32_t objectId) = 0;

    // Feed side.
    virtual void takeReports(size_t max, std::vector<TrafficReport>& out) = 0;
    virtual void setFeedOpen(bool open) = 0;
    virtual void clearReports() = 0;
    virtual void sendPositionToFeed(const UserAircraftState& user) = 0;
    // The global tick read by the traffic receiver.
    virtual void publishTick(Tick tick) = 0;
};

// The reference data as the record creation uses it.
class ReferenceLookup {
public:
    virtual ~ReferenceLookup() = default;
    virtual bool isKnownType(ModelIndex type) const = 0;
    // 0..5; anything else is not a category.
    virtual int category(ModelIndex type) const = 0;
    // Nautical miles, 0 when unknown.
    virtual double halfSpan(ModelIndex type) const = 0;
    struct Registration {
        AirlineIndex airline = 0;
        ModelIndex type = 0;
    };
    virtual std::optional<Registration> registration(std::string_view reg) const = 0;
    // The airline code of a callsign's first three letters, 0 when unknown.
    virtual AirlineIndex airlineOfCallsign(std::string_view callsign) const = 0;
};

// The livery matching.
class LiveryChooser {
public:
    virtual ~LiveryChooser() = default;
    // A title owned by the livery table (stays valid for the run), or none.
    virtual std::optional<std::string_view> choose(const LiveAc& ac) = 0;
    // Per-model constants; the default is the category's.
    virtual ModelData modelData(const LiveAc& ac) { return defaultModelData(ac.category); }
    // The simulator refused to create the aircraft's livery.
    virtual void creationFailed(const LiveAc& ac) = 0;
    // The key kept in the no-livery set (registration and type by default).
    virtual std::string noLiveryKey(const LiveAc& ac) const;
    // Livery summary bookkeeping: an aircraft created with a livery.
    virtual void created(const LiveAc&) {}
    virtual void clearPerTypeTable() {}
};

struct LoadedAirport {
    double lat = 0.0, lon = 0.0;
    double elevationFt = 0.0;
};

// Stands of the loaded airport file, and the live parking on them. Without
// an airport file nothing here answers: ground aircraft taxi.
class StandFinder {
public:
    virtual ~StandFinder() = default;
    virtual std::optional<LoadedAirport> loadedAirport() const { return std::nullopt; }
    virtual bool standsKnown() const { return false; }
    // A parked start for a newcomer on the ground. Sets `standId`, `standLat/Lon`,
    // `standHeading` on success; may set `eraseNow` when the stand is contested.
    virtual bool parkedStart(LiveAc&) { return false; }
    // A taxiing aircraft came to rest near its last report: take a stand and
    // drive there (the implementation calls LiveTraffic::drive2Stand).
    virtual void try2Park(LiveAc&, bool /*towed*/) {}
    virtual void releaseStand(int32_t /*standId*/) {}
    // 0 arrived, 1 started parked, 2 left, 3 removed far from the stand.
    virtual void recordStandUse(const LiveAc&, int /*mode*/) {}
    virtual bool standExcluded(int32_t /*standId*/) const { return false; }
    virtual std::string standName(int32_t standId) const { return standId ? std::to_string(standId) : std::string(); }
    virtual void checkMaxPark(int /*extra*/) {}
    // A live aircraft created parked took its stand over from static parking.
    virtual void liveParkedCreated(const LiveAc&) {}
    // Distance to the first park airport, 10000 NM when there is none.
    virtual double firstParkAirportDistanceNm(double /*lat*/, double /*lon*/) const { return 10000.0; }
    // Matches a landed aircraft against the learned traffic; fills shownCallsign and extraId.
    virtual void matchLearnedTraffic(LiveAc&) {}
    virtual void forget() {}
};

// The settings the cycle reads, taken from the parameters once per step.
struct TrafficSettings {
    int range = 40;
    int rangeMin = 2, rangeMax = 100;
    int maxLiveSel = 500;
    bool guidChanges = true;
    bool collisionUserGnd = true, collisionUserAir = true, collisionLiveParkedGnd = false;
    bool airborneOnly = false;
    int holdingThresholdMeters = 250;
    int maxHoldingMinutes = 20;
    bool straightPbsOnly = false;
    bool navLightsWhileParked = true;
    bool lightAircraft = true, helicopters = true, highPerfAircraft = true;
    bool autoRange = true;
    int arAboveHeight = 48000, airpHeight = 18000;
    bool initialLoadOnly = false;
    std::string blockCallsign;

    static TrafficSettings fromParameters();
};

}  // namespace lks::traffic
