#pragma once
/// The SDO service of one CANopen node: it takes the SDO parameters from the node's own dictionary (the server's
/// COB-IDs in 0x1200, the client entries in 0x1280 to 0x12FF), owns the SDO server, keeps one busy lock per server
/// node for the client transfers, and hands every received SDO frame to the transfer endpoints that wait for it.
///
/// Threads: `onCanFrame` runs on the adapter's receive thread; endpoints register and unregister from the client
/// callers' threads and, for the server, while the node is built. The handlers are a listener list, so once an
/// endpoint has unregistered no frame reaches it. The client entries and busy locks are made by `construct` and only
/// read afterwards.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "canopen/can/can_types.h"
#include "canopen/dictionary/object_dictionary.h"
#include "kernel/sync/mutex.h"
#include "kernel/util/listener_list.h"

namespace canopen {

class CSdoCobHandler;
class CCanoSdoServer;

/// What the SDO layer uses of its stack instance.
class ISdoStack {
public:
    virtual CObjectDictionary& dictionary() = 0;
    /// The node's filtered send. @return false when the frame was refused or not handed over
    virtual bool send(const CanObj& frame, int flag) = 0;
    /// The stack's name: the server's thread is named after it.
    virtual const std::string& name() const = 0;
    /// The priority number of the node's service threads.
    virtual int priority() const = 0;

protected:
    ~ISdoStack() = default;
};

/// One client SDO channel of the node's dictionary (object 0x1280 + n). The COB-IDs are used whole: the flag bits of
/// the standard are not read.
struct SdoClientEntry {
    CanId rxCobId;           ///< sub-index 2: server to client
    CanId txCobId;           ///< sub-index 1: client to server
    std::uint32_t node = 0;  ///< sub-index 3: the server's node number
};

class CCanoSdo {
public:
    static constexpr std::uint32_t kServerParameters = 0x1200;
    static constexpr std::uint32_t kFirstClient = 0x1280;
    static constexpr std::uint32_t kLastClient = 0x12FF;
    static constexpr std::uint32_t kNodeNumber = 0x1004;

    explicit CCanoSdo(ISdoStack& stack);
    /// The server must have stopped.
    ~CCanoSdo();
    CCanoSdo(const CCanoSdo&) = delete;
    CCanoSdo& operator=(const CCanoSdo&) = delete;

    /// Reads the parameters, makes the server (its endpoint registers at once) and the client entries with their busy
    /// locks. Once. A missing object fails with the dictionary's error.
    void construct();
    /// Starts the server's thread; also after a stop. A run-time check failure before `construct`.
    void start();
    /// Asks the server to stop and ends its thread (after its transfer, at most 5 s). A run-time check failure
    /// before `construct`.
    void stop();

    /// A received frame, on the receive thread. @return true when an endpoint took it (also when its queue was full)
    bool onCanFrame(const CanObj& frame);

    /// The entry of the lowest index for that server node; all zeros when there is none.
    SdoClientEntry findClient(std::uint32_t node) const;
    /// The node's busy lock, or null for a node without client entry.
    os::CMutex* busyLock(std::uint32_t node);

    bool isConstructed() const { return _constructed; }
    std::uint32_t nodeId() const { return _nodeId; }
    CanId serverRxCobId() const { return _serverRx; }
    CanId serverTxCobId() const { return _serverTx; }
    const std::vector<SdoClientEntry>& clients() const { return _clients; }
    ISdoStack& stack() const { return _stack; }

    /// Used by the endpoints' constructors and destructors.
    void registerHandler(CSdoCobHandler* handler) { _handlers.add(handler); }
    void unregisterHandler(CSdoCobHandler* handler) { _handlers.remove(handler); }

private:
    void _requireConstructed() const;
    /// Logs a frame on an SDO COB-ID that no endpoint waits for.
    void _logUnrequested(const CanObj& frame) const;

    ISdoStack& _stack;
    bool _constructed = false;
    CanId _serverRx;
    CanId _serverTx;
    std::uint32_t _nodeId = 0;
    std::vector<SdoClientEntry> _clients;
    std::map<std::uint32_t, std::unique_ptr<os::CMutex>> _busyLocks;
    util::ListenerList<CSdoCobHandler> _handlers;
    std::unique_ptr<CCanoSdoServer> _server;
};

}  // namespace canopen
