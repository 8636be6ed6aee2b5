#pragma once
// The airport as the synthetic traffic uses it: which runway ends are in use,
// where the apron is, and taxi routes along a parallel taxiway between the
// runways and the apron. Runway files carry no taxiways, so the taxiway is
// laid parallel to each runway on the apron's side.
#include <random>
#include <string>
#include <optional>
#include <vector>

#include "standin_runways.h"

namespace standin {

// A point along/across a heading from origin (NM; across positive to the right).
LatLon offset(LatLon origin, double heading, double alongNm, double acrossNm);

struct AlongAcross {
    double along = 0;
    double across = 0;
};
AlongAcross alongAcross(LatLon origin, double heading, LatLon p);

struct RunwayInUse {
    std::string ident;
    LatLon threshold, end;
    double heading = 0;  // true, take-off or landing direction
    double lengthNm = 0;
    double elevationFt = 0;
    double taxiSide = 1;  // the parallel taxiway: +1 right of the heading, -1 left

    LatLon onCentreline(double alongNm) const;  // from the threshold
    LatLon onTaxiway(double alongNm) const;
};

class Airfield {
public:
    static constexpr double kTaxiwayOffsetNm = 0.12;

    explicit Airfield(const Airport& airport);

    const RunwayInUse& arrivalRunway() const { return arrival_; }
    const RunwayInUse& departureRunway() const { return departure_; }
    LatLon reference() const { return reference_; }
    LatLon apron() const { return apron_; }
    double elevationFt() const { return elevation_; }

    // A parking position: one of the airport's gates, else a point on the apron.
    LatLon stand(std::mt19937& rng) const;
    // The same with the direction an aircraft faces there, when the gate gives it.
    struct Gate {
        LatLon pos;
        std::optional<double> heading;  // degrees
    };
    Gate gate(std::mt19937& rng) const;
    // Where a helicopter sets down: one of the pads, else a parking position.
    LatLon pad(std::mt19937& rng) const;
    // Corners from a stand to the end of the departure runway's taxiway (abeam the threshold).
    std::vector<LatLon> taxiOut(LatLon stand) const;
    // Corners from the arrival runway's taxiway at alongNm back to a stand.
    std::vector<LatLon> taxiIn(double alongNm, LatLon stand) const;

    // Distance from p to the nearest runway centreline (NM).
    double distanceToRunway(LatLon p) const;

private:
    RunwayInUse use(const Runway& r, bool fromLow) const;
    LatLon apronStand(std::mt19937& rng) const;

    Airport airport_;
    LatLon reference_;
    LatLon apron_;
    double elevation_ = 0;
    RunwayInUse arrival_, departure_;
};

}  // namespace standin
