/*
 * Announces what the train is approaching (stations, lower speed limits, "Понаб" posts, level
 * crossings) and changes of the cab light, as a screen message, a sound or both. A periodic step
 * on its own thread compares the train's coordinate with the next object of each kind, kept in
 * `_objects`, and looks up the following one once an object has been dealt with. Sensor callbacks
 * only queue a code, which the next step handles before the objects. `_lock` guards the remembered
 * objects between the step, `init` and `setActive`. The `informer` functions work on one shared
 * instance and, apart from `init`, do nothing or return false while there is none.
 */
#include "controller/tasks/informer.h"

#include <cmath>
#include <memory>

#include "facades/controller.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "platform/thread.h"
#include "sensors/sensors.h"

namespace controller {

namespace {
constexpr int kPriority = 0;
constexpr std::uint32_t kStackSize = 24576;  // bytes
constexpr std::int32_t kProcessId = 4;
constexpr double kActiveSlice = 1.0;            // s
constexpr double kLimitAttention = 20.0 / 3.6;  // m/s
constexpr double kNextObject = 100.0;           // m past an announced post or crossing
constexpr double kNextLimit = 10.0;             // m
constexpr std::size_t kStationName = 10;        // characters
constexpr int kNoSound = -1;
constexpr int kCabLightChanged = 1;
constexpr int kCoordinateSet = 2;
}  // namespace

Informer::Informer(Neighbours& world)
    : DiscrProcess(kPriority, "Informer", kPeriod, kStackSize, kProcessId), _world(world) {}

Informer::~Informer() {
    // Unregistering comes first, so that the sensors no longer hold this listener while the thread
    // is being ended. Without a completed `init` there is nothing to remove.
    if (_registered) {
        sensors::dps::removeListener(this);
        sensors::alsn::removeListener(this);
    }
    stop();
    _eventActive.set();  // a step waiting to be switched on ends at once
    join(-1.0);
}

void Informer::init() {
    os::Lock lock(_lock);
    _refresh();
    sensors::dps::addListener(this);
    sensors::alsn::addListener(this);
    _registered = true;
    _initialised = true;
}

void Informer::setActive(bool on) {
    if (!on) {
        _eventActive.reset();
        return;
    }
    // Switching on twice keeps the remembered objects; only a change from off to on looks them up
    // anew.
    if (_eventActive.test()) return;
    {
        // The train may have moved while the task was off, so the objects are renewed before the
        // event lets a step run.
        os::Lock lock(_lock);
        _refresh();
    }
    _eventActive.set();
}

// Takes no lock, so the sensor's thread does not wait for a step that is busy announcing.
void Informer::onSensorEvent(int code) {
    _events.tryPut(code);
}

void Informer::code() {
    // Waiting in slices of 1 s lets a switched-off task notice a stop request even if nobody sets
    // the event.
    while (!_eventActive.waitFor(kActiveSlice))
        if (isStopRequested()) return;
    if (isStopRequested()) return;
    check();
}

void Informer::check() {
    os::Lock lock(_lock);
    if (!_initialised) return;
    // A failed announcement costs that announcement only: the step goes on, and so does the next one.
    try {
        // The inner try keeps a failed sensor event from skipping the object check of the same
        // step.
        try {
            _handleEvent();
        } catch (const std::exception& e) {
            logs::get(logs::App) << "Informer EXCEPTION (SensorEvent) :" << e.what() << std::endl;
        } catch (...) {
            platform::rethrowIfCancelled();
            logs::get(logs::App) << "Informer EXCEPTION (SensorEvent) UNKNOWN" << std::endl;
        }
        _checkObjects();
    } catch (const std::exception& e) {
        logs::get(logs::App) << "Informer:: EXCEPTION :" << e.what() << std::endl;
    } catch (...) {
        platform::rethrowIfCancelled();
        logs::get(logs::App) << "Informer:: Unknown EXCEPTION !" << std::endl;
    }
}

void Informer::_refresh() {
    const double x = _world.x();
    _objects = {};
    _objects.station = _world.stationAhead(x);
    _objects.vlim = _world.limitAfter(x);
    _objects.ponabX = _world.ponabAhead(x);
    _objects.pereezdX = _world.pereezdAhead(x);
}

// The message depends on the show-messages switch, the sound does not; a negative `sound` such as
// `kNoSound` plays nothing.
void Informer::_announce(const std::string& text, int sound) {
    if (_showMessages.load()) _world.message(" Внимание "_cp, text, 4, 1, 1, 0);
    if (sound >= 0) _world.play(static_cast<ui::Sound>(sound));
}

// Takes at most one queued code per step; further ones wait for the following steps.
void Informer::_handleEvent() {
    int code = 0;
    if (!_events.tryGet(code)) return;
    if (code == kCoordinateSet) {
        _refresh();
        return;
    }
    if (code != kCabLightChanged) return;
    ui::Sound sound;
    switch (_world.light()) {
        case sensors::alsn::White:
            sound = ui::Sound::White;
            break;
        case sensors::alsn::RedYellow:
            sound = ui::Sound::Red;
            break;
        case sensors::alsn::Yellow:
            sound = ui::Sound::Yellow;
            break;
        // Any other light is passed over without message or sound.
        default:
            return;
    }
    _announce(std::string("Светофор: "_cp) + _world.lightStatusText() + " ", static_cast<int>(sound));
}

void Informer::_checkObjects() {
    const double x = _world.x();
    // A step backwards, a leap beyond `kJump` or the first step (negative `_lastX`) makes the
    // remembered objects useless, so all are looked up again.
    if (x < _lastX || x - _lastX > kJump || _lastX < 0.0) _refresh();
    _lastX = x;

    if (!_objects.station.found) _objects.station = _world.stationAhead(x);
    if (_objects.station.found && _isNear(_objects.station.x, x)) {
        if (_objects.station.x < x) {
            _objects.station = _world.stationAhead(x);
            // Passing the station arms the next announcement; until then the flag keeps the same
            // station from being announced at every step.
            _stationArmed = true;
        } else if (_stationArmed) {
            _announce(std::string("станция "_cp) + _objects.station.name.substr(0, kStationName), kNoSound);
            _stationArmed = false;
        }
    }

    if (_objects.vlim.found && _isNear(_objects.vlim.begin, x)) {
        const double limit = _objects.vlim.vel;
        // Speaks up only if the coming limit is below the one in force and the train is less than
        // 20 km/h under it: for a limit of 60 km/h, from just above 40 km/h.
        if (_world.velLimBrake(x) > limit && _world.v() + kLimitAttention > limit)
            _announce(std::string("ограничение: "_cp) +
                          std::to_string(static_cast<long long>(std::trunc(limit * 3.6))) + std::string("  км/ч"_cp),
                      static_cast<int>(ui::Sound::SpeedLimit));
        // Moves on even when nothing was announced, so each limit is judged once. Searching from
        // 10 m past its beginning avoids finding it again.
        _objects.vlim = _world.limitAfter(_objects.vlim.begin + kNextLimit);
    }

    // A coordinate of 0.0 means that there is no such object ahead.
    if (_objects.ponabX != 0.0 && _isNear(_objects.ponabX, x)) {
        _announce(std::string("Понаб"_cp), kNoSound);
        _objects.ponabX = _world.ponabAhead(_objects.ponabX + kNextObject);
    }
    if (_objects.pereezdX != 0.0 && _isNear(_objects.pereezdX, x)) {
        _announce(std::string("Переезд"_cp), static_cast<int>(ui::Sound::LevelCrossing));
        _objects.pereezdX = _world.pereezdAhead(_objects.pereezdX + kNextObject);
    }
}

namespace {
std::unique_ptr<Informer>& instance() {
    static std::unique_ptr<Informer> informer;
    return informer;
}
}  // namespace

}  // namespace controller

namespace informer {
// A repeated call leaves the existing instance as it is and ignores its `sink`. The thread is not
// started here; that takes `start`.
void init(IProcessListener* sink) {
    auto& i = controller::instance();
    if (i) return;
    i = std::make_unique<controller::Informer>();
    i->addListener(sink);
    i->init();
}
void start() {
    if (auto& i = controller::instance()) i->start();
}
void setActive(bool on) {
    if (auto& i = controller::instance()) i->setActive(on);
}
bool isActive() {
    auto& i = controller::instance();
    return i && i->isActive();
}
void setShowMessages(bool on) {
    if (auto& i = controller::instance()) i->setShowMessages(on);
}
bool isShowMessages() {
    auto& i = controller::instance();
    return i && i->isShowMessages();
}
// Runs the destructor, which blocks until the thread has ended; `init` can then create a new
// instance.
void destroy() {
    controller::instance().reset();
}
}  // namespace informer
