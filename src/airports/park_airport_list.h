#pragma once
// my_park_airports.txt: the airports where static parking is wanted, each
// with an optional reserved stand (the user's own, kept free).
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lks {

struct ParkAirportEntry {
    std::string icao;
    std::string reservedStand;
};

class ParkAirportList {
public:
    // lf_readMyParkAirports: lines "ICAO[,stand]". Bad lines, unknown airports
    // and doubles are skipped with their messages. A missing file is no list.
    void read(const std::filesystem::path& path, const std::function<bool(std::string_view)>& isKnownAirport);
    const std::vector<ParkAirportEntry>& entries() const { return entries_; }
    const ParkAirportEntry* find(std::string_view icao) const;
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

    // The user parked at `standName` of `icao`: the airport is added or its
    // reserved stand updated, and the file written back (atomically).
    void userParkedAt(const std::filesystem::path& path, std::string_view icao, std::string_view standName);

private:
    std::vector<ParkAirportEntry> entries_;
};

// The parking limit: live and static parked aircraft together stay within it.
// `percentage` is CUSTOM_PARKING_PERCENTAGE when 0 or more, else parking_percentage.
int32_t parkingLimit(int32_t maxParkSel, int32_t percentage, int32_t standCount);

}  // namespace lks
