#pragma once
// Who flies at a given airport: the region follows from the airport's ICAO
// prefix, and the draw favours aircraft registered in that region (more still
// in the airport's own country), with long-haul carriers at large airports
// and a few business jets, light aircraft and helicopters.
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "standin_fleet.h"
#include "standin_runways.h"

namespace standin {

struct Region {
    std::string name;
    std::vector<std::string> registrationPrefixes;  // nationality marks, "HB", "D", "N"
    std::vector<std::string> homePrefixes;          // those of the airport's own country
};

// The region of an airport by its ICAO code; "world" (no prefixes) when unknown.
Region regionOf(std::string_view icao);

// The nationality mark of a registration: "HB" of "HB-JLT", "N" of "N641UA".
std::string registrationPrefix(std::string_view registration);

// Shares of the draw for arrivals and departures, before empty pools are dropped.
struct MixWeights {
    double home = 0.30;      // airliners registered in the airport's country
    double regional = 0.42;  // airliners registered elsewhere in the region
    double longHaul = 0.12;  // long-haul carriers from other regions, at large airports only
    double bizjet = 0.10;
    double light = 0.06;
};

class TrafficMix {
public:
    TrafficMix(Fleet fleet, const Airport& airport, MixWeights weights = {});

    // Arrivals and departures.
    const FleetEntry& pickScheduled(std::mt19937& rng) const;
    // Airliners passing high above: regional carriers and long-haul ones.
    const FleetEntry& pickOverflight(std::mt19937& rng) const;
    // Nullptr when the fleet has no helicopters.
    const FleetEntry* pickHelicopter(std::mt19937& rng) const;

    bool isRegional(const FleetEntry& e) const;
    bool isHub() const { return hub_; }
    const Fleet& fleet() const { return fleet_; }
    const Region& region() const { return region_; }

private:
    using Pool = std::vector<std::size_t>;
    const FleetEntry& fromPools(const std::vector<const Pool*>& pools, const std::vector<double>& weights,
                                std::mt19937& rng) const;

    Fleet fleet_;
    Region region_;
    bool hub_ = false;
    MixWeights weights_;
    Pool home_, regional_, longHaul_, bizjets_, light_, helicopters_, airliners_;
};

}  // namespace standin
