#pragma once
// The client side of SimConnect under its published entry point names. Every
// call reports by HRESULT and never throws. A connection runs one receive
// thread that cuts what the simulator sends into messages and queues them;
// SimConnect_CallDispatch hands the queue to a callback on the caller's thread.
#include "sim/simconnect_config.h"
#include "sim/simconnect_wire.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace lks::sc {

class Connection;
using HANDLE = Connection*;

// Stands for the window handle given at open time: receives the user message
// number each time a message is queued and when the connection ends.
class WindowTarget {
public:
    virtual ~WindowTarget() = default;
    virtual void postUserMessage(uint32_t message) = 0;
};

// Stands for a Win32 auto-reset event handle.
class EventHandle {
public:
    void set() {
        {
            std::lock_guard lock(mutex_);
            signalled_ = true;
        }
        cv_.notify_all();
    }
    // True when signalled before the deadline; resets the signal.
    bool waitUntil(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        bool got = cv_.wait_until(lock, deadline, [&] { return signalled_; });
        signalled_ = false;
        return got;
    }
    bool waitFor(std::chrono::milliseconds timeout) { return waitUntil(std::chrono::steady_clock::now() + timeout); }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

// Receives one message: its bytes (12-byte header first) and size.
using DispatchProc = void (*)(const uint8_t* data, uint32_t size, void* context);

HRESULT SimConnect_Open(HANDLE* handle, const char* name, WindowTarget* window, uint32_t userEventWin32,
                        EventHandle* event, uint32_t configIndex);
HRESULT SimConnect_Close(HANDLE handle);
HRESULT SimConnect_CallDispatch(HANDLE handle, DispatchProc callback, void* context);
HRESULT SimConnect_GetLastSentPacketID(HANDLE handle, uint32_t* id);

HRESULT SimConnect_MapClientEventToSimEvent(HANDLE handle, uint32_t eventId, const char* eventName);
HRESULT SimConnect_TransmitClientEvent(HANDLE handle, uint32_t objectId, uint32_t eventId, uint32_t data,
                                       uint32_t groupId, uint32_t flags);
HRESULT SimConnect_AddClientEventToNotificationGroup(HANDLE handle, uint32_t groupId, uint32_t eventId,
                                                     bool maskable);
HRESULT SimConnect_SetNotificationGroupPriority(HANDLE handle, uint32_t groupId, uint32_t priority);
HRESULT SimConnect_AddToDataDefinition(HANDLE handle, uint32_t defineId, const char* datumName,
                                       const char* unitsName, DataType datumType, float epsilon, uint32_t datumId);
HRESULT SimConnect_RequestDataOnSimObject(HANDLE handle, uint32_t requestId, uint32_t defineId, uint32_t objectId,
                                          Period period, uint32_t flags, uint32_t origin, uint32_t interval,
                                          uint32_t limit);
HRESULT SimConnect_RequestDataOnSimObjectType(HANDLE handle, uint32_t requestId, uint32_t defineId,
                                              uint32_t radiusMeters, ObjectType type);
// Sends max(arrayCount, 1) * unitSize bytes of `data`.
HRESULT SimConnect_SetDataOnSimObject(HANDLE handle, uint32_t defineId, uint32_t objectId, uint32_t flags,
                                      uint32_t arrayCount, uint32_t unitSize, const void* data);
HRESULT SimConnect_SubscribeToSystemEvent(HANDLE handle, uint32_t eventId, const char* systemEventName);
HRESULT SimConnect_AICreateNonATCAircraft(HANDLE handle, const char* containerTitle, const char* tailNumber,
                                          const InitPosition& position, uint32_t requestId);
HRESULT SimConnect_AIReleaseControl(HANDLE handle, uint32_t objectId, uint32_t requestId);
HRESULT SimConnect_AIRemoveObject(HANDLE handle, uint32_t objectId, uint32_t requestId);
HRESULT SimConnect_AISetAircraftFlightPlan(HANDLE handle, uint32_t objectId, const char* flightPlanPath,
                                           uint32_t requestId);

// ---- below the published surface: what SimConnect_Open is made of, for tests ----
struct OpenOptions {
    SimConnectConfig config;
    PublishedPorts ports;
    // How long a busy pipe is waited for before the chain moves on.
    int pipeBusyWaitMs = 5000;
    // How long one TCP attempt may take; -1 leaves it to the kernel.
    int connectTimeoutMs = -1;
    // Asked while an attempt waits; true ends the open at once with E_ABORT.
    std::function<bool()> cancelled;
};
HRESULT openWithOptions(HANDLE* handle, const char* name, WindowTarget* window, uint32_t userEventWin32,
                        EventHandle* event, const OpenOptions& options);
// SimConnect_Open with a time-out for each TCP attempt and a way to give up.
HRESULT openCancellable(HANDLE* handle, const char* name, WindowTarget* window, uint32_t userEventWin32,
                        EventHandle* event, uint32_t configIndex, int connectTimeoutMs,
                        std::function<bool()> cancelled);
// The numeric address of the simulator's end of a TCP connection; empty for the pipe.
std::string peerAddress(HANDLE handle);
// Which step of the chain the connection took (valid handles only).
Transport connectedTransport(HANDLE handle);
uint32_t receiveLimit(HANDLE handle);
// Moves the packet counter, so a test can watch it wrap.
void setLastPacketIdForTest(HANDLE handle, uint32_t id);

}  // namespace lks::sc
