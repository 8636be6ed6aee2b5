// The stand-in's server thread: accepts clients, reads their messages, and
// runs the simulation clock (frames, periodic data, the scenario).
#include "standin_impl.h"

#include "core/text_encoding.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <random>
#include <sstream>

namespace lks::standin {

using sc::put32;

// A zero timeout keeps accept from blocking the loop when no connection is waiting.
void SimStandin::Impl::acceptFrom(platform::StreamListener& l) {
    platform::StreamSocket s = l.accept(0);
    if (!s.valid()) return;
    auto c = std::make_unique<Client>();
    c->number = nextClientNumber++;
    c->socket = std::move(s);
    // Bounds how long a send to a client that is not reading can hold up the single server thread.
    c->socket.setSendTimeout(2000);
    if (opt.verbose) std::fprintf(stderr, "sim-standin: client %d connected\n", c->number);
    clients.push_back(std::move(c));
}

void SimStandin::Impl::readFrom(Client& c) {
    uint8_t buffer[65536];
    ssize_t got = c.socket.receive(buffer, sizeof buffer);
    // Zero means the peer closed, and a negative value is a negated error code; either way the
    // client is marked dead.
    if (got <= 0) {
        if (opt.verbose && got < 0) std::fprintf(stderr, "sim-standin: client %d read error %s\n", c.number,
                                                 platform::socketErrorText(static_cast<int>(-got)).c_str());
        c.dead = true;
        return;
    }
    // Calls handle for each complete message in order; bytes of a partial message stay in the
    // cutter until more arrive.
    auto status = c.cutter.feed(buffer, static_cast<size_t>(got), [&](std::vector<uint8_t>&& m) { handle(c, m); });
    if (status != sc::FrameCutter::Status::Ok) {
        if (opt.verbose) std::fprintf(stderr, "sim-standin: client %d sent an unframeable size %u\n", c.number,
                                      c.cutter.offendingSize());
        c.dead = true;
    }
}

// Owned objects still live are marked removed at this time, and the objectremoved broadcasts go
// out only after the lock is released. Closing the socket makes valid() false, so the loop can
// erase the client.
void SimStandin::Impl::dropClient(Client& c) {
    // The simulator takes a client's AI objects away with it.
    std::vector<uint32_t> gone;
    {
        std::lock_guard lock(mutex);
        double t = now();
        for (auto& [id, o] : objects)
            if (o.owner == c.number && o.removed < 0) {
                o.removed = t;
                o.removedBy = Removal::AtDisconnect;
                gone.push_back(id);
            }
    }
    c.socket.shutdownBoth();
    c.socket.close();
    c.dead = true;
    for (uint32_t id : gone) broadcastAddRemove("objectremoved", id);
    if (opt.verbose) std::fprintf(stderr, "sim-standin: client %d gone\n", c.number);
}

// Sends a header-only QUIT to each live client and shuts its socket down; the clients are closed
// later, when loop ends.
void SimStandin::Impl::quitAll() {
    for (auto& c : clients) {
        if (c->dead) continue;
        send(*c, header(*c, sc::RecvId::Quit, sc::kServerHeaderSize));
        c->socket.shutdownBoth();
    }
}

void SimStandin::Impl::tick() {
    const double t = now();
    // The quit check comes first; stopFlag ends the loop after this pass.
    if ((opt.scenario.quitAt && t >= *opt.scenario.quitAt) || quitRequested) {
        quitAll();
        stopFlag = true;
        return;
    }
    bool nowRunning = opt.scenario.runningAt(t);
    // Only a change is announced, to every client subscribed to "sim".
    if (nowRunning != running) {
        running = nowRunning;
        for (auto& c : clients) {
            uint32_t eventId;
            if (c->subscribed("sim", eventId)) sendEvent(*c, eventId, running ? 1 : 0);
        }
    }
    // The user track gets one point per second, whatever the frame rate.
    if (t - lastUserSample >= 1.0) {
        lastUserSample = t;
        UserPose p = opt.scenario.poseAt(t);
        std::lock_guard lock(mutex);
        userTrack.push_back({t, p.latitude, p.longitude, p.altitude, p.heading});
    }
    if (running) {
        std::lock_guard lock(mutex);
        counters.frames++;
    }
    for (auto& c : clients) {
        if (c->dead || !c->opened) continue;
        uint32_t eventId;
        // Frames go only while running, and only to opened, live clients.
        if (running && c->subscribed("frame", eventId)) {
            auto m = header(*c, sc::RecvId::EventFrame, sc::kFrameSize);
            put32(&m[12], sc::kUnused);
            put32(&m[16], eventId);
            put32(&m[20], 0);
            sc::putF32(&m[24], static_cast<float>(opt.frameRate));
            sc::putF32(&m[28], 1.0f);
            send(*c, std::move(m));
        }
        for (auto& [id, r] : c->requests) {
            // Per-frame requests are answered on every tick, even while paused; per-second ones
            // are answered when due.
            bool due = r.period == sc::Period::VisualFrame || r.period == sc::Period::SimFrame ||
                       (r.period == sc::Period::Second && t >= r.nextDue);
            if (!due) continue;
            // Adding a second keeps the schedule in phase. Example: a request made at 3.2 is
            // answered at the first tick at or after 4.2, then 5.2; after a stall it answers once
            // per tick until it has caught up.
            if (r.period == sc::Period::Second) r.nextDue += 1.0;
            answerRequest(*c, r);
        }
    }
}

void SimStandin::Impl::loop() {
    // With frameRate 30 a tick comes every 0.0333 s; rates below 1 are treated as 1.
    const double period = 1.0 / std::max(1.0, opt.frameRate);
    double nextTick = now();
    std::vector<pollfd> fds;
    while (!stopFlag) {
        fds.clear();
        for (auto& l : listeners) fds.push_back({l.fd(), POLLIN, 0});
        for (auto& c : clients) fds.push_back({c->socket.fd(), POLLIN, 0});
        int wait = static_cast<int>(std::max(0.0, (nextTick - now()) * 1000.0));
        // Waiting at most 50 ms means stopFlag and quitRequested are seen within that time, even
        // at a low frame rate.
        int r = ::poll(fds.data(), fds.size(), std::min(wait, 50));
        if (r > 0) {
            for (size_t i = 0; i < listeners.size(); ++i)
                if (fds[i].revents & POLLIN) acceptFrom(listeners[i]);
            // Listeners come first in fds, then clients in the same order. Clients accepted above
            // were appended after those polled, so index i still matches clients[i].
            size_t n = fds.size() - listeners.size();
            for (size_t i = 0; i < n; ++i)
                if (fds[listeners.size() + i].revents & (POLLIN | POLLHUP | POLLERR)) readFrom(*clients[i]);
        }
        if (now() >= nextTick) {
            tick();
            nextTick += period;
            if (now() > nextTick + 1.0) nextTick = now() + period;  // no burst after a stall
        }
        // A dead client is dropped first, which closes its socket, and only then erased, so its
        // objects are always marked removed.
        for (auto& c : clients)
            if (c->dead && c->socket.valid()) dropClient(*c);
        std::erase_if(clients, [](const std::unique_ptr<Client>& c) { return c->dead && !c->socket.valid(); });
        liveClients = clients.size();
    }
    // Clients still connected at the end lose their objects as at a disconnect.
    for (auto& c : clients)
        if (c->socket.valid()) dropClient(*c);
    clients.clear();
    for (auto& l : listeners) l.close();
}

namespace {

std::string lowerCase(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// "key = value" with the key compared without case; false for another key.
bool keyValue(const std::string& line, const std::string& key, std::string& value) {
    size_t b = line.find_first_not_of(" \t");
    // The key must start the line, in any case, and only whitespace may stand between it and '='.
    // Example: "titlex=A" gives false for key "title".
    if (b == std::string::npos || lowerCase(line.substr(b, key.size())) != key) return false;
    size_t eq = line.find('=', b);
    if (eq == std::string::npos || line.substr(b + key.size(), eq - b - key.size()).find_first_not_of(" \t") != std::string::npos)
        return false;
    std::string v = line.substr(eq + 1);
    size_t cut = v.find_first_of(";/");  // a trailing comment
    // Everything from the first ';' or '/' is cut, except in titles, which may contain them.
    // Example: "static_cg_height = 9.2 ; note" gives "9.2".
    if (key != "title" && cut != std::string::npos) v.resize(cut);
    size_t vb = v.find_first_not_of(" \t");
    size_t ve = v.find_last_not_of(" \t\r");
    if (vb == std::string::npos) return false;
    value = v.substr(vb, ve - vb + 1);
    return true;
}

}  // namespace

double drawnCgFeet(const std::string& modelFolder) {
    // FNV-1a: the same folder gets the same height on every run and machine.
    uint32_t h = 2166136261u;
    for (unsigned char c : modelFolder) h = (h ^ c) * 16777619u;
    // h % 12 runs from 0 to 11, giving 7.5 to 13.0 in half-foot steps. Example: a remainder of 3
    // gives 9.0.
    return 7.5 + 0.5 * static_cast<double>(h % 12);
}

std::map<std::string, double> readLiveryModels(const std::string& folder) {
    std::map<std::string, double> models;
    namespace fs = std::filesystem;
    std::error_code ec;
    // An empty or missing folder gives no models, without an error.
    if (folder.empty() || !fs::is_directory(folder, ec)) return models;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The first error while walking ends the search; the models found so far are kept.
        if (ec) break;
        std::string name = lowerCase(it->path().filename().string());
        if (name != "aircraft.cfg" && name != "sim.cfg") continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::string line, value;
        std::vector<std::string> titles;
        // The drawn height uses the name of the folder holding the file. Any static_cg_height in
        // the file that parses replaces it, the last one winning.
        double cg = drawnCgFeet(it->path().parent_path().filename().string());
        while (std::getline(in, line)) {
            if (keyValue(line, "static_cg_height", value)) {
                try {
                    cg = std::stod(value);
                } catch (const std::exception&) {
                }
            } else if (keyValue(line, "title", value)) {
                // Titles travel in Windows-1252; a UTF-8 file is converted, any other taken as it is.
                std::string narrow;
                titles.push_back(isValidUtf8(value) && utf8ToWindows1252(value, narrow) ? narrow : value);
            }
        }
        // Every title in a file gets the file's final height; a title found again in a later file
        // takes that file's height.
        for (const std::string& t : titles) models[t] = cg;
    }
    return models;
}

std::set<std::string> readLiveryTitles(const std::string& folder) {
    std::set<std::string> titles;
    for (const auto& [title, cg] : readLiveryModels(folder)) titles.insert(title);
    return titles;
}

// The same nonzero seed always gives the same ids: the user's id is from 2 to 5000, and the first
// AI id is 1 to 50000 above it.
void SimStandin::Impl::chooseIds() {
    userId = opt.userObjectId;
    nextObjectId = opt.firstAiObjectId;
    if (opt.idSeed != 0) {
        std::mt19937 random(opt.idSeed);
        userId = std::uniform_int_distribution<uint32_t>(2, 5000)(random);
        nextObjectId = std::uniform_int_distribution<uint32_t>(userId + 1, userId + 50000)(random);
    }
    // A reloaded flight can give the user's aircraft a newer id than AI objects made after it.
    if (opt.aiIdsBelowUser) nextObjectId = userId > 3 ? userId - 3 : 1;
}

void SimStandin::Impl::readRunways() {
    if (opt.runwayFile.empty()) return;
    std::ifstream in(opt.runwayFile);
    if (!in) throw std::runtime_error("cannot read " + opt.runwayFile);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string item;
        while (std::getline(fields, item, ',')) f.push_back(item);
        // Rows with fewer than 10 comma-separated fields, or with numbers that do not parse, are
        // skipped; no quoting is understood.
        if (f.size() < 10) continue;
        try {
            // The runway's position is the midpoint of its two ends. Example: (47.0, 8.0) and
            // (47.02, 8.04) give (47.01, 8.02).
            double lat = (std::stod(f[3]) + std::stod(f[5])) / 2, lon = (std::stod(f[4]) + std::stod(f[6])) / 2;
            runways.push_back({lat, lon, std::stod(f[9])});
        } catch (const std::exception&) {
        }
    }
}

