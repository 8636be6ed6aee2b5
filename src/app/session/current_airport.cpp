/*
 * Keeps the code of the airport closest to the user and tells the traffic receiver only when that
 * code changes. The code lives in function-local statics guarded by one mutex.
 * forgetCurrentAirport empties it, so the next update reports again even for the same airport.
 */
#include "app/session/current_airport.h"

#include <mutex>
#include <string>

#include "airports/airport_db.h"
#include "core/log.h"
#include "feed/feed_link.h"

namespace lks::session {

namespace {
std::mutex& mutex() {
    static std::mutex m;
    return m;
}
std::string& currentCode() {
    static std::string code;
    return code;
}
}  // namespace

void updateCurrentAirport(const UserAircraftState& user) {
    if (!user.positionKnown()) return;
    const AirportRecord* airport = findClosestAirport(user.latitude, user.longitude);
    const std::string code = airport ? airport->icao.str() : std::string();
    {
        std::lock_guard lock(mutex());
        // An unchanged code returns before the receiver is touched. As the code starts empty, a
        // first update with no airport nearby neither clears the receiver nor logs.
        if (code == currentCode()) return;
        currentCode() = code;
    }
    // The receiver and the log are called after the lock is released.
    if (airport) {
        feed::trafficReceiver().setCurrentAirport(airport->latitude, airport->longitude,
                                                  static_cast<double>(airport->elevation));
        logLine("Current airport: {} ({:.0f} ft)", code, airport->elevation);
    } else {
        feed::trafficReceiver().clearCurrentAirport();
        logLine("Current airport: none within 5 NM");
    }
}

void forgetCurrentAirport() {
    {
        std::lock_guard lock(mutex());
        currentCode().clear();
    }
    feed::trafficReceiver().clearCurrentAirport();
}

}  // namespace lks::session
