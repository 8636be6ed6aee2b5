/*
 * Serves the simulator session's questions about the user's aircraft type from the reference
 * database. One instance lives for the process and is handed to the session by pointer.
 * halfWingSpan and intern both intern the type code first; halfWingSpan then looks up the interned
 * index.
 */
#include "app/session/user_model_info.h"

#include "liveries/code_table.h"
#include "liveries/reference_db.h"
#include "sim/sim_session.h"

namespace lks::session {

namespace {
class ReferenceModelInfo final : public sim::UserModelInfo {
public:
    double largestHalfWingSpan() const override { return referenceDb().largestHalfWingspan(); }
    double halfWingSpan(std::string_view icaoType) const override {
        return referenceDb().halfWingspan(internModel(icaoType));
    }
    int category(std::string_view icaoType) const override {
        return static_cast<int>(referenceDb().category(icaoType));
    }
    void intern(std::string_view icaoType) override { internModel(icaoType); }
};
}  // namespace

void installUserModelInfo() {
    static ReferenceModelInfo info;
    sim::setUserModelInfo(&info);
}

}  // namespace lks::session
