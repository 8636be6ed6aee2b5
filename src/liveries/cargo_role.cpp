#include "liveries/cargo_role.h"

namespace lks {

bool isCargoFlight(const ReferenceDatabase& db, AirlineIndex airline, ModelIndex model,
                   std::string_view /*registration*/) {
    return db.isCargoOperator(airline) || db.isCargoType(model);
}

}  // namespace lks
