#pragma once
// The process-wide live traffic, bound to the real simulator session, feed,
// reference database and parameters, and the calls the run loop makes.
//
//   every 10 ms pass while the simulation runs   lks::traffic::cycleStep()
//   on a cycle (user data arrived)               lks::traffic::secondStep()
//   every 61st cycle (not a multiple of 5)       lks::traffic::liveTrafficHousekeeping()
//   every 30th cycle with AUTO_RANGE on          lks::traffic::applyAutoRange()
//   pass while the simulation is not running     lks::traffic::pausedStep()
//   RealTraffic lost (position server)           lks::traffic::removeAllLiveAircraft()
//   restart                                      lks::traffic::resetLiveTraffic()
//   every 86400 cycles and closing down          lks::traffic::clearPerTypeTable()
#include "traffic/airport_parking.h"
#include "traffic/live_traffic.h"

namespace lks::traffic {

// Created on first use with the production ports.
LiveTraffic& liveTraffic();

// Parking at the park airport, bound to the live traffic, the reference data,
// the livery matching and the parameters. Install it as the stand finder.
AirportParking& airportParking();

// The livery matching and the stands are installed by start-up once they
// exist; until then no livery is found (nothing is created) and there are no
// stands (ground aircraft taxi). Both must outlive the live traffic.
void installLiveryChooser(LiveryChooser* chooser);
void installStandFinder(StandFinder* stands);

void cycleStep();
void secondStep();
void pausedStep();
void liveTrafficHousekeeping();
// Computes the automatic range and stores it in RANGE when it changed; returns it.
int applyAutoRange();
void removeAllLiveAircraft();
void resetLiveTraffic();
void clearPerTypeTable();
// Window handlers: carried out by the next tick or second step.
void postWindowRequest(WindowRequest request);

}  // namespace lks::traffic
