// What the stand-in does with each client message.
#include "standin_impl.h"

#include <fstream>
#include <sstream>

namespace lks::standin {

using sc::get32;
using sc::put32;
using sc::Fn;

namespace {

// Casting to unsigned char keeps bytes above 127, such as Windows-1252 letters, valid input for
// std::tolower.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every known message must be exactly this long, except SetDataOnSimObject, whose value is only a
// floor because its data follows. Example: an Open of 300 bytes gets SizeMismatch.
uint32_t minimumSize(Fn fn) {
    switch (fn) {
        case Fn::Open: return 296;
        case Fn::MapClientEventToSimEvent: return 276;
        case Fn::TransmitClientEvent: return 36;
        case Fn::AddClientEventToNotificationGroup: return 28;
        case Fn::SetNotificationGroupPriority: return 24;
        case Fn::AddToDataDefinition: return 544;
        case Fn::RequestDataOnSimObject: return 48;
        case Fn::RequestDataOnSimObjectType: return 32;
        case Fn::SetDataOnSimObject: return 36;
        case Fn::SubscribeToSystemEvent: return 276;
        case Fn::AICreateNonATCAircraft: return 344;
        case Fn::AIReleaseControl: return 24;
        case Fn::AIRemoveObject: return 24;
        case Fn::AISetAircraftFlightPlan: return 284;
    }
    return 16;
}

// Function numbers below the base wrap to large unsigned values in handle and land here as
// unknown.
bool knownFunction(uint32_t f) {
    switch (static_cast<Fn>(f)) {
        case Fn::Open: case Fn::MapClientEventToSimEvent: case Fn::TransmitClientEvent:
        case Fn::AddClientEventToNotificationGroup: case Fn::SetNotificationGroupPriority:
        case Fn::AddToDataDefinition: case Fn::RequestDataOnSimObject: case Fn::RequestDataOnSimObjectType:
        case Fn::SetDataOnSimObject: case Fn::SubscribeToSystemEvent: case Fn::AICreateNonATCAircraft:
        case Fn::AIReleaseControl: case Fn::AIRemoveObject: case Fn::AISetAircraftFlightPlan: return true;
    }
    return false;
}

// Text between the first open marker and the next close marker after it; empty when either marker
// is missing.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    size_t a = text.find(open);
    if (a == std::string::npos) return {};
    a += open.size();
    size_t b = text.find(close, a);
    return b == std::string::npos ? std::string() : text.substr(a, b - a);
}

}  // namespace

