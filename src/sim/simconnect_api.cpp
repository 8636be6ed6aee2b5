/*
 * Implements the SimConnect entry points over a process-wide list of open connections that maps
 * each handle to its Connection. Opening walks the connection plan built from the configuration,
 * makes the first step that connects into a Connection, links it into the list, starts its receive
 * thread and sends the open message. Every later call first looks its handle up in the list and,
 * for a sending call, builds a message body and hands it to Connection::send. Close unlinks the
 * handle before tearing the connection down, so any later call with that handle gets E_FAIL.
 */
#include "sim/simconnect_api.h"

#include "sim/simconnect_connection.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace lks::sc {

namespace {

// Every open connection of the process. Entry points look a handle up here,
// so a stale handle fails cleanly instead of touching freed memory. Neither is
// ever destroyed: a thread still closing a connection while the process ends
// must find them whole.
std::mutex& listMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<std::shared_ptr<Connection>>& connections() {
    static auto* list = new std::vector<std::shared_ptr<Connection>>;
    return *list;
}

// Returns a shared owner, so the connection stays alive for the whole call even if another thread
// closes it meanwhile. A null handle returns before the lock is taken.
std::shared_ptr<Connection> find(HANDLE handle) {
    if (!handle) return nullptr;
    std::lock_guard lock(listMutex());
    for (auto& c : connections())
        if (c.get() == handle) return c;
    return nullptr;
}

// Does nothing for a handle that is not in the list. The Connection itself lives on while its
// receive thread or any caller of find still holds a reference.
void unlink(HANDLE handle) {
    std::lock_guard lock(listMutex());
    auto& list = connections();
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& c) { return c.get() == handle; }), list.end());
}

// The lookup comes first, so a stale handle reports E_FAIL before the body is checked. An empty
// optional from a body builder is reported as E_TEXT_TOO_LONG.
HRESULT sendBody(HANDLE handle, const std::optional<ClientBody>& body) {
    auto c = find(handle);
    if (!c) return E_FAIL;
    if (!body) return E_TEXT_TOO_LONG;
    return c->send(*body);
}

