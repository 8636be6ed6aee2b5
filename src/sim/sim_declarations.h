#pragma once
// The system events, data definitions and client events the program
// declares on every new connection, in the order it declares them.
#include "sim/simconnect_api.h"

namespace lks::sim {

struct DatumDeclaration {
    uint32_t defineId;
    const char* name;
    const char* units;
    sc::DataType type;
};

struct NamedId {
    uint32_t id;
    const char* name;
};

extern const NamedId kSystemEvents[6];
extern const DatumDeclaration kDataDefinitions[];
extern const size_t kDataDefinitionCount;
extern const NamedId kClientEvents[17];
extern const uint32_t kGroupEventOrder[16];

// Sends every declaration; the first failure ends it with that HRESULT.
sc::HRESULT declareEverything(sc::HANDLE handle);

}  // namespace lks::sim
