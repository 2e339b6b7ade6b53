#pragma once
/// The PDO service of one node: its transmit PDOs (when each goes out: SYNC, remote request, new data, event timer,
/// inhibit time; how its frame is packed from its data bytes and mapped objects) and its receive PDOs (delivery to
/// their listeners and mapped objects), built from the node's dictionary when the stack is constructed.
///
/// Threads: the tables are filled and the PDOs enabled while the stack is constructed; afterwards they do not change.
/// Transmit decisions and transmissions of one TPDO run under its `_lock`; they come from the receive thread (SYNC,
/// remote requests), the SYNC producer, the timer process and the callers of `put`. A reception runs on the receive
/// thread under the RPDO's `_lock`, which a reader of its data takes too; listeners are called after the lock is
/// released. The receive filter has its own lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "canopen/can/can_types.h"
#include "canopen/pdo/pdo.h"
#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/util/listener_list.h"
#include "platform/sync.h"

namespace canopen {

/// Told of a received PDO: the address is {communication index, sub-index -1}.
class IPdoListener {
public:
    virtual ~IPdoListener() = default;
    virtual void onPdo(const CanObjAddr* address) = 0;
};

/// Listeners without duplicates; safe against removal during a notification.
class CListenerList {
public:
    /// Appends unless present.
    void addUnique(IPdoListener* listener) { _list.add(listener); }
    void remove(IPdoListener* listener) { _list.remove(listener); }
    void notify(const CanObjAddr& address) {
        _list.notify([&](IPdoListener& listener) { listener.onPdo(&address); });
    }
    bool contains(IPdoListener* listener) const { return _list.contains(listener); }
    std::size_t size() const { return _list.size(); }

private:
    util::ListenerList<IPdoListener> _list;
};

/// The sub-index of an address that names a whole PDO.
constexpr std::uint32_t kWholePdo = 0xFFFFFFFF;

/// The communication indexes of the receive and the transmit PDOs.
constexpr std::uint32_t kFirstRpdo = 0x1400;
constexpr std::uint32_t kLastRpdo = 0x15FF;
constexpr std::uint32_t kFirstTpdo = 0x1800;
constexpr std::uint32_t kLastTpdo = 0x19FF;

/// The PDOs of one range of communication indexes by their index: one read in place of a walk through the nodes of
/// the table's map, which the drivers' `putTpdo` and `readRpdo` do many times a second. Filled as the map is, while
/// the stack is constructed; the map owns the PDOs.
template <class P, std::uint32_t First, std::uint32_t Last>
class PdoSlots {
public:
    P* find(std::uint32_t index) const { return index >= First && index <= Last ? _slots[index - First] : nullptr; }
    void put(std::uint32_t index, P* pdo) {
        if (index >= First && index <= Last) _slots[index - First] = pdo;
    }

private:
    std::array<P*, Last - First + 1> _slots{};
};

class CTPdoList;

class CTPdo final : public CPdo {
public:
    /// Called with 1 after a transmission of the data given with it.
    using SentCallback = void (*)(int);
    static constexpr std::uint32_t kMaxSyncCount = 240;

    CTPdo(CCanoStack& owner, CTPdoList& table, std::uint32_t commIndex);

    void enable() override;
    void disable() override;
    void checkMapping() override;

    /// New data and an immediate transmit decision. Throws "Invalid PDO size" for another size (nothing changes).
    void put(const std::uint8_t* bytes, std::int32_t size, SentCallback callback);
    /// New data; the next SYNC, remote request or event timer sends it.
    void write(const std::uint8_t* bytes, std::int32_t size);
    /// Copies the data bytes (size of them).
    void read(std::uint8_t* buffer) const;
    /// Waits until the PDO has gone out; at once for an invalid one.
    void waitSent();
    bool isSent();

    void onSync();
    void onRemoteRequest();
    void checkEventTimer();
    /// s until the event timer runs out (0 when due), -1 without an event timer.
    double timeToEvent() const;
    /// Whether the flags and the counter ask for a transmission now (never for an invalid PDO).
    bool isDue() const;
    double lastExport() const { return _lastExport.load(); }

private:
    void _decide();
    void _transmit();
    void _packMapped();

    /// Whether the flags and the counter ask for a transmission now.
    bool _due() const;

    CTPdoList& _table;
    // The counter and the flags below are set from any thread and only ever tested, never waited for: atomics, so
    // that the SYNC, which reaches every TPDO ten times a second, takes no lock for a PDO that has nothing to send.
    std::atomic<std::uint32_t> _syncCounter{0};
    std::atomic<bool> _syncSeen{false};
    std::atomic<bool> _remoteRequested{false};
    std::atomic<bool> _timerExpired{false};
    std::atomic<bool> _newData{false};
    os::CEvent _sent{true, "TPdoSent"};
    mutable platform::Mutex _lock{"TPdo"};
    std::atomic<double> _lastExport{0.0};
    SentCallback _sentCallback = nullptr;  ///< guarded by _lock
};

class CRPdoList;

class CRPdo final : public CPdo {
public:
    CRPdo(CCanoStack& owner, CRPdoList& table, std::uint32_t commIndex);

    void enable() override;
    void disable() override;
    void checkMapping() override;

