#pragma once
// What the window's handlers ask of the rest of the program. The window knows
// nothing of the live traffic, the liveries or the parking; the session
// implements this port and installs it before the first session starts.
//
// Every call comes from the main thread, inside a handler. Nothing here may
// touch a table another thread owns: requests that change live traffic are
// posted and carried out by the traffic's next step.
//
// A feature this build does not have answers `Availability::NotInThisBuild`;
// the handler then says so on the message line instead of doing nothing.
#include <string>

namespace lks::ui {

enum class Availability { Done, NotInThisBuild };

// Requests to the live traffic, carried out by its next tick or second step.
enum class TrafficRequest {
    NavLightsChanged,  // parked aircraft follow NAV_LIGHTS_WHILE_PARKED
    TrimToMaxLive,     // live aircraft beyond MAX_LIVE_SEL leave, one by one
    BlockingChanged,   // BLOCK_CALLSIGN changed
    ListCallsigns,     // refill the callsign list box with live callsigns and object ids
    ComputeAutoRange,  // AUTO_RANGE was ticked: compute the range now
};

enum class ArchiveOpen { Opened, Failed, NotInThisBuild };

class WindowActions {
public:
    virtual ~WindowActions() = default;

    virtual void postTrafficRequest(TrafficRequest request) = 0;
    // RealTraffic connected at least once since this session started.
    virtual bool realTrafficHasConnected() const = 0;
    // The next start-up scans the liveries and builds their tables again.
    virtual void resetLiveryTables() = 0;
    // A larger matching depth: the list of aircraft without a livery match starts again.
    virtual void requestNoMatchListReset() = 0;
    // Whether the airport database knows the code (four upper-case characters).
    virtual bool airportKnown(const std::string& icao) const = 0;

    // Static parking.
    virtual Availability setParkingDestination(const std::string& icao) = 0;
    virtual Availability parkingCallsignBlocked(const std::string& callsign) = 0;
    virtual Availability refreshStaticParkingNow() = 0;
    virtual Availability removeAllStaticAircraft() = 0;
    virtual Availability recheckReservedStands() = 0;
    // Whether "Now" may be enabled (an airport is known and no adjustment runs).
    virtual bool staticParkingAllowsNow() const = 0;

    // The learned-data archive "tblo.zip" shown in the file explorer.
    virtual ArchiveOpen openLearnedArchive() = 0;
};

// The handlers' port; until the session installs one, every request answers
// "not in this build".
void installWindowActions(WindowActions* actions);
WindowActions& windowActions();

inline constexpr const char* kNotAvailable = "not available in this build";

}  // namespace lks::ui
