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
#include <string_view>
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

    // Object ids. The simulator numbers its objects itself; with a seed the
    // user's id and the first AI id are drawn at random from it.
    uint32_t userObjectId = 1;
    uint32_t firstAiObjectId = 1000;
    uint32_t idSeed = 0;          // 0: the fixed ids above
    bool aiIdsBelowUser = false;  // the first few AI ids fall below the user's id

    // Refusals and oddities a simulator shows.
    int refuseOpenVersion = -1;       // an Open with this protocol number gets VERSION_MISMATCH
    int maxObjects = -1;              // a creation beyond this many live AI objects gets TOO_MANY_OBJECTS
    double createOffsetMeters = 0.0;  // a created object appears this far north of where it was asked for
    bool emptyByTypeAnswer = false;   // a by-type request finding nothing gets one 40-byte answer (0 of 0)
    bool remoteMachine = false;       // on another machine: the client's file paths cannot be opened

    // The ground under AI objects: the elevation of the nearest runway (within
    // 20 NM) of this list, plus the offset; sea level elsewhere.
    std::string runwayFile;  // icao, le_ident, he_ident, le_lat, le_lon, he_lat, he_lon, heading, length, elevation
    double groundOffsetFeet = 0.0;
};

// How an AI object left the simulator.
enum class Removal { None, ByClient, AtDisconnect };
std::string_view removalText(Removal r);  // "", "client", "disconnect"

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
    double cgFeet = 0;  // the model's static CG height above the ground
    double created = 0, removed = -1;
    Removal removedBy = Removal::None;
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
    uint32_t userObjectId() const;
    // The terrain elevation the stand-in puts under a position, feet.
    double groundElevationFt(double latitude, double longitude) const;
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
// The same with each title's static CG height, feet: the model's "static_cg_height"
// when its aircraft.cfg gives one, else a height of its own drawn from the model's folder name.
std::map<std::string, double> readLiveryModels(const std::string& folder);
// The CG height given to a model without "static_cg_height", from its folder name: 7.5 to 13 ft.
double drawnCgFeet(const std::string& modelFolder);

}  // namespace lks::standin
