/*
 * Implements the window's action port for the session. Traffic requests are posted to the live
 * traffic, which carries them out on its next step. Auto range is instead flagged in the session
 * state. The static-parking actions all answer that they are not in this build. One process-lived
 * instance is installed, and the live traffic's callsign list is routed to the window's callsign
 * box.
 */
#include "app/session/window_port_actions.h"

#include "app/session/pending.h"
#include "app/session/session_state.h"
#include "app/session/subsystem_calls.h"
#include "app/session/traffic_entry.h"
#include "core/window_port.h"
#include "liveries/livery_session.h"
#include "ui/controls.h"
#include "ui/window_actions.h"

namespace lks::session {

namespace {
using ui::Availability;

// The window's static-parking buttons are not wired to static parking yet:
// their handlers answer so, and the log says it once.
Availability pendingParking(const char* what) {
    pendingStep(what);
    // The step is logged through pendingStep, and the caller is told the action is not in this
    // build.
    return Availability::NotInThisBuild;
}

class SessionWindowActions final : public ui::WindowActions {
public:
    void postTrafficRequest(ui::TrafficRequest request) override {
        switch (request) {
            case ui::TrafficRequest::NavLightsChanged:
                traffic::postWindowRequest(traffic::WindowRequest::NavLightsChanged);
                break;
            case ui::TrafficRequest::TrimToMaxLive: traffic::postWindowRequest(traffic::WindowRequest::TrimToMaxLive); break;
            case ui::TrafficRequest::BlockingChanged: traffic::postWindowRequest(traffic::WindowRequest::BlockCallsign); break;
            case ui::TrafficRequest::ListCallsigns: traffic::postWindowRequest(traffic::WindowRequest::ListCallsigns); break;
            // Auto range is not posted to the traffic; a flag in the session state requests it
            // instead.
            case ui::TrafficRequest::ComputeAutoRange: sessionState().autoRangeRequested = true; break;
        }
    }
    bool realTrafficHasConnected() const override { return sessionState().realTrafficConnected.load(); }
    void resetLiveryTables() override { gf_resetLiveryTables(); }
    void requestNoMatchListReset() override { gf_requestNoMatchListReset(); }
    bool airportKnown(const std::string& icao) const override { return calls::applyDestination(icao); }

    Availability setParkingDestination(const std::string&) override { return pendingParking("static parking"); }
    Availability parkingCallsignBlocked(const std::string&) override { return pendingParking("static parking"); }
    Availability refreshStaticParkingNow() override { return pendingParking("static parking"); }
    Availability removeAllStaticAircraft() override { return pendingParking("static parking"); }
    Availability recheckReservedStands() override { return pendingParking("park airports"); }
    // Always false, matching the static-parking actions above.
    bool staticParkingAllowsNow() const override { return false; }
    ui::ArchiveOpen openLearnedArchive() override {
        return calls::openArchiveFolder() ? ui::ArchiveOpen::Opened : ui::ArchiveOpen::Failed;
    }
};
}  // namespace

void installWindowActions() {
    static SessionWindowActions actions;
    ui::installWindowActions(&actions);
    // The sink may run when no window port exists; the list is then dropped.
    traffic::liveTraffic().callsignListSink = [](std::vector<std::string> list) {
        auto* port = windowPort();
        if (!port) return;
        // Nothing is chosen until the user picks a callsign.
        port->fillCombo(ui::ids::kCallsignChoice, list, std::string());
        port->enableControl(ui::ids::kCallsignChoice, true);
    };
}

}  // namespace lks::session
