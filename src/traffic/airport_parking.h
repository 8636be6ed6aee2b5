#pragma once
// Parking at the loaded airport: live aircraft taking, leaving and contesting
// stands (live_parking.cpp), and the static parked aircraft filled in from the
// learned traffic (static_parking.cpp). One object, run-loop thread only; it
// is the live traffic's stand finder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "airports/park_airport.h"
#include "airports/park_airport_list.h"
#include "traffic/live_traffic.h"

namespace lks::traffic {

// The settings static parking reads, taken from the parameters at each use.
struct ParkingSettings {
    int airpRangeNm = 20;
    int airpHeightFt = 18000;
    int parkingPercentage = 30;
    int customParkingPercentage = -1;
    int maxParkSel = 500;
    int maxFit = 4;  // half-hours
    bool week = false, parkSoft = false, random = true, initialLoadOnly = false;

    int percentage() const { return customParkingPercentage >= 0 ? customParkingPercentage : parkingPercentage; }
    static ParkingSettings fromParameters();
};

// One proposal of the static parking work list.
struct ParkingCandidate {
    int32_t standId = 0;
    std::string callsign;
    std::string registration;
    uint16_t airline = 0, type = 0;
    int32_t offset = 0;  // half-hours between now and the learned use
};

class AirportParking : public StandFinder {
public:
    AirportParking(ParkAirport& airport, LiveTraffic& traffic, const ReferenceLookup& reference,
                   LiveryChooser& liveries);

    // ---- inputs ----
    void setSettingsSource(std::function<ParkingSettings()> source) { settingsSource_ = std::move(source); }
    // Current weekday (1..7) and half-hour (0..47) as the run state's timeSlot value.
    void setTimeSlotSource(std::function<int64_t()> source) { timeSlot_ = std::move(source); }
    // What a learned file records about the settings it was written with.
    void setRecordedSettingsSource(std::function<RecordedSettings()> source) { recorded_ = std::move(source); }
    // Told whenever the park airport changes (the feed keeps its ground traffic round it).
    void setAirportChanged(std::function<void(const ParkAirport&)> f) { airportChanged_ = std::move(f); }
    void setRandomSeed(uint32_t seed) { rng_.seed(seed); }

    // ---- StandFinder (the live traffic asks) ----
    std::optional<LoadedAirport> loadedAirport() const override;
    bool standsKnown() const override { return airport_.loaded(); }
    bool parkedStart(LiveAc& ac) override;
    void try2Park(LiveAc& ac, bool towed) override;
    void releaseStand(int32_t standId) override;
    void recordStandUse(const LiveAc& ac, int mode) override;
    bool standExcluded(int32_t standId) const override;
    std::string standName(int32_t standId) const override;
    void checkMaxPark(int extra) override;
    void liveParkedCreated(const LiveAc& ac) override;
    double firstParkAirportDistanceNm(double lat, double lon) const override;
    void forget() override;

    // ---- live parking ----
    const Stand* findStand(double lat, double lon, const LiveAc& ac, double maxDistMetres, bool useLearned);
    bool canStandBeTaken(int32_t standId, const std::string& callsign);
    bool adjacentFree(int32_t adjacentId, const LiveAc& ac, const Stand& stand);
    void makeWay(const LiveAc& ac, const Stand& stand);

    // ---- static parking ----
    void readParkAirports(const std::filesystem::path& path);
    const ParkAirportList& parkAirports() const { return list_; }
    // Every 16th cycle: load or drop the park airport by where the user is.
    void checkParkAirport();
    void calculateStaticParking();
    // Places the last candidate of the work list; false when it is empty.
    bool lf_detcs();
    // Two halves: prepare (counts), then apply (removals and new candidates).
    void parkingAdjustments();
    bool adjustmentHalfDone() const { return adjustmentPrepared_; }
    bool adjustmentsPending() const { return adjustmentsPending_; }
    // Every 60th cycle: counts the 20-minute refresh down and runs it when due.
    void halfMinute();
    // Removes every static aircraft and forgets the work list.
    void removeAllStatics();
    // The user loaded a flight: the stand under the user becomes the reserved stand.
    void flightLoaded();
    // Every 5th cycle: live and static aircraft on the user's new stand leave.
    void removeStandOwnerConflicts();
    // End of the session: statics removed, learned file saved, airport dropped.
    void endStaticParking();
    // File read from disk: parked aircraft to place, one per line
    // "stand,callsign,registration,airline,type"; unknown stands are logged.
    size_t lf_readParkedFile(const std::filesystem::path& path);

    int32_t parkingLimitNow() const { return limit_; }
    const std::vector<ParkingCandidate>& workList() const { return workList_; }
    const std::string& userStand() const { return userStand_; }
    const std::string& pendingStandOwner() const { return pendingOwner_; }

private:
    // live_parking.cpp
    LiveAc* liveOnStand(int32_t standId, const LiveAc* except = nullptr);
    StandUse useOf(const LiveAc& ac) const;
    void dropCandidates(int32_t standId);
    int32_t liveParkedCount() const;
    // static_parking.cpp
    bool loadAirport(const AirportRecord& record);
    void unloadAirport();
    void fill(int32_t wanted);
    void setUserStand(const std::string& name);
    std::string standUnderUser() const;
    uint32_t nextStaticId();
    int32_t day() const;
    int32_t halfHour() const;
    ParkingSettings settings() const { return settingsSource_ ? settingsSource_() : ParkingSettings{}; }
    RecordedSettings recorded() const { return recorded_ ? recorded_() : RecordedSettings{}; }

    ParkAirport& airport_;
    LiveTraffic& traffic_;
    const ReferenceLookup& reference_;
    LiveryChooser& liveries_;
    std::function<ParkingSettings()> settingsSource_;
    std::function<int64_t()> timeSlot_;
    std::function<RecordedSettings()> recorded_;
    std::function<void(const ParkAirport&)> airportChanged_;
    std::mt19937 rng_{12345};

    ParkAirportList list_;
    std::filesystem::path listPath_;
    std::vector<ParkingCandidate> workList_;
    int32_t limit_ = 0;
    uint32_t lastStaticId_ = 0;
    std::string userStand_;
    std::string pendingOwner_;
    bool groundMissLogged_ = false;
    bool adjustmentPrepared_ = false, adjustmentsPending_ = false;
    int32_t toRemove_ = 0, toAdd_ = 0, moreLive_ = 0;
};

}  // namespace lks::traffic
