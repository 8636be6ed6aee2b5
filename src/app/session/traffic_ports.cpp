// The live traffic's ports bound to the real simulator session, feed,
// reference database and parameters.
#include <fmt/format.h>

#include "core/log.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/tick.h"
#include "feed/feed_link.h"
#include "feed/report_queue.h"
#include "liveries/code_table.h"
#include "liveries/reference_db.h"
#include "sim/flight_plans.h"
#include "sim/sim_session.h"
#include "sim/sim_state.h"
#include "app/session/traffic_entry.h"
#include "core/status.h"
#include "core/version.h"
#include "traffic/airport_parking.h"

namespace lks::traffic {

namespace {

// Implements the live traffic's simulator port by queueing work in the sim session. controls and
// clearPositions work on the shared sim state directly, under its command mutex.
class RealSimPort final : public SimPort {
public:
    void takeEvents(std::vector<sim::SimEvent>& out) override { sim::simEvents().takeAll(out); }
    void createObject(const sim::AiCreateRequest& r) override { sim::queueCreate(r); }
    void removeObject(uint32_t objectId) override { sim::queueRemove(objectId); }
    void clientEvent(uint32_t objectId, uint32_t eventId, uint32_t data) override {
        sim::queueClientEvent(objectId, eventId, data);
    }
    void lights(uint32_t objectId, const std::array<uint32_t, 7>& values) override { sim::queueLights(objectId, values); }
    void engineStart(uint32_t objectId) override { sim::queueEngineStart(objectId); }
    void engineStop(uint32_t objectId) override { sim::queueEngineStop(objectId); }
    void controls(uint32_t objectId, double spoiler, double throttle) override {
        // Definition 401: spoiler handle, throttle levers 1 and 2 (percent).
        uint8_t block[24];
        // The three doubles sit at offsets 0, 8 and 16, and the same throttle value goes to both
        // levers.
        sc::putF64(block, spoiler);
        sc::putF64(block + 8, throttle);
        sc::putF64(block + 16, throttle);
        auto& s = sim::simState();
        // While the link is broken, nothing is sent and the block is dropped.
        if (s.simLinkBroken) return;
        // The mutex serializes this call with the other commands sent on the shared simulator
        // handle.
        std::lock_guard lock(s.commandMutex);
        sc::SimConnect_SetDataOnSimObject(s.simHandle, sim::DEF_AI_CONTROLS, objectId, 0, 0, sizeof block, block);
    }
    void requestStaticData(uint32_t objectId) override { sim::requestStaticData(objectId); }
    void requestGroundData(uint32_t radius) override { sim::requestGroundDataByType(radius); }
    void queuePosition(uint32_t objectId, const sim::AiPosition& p) override { sim::queuePosition(objectId, p); }
    bool handOverPositions() override { return sim::handOverPositions(); }
    void clearPositions() override {
        auto& s = sim::simState();
        std::lock_guard lock(s.commandMutex);
        // Both position lists are cleared under one lock, so neither holds a position once this
        // returns.
        s.queue.positionsFront.clear();
        s.positionsBack.clear();
    }
    UserAircraftState requestUserPosition() override { return sim::requestUserPosition(); }
    bool userHalfSpan(double& nm) override { return sim::userHalfWingSpan(nm); }
    bool requestFailed() override { return sim::simLinkBroken(); }
    bool setFlightPlan(uint32_t objectId, int category, std::string_view origin, std::string_view destination,
                       std::string_view description) override {
        return sim::setFlightPlan(objectId, category, origin, destination, description);
    }
    void removeFlightPlan(uint32_t objectId) override { sim::removeFlightPlanFile(objectId); }
    void takeReports(size_t max, std::vector<TrafficReport>& out) override { reportQueue().takeFront(max, out); }
    void setFeedOpen(bool open) override { reportQueue().setFeedOpen(open); }
    void clearReports() override { reportQueue().clear(); }
    void sendPositionToFeed(const UserAircraftState& user) override { feed::sendPosition(user); }
    // A relaxed store publishes only the tick value and gives no ordering with other writes.
    void publishTick(Tick tick) override { globalTick().store(tick, std::memory_order_relaxed); }
};

class RealReference final : public ReferenceLookup {
public:
    bool isKnownType(ModelIndex type) const override {
        // Index 0 counts as unknown without a database lookup.
        return type != 0 && referenceDb().isKnownModel(modelCode(type));
    }
    int category(ModelIndex type) const override { return static_cast<int>(categoryOf(type)); }
    double halfSpan(ModelIndex type) const override { return halfWingspanOf(type); }
    std::optional<Registration> registration(std::string_view reg) const override {
        // An empty registration returns nothing without a lookup.
        if (reg.empty()) return std::nullopt;
        const RegRecord* r = findRegistration(reg);
        if (!r) return std::nullopt;
        return Registration{r->airline, r->model};
    }
    AirlineIndex airlineOfCallsign(std::string_view callsign) const override {
        // The callsign needs at least four characters, and its first three must be A–Z and a known
        // airline. For example, "DLH4AB" looks up "DLH", while "dlh123" and "DLH" both give 0.
        if (callsign.size() < 4) return 0;
        std::string_view prefix = callsign.substr(0, 3);
        for (char c : prefix)
            if (c < 'A' || c > 'Z') return 0;
        if (!referenceDb().isKnownAirline(prefix)) return 0;
        return airlineCodes().find(prefix);
    }
};

// Until the livery matching is installed nothing can be dressed.
class NoLiveries final : public LiveryChooser {
public:
    std::optional<std::string_view> choose(const LiveAc&) override {
        // The error is logged at most once per instance, but every call still returns no livery.
        if (!logged_) {
            logged_ = true;
            logErrorLine("live traffic: no livery matching installed");
        }
        return std::nullopt;
    }
    void creationFailed(const LiveAc&) override {}

private:
    bool logged_ = false;
};

// Holds the real ports and the fallbacks. The two pointers start at the fallbacks, and the install
// functions never set them to null.
struct Installed {
    RealSimPort sim;
    RealReference reference;
    NoLiveries noLiveries;
    StandFinder noStands;
    LiveryChooser* liveries = &noLiveries;
    StandFinder* stands = &noStands;
};

Installed& installed() {
    // Built on first use and shared by liveTraffic and airportParking, so both see the same
    // installed pointers.
    static Installed i;
    return i;
}

// The ports forward to whatever is installed at the time of the call.
class ForwardingLiveries final : public LiveryChooser {
public:
    // The pointer is read on each call, so a chooser installed after the live traffic was built is
    // used from then on.
    std::optional<std::string_view> choose(const LiveAc& ac) override { return installed().liveries->choose(ac); }
    ModelData modelData(const LiveAc& ac) override { return installed().liveries->modelData(ac); }
    void creationFailed(const LiveAc& ac) override { installed().liveries->creationFailed(ac); }
    std::string noLiveryKey(const LiveAc& ac) const override { return installed().liveries->noLiveryKey(ac); }
    void created(const LiveAc& ac) override { installed().liveries->created(ac); }
    void clearPerTypeTable() override { installed().liveries->clearPerTypeTable(); }
};

class ForwardingStands final : public StandFinder {
public:
    std::optional<LoadedAirport> loadedAirport() const override { return s()->loadedAirport(); }
    bool standsKnown() const override { return s()->standsKnown(); }
    bool parkedStart(LiveAc& ac) override { return s()->parkedStart(ac); }
    void try2Park(LiveAc& ac, bool towed) override { s()->try2Park(ac, towed); }
    void releaseStand(int32_t id) override { s()->releaseStand(id); }
    void recordStandUse(const LiveAc& ac, int mode) override { s()->recordStandUse(ac, mode); }
    bool standExcluded(int32_t id) const override { return s()->standExcluded(id); }
    std::string standName(int32_t id) const override { return s()->standName(id); }
    void checkMaxPark(int extra) override { s()->checkMaxPark(extra); }
    void liveParkedCreated(const LiveAc& ac) override { s()->liveParkedCreated(ac); }
    double firstParkAirportDistanceNm(double lat, double lon) const override {
        return s()->firstParkAirportDistanceNm(lat, lon);
    }
    void matchLearnedTraffic(LiveAc& ac) override { s()->matchLearnedTraffic(ac); }
    void forget() override { s()->forget(); }

private:
    // Like the livery forwarders, this reads the installed stand finder at every call.
    static StandFinder* s() { return installed().stands; }
};

}  // namespace

LiveTraffic& liveTraffic() {
    static ForwardingLiveries liveries;
    static ForwardingStands stands;
    // Built on first call. The ports it gets are statics that outlive it.
    static LiveTraffic traffic(TrafficPorts{installed().sim, installed().reference, liveries, stands});
    return traffic;
}

AirportParking& airportParking() {
    // This is a separate forwarding instance, but it reads the same installed chooser as the live
    // traffic's.
    static ForwardingLiveries liveries;
    static AirportParking parking(parkAirport(), liveTraffic(), installed().reference, liveries);
    // The static initializer runs the lambda exactly once, on the first call, so the callbacks are
    // wired once.
    static const bool wired = [] {
        parking.setSettingsSource([] { return ParkingSettings::fromParameters(); });
        parking.setRecordedSettingsSource([] {
            // The settings are recorded as name and text-value pairs, plus the program version.
            return RecordedSettings{
                {"RANGE", params::RANGE.valueText()},
                {"AUTO_RANGE", params::AUTO_RANGE.valueText()},
                {"WEEK", params::WEEK.valueText()},
                {"PARK_SOFT", params::PARK_SOFT.valueText()},
                {"parking_percentage", params::parking_percentage.valueText()},
                {"INITIAL_LOAD_ONLY", params::INITIAL_LOAD_ONLY.valueText()},
                {"MAX_LIVE_SEL", params::MAX_LIVE_SEL.valueText()},
                {"PROGRAM_VERSION", programVersionText()},
            };
        });
        // Ground traffic is wanted at the park airport only.
        parking.setAirportChanged([](const ParkAirport& airport) {
            // A set park airport gives the receiver its position and elevation. Otherwise the
            // current airport is cleared.
            if (airport.airportSet())
                feed::trafficReceiver().setCurrentAirport(airport.record().latitude, airport.record().longitude,
                                                          airport.elevationFt());
            else
                feed::trafficReceiver().clearCurrentAirport();
        });
        // The step is stored here, not called. When it runs later it goes through
        // airportParking(), whose wiring is finished by then.
        liveTraffic().staticWorkStep = [] { return airportParking().lf_detcs(); };
        return true;
    }();
    (void)wired;
    return parking;
}

void installLiveryChooser(LiveryChooser* chooser) {
    // Passing null restores the fallback, which finds no livery.
    installed().liveries = chooser ? chooser : &installed().noLiveries;
}
// Passing null restores the default StandFinder.
void installStandFinder(StandFinder* stands) { installed().stands = stands ? stands : &installed().noStands; }

void cycleStep() { liveTraffic().cycleStep(); }
void secondStep() { liveTraffic().secondStep(); }
void pausedStep() { liveTraffic().pausedStep(); }
void liveTrafficHousekeeping() { liveTraffic().liveTrafficHousekeeping(); }
int applyAutoRange() {
    const int range = liveTraffic().computeAutoRange();
    // For example, a computed 40 with RANGE at 30 sets and saves 40. A computed 30 writes nothing.
    // The computed value is returned either way.
    if (range != params::RANGE.value()) {
        params::RANGE.set(range);
        saveParameter(params::RANGE);
    }
    return range;
}
void removeAllLiveAircraft() { liveTraffic().removeAllLiveAircraft(); }
void resetLiveTraffic() { liveTraffic().resetLiveTraffic(); }
void clearPerTypeTable() { liveTraffic().clearPerTypeTable(); }
void postWindowRequest(WindowRequest request) { liveTraffic().postWindowRequest(request); }

}  // namespace lks::traffic