// Runs on the server thread for each whole message the client's cutter delivers, in arrival order.
// Replies and exceptions go straight back to that client, and object changes are made under the
// mutex because other threads read them.
void SimStandin::Impl::handle(Client& c, const std::vector<uint8_t>& m) {
    {
        std::lock_guard lock(mutex);
        counters.messagesIn++;
        counters.bytesIn += m.size();
    }
    // Messages too short for a header are counted, then dropped without any answer.
    if (m.size() < sc::kClientHeaderSize) return;
    const uint8_t* d = m.data();
    const uint32_t size = static_cast<uint32_t>(m.size());
    const uint32_t version = get32(d + 4);
    const uint32_t function = get32(d + 8) - sc::kClientMessageBase;
    const uint32_t packetId = get32(d + 12);  // 0 from some clients: accepted
    // Kept before any checks, so a later reply can name this packet even when the message is
    // refused.
    c.lastPacketId = packetId;
    // An unknown function is answered with UnrecognizedId, and the connection stays open.
    if (!knownFunction(function)) {
        sendException(c, sc::ExceptionCode::UnrecognizedId, packetId, 0);
        return;
    }
    Fn fn = static_cast<Fn>(function);
    if (size < minimumSize(fn) || (fn != Fn::SetDataOnSimObject && size != minimumSize(fn))) {
        sendException(c, sc::ExceptionCode::SizeMismatch, packetId, 0);
        return;
    }
    const double t = now();
    switch (fn) {
        case Fn::Open: {
            // Protocols outside acceptedProtocol, or the one the options refuse, get
            // VersionMismatch and the client stays unopened, so tick sends it no frames or
            // periodic data.
            if (!acceptedProtocol(version) ||
                (opt.refuseOpenVersion >= 0 && version == static_cast<uint32_t>(opt.refuseOpenVersion))) {
                sendException(c, sc::ExceptionCode::VersionMismatch, packetId, 1);
                return;
            }
            c.version = version;
            c.opened = true;
            auto r = header(c, sc::RecvId::Open, sc::kOpenReplySize);
            sc::putText(&r[12], 256, opt.appName.substr(0, 255));
            for (int i = 0; i < 4; ++i) put32(&r[268 + 4 * i], opt.appVersion[i]);
            const uint32_t simconnect[4] = {5, 3, 0, 0};
            for (int i = 0; i < 4; ++i) put32(&r[284 + 4 * i], simconnect[i]);
            send(c, std::move(r));
            if (opt.verbose) std::fprintf(stderr, "sim-standin: client %d opened '%s' (protocol %u)\n", c.number,
                                          sc::getText(d + 16, 256).c_str(), version);
            // Any configured fault message follows the Open reply.
            sendFault(c);
            return;
        }
        case Fn::SubscribeToSystemEvent: {
            uint32_t eventId = get32(d + 16);
            std::string name = lower(sc::getText(d + 20, 256));
            static const std::set<std::string> known = {"sim", "objectadded", "objectremoved", "frame",
                                                        "positionchanged", "flightloaded", "pause", "crashed"};
            // Names are compared in lower case, so "Frame" and "FRAME" both subscribe; other names
            // get NameUnrecognized.
            if (!known.count(name)) {
                sendException(c, sc::ExceptionCode::NameUnrecognized, packetId, 2);
                return;
            }
            // Subscribing an id again overwrites its name.
            c.subscriptions[eventId] = name;
            // A new "sim" subscriber learns the current running state at once instead of waiting
            // for the next change.
            if (name == "sim") sendEvent(c, eventId, running ? 1 : 0);
            return;
        }
        case Fn::MapClientEventToSimEvent: {
            uint32_t eventId = get32(d + 16);
            // An id can be mapped only once; the event name is stored as sent, without changing
            // its case.
            if (c.clientEvents.count(eventId)) {
                sendException(c, sc::ExceptionCode::EventIdDuplicate, packetId, 1);
                return;
            }
            c.clientEvents[eventId] = sc::getText(d + 20, 256);
            return;
        }
        case Fn::AddClientEventToNotificationGroup:
        case Fn::SetNotificationGroupPriority: return;
        case Fn::AddToDataDefinition: {
            // Name and unit are lower-cased; each call appends one datum, so the order of calls
            // fixes the layout of the definition.
            Datum datum{lower(sc::getText(d + 20, 256)), lower(sc::getText(d + 276, 256)),
                        static_cast<sc::DataType>(get32(d + 532))};
            c.definitions[get32(d + 16)].push_back(datum);
            return;
        }
        case Fn::RequestDataOnSimObject: {
            Request r;
            r.requestId = get32(d + 16);
            r.defineId = get32(d + 20);
            r.objectId = get32(d + 24);
            r.period = static_cast<sc::Period>(get32(d + 28));
            r.flags = get32(d + 32);
            if (!c.definitions.count(r.defineId)) {
                sendException(c, sc::ExceptionCode::UnrecognizedId, packetId, 2);
                return;
            }
            // Object 0 and the user's id both mean the user aircraft; any other id must name an AI
            // object that has not been removed.
            if (r.objectId != 0 && r.objectId != userId) {
                std::lock_guard lock(mutex);
                auto it = objects.find(r.objectId);
                if (it == objects.end() || it->second.removed >= 0) {
                    sendException(c, sc::ExceptionCode::UnrecognizedId, packetId, 3);
                    return;
                }
            }
            // Period Never cancels a standing request with the same id without sending an answer.
            if (r.period == sc::Period::Never) {
                c.requests.erase(r.requestId);
                return;
            }
            // Every accepted request is answered at once; only a periodic one is kept for tick,
            // replacing any earlier request with the same id.
            answerRequest(c, r);
            if (r.period == sc::Period::Once) {
                c.requests.erase(r.requestId);
                return;
            }
            // Used only by per-second requests: tick answers again once the clock reaches this,
            // then adds one second.
            r.nextDue = t + 1.0;
            c.requests[r.requestId] = r;
            return;
        }
        case Fn::RequestDataOnSimObjectType: {
            uint32_t radius = get32(d + 24);
            // A radius above 200000 gets OutOfBounds and no answer.
            if (radius > 200000) {
                sendException(c, sc::ExceptionCode::OutOfBounds, packetId, 3);
                return;
            }
            answerByType(c, get32(d + 16), get32(d + 20), radius);
            return;
        }
        case Fn::SetDataOnSimObject: {
            uint32_t defineId = get32(d + 16), objectId = get32(d + 20);
            // A count of 0 is taken as 1. The data after the 36 header bytes must be exactly count
            // × unit, and unit must equal the definition's size when that is known. Example:
            // definition size 24, count 2, unit 24 gives a message of 36 + 48 = 84 bytes.
            uint32_t count = std::max<uint32_t>(get32(d + 28), 1), unit = get32(d + 32);
            auto def = c.definitions.find(defineId);
            if (def == c.definitions.end()) {
                sendException(c, sc::ExceptionCode::UnrecognizedId, packetId, 1);
                return;
            }
            uint64_t expected = static_cast<uint64_t>(count) * unit;
            uint32_t defSize = definitionSize(def->second);
            if (size - 36 != expected || (defSize != 0 && unit != defSize)) {
                sendException(c, sc::ExceptionCode::InvalidDataSize, packetId, 5);
                return;
            }
            std::lock_guard lock(mutex);
            counters.setData++;
            auto it = objects.find(objectId);
            // The set is counted before the object is looked up, so writes to unknown or removed
            // objects still appear in counters.
            if (it == objects.end() || it->second.removed >= 0) return;  // as the simulator: silently
            AiObject& o = it->second;
            // Starts from the object's current values, so fields the definition does not carry
            // stay as they were.
            Body b = objectBody(o, t);
            decodeData(def->second, d + 36, unit, b);
            o.latitude = b.latitude;
            o.longitude = b.longitude;
            o.altitude = b.altitude;
            o.pitch = b.pitch;
            o.bank = b.bank;
            o.heading = b.heading;
            o.verticalSpeed = b.verticalSpeed;
            o.airspeed = b.airspeed;
            // The track stops growing at 200000 points, while the object's current state is still
            // updated.
            if (o.track.size() < 200000) o.track.push_back({t, o.latitude, o.longitude, o.altitude, o.heading, o.pitch, o.bank});
            return;
        }
        case Fn::TransmitClientEvent: {
            uint32_t objectId = get32(d + 16), eventId = get32(d + 20), data = get32(d + 24);
            // The name lookup uses only this client's own maps and needs no lock; an unmapped id
            // is recorded as its decimal number.
            auto name = c.clientEvents.find(eventId);
            std::lock_guard lock(mutex);
            auto it = objects.find(objectId);
            // Recorded on any known object, removed or not and whoever created it, up to 100000
            // events; the data is read as signed, so 0xFFFFFFFF records -1.
            if (it != objects.end() && it->second.events.size() < 100000)
                it->second.events.push_back({t, name != c.clientEvents.end() ? name->second : std::to_string(eventId),
                                             static_cast<int32_t>(data)});
            return;
        }
        case Fn::AICreateNonATCAircraft: {
            std::string title = sc::getText(d + 16, 256);
            std::string tail = sc::getText(d + 272, 12);
            sc::InitPosition p = sc::getInitPosition(d + 284);
            uint32_t requestId = get32(d + 340);
            // The title must match a key of titles exactly, byte for byte in Windows-1252, or
            // creation fails.
            auto model = titles.find(title);
            if (model == titles.end()) {
                sendException(c, sc::ExceptionCode::CreateObjectFailed, packetId, 1);
                return;
            }
            AiObject o;
            bool full = false;
            {
                std::lock_guard lock(mutex);
                // Removed objects stay in the map, so the limit counts only objects still live.
                full = opt.maxObjects >= 0 && liveObjectCount() >= static_cast<size_t>(opt.maxObjects);
            }
            if (full) {
                sendException(c, sc::ExceptionCode::TooManyObjects, packetId, 0);
                return;
            }
            {
                std::lock_guard lock(mutex);
                o.id = nextObjectId++;
                // The user's id is never handed to an AI object. Example: user 10, next 7, gives
                // 7, 8 and 9, then skips 10 and gives 11.
                if (o.id == userId) o.id = nextObjectId++;
                o.title = title;
                o.tail = tail;
                o.cgFeet = model->second;
                // Shifts the latitude by the metre offset divided by 111120. Example: 1111.2 m
                // adds 0.01 degree north.
                o.latitude = p.latitude + opt.createOffsetMeters / 111120.0;
                o.longitude = p.longitude;
                o.altitude = p.altitude;
                o.pitch = p.pitch;
                o.bank = p.bank;
                o.heading = p.heading;
                o.onGround = p.onGround != 0;
                o.airspeed = p.airspeed;
                o.created = t;
                o.owner = c.number;
                o.track.push_back({t, o.latitude, o.longitude, o.altitude, o.heading, o.pitch, o.bank});
                objects[o.id] = o;
            }
            auto r = header(c, sc::RecvId::AssignedObjectId, sc::kAssignedIdSize);
            put32(&r[12], requestId);
            put32(&r[16], o.id);
            send(c, std::move(r));
            // The AssignedObjectId reply goes first, and only then does the objectadded broadcast
            // go out.
            broadcastAddRemove("objectadded", o.id);
            return;
        }
        case Fn::AIReleaseControl: {
            std::lock_guard lock(mutex);
            auto it = objects.find(get32(d + 16));
            if (it != objects.end() && it->second.events.size() < 100000)
                it->second.events.push_back({t, "AIReleaseControl", 0});
            return;
        }
        case Fn::AIRemoveObject: {
            uint32_t objectId = get32(d + 16);
            {
                std::lock_guard lock(mutex);
                auto it = objects.find(objectId);
                // Only the creating client may remove an object; removing an object twice gets
                // UnrecognizedId.
                if (it == objects.end() || it->second.removed >= 0 || it->second.owner != c.number) {
                    sendException(c, sc::ExceptionCode::UnrecognizedId, packetId, 1);
                    return;
                }
                // The object keeps its track and events; marking it removed hides it from data
                // requests and from later removal.
                it->second.removed = t;
                it->second.removedBy = Removal::ByClient;
            }
            broadcastAddRemove("objectremoved", objectId);
            return;
        }
        case Fn::AISetAircraftFlightPlan: {
            uint32_t objectId = get32(d + 16);
            std::string path = sc::getText(d + 20, 260);
            // A simulator on another machine sees none of the client's files.
            std::ifstream in;
            // When remoteMachine is set, the stream stays unopened, so the check below fails as if
            // the file were missing.
            if (!opt.remoteMachine) in.open(path, std::ios::binary);
            std::stringstream text;
            if (in) text << in.rdbuf();
            std::string plan = text.str();
            // The plan must be a readable file containing the FlightPlan.FlightPlan element, or
            // the client gets LoadFlightplanFailed.
            if (!in || plan.find("<FlightPlan.FlightPlan>") == std::string::npos) {
                sendException(c, sc::ExceptionCode::LoadFlightplanFailed, packetId, 2);
                return;
            }
            std::lock_guard lock(mutex);
            auto it = objects.find(objectId);
            if (it == objects.end()) {
                sendException(c, sc::ExceptionCode::OperationInvalidForObjectType, packetId, 1);
                return;
            }
            // Recorded as "flightplan <FPType> <departure>-<destination>"; missing tags leave
            // empty parts, as in "flightplan IFR -".
            it->second.events.push_back({t,
                                         "flightplan " + between(plan, "<FPType>", "</FPType>") + " " +
                                             between(plan, "<DepartureID>", "</DepartureID>") + "-" +
                                             between(plan, "<DestinationID>", "</DestinationID>"),
                                         0});
            return;
        }
    }
}

std::string_view removalText(Removal r) {
    switch (r) {
        case Removal::None: return "";
        case Removal::ByClient: return "client";
        case Removal::AtDisconnect: return "disconnect";
    }
    return "";
}

// Protocols 2 through 6, and 35.
bool acceptedProtocol(uint32_t version) { return (version >= 2 && version <= 6) || version == 35; }

}  // namespace lks::standin
