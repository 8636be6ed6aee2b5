/*
 * Tests the SimConnect wire helpers without sockets: packet id stepping, the fixed size and header
 * of each framed client message, field offsets in the Open and AI-create bodies, the refusal of
 * texts that fill their field, and FrameCutter's splitting of a byte stream. Body builders return
 * an optional that is empty when a text is too long, and frameClientMessage prepends four 32-bit
 * header words. FrameCutter reads each 32-bit size prefix and hands whole messages to a sink,
 * whatever the sizes of the reads.
 */
#include "sim/simconnect_wire.h"

#include <gtest/gtest.h>

using namespace lks::sc;

// Wrapping from the maximum lands on 1, so 0 is never an id.
TEST(SimConnectWire, PacketIdsSkipZeroOnWrap) {
    EXPECT_EQ(nextPacketId(0), 1u);
    EXPECT_EQ(nextPacketId(41), 42u);
    EXPECT_EQ(nextPacketId(4294967295u), 1u);
}

TEST(SimConnectWire, ClientMessagesHaveTheirFixedSizesAndHeader) {
    InitPosition p;
    uint8_t data[64] = {};
    struct Case {
        std::optional<ClientBody> body;
        uint32_t size;
        uint32_t function;
    } cases[] = {
        {openBody("Larkspan_P3D"), 296, 0x01},
        {mapClientEventBody(220, "GEAR_SET"), 276, 0x04},
        {transmitClientEventBody(1000, 218, 3072, 301, 0), 36, 0x05},
        {addClientEventToGroupBody(301, 208, true), 28, 0x07},
        {setGroupPriorityBody(301, 1), 24, 0x09},
        {addToDataDefinitionBody(402, "Plane Latitude", "degree", DataType::Float64, 0, kUnused), 544, 0x0C},
        {requestDataOnSimObjectBody(109, 403, 0, Period::Once, 0, 0, 0, 0), 48, 0x0E},
        {requestDataOnSimObjectTypeBody(101, 404, 20000, ObjectType::Aircraft), 32, 0x0F},
        {setDataOnSimObjectBody(402, 1000, 0, 0, 64, data), 100, 0x10},
        {subscribeToSystemEventBody(201, "Sim"), 276, 0x17},
        {aiCreateNonAtcAircraftBody("Title", "DLH123", p, 104), 344, 0x29},
        {aiReleaseControlBody(1000, 103), 24, 0x2B},
        {aiRemoveObjectBody(1000, 105), 24, 0x2C},
        {aiSetAircraftFlightPlanBody(1000, "/tmp/1000.pln", 110), 284, 0x2D},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.body.has_value());
        // Every framed message starts with its total size, the value 35, 0xF0000000 plus the
        // function number, and the packet id passed in, 7 here.
        auto m = frameClientMessage(*c.body, 7);
        EXPECT_EQ(m.size(), c.size) << "function " << c.function;
        EXPECT_EQ(get32(&m[0]), c.size);
        EXPECT_EQ(get32(&m[4]), 35u);
        EXPECT_EQ(get32(&m[8]), 0xF0000000u + c.function);
        EXPECT_EQ(get32(&m[12]), 7u);
    }
}

TEST(SimConnectWire, OpenBodyCarriesThePrepar3DTagAndVersion) {
    auto m = frameClientMessage(*openBody("Larkspan_P3D"), 1);
    // The 256-byte name field occupies offsets 16 to 271.
    EXPECT_EQ(getText(&m[16], 256), "Larkspan_P3D");
    const uint8_t tag[4] = {0x00, 0x52, 0x33, 0x50};
    // The tag bytes start at 276, followed by the 32-bit values 5 at 280 and 3 at 284.
    EXPECT_EQ(0, std::memcmp(&m[276], tag, 4));
    EXPECT_EQ(get32(&m[280]), 5u);
    EXPECT_EQ(get32(&m[284]), 3u);
}

