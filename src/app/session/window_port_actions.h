#pragma once
// The session's side of the window's handlers (ui/window_actions.h).

namespace lks::session {

// Installs the port once, before the first session; also binds the live
// traffic's callsign list to the window's list box.
void installWindowActions();

}  // namespace lks::session