SimStandin::SimStandin(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

SimStandin::~SimStandin() { stop(); }

void SimStandin::start() {
    Impl& s = *impl_;
    s.titles = readLiveryModels(s.opt.liveryFolder);
    for (const auto& t : s.opt.extraTitles) {
        std::string narrow;
        // emplace leaves a title already read from the folder unchanged; an extra title's height
        // is drawn from the title text itself.
        s.titles.emplace(utf8ToWindows1252(t, narrow) ? narrow : t, drawnCgFeet(t));
    }
    // Runways, ids and listeners are set up before the thread starts; a throw here leaves no
    // thread running.
    s.readRunways();
    s.chooseIds();
    if (s.opt.tcpPort >= 0) {
        s.listeners.push_back(platform::StreamListener::listenTcp(platform::IpFamily::V4, s.opt.host,
                                                                  static_cast<uint16_t>(s.opt.tcpPort)));
        tcpPort_ = s.listeners.back().port();
    }
    if (s.opt.ipv6Port >= 0) {
        s.listeners.push_back(
            platform::StreamListener::listenTcp(platform::IpFamily::V6, "::1", static_cast<uint16_t>(s.opt.ipv6Port)));
        ipv6Port_ = s.listeners.back().port();
    }
    if (!s.opt.pipeName.empty()) s.listeners.push_back(platform::StreamListener::listenLocalPipe(s.opt.pipeName));
    s.startTime = std::chrono::steady_clock::now();
    s.startUnixTime = static_cast<double>(std::time(nullptr));
    // The initial state comes from the scenario, so a run scripted to start paused tells its first
    // "sim" subscribers 0.
    s.running = s.opt.scenario.runningAt(0);
    // Set before the thread exists, so running() is true as soon as start returns; the thread
    // clears it once loop ends.
    running_ = true;
    thread_ = std::thread([this] {
        impl_->loop();
        running_ = false;
    });
}

void SimStandin::stop() {
    // Returns at once when no thread was started or it was already joined, so the destructor's
    // call after an explicit stop does nothing.
    if (!thread_.joinable()) return;
    impl_->quitRequested = true;
    // Allows up to one second (100 × 10 ms) for tick to send QUIT and end the loop, then forces
    // the stop.
    for (int i = 0; i < 100 && running_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    impl_->stopFlag = true;
    thread_.join();
}

void SimStandin::requestQuit() { impl_->quitRequested = true; }

size_t SimStandin::clientCount() const {
    return impl_->liveClients;
}

std::vector<AiObject> SimStandin::objects() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<AiObject> out;
    // Removed objects are included, with their removal time and cause.
    for (const auto& [id, o] : impl_->objects) out.push_back(o);
    return out;
}

Counters SimStandin::counters() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->counters;
}

std::vector<TrackPoint> SimStandin::userTrack() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->userTrack;
}

std::set<std::string> SimStandin::knownTitles() const {
    std::set<std::string> out;
    for (const auto& [title, cg] : impl_->titles) out.insert(title);
    return out;
}

uint32_t SimStandin::userObjectId() const { return impl_->userId; }

double SimStandin::groundElevationFt(double latitude, double longitude) const {
    return impl_->groundAt(latitude, longitude);
}

}  // namespace lks::standin
