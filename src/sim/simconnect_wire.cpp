/*
 * Encodes and decodes the SimConnect wire format, with no I/O involved. Little-endian helpers
 * write fixed-width text and the 56-byte initial-position record. Each builder sizes a zeroed
 * ClientBody from its message's total size minus the 16-byte header, fills fields at fixed
 * offsets, and returns nullopt when a text overflows its field. frameClientMessage then prefixes
 * that body with the header. FrameCutter works in the other direction: it buffers received bytes
 * and hands out whole messages by their leading size field, and it stops on sizes it cannot frame.
 */
#include "sim/simconnect_wire.h"

namespace lks::sc {

uint32_t dataTypeSize(DataType type) {
    switch (type) {
        case DataType::Int32: return 4;
        case DataType::Int64: return 8;
        case DataType::Float32: return 4;
        case DataType::Float64: return 8;
        case DataType::String8: return 8;
        case DataType::String32: return 32;
        case DataType::String64: return 64;
        case DataType::String128: return 128;
        case DataType::String256: return 256;
        case DataType::String260: return 260;
        // The record sizes match the layouts written below: InitPosition is six doubles plus two
        // 32-bit fields, 6*8 + 2*4 = 56.
        case DataType::InitPosition: return 56;
        case DataType::MarkerState: return 68;
        case DataType::Waypoint: return 44;
        case DataType::LatLonAlt: return 24;
        case DataType::Xyz: return 24;
        default: return 0;
    }
}

bool putText(uint8_t* field, size_t width, std::string_view text) {
    // The check is >= because one byte must remain for the NUL: in a 256-byte field a
    // 255-character text fits, but a 256-character one does not.
    if (text.size() >= width) return false;
    // Zero-filling the whole field first terminates the text and clears any bytes left from
    // earlier content behind the NUL.
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), text.size());
    return true;
}

std::string getText(const uint8_t* field, size_t width) {
    const void* nul = std::memchr(field, 0, width);
    // Without a NUL the whole width is taken, so an unterminated field reads as exactly width
    // bytes and never beyond.
    size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : width;
    return std::string(reinterpret_cast<const char*>(field), length);
}

// Fields are packed without padding: six doubles at 8-byte steps from 0 to 40, then onGround at 48
// and airspeed at 52. getInitPosition reads the same offsets and must change with it.
void putInitPosition(uint8_t* p, const InitPosition& position) {
    putF64(p, position.latitude);
    putF64(p + 8, position.longitude);
    putF64(p + 16, position.altitude);
    putF64(p + 24, position.pitch);
    putF64(p + 32, position.bank);
    putF64(p + 40, position.heading);
    put32(p + 48, position.onGround);
    put32(p + 52, position.airspeed);
}

InitPosition getInitPosition(const uint8_t* p) {
    InitPosition position;
    position.latitude = getF64(p);
    position.longitude = getF64(p + 8);
    position.altitude = getF64(p + 16);
    position.pitch = getF64(p + 24);
    position.bank = getF64(p + 32);
    position.heading = getF64(p + 40);
    position.onGround = get32(p + 48);
    position.airspeed = get32(p + 52);
    return position;
}

namespace {

// Body offsets below are relative to the end of the 16-byte header.
ClientBody body(Fn function, size_t totalSize) {
    // totalSize counts the header, so Open's 296 gives a 280-byte body. A totalSize below 16 would
    // wrap the unsigned subtraction; every builder here passes at least 24.
    return ClientBody{function, std::vector<uint8_t>(totalSize - kClientHeaderSize, 0)};
}

}  // namespace

std::optional<ClientBody> openBody(std::string_view appName) {
    // The 280-byte body holds the application name in a 256-byte text field, a 32-bit field at
    // 256, a four-byte tag at 260, and further 32-bit values from 264 to 276.
    ClientBody b = body(Fn::Open, 296);
    if (!putText(b.bytes.data(), 256, appName)) return std::nullopt;
    put32(&b.bytes[256], 0);
    const uint8_t tag[4] = {0x00, 0x52, 0x33, 0x50};
    std::memcpy(&b.bytes[260], tag, 4);
    put32(&b.bytes[264], 5);
    put32(&b.bytes[268], 3);
    put32(&b.bytes[272], 0);
    put32(&b.bytes[276], 0);
    return b;
}

