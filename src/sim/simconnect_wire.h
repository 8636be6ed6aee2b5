#pragma once
// The bytes of the SimConnect protocol: constants, little-endian field access,
// the bodies of the client messages we send, and the cutting of a byte stream
// into messages by their leading size field. Shared by our client and by the
// simulator stand-in; no I/O here.
//
// Client -> simulator messages carry a 16-byte header (size, protocol version,
// 0xF0000000 + function number, packet id). Simulator -> client messages carry
// a 12-byte header (size, version, message id): their first field is at 12.
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lks::sc {

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
// The caller gave up while the connection was being made.
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
// A text of its field's width or longer.
inline constexpr HRESULT E_TEXT_TOO_LONG = static_cast<HRESULT>(0x8007007Au);
// The transport closed under us (broken pipe / connection reset).
inline constexpr HRESULT E_CONNECTION_CLOSED = static_cast<HRESULT>(0x8007006Du);
// The peer sent something that cannot be framed (size below 4 or over the limit).
inline constexpr HRESULT E_BAD_MESSAGE = static_cast<HRESULT>(0x8007000Du);
inline bool failed(HRESULT hr) { return hr < 0; }

inline constexpr uint32_t kProtocolVersion = 35;
inline constexpr uint32_t kClientHeaderSize = 16;
inline constexpr uint32_t kServerHeaderSize = 12;
inline constexpr uint32_t kClientMessageBase = 0xF0000000u;
inline constexpr uint32_t kDefaultReceiveLimit = 41088;
inline constexpr uint32_t kUnused = 0xFFFFFFFFu;
inline constexpr uint32_t kUserObjectId = 0;
inline constexpr uint32_t kGroupPriorityHighest = 1;

// Function numbers of the client messages.
enum class Fn : uint32_t {
    Open = 0x01,
    MapClientEventToSimEvent = 0x04,
    TransmitClientEvent = 0x05,
    AddClientEventToNotificationGroup = 0x07,
    SetNotificationGroupPriority = 0x09,
    AddToDataDefinition = 0x0C,
    RequestDataOnSimObject = 0x0E,
    RequestDataOnSimObjectType = 0x0F,
    SetDataOnSimObject = 0x10,
    SubscribeToSystemEvent = 0x17,
    AICreateNonATCAircraft = 0x29,
    AIReleaseControl = 0x2B,
    AIRemoveObject = 0x2C,
    AISetAircraftFlightPlan = 0x2D,
};

// Message ids of what the simulator sends.
enum class RecvId : uint32_t {
    Null = 0,
    Exception = 1,
    Open = 2,
    Quit = 3,
    Event = 4,
    EventObjectAddRemove = 5,
    EventFilename = 6,
    EventFrame = 7,
    SimObjectData = 8,
    SimObjectDataByType = 9,
    AssignedObjectId = 12,
    ClientData = 16,
};

enum class DataType : uint32_t {
    Invalid = 0, Int32 = 1, Int64 = 2, Float32 = 3, Float64 = 4, String8 = 5, String32 = 6, String64 = 7,
    String128 = 8, String256 = 9, String260 = 10, StringV = 11, InitPosition = 12, MarkerState = 13,
    Waypoint = 14, LatLonAlt = 15, Xyz = 16,
};
// Bytes of one datum of a fixed-size type; 0 for StringV and unknown types.
uint32_t dataTypeSize(DataType type);

enum class Period : uint32_t { Never = 0, Once = 1, VisualFrame = 2, SimFrame = 3, Second = 4 };
enum class ObjectType : uint32_t { User = 0, All = 1, Aircraft = 2, Helicopter = 3, Boat = 4, Ground = 5 };

enum class ExceptionCode : uint32_t {
    None = 0, Error = 1, SizeMismatch = 2, UnrecognizedId = 3, Unopened = 4, VersionMismatch = 5,
    TooManyObjects = 11, NameUnrecognized = 7, EventIdDuplicate = 9, InvalidDataSize = 19, DataError = 20,
    CreateObjectFailed = 22, LoadFlightplanFailed = 23, OperationInvalidForObjectType = 24, OutOfBounds = 31,
};

// Sizes of the fixed server messages (header included).
inline constexpr uint32_t kExceptionSize = 24;
inline constexpr uint32_t kOpenReplySize = 308;
inline constexpr uint32_t kEventSize = 24;
inline constexpr uint32_t kAddRemoveSize = 28;
inline constexpr uint32_t kFilenameSize = 288;
inline constexpr uint32_t kFrameSize = 32;
inline constexpr uint32_t kObjectDataHeaderSize = 40;
inline constexpr uint32_t kAssignedIdSize = 20;

// The simulator's initial-position record (56 bytes on the wire, unaligned).
struct InitPosition {
    double latitude = 0, longitude = 0, altitude = 0;  // degrees, degrees, feet
    double pitch = 0, bank = 0, heading = 0;            // degrees
    uint32_t onGround = 0;
    uint32_t airspeed = 0;
};
inline constexpr uint32_t kInitPositionSize = 56;

// ---- little-endian field access (bounds are the caller's business) ----
inline void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void put64(uint8_t* p, uint64_t v) {
    put32(p, uint32_t(v));
    put32(p + 4, uint32_t(v >> 32));
}
inline uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }
inline void putF64(uint8_t* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    put64(p, bits);
}
inline double getF64(const uint8_t* p) {
    uint64_t bits = get64(p);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}