TEST(SimConnectWire, CreateBodyPlacesUnalignedPositionAndRequestId) {
    InitPosition p{47.5, 8.25, 1400, 1, 2, 270, 1, 0};
    auto m = frameClientMessage(*aiCreateNonAtcAircraftBody("A320 Swiss", "SWR12", p, 104), 9);
    // The 12-byte callsign field at 272 pushes the first double to 284, off an 8-byte boundary;
    // six doubles run 284 to 331 (heading 270 at 324), then 32-bit fields at 332 and 336 and the
    // request id at 340, giving 344 bytes.
    EXPECT_EQ(getText(&m[16], 256), "A320 Swiss");
    EXPECT_EQ(getText(&m[272], 12), "SWR12");
    EXPECT_DOUBLE_EQ(getF64(&m[284]), 47.5);
    EXPECT_DOUBLE_EQ(getF64(&m[324]), 270.0);
    EXPECT_EQ(get32(&m[332]), 1u);
    EXPECT_EQ(get32(&m[340]), 104u);
}

TEST(SimConnectWire, TextOfTheFieldWidthIsRefused) {
    // A text must be shorter than its field: 255 characters fit the 256 field and 11 fit the
    // 12-byte callsign, while a 260-character plan path is refused.
    EXPECT_TRUE(subscribeToSystemEventBody(1, std::string(255, 'x')).has_value());
    EXPECT_FALSE(subscribeToSystemEventBody(1, std::string(256, 'x')).has_value());
    InitPosition p;
    EXPECT_TRUE(aiCreateNonAtcAircraftBody("t", std::string(11, 'A'), p, 1).has_value());
    EXPECT_FALSE(aiCreateNonAtcAircraftBody("t", std::string(12, 'A'), p, 1).has_value());
    EXPECT_FALSE(aiSetAircraftFlightPlanBody(1, std::string(260, 'p'), 1).has_value());
}

namespace {
// Zero-filled message holding only the size prefix and, when there is room, the id at offset 8.
std::vector<uint8_t> message(uint32_t size, uint32_t id) {
    std::vector<uint8_t> m(size, 0);
    put32(&m[0], size);
    if (size >= 12) put32(&m[8], id);
    return m;
}
}  // namespace

// The four messages total 352 bytes; the first 30 arrive one at a time, crossing the end of the
// first message at 24, and the other 322 arrive in one piece.
TEST(SimConnectWire, FrameCutterCutsSplitAndJoinedMessages) {
    FrameCutter cutter(kDefaultReceiveLimit);
    std::vector<uint8_t> stream;
    for (uint32_t size : {24u, 12u, 308u, 8u}) {
        auto m = message(size, size);
        stream.insert(stream.end(), m.begin(), m.end());
    }
    std::vector<uint32_t> sizes;
    auto sink = [&](std::vector<uint8_t>&& m) { sizes.push_back(static_cast<uint32_t>(m.size())); };
    // One byte at a time, then the rest in one piece: the cut does not depend on the reads.
    for (size_t i = 0; i < 30; ++i) ASSERT_EQ(cutter.feed(&stream[i], 1, sink), FrameCutter::Status::Ok);
    ASSERT_EQ(cutter.feed(&stream[30], stream.size() - 30, sink), FrameCutter::Status::Ok);
    EXPECT_EQ(sizes, (std::vector<uint32_t>{24, 12, 308, 8}));
    // Nothing is held back once the final 8-byte message is cut.
    EXPECT_EQ(cutter.pendingBytes(), 0u);
}

// Sizes 0 and 3 are too small to hold their own prefix and 41089 exceeds the limit, each stopping
// the cutter at once; 41088 is accepted, its body still pending after the 4 prefix bytes.
TEST(SimConnectWire, FrameCutterStopsOnSizesThatCannotBeFramed) {
    auto sink = [](std::vector<uint8_t>&&) {};
    struct Case {
        uint32_t size;
        FrameCutter::Status status;
    } cases[] = {{0, FrameCutter::Status::TooSmall}, {3, FrameCutter::Status::TooSmall},
                 {41089, FrameCutter::Status::TooLarge}, {41088, FrameCutter::Status::Ok}};
    for (const auto& c : cases) {
        FrameCutter cutter(kDefaultReceiveLimit);
        uint8_t head[4];
        put32(head, c.size);
        EXPECT_EQ(cutter.feed(head, 4, sink), c.status) << c.size;
    }
}