// A null C string becomes an empty view, so body builders never see a null pointer.
std::string_view text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// A busy pipe is retried every 10 ms until pipeBusyWaitMs has passed or cancelled says true; with
// the 5000 ms default that is about 500 tries. The last result is returned even if it is still
// busy. A TCP step makes one try and passes the time-out and the cancel test down to the platform.
platform::ConnectResult attempt(const ConnectAttempt& a, const OpenOptions& options) {
    using clock = std::chrono::steady_clock;
    if (a.transport == Transport::Pipe) {
        auto deadline = clock::now() + std::chrono::milliseconds(options.pipeBusyWaitMs);
        for (;;) {
            platform::ConnectResult r = platform::connectLocalPipe(a.target);
            // The checks come after each try, so there is at least one try even with a zero wait.
            if (!r.busy || clock::now() >= deadline || (options.cancelled && options.cancelled())) return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    auto family = a.transport == Transport::IPv6 ? platform::IpFamily::V6 : platform::IpFamily::V4;
    return platform::connectTcp(family, a.address, a.target, {options.connectTimeoutMs, options.cancelled});
}

}  // namespace

// The first step whose socket is valid wins and no later step is tried. If the open message then
// fails, that error is returned at once without falling back to the rest of the chain.
HRESULT openWithOptions(HANDLE* handle, const char* name, WindowTarget* window, uint32_t userEventWin32,
                        EventHandle* event, const OpenOptions& options) {
    if (!handle || !name) return E_INVALIDARG;
    *handle = nullptr;
    for (const ConnectAttempt& step : connectionPlan(options.config, options.ports)) {
        // Cancellation inside an attempt only ends that attempt. This check then turns it into
        // E_ABORT before the next step; after the last step the result is E_FAIL instead.
        if (options.cancelled && options.cancelled()) return E_ABORT;
        platform::ConnectResult r = attempt(step, options);
        if (!r.socket.valid()) continue;
        // Nagle's algorithm only applies to TCP, so pipes are left alone.
        if (step.transport != Transport::Pipe && options.config.disableNagle) r.socket.setNoDelay(true);
        auto c = std::make_shared<Connection>(std::move(r.socket), step.transport, options.config.receiveLimit,
                                              window, userEventWin32, event);
        {
            // The connection is linked before the open message is sent, because sendBody finds the
            // connection through the list.
            std::lock_guard lock(listMutex());
            connections().push_back(c);
        }
        // The receive thread starts before the open message goes out, so the simulator's reply is
        // queued.
        c->startReceiving();
        HRESULT hr = sendBody(c.get(), openBody(name));
        if (failed(hr)) {
            // The handle is unlinked before the teardown, so no other thread can reach the
            // connection while it closes.
            unlink(c.get());
            c->close();
            return hr;
        }
        *handle = c.get();
        return S_OK;
    }
    // Reached when the plan is empty or no step connected.
    return E_FAIL;
}

HRESULT openCancellable(HANDLE* handle, const char* name, WindowTarget* window, uint32_t userEventWin32,
                        EventHandle* event, uint32_t configIndex, int connectTimeoutMs,
                        std::function<bool()> cancelled) {
    if (!handle || !name) return E_INVALIDARG;
    OpenOptions options;
    // A failed configuration load ends the open before the published ports are read.
    HRESULT hr = loadSimConnectConfig(configIndex, simConnectConfigFolders(), options.config);
    if (failed(hr)) return hr;
    options.ports = readPublishedPorts();
    options.connectTimeoutMs = connectTimeoutMs;
    options.cancelled = std::move(cancelled);
    return openWithOptions(handle, name, window, userEventWin32, event, options);
}

HRESULT SimConnect_Open(HANDLE* handle, const char* name, WindowTarget* window, uint32_t userEventWin32,
                        EventHandle* event, uint32_t configIndex) {
    // A time-out of -1 and no cancel test: each TCP attempt waits as long as the kernel allows.
    return openCancellable(handle, name, window, userEventWin32, event, configIndex, -1, {});
}

// A second close of the same handle finds nothing and returns E_FAIL.
HRESULT SimConnect_Close(HANDLE handle) {
    auto c = find(handle);
    if (!c) return E_FAIL;
    unlink(handle);
    // Sends go out at once, so nothing is left to flush: only the teardown can fail.
    return c->close() ? S_OK : E_FAIL;
}

// Drains the whole queue, including messages that arrive during the loop, and only then reports
// the transport error. Messages queued before a failure are therefore still delivered. With a null
// callback the messages are popped and dropped.
HRESULT SimConnect_CallDispatch(HANDLE handle, DispatchProc callback, void* context) {
    auto c = find(handle);
    if (!c) return E_FAIL;
    std::vector<uint8_t> message;
    while (c->popReceived(message)) {
        // Nothing below a whole header carries meaning.
        if (message.size() > 11 && callback)
            callback(message.data(), static_cast<uint32_t>(message.size()), context);
    }
    return c->transportError();
}

HRESULT SimConnect_GetLastSentPacketID(HANDLE handle, uint32_t* id) {
    auto c = find(handle);
    // A null output pointer is reported as E_FAIL, not E_INVALIDARG.
    if (!c || !id) return E_FAIL;
    *id = c->lastSentPacketId();
    return S_OK;
}

HRESULT SimConnect_MapClientEventToSimEvent(HANDLE handle, uint32_t eventId, const char* eventName) {
    return sendBody(handle, mapClientEventBody(eventId, text(eventName)));
}

HRESULT SimConnect_TransmitClientEvent(HANDLE handle, uint32_t objectId, uint32_t eventId, uint32_t data,
                                       uint32_t groupId, uint32_t flags) {
    return sendBody(handle, transmitClientEventBody(objectId, eventId, data, groupId, flags));
}

HRESULT SimConnect_AddClientEventToNotificationGroup(HANDLE handle, uint32_t groupId, uint32_t eventId,
                                                     bool maskable) {
    return sendBody(handle, addClientEventToGroupBody(groupId, eventId, maskable));
}

HRESULT SimConnect_SetNotificationGroupPriority(HANDLE handle, uint32_t groupId, uint32_t priority) {
    return sendBody(handle, setGroupPriorityBody(groupId, priority));
}

HRESULT SimConnect_AddToDataDefinition(HANDLE handle, uint32_t defineId, const char* datumName,
                                       const char* unitsName, DataType datumType, float epsilon, uint32_t datumId) {
    return sendBody(handle,
                    addToDataDefinitionBody(defineId, text(datumName), text(unitsName), datumType, epsilon, datumId));
}

HRESULT SimConnect_RequestDataOnSimObject(HANDLE handle, uint32_t requestId, uint32_t defineId, uint32_t objectId,
                                          Period period, uint32_t flags, uint32_t origin, uint32_t interval,
                                          uint32_t limit) {
    return sendBody(handle,
                    requestDataOnSimObjectBody(requestId, defineId, objectId, period, flags, origin, interval, limit));
}

HRESULT SimConnect_RequestDataOnSimObjectType(HANDLE handle, uint32_t requestId, uint32_t defineId,
                                              uint32_t radiusMeters, ObjectType type) {
    return sendBody(handle, requestDataOnSimObjectTypeBody(requestId, defineId, radiusMeters, type));
}

HRESULT SimConnect_SetDataOnSimObject(HANDLE handle, uint32_t defineId, uint32_t objectId, uint32_t flags,
                                      uint32_t arrayCount, uint32_t unitSize, const void* data) {
    // A null data pointer is accepted only when there are no bytes to read.
    if (!data && unitSize > 0) return E_INVALIDARG;
    // An arrayCount of 0 counts as one element. With unitSize 8, a count of 0 gives 8 bytes and a
    // count of 3 gives 24. The count is widened before multiplying, so the product cannot wrap in
    // 32 bits.
    size_t bytes = static_cast<size_t>(std::max<uint32_t>(arrayCount, 1)) * unitSize;
    std::span<const uint8_t> payload(static_cast<const uint8_t*>(data), bytes);
    return sendBody(handle, setDataOnSimObjectBody(defineId, objectId, flags, arrayCount, unitSize, payload));
}

HRESULT SimConnect_SubscribeToSystemEvent(HANDLE handle, uint32_t eventId, const char* systemEventName) {
    return sendBody(handle, subscribeToSystemEventBody(eventId, text(systemEventName)));
}

HRESULT SimConnect_AICreateNonATCAircraft(HANDLE handle, const char* containerTitle, const char* tailNumber,
                                          const InitPosition& position, uint32_t requestId) {
    return sendBody(handle, aiCreateNonAtcAircraftBody(text(containerTitle), text(tailNumber), position, requestId));
}

HRESULT SimConnect_AIReleaseControl(HANDLE handle, uint32_t objectId, uint32_t requestId) {
    return sendBody(handle, aiReleaseControlBody(objectId, requestId));
}

HRESULT SimConnect_AIRemoveObject(HANDLE handle, uint32_t objectId, uint32_t requestId) {
    return sendBody(handle, aiRemoveObjectBody(objectId, requestId));
}

HRESULT SimConnect_AISetAircraftFlightPlan(HANDLE handle, uint32_t objectId, const char* flightPlanPath,
                                           uint32_t requestId) {
    return sendBody(handle, aiSetAircraftFlightPlanBody(objectId, text(flightPlanPath), requestId));
}

// An unknown handle reports Pipe.
Transport connectedTransport(HANDLE handle) {
    auto c = find(handle);
    return c ? c->transport() : Transport::Pipe;
}

std::string peerAddress(HANDLE handle) {
    auto c = find(handle);
    // Empty for an unknown handle and for a pipe connection.
    return c && c->transport() != Transport::Pipe ? c->peerAddress() : std::string();
}

uint32_t receiveLimit(HANDLE handle) {
    auto c = find(handle);
    // 0 for an unknown handle.
    return c ? c->receiveLimit() : 0;
}

void setLastPacketIdForTest(HANDLE handle, uint32_t id) {
    // An unknown handle is ignored without error.
    if (auto c = find(handle)) c->setLastPacketId(id);
}

}  // namespace lks::sc
