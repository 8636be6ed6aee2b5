/*
 * Selects the handlers' port through one atomic pointer. windowActions() returns the installed
 * object, or a fallback whose every request does nothing or reports that the feature is missing.
 * Installing nullptr brings the fallback back.
 */
#include "ui/window_actions.h"

#include <atomic>

namespace lks::ui {

namespace {
// Before the session installs its port: nothing reaches live traffic and
// every feature answers that it is missing.
class NoActions final : public WindowActions {
public:
    void postTrafficRequest(TrafficRequest) override {}
    bool realTrafficHasConnected() const override { return false; }
    void resetLiveryTables() override {}
    void requestNoMatchListReset() override {}
    bool airportKnown(const std::string&) const override { return false; }
    Availability setParkingDestination(const std::string&) override { return Availability::NotInThisBuild; }
    Availability parkingCallsignBlocked(const std::string&) override { return Availability::NotInThisBuild; }
    Availability refreshStaticParkingNow() override { return Availability::NotInThisBuild; }
    Availability removeAllStaticAircraft() override { return Availability::NotInThisBuild; }
    Availability recheckReservedStands() override { return Availability::NotInThisBuild; }
    bool staticParkingAllowsNow() const override { return false; }
    ArchiveOpen openLearnedArchive() override { return ArchiveOpen::NotInThisBuild; }
};

// A namespace-scope object, so the fallback exists before any install and its reference never
// dangles.
NoActions noActions;
// Atomic so that an install on one thread and a read on another do not race. The pointer does not
// own its object, so the installer must keep that object alive while it stays installed.
std::atomic<WindowActions*> installed{nullptr};
}  // namespace

void installWindowActions(WindowActions* actions) { installed.store(actions); }

WindowActions& windowActions() {
    WindowActions* a = installed.load();
    return a ? *a : noActions;
}

}  // namespace lks::ui