std::optional<ClientBody> mapClientEventBody(uint32_t eventId, std::string_view eventName) {
    // 276 total leaves a 260-byte body: a 4-byte event id followed by a 256-byte name field.
    ClientBody b = body(Fn::MapClientEventToSimEvent, 276);
    put32(&b.bytes[0], eventId);
    if (!putText(&b.bytes[4], 256, eventName)) return std::nullopt;
    return b;
}

ClientBody transmitClientEventBody(uint32_t objectId, uint32_t eventId, uint32_t data, uint32_t groupId,
                                   uint32_t flags) {
    // 36 minus the 16-byte header leaves 20 bytes, exactly the five 32-bit fields.
    ClientBody b = body(Fn::TransmitClientEvent, 36);
    put32(&b.bytes[0], objectId);
    put32(&b.bytes[4], eventId);
    put32(&b.bytes[8], data);
    put32(&b.bytes[12], groupId);
    put32(&b.bytes[16], flags);
    return b;
}

ClientBody addClientEventToGroupBody(uint32_t groupId, uint32_t eventId, bool maskable) {
    // maskable goes out as 0 or 1 in a 32-bit field; 28 total leaves 12 body bytes for the three
    // fields.
    ClientBody b = body(Fn::AddClientEventToNotificationGroup, 28);
    put32(&b.bytes[0], groupId);
    put32(&b.bytes[4], eventId);
    put32(&b.bytes[8], maskable ? 1 : 0);
    return b;
}

ClientBody setGroupPriorityBody(uint32_t groupId, uint32_t priority) {
    ClientBody b = body(Fn::SetNotificationGroupPriority, 24);
    put32(&b.bytes[0], groupId);
    put32(&b.bytes[4], priority);
    return b;
}

std::optional<ClientBody> addToDataDefinitionBody(uint32_t defineId, std::string_view datumName,
                                                  std::string_view unitsName, DataType type, float epsilon,
                                                  uint32_t datumId) {
    // The 528-byte body holds the id at 0, two 256-byte text fields at 4 and 260, then type,
    // epsilon (as float bits) and datum id at 516, 520 and 524. A text that fails returns nullopt,
    // so no half-filled body escapes.
    ClientBody b = body(Fn::AddToDataDefinition, 544);
    put32(&b.bytes[0], defineId);
    if (!putText(&b.bytes[4], 256, datumName)) return std::nullopt;
    if (!putText(&b.bytes[260], 256, unitsName)) return std::nullopt;
    put32(&b.bytes[516], static_cast<uint32_t>(type));
    putF32(&b.bytes[520], epsilon);
    put32(&b.bytes[524], datumId);
    return b;
}

ClientBody requestDataOnSimObjectBody(uint32_t requestId, uint32_t defineId, uint32_t objectId, Period period,
                                      uint32_t flags, uint32_t origin, uint32_t interval, uint32_t limit) {
    ClientBody b = body(Fn::RequestDataOnSimObject, 48);
    // The eight arguments are written in this order at offsets 0 through 28, filling the 32-byte
    // body (48 - 16).
    uint32_t v[8] = {requestId, defineId, objectId, static_cast<uint32_t>(period), flags, origin, interval, limit};
    for (int i = 0; i < 8; ++i) put32(&b.bytes[4 * i], v[i]);
    return b;
}

ClientBody requestDataOnSimObjectTypeBody(uint32_t requestId, uint32_t defineId, uint32_t radiusMeters,
                                          ObjectType type) {
    ClientBody b = body(Fn::RequestDataOnSimObjectType, 32);
    put32(&b.bytes[0], requestId);
    put32(&b.bytes[4], defineId);
    put32(&b.bytes[8], radiusMeters);
    put32(&b.bytes[12], static_cast<uint32_t>(type));
    return b;
}

ClientBody setDataOnSimObjectBody(uint32_t defineId, uint32_t objectId, uint32_t flags, uint32_t arrayCount,
                                  uint32_t unitSize, std::span<const uint8_t> data) {
    // The body is 20 fixed bytes plus the data: 8 data bytes give a 28-byte body and a 44-byte
    // message. arrayCount and unitSize are written as given, not checked against data.size().
    ClientBody b = body(Fn::SetDataOnSimObject, 36 + data.size());
    put32(&b.bytes[0], defineId);
    put32(&b.bytes[4], objectId);
    put32(&b.bytes[8], flags);
    put32(&b.bytes[12], arrayCount);
    put32(&b.bytes[16], unitSize);
    // Skipped for empty data, where index 20 would be one past the end of the 20-byte body.
    if (!data.empty()) std::memcpy(&b.bytes[20], data.data(), data.size());
    return b;
}

