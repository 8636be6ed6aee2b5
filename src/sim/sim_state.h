#pragma once
// The session's shared state. Internal to the simulator link: other code uses
// sim_session.h and sim_commands.h.
#include "core/user_aircraft.h"
#include "platform/stream_socket.h"
#include "sim/sim_commands.h"
#include "sim/sim_ids.h"
#include "sim/sim_records.h"
#include "sim/simconnect_api.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lks::sim {

struct PositionUpdate {
    AiPosition position;
    uint32_t objectId = 0;
};

// Everything guarded by the command mutex.
struct SimCommandQueue {
    std::vector<PositionUpdate> positionsFront;
    std::vector<ClientEventCommand> events;
    std::vector<AiCreateRequest> creations;
    std::vector<uint32_t> removals;
    std::vector<PendingCreation> pending;
    std::vector<NewObject> newObjects;

    void reserve(size_t n);
    void clear();
};

struct UserInfo {
    std::string title;  // UTF-8
    std::string model;  // the type the user aircraft counts as
    double halfWingSpan = 0.0;  // nautical miles
    bool halfWingSpanKnown = false;
    int category = 0;
};

struct SimState {
    std::mutex commandMutex;
    sc::HANDLE simHandle = nullptr;  // written by the SimClient thread under the command mutex
    SimCommandQueue queue;
    UserAircraftState user;  // under the command mutex
    double previousLatitude = 0.0, previousLongitude = 0.0;  // SimClient thread only
    UserInfo userInfo;  // under the command mutex

    std::atomic<bool> simRunning{false};
    std::atomic<bool> simLinkBroken{false};
    std::atomic<uint32_t> userObjectId{kInitialUserObjectId};
    std::atomic<int> simVersion{5};
    std::atomic<int64_t> simTime{0};
    std::atomic<bool> flightLoadedMark{false};
    // The simulator said goodbye (Quit) on this connection.
    std::atomic<bool> quitReceived{false};
    // The simulator is reached over TCP at an address of another machine: it
    // cannot open our files, so no flight plans go to it.
    std::atomic<bool> simulatorRemote{false};
    std::atomic<bool> remotePlansLogged{false};
    // Decides which peer addresses are this machine's (replaced by tests).
    bool (*isLocalAddress)(const std::string& numericAddress) = &platform::isLocalAddress;
    // How long a creation may stay unidentified before it is given up.
    std::atomic<int> identificationTimeoutMs{30000};
    // Passes of the SimClient thread's dispatch loop.
    std::atomic<uint64_t> dispatchPasses{0};

    // The traffic thread's back list of positions.
    std::vector<PositionUpdate> positionsBack;

    // Signalled by the connection for every message it queues and when it
    // ends, and by a stop request: the SimClient thread sleeps on it. Never
    // freed, so a receive thread that outlives the session cannot touch freed memory.
    sc::EventHandle& wake = *new sc::EventHandle;

    std::jthread thread;
    std::mutex threadMutex;
};

SimState& simState();

// What giving up the creations that were not identified in time leaves to do.
struct ExpiredCreations {
    std::vector<PendingCreation> creations;  // forgotten
    std::vector<uint32_t> objectsToRemove;   // created for them, never identified
};
// Forgets the pending creations sent more than `timeout` before `now`, and the
// announced objects seen that long ago. Pure on the queue (command mutex held).
ExpiredCreations expireUnidentified(SimCommandQueue& queue, std::chrono::steady_clock::time_point now,
                                    std::chrono::milliseconds timeout);

// The common failure path of a request: "SimConnect request error" to the
// user, the link marked broken, and a restart requested.
void requestErrorStep();
// The simulator went away: clear simRunning and end the run (SIM WAS CLOSED).
void simulatorGoneStep();

}  // namespace lks::sim