inline void putF32(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put32(p, bits);
}
inline float getF32(const uint8_t* p) {
    uint32_t bits = get32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
// Copies the text with its NUL into a zero-filled field; false when it does not fit.
bool putText(uint8_t* field, size_t width, std::string_view text);
// The bytes up to the first NUL, never past `width`.
std::string getText(const uint8_t* field, size_t width);

void putInitPosition(uint8_t* p, const InitPosition& position);
InitPosition getInitPosition(const uint8_t* p);

// ---- bodies of the client messages (what follows the 16-byte header) ----
// Each returns nullopt when a text does not fit its field.
struct ClientBody {
    Fn function;
    std::vector<uint8_t> bytes;
};
std::optional<ClientBody> openBody(std::string_view appName);
std::optional<ClientBody> mapClientEventBody(uint32_t eventId, std::string_view eventName);
ClientBody transmitClientEventBody(uint32_t objectId, uint32_t eventId, uint32_t data, uint32_t groupId, uint32_t flags);
ClientBody addClientEventToGroupBody(uint32_t groupId, uint32_t eventId, bool maskable);
ClientBody setGroupPriorityBody(uint32_t groupId, uint32_t priority);
std::optional<ClientBody> addToDataDefinitionBody(uint32_t defineId, std::string_view datumName,
                                                  std::string_view unitsName, DataType type, float epsilon,
                                                  uint32_t datumId);
ClientBody requestDataOnSimObjectBody(uint32_t requestId, uint32_t defineId, uint32_t objectId, Period period,
                                      uint32_t flags, uint32_t origin, uint32_t interval, uint32_t limit);
ClientBody requestDataOnSimObjectTypeBody(uint32_t requestId, uint32_t defineId, uint32_t radiusMeters,
                                          ObjectType type);
ClientBody setDataOnSimObjectBody(uint32_t defineId, uint32_t objectId, uint32_t flags, uint32_t arrayCount,
                                  uint32_t unitSize, std::span<const uint8_t> data);
std::optional<ClientBody> subscribeToSystemEventBody(uint32_t eventId, std::string_view eventName);
std::optional<ClientBody> aiCreateNonAtcAircraftBody(std::string_view containerTitle, std::string_view tailNumber,
                                                     const InitPosition& position, uint32_t requestId);
ClientBody aiReleaseControlBody(uint32_t objectId, uint32_t requestId);
ClientBody aiRemoveObjectBody(uint32_t objectId, uint32_t requestId);
std::optional<ClientBody> aiSetAircraftFlightPlanBody(uint32_t objectId, std::string_view path, uint32_t requestId);

// Header + body, ready to send.
std::vector<uint8_t> frameClientMessage(const ClientBody& body, uint32_t packetId, uint32_t version = kProtocolVersion);
// The packet id after `last`: 0 is never used, so the counter skips it on wrap.
inline uint32_t nextPacketId(uint32_t last) {
    uint32_t next = last + 1;
    return next == 0 ? 1 : next;
}

// ---- framing of a byte stream ----
// Buffers what arrives and cuts whole messages by their leading size field.
class FrameCutter {
public:
    enum class Status { Ok, TooSmall, TooLarge };
    explicit FrameCutter(uint32_t limit) : limit_(limit) {}
    // Hands every whole message to `sink`. A size below 4 (it would never advance)
    // or above the limit stops the stream for good.
    Status feed(const uint8_t* data, size_t size, const std::function<void(std::vector<uint8_t>&&)>& sink);
    size_t pendingBytes() const { return buffer_.size() - start_; }
    uint32_t limit() const { return limit_; }
    uint32_t offendingSize() const { return offending_; }

private:
    uint32_t limit_;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;
    uint32_t offending_ = 0;
};

}  // namespace lks::sc
