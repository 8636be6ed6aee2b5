#pragma once
// Whether a live aircraft flies cargo, which decides the edition of liveries
// (freighter or passenger) its matching looks in first.
#include <string_view>

#include "liveries/reference_db.h"

namespace lks {

bool isCargoFlight(const ReferenceDatabase& db, AirlineIndex airline, ModelIndex model,
                   std::string_view registration);

}  // namespace lks
