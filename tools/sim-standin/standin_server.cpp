#include "standin_impl.h"

#include "core/text_encoding.h"

#include <cmath>
#include <cstdio>
#include <poll.h>

namespace lks::standin {

using sc::get32;
using sc::put32;

namespace {

// The simulator's text fields are Windows-1252; scenario files are UTF-8.
std::string simText(const std::string& utf8) {
    // If conversion reports failure, the UTF-8 text is passed through unchanged.
    std::string out;
    return utf8ToWindows1252(utf8, out) ? out : utf8;
}

// Haversine great-circle distance between two degree coordinates. The central angle is turned into
// metres by the two constant factors.
double distanceMeters(double lat1, double lon1, double lat2, double lon2) {
    constexpr double r = 3.14159265358979323846 / 180.0;
    double dLat = (lat2 - lat1) * r, dLon = (lon2 - lon1) * r;
    double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
               std::cos(lat1 * r) * std::cos(lat2 * r) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a)) * 3437.746770784939 * 1852.0;
}

}  // namespace

// Names must match exactly, and case matters. Anything else throws, and the message lists every
// accepted name.
FaultMode parseFaultMode(const std::string& name) {
    if (name == "none") return FaultMode::None;
    if (name == "zero-size") return FaultMode::ZeroSize;
    if (name == "truncated") return FaultMode::Truncated;
    if (name == "over-limit") return FaultMode::OverLimit;
    if (name == "unknown-id") return FaultMode::UnknownId;
    if (name == "tiny") return FaultMode::Tiny;
    if (name == "short-layout") return FaultMode::ShortLayout;
    throw std::invalid_argument("unknown fault mode '" + name +
                                "' (none, zero-size, truncated, over-limit, unknown-id, tiny, short-layout)");
}

// Uses the elevation of the nearest runway within 20 NM (37040 m). With none in reach the base is
// 0. groundOffsetFeet is added in both cases. The strict < keeps the earlier runway when two are
// equally near.
double SimStandin::Impl::groundAt(double latitude, double longitude) const {
    constexpr double kReachMeters = 20.0 * 1852.0;
    double best = kReachMeters, elevation = 0.0;
    for (const Runway& r : runways) {
        double d = distanceMeters(latitude, longitude, r.latitude, r.longitude);
        if (d < best) {
            best = d;
            elevation = r.elevationFt;
        }
    }
    return elevation + opt.groundOffsetFeet;
}

size_t SimStandin::Impl::liveObjectCount() const {
    size_t n = 0;
    for (const auto& [id, o] : objects) n += o.removed < 0 ? 1 : 0;
    return n;
}

// Seconds since startTime on the steady clock, so changes to the wall clock do not move track
// times.
double SimStandin::Impl::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
}

// size is the whole message, header included. The buffer is zero-filled, so any field the caller
// leaves alone goes out as 0.
std::vector<uint8_t> SimStandin::Impl::header(const Client& c, sc::RecvId id, uint32_t size) const {
    std::vector<uint8_t> m(size, 0);
    put32(&m[0], size);
    put32(&m[4], c.version);
    put32(&m[8], static_cast<uint32_t>(id));
    return m;
}

// After the first write error the client is marked dead and every later send to it returns at
// once. Only messages that were fully written are counted, and the mutex guards just the counters.
void SimStandin::Impl::send(Client& c, std::vector<uint8_t> message) {
    if (c.dead) return;
    if (int err = c.socket.sendAll(message.data(), message.size()); err != 0) {
        if (opt.verbose) std::fprintf(stderr, "sim-standin: client %d write error %s\n", c.number,
                                      platform::socketErrorText(err).c_str());
        c.dead = true;
        return;
    }
    std::lock_guard lock(mutex);
    counters.messagesOut++;
    counters.bytesOut += message.size();
}

void SimStandin::Impl::sendException(Client& c, sc::ExceptionCode code, uint32_t sendId, uint32_t index) {
    auto m = header(c, sc::RecvId::Exception, sc::kExceptionSize);
    put32(&m[12], static_cast<uint32_t>(code));
    put32(&m[16], sendId);
    put32(&m[20], index);
    send(c, std::move(m));
}

