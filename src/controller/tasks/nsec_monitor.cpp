/*
 * Keeps one neutral section at a time and measures the train against it step by step. A search
 * step loads the section and re-arms three one-shot prompts; later steps use up the first two
 * before the section begins and the third behind its end once the voltage is back. The section is
 * dropped 700 m behind its end, after a jump back or on a new route, and a new search follows.
 * Other threads touch the two atomic flags; the remaining state belongs to the stepping thread.
 */
#include "controller/tasks/nsec_monitor.h"

#include "controller/logic/driving_logic.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"

namespace controller {

namespace {
constexpr int kPriority = 0;
constexpr std::uint32_t kStackSize = 16384;  // bytes
// Larger than both time limits, so at a standstill the distances alone decide the prompts.
constexpr double kNoTime = 86400.0;          // s: no arrival while standing
constexpr double kSearchMargin = 100.0;      // m behind the back-off
constexpr std::uint8_t kQuietPopups = 64;
}  // namespace

NSecMonitor::NSecMonitor(Neighbours& world)
    : DiscrProcess(kPriority, "NSecMonitor", kPeriod, kStackSize), _world(world) {}

NSecMonitor::~NSecMonitor() {
    // The thread runs code() on this object's members, so it has to end before they are destroyed.
    stop();
    join(-1.0);
}

void NSecMonitor::_popup(std::string_view caption, std::string_view text) {
    _world.message(caption, text, 5, 0, (_world.userMode() & kQuietPopups) != 0 ? 0 : 1, 0);
}

void NSecMonitor::_log(const char* what, double x, double v, double dx, double dt) {
    logs::get(logs::Drv) << logs::Debug << what << x << "  tgX=" << _section.begin << "  v=" << v << "  dx=" << dx
                         << "  dt=" << dt << std::endl;
}

void NSecMonitor::step() {
    if (!_world.isRouteConstructed()) {
        _near.store(false);
        return;
    }
    const double v = _world.v();
    const double x = _world.x();
    double dx = 0.0;
    double dt = kNoTime;
    // A coordinate that falls by up to 300 m keeps the section: from 5000 to 4750 it stays, from
    // 5000 to 4650 it is searched anew.
    if (x < _lastX - kJumpBack) _section.found = false;
    _lastX = x;

    // The search takes up the whole step: a section found here is first measured in the next one,
    // and while none is found the flag stays off and the search repeats.
    if (_routeChanged.load() || !_section.found) {
        _section = _world.nearestNeutralSection(x - (kSearchBack + kSearchMargin));
        _informPending = _guidePending = _afterPending = true;
        _voltageTime = 0.0;
        _near.store(false);
        _routeChanged.store(false);
        return;
    }

    if (x < _section.begin) {
        dx = _section.begin - x;
        if (v > 0.0) dt = dx / v;
        // Either limit is enough: 600 m at 20 m/s gives 30 s, so the first warning comes before
        // 500 m is reached, while the guide prompt still waits for 25 s or 400 m.
        if ((dt < kInformTime || dx < kInformDistance) && _informPending) {
            _popup(" Внимание "_cp, "Впереди нейтральная вставка"_cp);
            _world.play(ui::Sound::Insertion);
            _informPending = false;
            _log("NSMonitor inform before x=", x, v, dx, dt);
        }
        if ((dt < kGuideTime || dx < kGuideDistance) && _guidePending) {
            _log("NSMonitor guide before x=", x, v, dx, dt);
            const int scheme = _world.electricSchemeState();
            // Traction that is still on, or a scheme still assembled, waits until the section is near.
            const bool wait = dx >= kGuideHold && (!_world.isTractionFree() || scheme == 1 || scheme == 2);
            if (!wait) {
                _log("NSMonitor Msg guide before x=", x, v, dx, dt);
                if (_world.isAuto() && _world.isMaxTraction()) {
                    _popup(" Установите "_cp, " контроллер в 0"_cp);
                    _world.play(ui::Sound::Attention);
                }
                // Used up even when no prompt was shown, as in manual driving; a held prompt stays
                // pending and is tried again on the next step.
                _guidePending = false;
            }
        }
    } else if (x > _section.end && _world.ucat() > 0.0) {
        // Set once, at the first step behind the section with voltage, so later steps do not
        // extend the 40 s window.
        if (_voltageTime == 0.0) _voltageTime = os::time();
        if (_afterPending) {
            if (_world.isAuto() && !_world.isMaxTraction()) {
                _popup(" Установите "_cp, " контроллер в максимум"_cp);
                _world.play(ui::Sound::Attention);
            }
            _afterPending = false;
        }
    }

    const bool voltageRecent = _voltageTime != 0.0 && os::timeSince(_voltageTime) < kVoltageWindow;
    const bool around = x > _section.begin - kSearchBack && x < _section.end + kSearchBack;
    _near.store(dt < kGuideTime || voltageRecent || around);
    // The flag just stored lasts until the next step, whose search clears it together with the
    // voltage time; a train that covers the 700 m in under 40 s thus ends the window early.
    if (x > _section.end + kSearchBack) _section.found = false;
}

NSecMonitor& theNSecMonitor() {
    static NSecMonitor monitor;
    return monitor;
}

void startNSecMonitor() {
    theNSecMonitor().start();
}
void stopNSecMonitor() {
    NSecMonitor& m = theNSecMonitor();
    m.stop();
    m.join(-1.0);
}
void resetNeutralSectionMonitor() {
    theNSecMonitor().routeChanged();
}
bool isNeutralSectionPassing() {
    return theNSecMonitor().isNearSection();
}

namespace nsec {
bool isNearSection() {
    return theNSecMonitor().isNearSection();
}
}  // namespace nsec

}  // namespace controller
