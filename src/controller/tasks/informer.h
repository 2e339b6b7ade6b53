#pragma once
/// Tells the driver what lies just ahead on the route and what the cab signal has just changed to: a station, a
/// speed limit that calls for attention, a hot-box detector post, a level crossing, and the white, red-yellow and
/// yellow lights. Its own thread steps every 2 s while it is on; the sensors' threads only queue their event codes.
/// `_lock` guards the objects ahead and the step's memory.
#include <atomic>
#include <string>

#include "controller/core/neighbours.h"
#include "kernel/process/process.h"
#include "kernel/sync/bounded_queue.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"

namespace controller {

class Informer final : public DiscrProcess, public sensors::ISensorListener {
public:
    static constexpr double kPeriod = 2.0;       // s
    static constexpr double kNear = 700.0;       // m: c - x + 10 m below it counts as near
    static constexpr double kJump = 200.0;       // m between two checks
    static constexpr std::uint32_t kQueue = 10;  // event codes

    explicit Informer(Neighbours& world = neighbours());
    ~Informer() override;

    /// Takes the objects ahead and registers with the speed and cab-signal sensors.
    void init();
    void setActive(bool on);
    bool isActive() { return _eventActive.test(); }
    void setShowMessages(bool on) { _showMessages.store(on); }
    bool isShowMessages() const { return _showMessages.load(); }
    /// Queues the code without waiting; a full queue drops it.
    void onSensorEvent(int code) override;
    /// One step once switched on: one queued event, then the objects ahead.
    void check();

protected:
    void code() override;

private:
    struct Objects {
        storage::stations::elem station;
        storage::vlims::elem vlim;
        double ponabX = 0.0;    // m, 0 none
        double pereezdX = 0.0;  // m, 0 none
    };
    void _refresh();
    void _handleEvent();
    void _checkObjects();
    bool _isNear(double c, double x) const { return c - x + 10.0 < kNear; }
    void _announce(const std::string& text, int sound);

    Neighbours& _world;
    os::CMutex _lock{"Informer"};
    os::CEvent _eventActive{false, "EventActive"};
    CBoundedQueue<int> _events{kQueue};
    std::atomic<bool> _showMessages{false};
    bool _initialised = false;
    bool _registered = false;
    Objects _objects;
    double _lastX = -1.0;  // m, the previous check's coordinate
    bool _stationArmed = true;
};

}  // namespace controller
