#pragma once
// What the simulator session learns about the user's aircraft type comes from
// the reference database; this hands it over without the session knowing it.

namespace lks::session {

void installUserModelInfo();

}  // namespace lks::session