void SimStandin::Impl::sendEvent(Client& c, uint32_t eventId, uint32_t data) {
    auto m = header(c, sc::RecvId::Event, sc::kEventSize);
    put32(&m[12], sc::kUnused);
    put32(&m[16], eventId);
    put32(&m[20], data);
    send(c, std::move(m));
}

// Only clients subscribed to `which` are sent the message, each with the event id it chose. The
// object type is always Aircraft.
void SimStandin::Impl::broadcastAddRemove(const std::string& which, uint32_t objectId) {
    for (auto& c : clients) {
        uint32_t eventId;
        if (!c->subscribed(which, eventId)) continue;
        auto m = header(*c, sc::RecvId::EventObjectAddRemove, sc::kAddRemoveSize);
        put32(&m[12], sc::kUnused);
        put32(&m[16], eventId);
        put32(&m[20], objectId);
        put32(&m[24], static_cast<uint32_t>(sc::ObjectType::Aircraft));
        send(*c, std::move(m));
    }
}

// The ground base is the scenario's start altitude when it starts on the ground, else 0, and it
// stays the same all run. Height above ground is 0 on the ground and never negative. One speed
// fills both ground speed and airspeed.
Body SimStandin::Impl::userBody(double t) const {
    UserPose p = opt.scenario.poseAt(t);
    Body b;
    b.latitude = p.latitude;
    b.longitude = p.longitude;
    b.altitude = p.altitude;
    b.heading = p.heading;
    b.onGround = p.onGround;
    double ground = opt.scenario.start.onGround ? opt.scenario.start.altitude : 0.0;
    b.groundAltitude = ground;
    b.altAboveGround = p.onGround ? 0.0 : std::max(0.0, p.altitude - ground);
    b.groundSpeed = p.speed;
    b.airspeed = p.speed;
    b.title = simText(opt.scenario.title);
    b.model = simText(opt.scenario.model);
    b.atcId = "D-STND";
    double unix = startUnixTime + t;
    time_t secs = static_cast<time_t>(unix);
    tm utc{};
    gmtime_r(&secs, &utc);
    // Seconds of the UTC day, for example 13:05:07 gives 46800 + 300 + 7 = 47107. tm_yday counts
    // from 0, so 1 is added.
    b.zuluTime = utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec;
    b.dayOfYear = utc.tm_yday + 1;
    b.year = utc.tm_year + 1900;
    return b;
}

Body SimStandin::Impl::objectBody(const AiObject& o, double t) const {
    // The user body is the starting point so the time, date and light fields are shared.
    Body b = userBody(t);  // shares the clock
    b.latitude = o.latitude;
    b.longitude = o.longitude;
    b.altitude = o.altitude;
    b.pitch = o.pitch;
    b.bank = o.bank;
    b.heading = o.heading;
    b.airspeed = o.airspeed;
    b.groundSpeed = o.airspeed;
    b.verticalSpeed = o.verticalSpeed;
    // The terrain is the stand-in's own (its runway list), not what the client
    // believes the airport's elevation to be.
    double ground = groundAt(o.latitude, o.longitude);
    b.groundAltitude = ground;
    b.altAboveGround = std::max(0.0, o.altitude - ground);
    b.staticCgFeet = o.cgFeet;
    // On its wheels once the reference point is down to the model's CG height,
    // as the simulator reports a landed AI aircraft; the creation flag alone
    // would keep a departing aircraft "on the ground" for good.
    b.onGround = b.altAboveGround <= o.cgFeet + 1.0;
    b.title = o.title;
    b.model = "";
    b.atcId = o.tail;
    return b;
}

