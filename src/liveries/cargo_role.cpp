#include "liveries/cargo_role.h"

namespace lks {

bool isCargoFlight(const ReferenceDatabase& db, AirlineIndex airline, ModelIndex model,
                   std::string_view registration) {
    // The aircraft's own record knows best; a record without an airline
    // (registration and type only) says nothing about the role.
    if (!registration.empty()) {
        const RegRecord* r = db.findRegistration(registration);
        if (r && !db.airlineTable().text(r->airline).empty()) return r->cargo;
    }
    return db.isCargoOperator(airline) || db.isCargoType(model);
}

}  // namespace lks
