#pragma once
// The table of live aircraft and the table of static parked aircraft. Both are
// contiguous and searched linearly: a few hundred records at most.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "traffic/live_aircraft.h"

namespace lks::traffic {

class LiveTable {
public:
    LiveTable() { records_.reserve(512); }

    std::vector<LiveAc>& records() { return records_; }
    const std::vector<LiveAc>& records() const { return records_; }
    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }

    // Pointers stay valid until the next append or erase.
    LiveAc* findByHexid(uint32_t hexid);
    LiveAc* findByObjectId(uint32_t objectId);
    LiveAc* findByCallsign(std::string_view callsign, bool excludingRemoving);
    LiveAc* findByStand(int32_t standId);

    LiveAc& append(LiveAc ac);
    // Moves the last record into the hole (order not kept).
    void eraseAt(size_t index);
    void erase(const LiveAc* ac);
    // Drops every record with eraseNow or eraseQueued set, keeping the order
    // of the others. Returns how many were dropped.
    size_t compact();
    void clear() { records_.clear(); }

    size_t countInState(LifeState state) const;

private:
    std::vector<LiveAc> records_;
};

// A static parked aircraft: the common head plus what the stand gives it.
struct StaticAc : AcHead {
    std::string standName;
    int32_t placedSlot = 0;  // day x 48 + half-hour of placement
    bool cabinLights = false;  // decided at placement (never on a cargo stand)
};

class StaticTable {
public:
    StaticTable() { records_.reserve(256); }
    std::vector<StaticAc>& records() { return records_; }
    const std::vector<StaticAc>& records() const { return records_; }
    StaticAc* findById(uint32_t id);
    StaticAc* findByObjectId(uint32_t objectId);
    StaticAc& append(StaticAc ac) { return records_.emplace_back(std::move(ac)); }
    void erase(const StaticAc* ac);
    void clear() { records_.clear(); }
    bool empty() const { return records_.empty(); }

private:
    std::vector<StaticAc> records_;
};

}  // namespace lks::traffic
