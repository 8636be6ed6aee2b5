/*
 * Adapts the live traffic's livery callbacks to the livery matching. choose copies one live
 * aircraft's airline, type, registration, category, cargo role and callsign into a MatchAircraft
 * and asks gf_matchLiveAircraft. creationFailed passes a refused title on to be recorded.
 */
#include "app/session/livery_chooser.h"

#include "liveries/cargo_role.h"
#include "liveries/livery_session.h"
#include "liveries/reference_db.h"
#include "sim/flight_plans.h"
#include "app/session/traffic_entry.h"

namespace lks::session {

namespace {
class MatchingLiveryChooser final : public traffic::LiveryChooser {
public:
    std::optional<std::string_view> choose(const traffic::LiveAc& ac) override {
        MatchAircraft match;
        match.airline = ac.airlineIdx;
        match.model = ac.typeIdx;
        match.registration = ac.registration;
        match.category = static_cast<AircraftCategory>(ac.category);
        // The cargo role is worked out from the reference data, not carried by the live aircraft.
        match.cargo = isCargoFlight(referenceDb(), ac.airlineIdx, ac.typeIdx, ac.registration);
        match.callsign = ac.callsign;
        match.label = traffic::acLabel(ac);
        // No match, or a match with an empty livery, returns nothing and leaves the choice to the
        // traffic side.
        if (!gf_matchLiveAircraft(match) || match.livery.empty()) return std::nullopt;
        return match.livery;
    }

    void creationFailed(const traffic::LiveAc& ac) override {
        // From the 20th refused title on this throws the user error that ends the run.
        sim::reportLiveryNotCreatable(ac.callsign, ac.livery, traffic::acLabel(ac),
                                      [](std::string_view title, std::string_view line) {
                                          return gf_addRefusedLivery(std::string(title), std::string(line));
                                      });
    }
};
}  // namespace

void installLiveryChooser() {
    // The chooser is static, so the pointer handed over stays valid for the whole process; calling
    // again installs the same object.
    static MatchingLiveryChooser chooser;
    traffic::installLiveryChooser(&chooser);
}

}  // namespace lks::session
