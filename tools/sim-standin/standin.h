#pragma once
// The simulator stand-in: the server side of SimConnect over TCP and over the
// local pipe (abstract Unix socket). It plays the user aircraft from a
// scenario, answers data requests, sends frames, creates AI aircraft for the
// liveries it knows, applies positions and client events, and records every
// AI object's track and events.
#include "scenario.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace lks::standin {

enum class FaultMode {
    None,
    ZeroSize,     // a message whose size field is 0
    Truncated,    // a header promising more bytes than are sent, then the connection closes
    OverLimit,    // a message larger than the client's default receive limit
    UnknownId,    // a well-formed message with an id no client knows
    Tiny,         // messages of 8 bytes (below a whole header)
    ShortLayout,  // a SIMOBJECT_DATA shorter than its layout
};
FaultMode parseFaultMode(const std::string& name);  // throws std::invalid_argument

struct Options {
    std::string host = "127.0.0.1";
    int tcpPort = 0;        // 0: ephemeral; -1: no IPv4 listener
    int ipv6Port = -1;      // -1: no IPv6 listener
    std::string pipeName;   // empty: no pipe listener
    std::string appName = "Lockheed Martin\xAE Prepar3D\xAE v5";  // Windows-1252 bytes
    uint32_t appVersion[4] = {5, 3, 12, 28269};
    std::string liveryFolder;  // titles from aircraft.cfg files below it
    std::vector<std::string> extraTitles;
    Scenario scenario;
    double frameRate = 30.0;
    FaultMode fault = FaultMode::None;
    bool verbose = false;
};

struct TrackPoint {
    double t, latitude, longitude, altitude, heading;
    double pitch = 0, bank = 0;  // degrees, as the client set them
};
struct RecordedEvent {
    double t;
    std::string name;
    int64_t data;
};
struct AiObject {
    uint32_t id = 0;
    std::string title, tail;
    double latitude = 0, longitude = 0, altitude = 0;  // degrees, feet
    double pitch = 0, bank = 0, heading = 0;           // degrees
    double verticalSpeed = 0, airspeed = 0;            // ft/s, kt
    bool onGround = false;
    double created = 0, removed = -1;
    int owner = -1;  // client number
    std::vector<TrackPoint> track;
    std::vector<RecordedEvent> events;
};

struct Counters {
    uint64_t messagesIn = 0, bytesIn = 0, messagesOut = 0, bytesOut = 0, setData = 0, frames = 0;
};

class SimStandin {
public:
    explicit SimStandin(Options options);
    ~SimStandin();

    // Opens the listeners (throws std::runtime_error) and starts the server thread.
    void start();
    // Sends QUIT to every client, closes everything, joins the thread.
    void stop();
    bool running() const { return running_; }

    uint16_t tcpPort() const { return tcpPort_; }
    uint16_t ipv6Port() const { return ipv6Port_; }
    size_t clientCount() const;
    // Copies, for tests and the outputs.
    std::vector<AiObject> objects() const;
    Counters counters() const;
    std::vector<TrackPoint> userTrack() const;
    std::set<std::string> knownTitles() const;
    // Ends the run as the simulator would: QUIT, then the connections close.
    void requestQuit();

    // Tracks and events of every AI object as JSON, as CSV, and a map as SVG.
    std::string tracksJson() const;
    std::string tracksCsv() const;
    std::string trackMapSvg() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    uint16_t tcpPort_ = 0, ipv6Port_ = 0;
};

// Titles of the [fltsim.N] sections ("title=" lines) of every aircraft.cfg below the folder.
std::set<std::string> readLiveryTitles(const std::string& folder);

}  // namespace lks::standin
