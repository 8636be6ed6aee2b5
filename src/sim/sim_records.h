#pragma once
// The records between the simulator session and the live traffic.
#include "sim/simconnect_wire.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lks::sim {

enum class SimEventKind : uint32_t {
    LiveCreated = 0,      // an AI aircraft the program created appeared (key = live hexid, b = alt above ground)
    StaticCreated = 1,    // the same for a static aircraft (key <= 10000)
    Removed = 2,          // the simulator removed an object
    GroundData = 3,       // ground data of an identified aircraft (key = on-ground, a = ground alt, b = alt above ground)
    StaticData = 4,       // static data of a model (a = static CG height ft, b = static pitch rad)
    CallsignBlocked = 5,  // queued by the main window, not by the session
    CreateRefused = 6,    // the simulator refused a creation (key of the request)
    CreateAbandoned = 7,  // a creation never identified in time was given up (key of the request)
};

struct SimEvent {
    uint32_t objectId = 0;
    uint32_t keyOrValue = 0;
    uint32_t reserved = 0;  // always 0
    SimEventKind kind = SimEventKind::Removed;
    double a = 0.0;
    double b = 0.0;
};

// A creation wish of the live traffic.
struct AiCreateRequest {
    sc::InitPosition position;  // degrees and feet, on-ground flag, airspeed
    std::string callsign;       // becomes the tail number
    std::string_view title;     // livery title, owned by the livery table (UTF-8)
    uint32_t key = 0;           // live hexid (> 10000) or static id (<= 10000)
};

// A creation sent and not yet identified.
struct PendingCreation {
    uint32_t sendId = 0;  // packet id of the create call
    uint32_t key = 0;
    std::string callsign;  // as the simulator got it (cut to the tail number width)
    // When it was sent; a default value counts from the first time it is looked at.
    std::chrono::steady_clock::time_point sentAt{};
    // The object the simulator assigned to it, 0 while none (or after that object went).
    uint32_t objectId = 0;
};

// An object announced as added and not yet identified.
struct NewObject {
    NewObject(uint32_t id, std::chrono::steady_clock::time_point seen = std::chrono::steady_clock::now())
        : objectId(id), seenAt(seen) {}
    uint32_t objectId;
    std::chrono::steady_clock::time_point seenAt;
    bool operator==(uint32_t id) const { return objectId == id; }
};

// The list the live traffic drains. Lock order: the live traffic may take the
// command mutex while it holds this list's mutex, never the other way round;
// the session therefore pushes only after it has released the command mutex.
class SimEventList {
public:
    void push(const SimEvent& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    // Moves every queued event into `out` (appended), oldest first.
    void takeAll(std::vector<SimEvent>& out) {
        std::lock_guard lock(mutex_);
        out.insert(out.end(), events_.begin(), events_.end());
        events_.clear();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    size_t size() const {
        std::lock_guard lock(mutex_);
        return events_.size();
    }
    std::mutex& mutex() { return mutex_; }

private:
    mutable std::mutex mutex_;
    std::vector<SimEvent> events_;
};

SimEventList& simEvents();

}  // namespace lks::sim
