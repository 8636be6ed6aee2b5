/*
 * Holds the server thread's state: one Client per connection, and the shared simulation in Impl.
 * Per-client maps are touched only by the server thread. Objects, the user track and the counters
 * are also read by other threads, so they are guarded by mutex; the atomic flags let other threads
 * stop the loop.
 */
#pragma once
// Inside of the stand-in server: client state and the message handlers.
#include "platform/stream_socket.h"
#include "sim/simconnect_wire.h"
#include "standin.h"
#include "standin_values.h"

#include <chrono>
#include <map>

namespace lks::standin {

struct Request {
    uint32_t requestId = 0, defineId = 0, objectId = 0, flags = 0;
    sc::Period period = sc::Period::Never;
    // Next time a per-second request is due; tick moves it on by one second after each answer.
    double nextDue = 0;
};

struct Client {
    int number = 0;
    platform::StreamSocket socket;
    // Splits this client's byte stream into messages; a size above 1 MiB makes feed return a
    // non-Ok status, and the client is then dropped.
    sc::FrameCutter cutter{1u << 20};
    // Replaced by the protocol number of an accepted Open.
    uint32_t version = 4;
    bool opened = false;
    // Set on a read error, end of stream or an unframeable size; the loop then drops and erases
    // the client.
    bool dead = false;
    std::map<uint32_t, std::string> subscriptions;  // client event id -> lower-case system event
    std::map<uint32_t, std::vector<Datum>> definitions;
    std::map<uint32_t, std::string> clientEvents;   // client event id -> simulator event name
    std::map<uint32_t, Request> requests;
    uint32_t lastPacketId = 0;

    // Map order means the lowest id subscribed to the name is found, so only that id gets frames
    // or "sim" events.
    bool subscribed(const std::string& name, uint32_t& eventId) const {
        for (const auto& [id, n] : subscriptions)
            if (n == name) {
                eventId = id;
                return true;
            }
        return false;
    }
};

// Protocol numbers of the clients the stand-in serves (FSX to MSFS, and Prepar3D's 35).
bool acceptedProtocol(uint32_t version);

struct SimStandin::Impl {
    Options opt;
    std::vector<platform::StreamListener> listeners;
    std::vector<std::unique_ptr<Client>> clients;
    int nextClientNumber = 1;
    // Refreshed on every loop pass, for clientCount on other threads.
    std::atomic<size_t> liveClients{0};
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> quitRequested{false};
    std::chrono::steady_clock::time_point startTime;
    double startUnixTime = 0;

    mutable std::mutex mutex;  // objects, userTrack, counters (read by other threads)
    std::map<uint32_t, AiObject> objects;
    std::vector<TrackPoint> userTrack;
    Counters counters;
    std::map<std::string, double> titles;  // creatable title -> its model's static CG height, feet
    struct Runway {
        double latitude, longitude, elevationFt;
    };
    std::vector<Runway> runways;

    uint32_t userId = 1;
    uint32_t nextObjectId = 1000;
    // Simulation running state as last taken from the scenario; tick sends a "sim" event only when
    // this changes.
    bool running = true;
    // Starts at -1, so the first tick records a user track point.
    double lastUserSample = -1;

    explicit Impl(Options o) : opt(std::move(o)) {}

    double now() const;
    double groundAt(double latitude, double longitude) const;
    void chooseIds();
    void readRunways();
    size_t liveObjectCount() const;  // mutex held
    void loop();
    void tick();
    void quitAll();
    void acceptFrom(platform::StreamListener& l);
    void readFrom(Client& c);
    void handle(Client& c, const std::vector<uint8_t>& m);
    void send(Client& c, std::vector<uint8_t> message);
    void sendException(Client& c, sc::ExceptionCode code, uint32_t sendId, uint32_t index);
    void sendEvent(Client& c, uint32_t eventId, uint32_t data);
    void broadcastAddRemove(const std::string& which, uint32_t objectId);
    void sendFault(Client& c);
    void answerRequest(Client& c, const Request& r);
    void answerByType(Client& c, uint32_t requestId, uint32_t defineId, uint32_t radius);
    Body userBody(double t) const;
    Body objectBody(const AiObject& o, double t) const;
    std::vector<uint8_t> header(const Client& c, sc::RecvId id, uint32_t size) const;
    void dropClient(Client& c);
};

}  // namespace lks::standin