    /// Takes a data frame of at least its size: the data bytes, the listeners, then the mapped objects.
    bool onFrame(const CanObj& frame);
    /// A remote request for the PDO's identifier; nothing for an invalid PDO.
    void request();
    void read(std::uint8_t* buffer) const;
    CListenerList& listeners() { return _listeners; }

private:
    void _unpackMapped(const std::array<std::uint8_t, kMaxSize>& data);

    CRPdoList& _table;
    mutable platform::Mutex _lock{"RPdo"};
    CListenerList _listeners;
};

class CTPdoList {
public:
    static constexpr std::uint32_t kTimerStackSize = 16384;
    /// The timer waits at least this long after a pass that left a due PDO unsent (the sender refused it).
    static constexpr double kMinTimerPause = 0.01;  // s
    static constexpr double kMaxTimerPause = 1.0;   // s

    explicit CTPdoList(CCanoStack& stack);
    ~CTPdoList();

    /// The PDO of a communication index; a new one when `create`, else throws "No TPDO at index".
    CTPdo& get(std::uint32_t index, bool create);
    bool has(std::uint32_t index) const { return _byIndex.count(index) != 0; }
    /// Checks every mapping, then lets the timer run.
    void start();
    /// Parks the timer between two passes.
    void stop();
    /// Stops, then ends and joins the timer's thread; the timer stays.
    void end();
    void onSync();
    bool onRemoteRequest(CanId cobId);
    /// A PDO raised a flag that may make it due: the next SYNC looks at every PDO.
    void notePending() { _maybeDue.store(true); }
    /// Runs every event timer that is due; returns the time to the next one, -1 when there is none.
    double checkEventTimers();
    std::vector<std::uint32_t> indices() const;
    std::string print(bool verbose) const;

    void activate(CTPdo& pdo);
    void deactivate(CTPdo& pdo);

private:
    class Timer;

    void _noteSyncReaders();

    CCanoStack& _stack;
    std::map<std::uint32_t, std::unique_ptr<CTPdo>> _byIndex;
    PdoSlots<CTPdo, kFirstTpdo, kLastTpdo> _slots;
    std::vector<CTPdo*> _active;
    /// An active PDO's decision reads the SYNC counter or flag (types 0-240 and 252); set with `_active`. The type
    /// of a PDO is set before it is enabled.
    bool _syncReaders = false;
    /// A PDO may be due: set by every flag that can make one due, and after a SYNC pass that left one due.
    std::atomic<bool> _maybeDue{true};
    std::map<std::uint32_t, CTPdo*> _byRemoteCobId;
    os::CEvent _run{false, "TPdoTimerRun"};
    std::unique_ptr<Timer> _timer;
};

class CRPdoList {
public:
    explicit CRPdoList(CCanoStack& stack) : _stack(stack) {}

    /// The PDO of a communication index; a new one when `create`, else throws "No RPDO at index".
    CRPdo& get(std::uint32_t index, bool create);
    bool has(std::uint32_t index) const { return _byIndex.count(index) != 0; }
    void start();
    bool onFrame(const CanObj& frame);
    std::vector<std::uint32_t> indices() const;
    std::string print(bool verbose) const;

    void activate(CRPdo& pdo);
    void deactivate(CRPdo& pdo);

private:
    CCanoStack& _stack;
    std::map<std::uint32_t, std::unique_ptr<CRPdo>> _byIndex;
    PdoSlots<CRPdo, kFirstRpdo, kLastRpdo> _slots;
    std::map<std::uint32_t, CRPdo*> _byCobId;
};

class CCanoPdo {
public:
    enum class Kind { Receive, Transmit };

    explicit CCanoPdo(CCanoStack& stack);
    ~CCanoPdo();

    /// Builds every PDO of 0x1400..0x15FF and 0x1800..0x19FF; the first failure ends it.
    void construct();
    void start();
    void stop();
    /// Stops, then ends the transmit timer's thread.
    void end();
    void onSync();
    bool onFrame(const CanObj& frame);

    /// Reads one PDO's communication and mapping records; nothing when neither exists. Every failure is
    /// "Error in CCanoPdo::InitOdPDO()" after a line naming the PDO.
    void InitOdPDO(std::uint32_t commIndex, std::uint32_t mapIndex, Kind kind);

    /// Appends identifiers to the receive filter (repeated ones too); while it is empty every RPDO is taken.
    void addRpdoFilter(const std::vector<std::uint32_t>& cobIds);
    void clearRpdoFilter();

    std::string printTpdos(bool verbose) const { return _tpdos.print(verbose); }
    std::string printRpdos(bool verbose) const { return _rpdos.print(verbose); }

    CTPdoList& tpdos() { return _tpdos; }
    CRPdoList& rpdos() { return _rpdos; }

private:
    void _configure(CPdo& pdo, std::uint32_t commIndex, std::uint32_t mapIndex);
    bool _passesFilter(CanId id) const;

    CCanoStack& _stack;
    CTPdoList _tpdos;
    CRPdoList _rpdos;
    mutable platform::Mutex _filterLock{"RPdoFilter"};
    std::vector<std::uint32_t> _receiveFilter;
    std::atomic<bool> _filtering{false};
};

}  // namespace canopen
