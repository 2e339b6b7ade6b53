#pragma once
/// One CANopen node of the system on one CAN adapter: its object dictionary, its protocol services (NMT, PDO, SDO,
/// layer setting, TIME, SYNC), the state filter that lets through only what the node's network state allows, the
/// dispatch of received frames to the first service that takes them, and the one filtered way to send.
///
/// Threads: frames arrive on the adapter's receive thread (`dll_on_candata`); the services' own threads and any
/// application thread send through `send`. The own network state is an atomic word, written by the NMT service and
/// read by the filter on every frame. The services are made at construction, constructed once by `construct`, and
/// started and stopped by the CANopen driver's thread; they are not replaced while frames flow, except by
/// `reinitNmt`, which the driver layer calls before the node starts.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "canopen/can/ican.h"
#include "canopen/dictionary/object_dictionary.h"
#include "canopen/node/node_state.h"
#include "canopen/sdo/cano_sdo.h"
#include "kernel/sync/event.h"

namespace canopen {

class ICanopen;
class CCanoNmt;
class CCanoPdo;
class CCanoLss;
class CCanoTime;
class CCanoSync;

class CCanoStack final : public IDllConsumer, public ISdoStack {
public:
    /// Builds the empty dictionary and the services; reads nothing yet.
    /// @param adapter        deleted with the stack unless `sharedAdapter`
    /// @param tpdoPriority   priority of the service threads
    /// @param sharedAdapter  the stack neither opens, starts, stops nor deletes the adapter
    CCanoStack(ICan* adapter, NodeConfig config, NodeIdentity identity, std::string dictionaryPath, int tpdoPriority,
               std::string name, bool sharedAdapter);
    /// Withdraws the stack from its adapter, so that no frame reaches it afterwards, stops the services' threads,
    /// then deletes the services and the adapter it owns.
    ~CCanoStack() override;
    CCanoStack(const CCanoStack&) = delete;
    CCanoStack& operator=(const CCanoStack&) = delete;

    /// Loads the dictionary, takes the node number from object 0x1004, opens the adapter and constructs the services
    /// in the order NMT, PDO, SDO, LSS, consumer registration, TIME, SYNC. A failure is a kernel::Error: its own text
    /// from the dictionary reader and the services, else "Error in <step>" of the step that failed.
    void construct(ICanopen* owner);
    /// Without a successful construction: nothing. Else the adapter (unless shared), then NMT, PDO, SDO, SYNC.
    void start();
    /// The adapter (unless shared), then NMT, PDO, SDO, SYNC; always carried out.
    void stop();
    /// Stops, then ends and joins the threads of NMT, PDO and SYNC; the services stay, parked.
    void shutdown();
    /// Replaces the NMT service by a newly constructed, stopped one with the given configuration.
    void reinitNmt(const NodeConfig& config);

    /// The receive entry, on the adapter's receive thread.
    void dll_on_candata(const CanObj& frame, const CCanSettings& settings) override;

    /// Sends a frame unless the state filter refuses its identifier in the present state.
    /// @param flag  passed to the adapter
    bool send(const CanObj& frame, int flag) override;

    /// Every SYNC, seen or produced: the PDOs' SYNC processing while operational, then the waiters are released.
    void onSync();
    /// Waits for the next SYNC. @param seconds  negative: without limit. @return whether it came
    bool waitSync(double seconds);

    /// Whether a frame with this identifier may pass in this state, received or sent.
    bool isAllowed(CanId id, std::uint32_t state) const;

    std::uint32_t state() const { return _state.load(std::memory_order_acquire); }
    /// Stores the own state; the NMT service's setters alone call it, after their log line.
    void storeState(std::uint32_t state) { _state.store(state, std::memory_order_release); }
    /// The own node number: object 0x1004, read each time; the configured number when it cannot be read.
    std::uint32_t nodeId() const;

    /// The text views of the service screens: 1 state, 2 traffic, 3 adapter status, 4 and 5 the dictionary's TPDOs
    /// and RPDOs, 6 and 7 the PDO service's, 8 NMT, 9, 11 and 12 the serial numbers, software versions and device
    /// names of the known nodes (read by SDO); anything else is empty.
    void info(std::string& text, int view, int level, bool reset);

    bool isConstructed() { return _constructed.test(); }
    ICan* adapter() const { return _adapter; }
    const std::string& name() const override { return _name; }
    const NodeConfig& config() const { return _config; }
    const NodeIdentity& identity() const { return _identity; }
    int priority() const override { return _priority; }
    ICanopen* owner() const { return _owner; }
    CObjectDictionary& dictionary() override { return _dictionary; }
    const CObjectDictionary& dictionary() const { return _dictionary; }
    CCanoNmt& nmt() { return *_nmt; }
    CCanoPdo& pdo() { return *_pdo; }
    CCanoSdo& sdo() { return *_sdo; }
    CCanoTime& time() { return *_time; }
    CCanoSync& sync() { return *_sync; }

private:
    /// The value of a 32-bit COB-ID object, or nothing when the dictionary lacks it.
    bool _readCobId(std::uint32_t index, std::uint32_t& value) const;
    void _dispatch(const CanObj& frame);
    void _nodeLines(std::string& text, int view);

    NodeConfig _config;
    NodeIdentity _identity;
    std::string _dictionaryPath;
    bool _sharedAdapter;
    ICan* _adapter;
    std::unique_ptr<ICan> _ownedAdapter;
    bool _registered = false;
    CObjectDictionary _dictionary;
    int _priority;
    os::CEvent _syncEvent{false, "CanoStackSync"};
    os::CEvent _constructed{false, "CanoStackConstructed"};
    std::atomic<std::uint32_t> _state{stateNumber(CanOpenState::Bootup)};
    ICanopen* _owner = nullptr;
    std::string _name;
    std::unique_ptr<CCanoNmt> _nmt;
    std::unique_ptr<CCanoPdo> _pdo;
    std::unique_ptr<CCanoSdo> _sdo;
    std::unique_ptr<CCanoLss> _lss;
    std::unique_ptr<CCanoTime> _time;
    std::unique_ptr<CCanoSync> _sync;
};

}  // namespace canopen
