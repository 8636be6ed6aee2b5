/*
 * One SessionState per process, built on the first call.
 */
#include "app/session/session_state.h"

namespace lks::session {

SessionState& sessionState() {
    static SessionState s;
    return s;
}

}  // namespace lks::session