// An unknown define id, or an unknown or removed object, gets no reply at all. Object id 0 means
// the user, and the reply then carries userId.
void SimStandin::Impl::answerRequest(Client& c, const Request& r) {
    auto def = c.definitions.find(r.defineId);
    if (def == c.definitions.end()) return;
    Body body;
    uint32_t objectId = r.objectId;
    double t = now();
    if (objectId == 0 || objectId == userId) {
        body = userBody(t);
        objectId = userId;
    } else {
        // The lock is held while the body is read from the object, so it sees one consistent
        // state.
        std::lock_guard lock(mutex);
        auto it = objects.find(objectId);
        if (it == objects.end() || it->second.removed >= 0) return;
        body = objectBody(it->second, t);
    }
    std::vector<uint8_t> data = encodeData(def->second, body);
    auto m = header(c, sc::RecvId::SimObjectData, sc::kObjectDataHeaderSize + static_cast<uint32_t>(data.size()));
    put32(&m[12], r.requestId);
    put32(&m[16], objectId);
    put32(&m[20], r.defineId);
    put32(&m[24], r.flags);
    // Offsets 28 and 32 are entry 1 of 1. Offset 36 is the number of datums, and the encoded data
    // starts at 40.
    put32(&m[28], 1);
    put32(&m[32], 1);
    put32(&m[36], static_cast<uint32_t>(def->second.size()));
    std::memcpy(&m[40], data.data(), data.size());
    send(c, std::move(m));
}

// Sends one message per live AI object within radius metres of the user's position; the user
// aircraft itself is never listed. Bodies are copied under the lock and sent after it is released,
// so the mutex is not held across socket writes.
void SimStandin::Impl::answerByType(Client& c, uint32_t requestId, uint32_t defineId, uint32_t radius) {
    auto def = c.definitions.find(defineId);
    if (def == c.definitions.end()) return;
    double t = now();
    Body user = userBody(t);
    std::vector<std::pair<uint32_t, Body>> found;
    {
        std::lock_guard lock(mutex);
        for (const auto& [id, o] : objects) {
            if (o.removed >= 0) continue;
            if (distanceMeters(user.latitude, user.longitude, o.latitude, o.longitude) <= radius)
                found.push_back({id, objectBody(o, t)});
        }
    }
    uint32_t n = static_cast<uint32_t>(found.size());
    // With emptyByTypeAnswer off, an empty search sends nothing at all.
    if (n == 0 && opt.emptyByTypeAnswer) {
        // Nothing in range, said with a header and no data: entry 0 of 0.
        auto m = header(c, sc::RecvId::SimObjectDataByType, sc::kObjectDataHeaderSize);
        put32(&m[12], requestId);
        put32(&m[20], defineId);
        put32(&m[36], static_cast<uint32_t>(def->second.size()));
        send(c, std::move(m));
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        std::vector<uint8_t> data = encodeData(def->second, found[i].second);
        auto m = header(c, sc::RecvId::SimObjectDataByType, sc::kObjectDataHeaderSize + static_cast<uint32_t>(data.size()));
        put32(&m[12], requestId);
        put32(&m[16], found[i].first);
        put32(&m[20], defineId);
        put32(&m[24], 0);
        // Entries count from 1; three objects go out as 1 of 3, 2 of 3 and 3 of 3.
        put32(&m[28], i + 1);
        put32(&m[32], n);
        put32(&m[36], static_cast<uint32_t>(def->second.size()));
        std::memcpy(&m[40], data.data(), data.size());
        send(c, std::move(m));
    }
}

void SimStandin::Impl::sendFault(Client& c) {
    switch (opt.fault) {
        case FaultMode::None: return;
        // Twelve zero bytes form a header whose size field is 0.
        case FaultMode::ZeroSize: send(c, std::vector<uint8_t>(12, 0)); return;
        case FaultMode::Truncated: {
            // The header claims 100 bytes but only 20 are written. The client is then marked dead
            // so nothing follows on that stream.
            auto m = header(c, sc::RecvId::SimObjectData, 100);
            m.resize(20);
            send(c, std::move(m));
            c.dead = true;
            return;
        }
        // The header claims 50000 bytes, and the full zero-filled buffer is really sent.
        case FaultMode::OverLimit: send(c, header(c, sc::RecvId::SimObjectData, 50000)); return;
        case FaultMode::UnknownId: send(c, header(c, static_cast<sc::RecvId>(99), 16)); return;
        case FaultMode::Tiny: {
            // Two 8-byte messages are sent, each holding only size and version with no receive id.
            std::vector<uint8_t> m(8, 0);
            put32(&m[0], 8);
            put32(&m[4], c.version);
            send(c, m);
            send(c, m);
            return;
        }
        // A SimObjectData message of 20 bytes, shorter than the fields the data header places up
        // to offset 40.
        case FaultMode::ShortLayout: send(c, header(c, sc::RecvId::SimObjectData, 20)); return;
    }
}

}  // namespace lks::standin
