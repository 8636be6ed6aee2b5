#pragma once
#include "core/user_aircraft.h"

namespace lks::session {

// Until airport files with their stands are loaded, the current airport is the
// closest airport of the airport database to the user (within 5 NM): the
// traffic receiver needs it to keep ground traffic round the user.
void updateCurrentAirport(const UserAircraftState& user);
void forgetCurrentAirport();

}  // namespace lks::session
