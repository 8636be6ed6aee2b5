#pragma once
// Winsock must be started once per process before any socket call.

namespace lks::platform {

// Starts Winsock 2.2 on first use; later calls return at once. False when it failed.
bool ensureWinsock();

}  // namespace lks::platform
