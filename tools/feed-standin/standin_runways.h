#pragma once
// Runways of one airport from runways.csv (icao, le_ident, he_ident, le_lat,
// le_lon, he_lat, he_lon, le_heading_true, length_ft, elevation_ft).
#include <optional>
#include <string>
#include <vector>

#include "standin_geo.h"

namespace standin {

struct Runway {
    std::string lowIdent, highIdent;
    LatLon low, high;    // thresholds
    double lowHeading = 0;  // true, from the low end towards the high end
    double lengthFt = 0;
    double elevationFt = 0;
};

struct Airport {
    std::string icao;
    std::string iata;  // what the feed names origins and destinations by; empty when unknown
    std::vector<Runway> runways;
    LatLon reference;  // centre of the runways
    double elevationFt = 0;
    // Where aircraft really park (gates) and helicopters set down (pads), when
    // known; otherwise positions round the apron are made up.
    std::vector<LatLon> gates, pads;
    std::vector<double> gateHeadings;  // degrees, one per gate
};

// Stand positions from an airport file (its parkpos latitude and longitude;
// heli="1" marks a pad). False when the file cannot be read.
bool loadStandPositions(const std::string& path, Airport& airport);

// The airport's runways; nothing when the file or the airport is missing.
std::optional<Airport> loadAirport(const std::string& csvPath, const std::string& icao);

// The airport's IATA code from the shipped airport database; empty when unknown.
std::string iataCodeOf(const std::string& airportsEncPath, const std::string& icao);

}  // namespace standin
