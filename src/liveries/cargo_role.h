#pragma once
// Whether a live aircraft flies cargo, which decides the edition of liveries
// (freighter or passenger) its matching looks in first.
#include <string_view>

#include "liveries/reference_db.h"

namespace lks {

// The registration record first, then the operator (a freight airline), then
// the type (one flown only as a freighter).
bool isCargoFlight(const ReferenceDatabase& db, AirlineIndex airline, ModelIndex model,
                   std::string_view registration);

}  // namespace lks