std::optional<ClientBody> subscribeToSystemEventBody(uint32_t eventId, std::string_view eventName) {
    ClientBody b = body(Fn::SubscribeToSystemEvent, 276);
    put32(&b.bytes[0], eventId);
    if (!putText(&b.bytes[4], 256, eventName)) return std::nullopt;
    return b;
}

std::optional<ClientBody> aiCreateNonAtcAircraftBody(std::string_view containerTitle, std::string_view tailNumber,
                                                     const InitPosition& position, uint32_t requestId) {
    // The 328-byte body holds the title at 0 and the tail number at 256 in a 12-byte field (at
    // most 11 characters). The 56-byte position sits at 268 and the request id at 324 (268 + 56).
    ClientBody b = body(Fn::AICreateNonATCAircraft, 344);
    if (!putText(&b.bytes[0], 256, containerTitle)) return std::nullopt;
    if (!putText(&b.bytes[256], 12, tailNumber)) return std::nullopt;
    putInitPosition(&b.bytes[268], position);
    put32(&b.bytes[324], requestId);
    return b;
}

ClientBody aiReleaseControlBody(uint32_t objectId, uint32_t requestId) {
    ClientBody b = body(Fn::AIReleaseControl, 24);
    put32(&b.bytes[0], objectId);
    put32(&b.bytes[4], requestId);
    return b;
}

ClientBody aiRemoveObjectBody(uint32_t objectId, uint32_t requestId) {
    ClientBody b = body(Fn::AIRemoveObject, 24);
    put32(&b.bytes[0], objectId);
    put32(&b.bytes[4], requestId);
    return b;
}

std::optional<ClientBody> aiSetAircraftFlightPlanBody(uint32_t objectId, std::string_view path, uint32_t requestId) {
    // The path field is 260 wide, so it takes at most 259 characters; the request id follows at 4
    // + 260 = 264.
    ClientBody b = body(Fn::AISetAircraftFlightPlan, 284);
    put32(&b.bytes[0], objectId);
    if (!putText(&b.bytes[4], 260, path)) return std::nullopt;
    put32(&b.bytes[264], requestId);
    return b;
}

std::vector<uint8_t> frameClientMessage(const ClientBody& body, uint32_t packetId, uint32_t version) {
    // The size field is taken from the whole vector, so a 20-byte body gives 36. The function
    // field is the base plus the function number, so Open gives 0xF0000001.
    std::vector<uint8_t> message(kClientHeaderSize + body.bytes.size());
    put32(&message[0], static_cast<uint32_t>(message.size()));
    put32(&message[4], version);
    put32(&message[8], kClientMessageBase + static_cast<uint32_t>(body.function));
    put32(&message[12], packetId);
    // Guarded for empty bodies, where index 16 would be past the end of the vector.
    if (!body.bytes.empty()) std::memcpy(&message[kClientHeaderSize], body.bytes.data(), body.bytes.size());
    return message;
}

FrameCutter::Status FrameCutter::feed(const uint8_t* data, size_t size,
                                      const std::function<void(std::vector<uint8_t>&&)>& sink) {
    // New bytes are appended behind any unread tail; start_ marks where the next unread message
    // begins.
    buffer_.insert(buffer_.end(), data, data + size);
    for (;;) {
        size_t available = buffer_.size() - start_;
        if (available < 4) break;
        uint32_t messageSize = get32(&buffer_[start_]);
        // A size below 4 cannot cover its own size field, so start_ would never advance. Returning
        // here leaves buffer_ and start_ untouched, and offendingSize reports the value.
        if (messageSize < 4) {
            offending_ = messageSize;
            return Status::TooSmall;
        }
        if (messageSize > limit_) {
            offending_ = messageSize;
            return Status::TooLarge;
        }
        // A partial message stays buffered until later feeds complete it.
        if (available < messageSize) break;
        // Each message is copied out whole, header included, before start_ moves past it.
        sink(std::vector<uint8_t>(buffer_.begin() + static_cast<ptrdiff_t>(start_),
                                  buffer_.begin() + static_cast<ptrdiff_t>(start_ + messageSize)));
        start_ += messageSize;
    }
    // Compact once the consumed part dominates, so the buffer stays small.
    if (start_ > 0 && (start_ == buffer_.size() || start_ > 65536)) {
        // The consumed prefix is dropped only once every byte is consumed or more than 65536 are,
        // so a busy stream is not shifted on every feed; start_ then resets to 0.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(start_));
        start_ = 0;
    }
    return Status::Ok;
}

}  // namespace lks::sc
