#include "host/faults/breakages.h"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "facades/condevs.h"
#include "facades/drivers.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "host/faults/screen_texts.h"
#include "kernel/files/file_faults.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"

namespace host::faults {
namespace {

/// Program s of driving after which a system broken on purpose breaks.
constexpr double kBreakAfter = 300.0;
/// m/s over the limit of a train that runs away; m a restored train is moved.
constexpr double kOverLimit = 5.0 / kMsToKmh;
constexpr double kResumeMove = 50.0;
/// m into the rear of the train ahead, as it last told, where a follower broken on purpose is put.
constexpr double kCouplingBreakGap = 50.0;
/// A, the armature current of a system that has lost its sense of measure.
constexpr double kAbsurdCurrent = 1.0e6;
/// Paints the popup of failed writes once stood, the train standing or running.
constexpr int kWriteFailureLifeOfOld = 60;

}  // namespace

void Breakages::everyStep(const TraceSample& s) {
    _breakTheReports();
    const Breakage breakage = _trip.plan.breakage;
    if (breakage == Breakage::None || !_trip.driving ||
        _trip.tripTime(_trip.cab.time()) - _trip.plan.tripTimeBefore < kBreakAfter)
        return;
    _breakTheTrain(s);
    _breakTheSystem();
}

void Breakages::_breakTheTrain(const TraceSample& s) {
    switch (_trip.plan.breakage) {
        case Breakage::Overspeed:
            // On the locomotive the train is held over the limit at the system's coordinate, whatever the system
            // commands.
            if (_trip.rig) {
                if (s.limit) _trip.rig->loco.holdSpeed(*s.limit + kOverLimit);
            } else if (const auto limit = tripSample(_trip.cab).limit) {
                kelvo::setV(*limit + kOverLimit);
            }
            return;
        case Breakage::Stand:
            kelvo::setV(0.0);
            return;
        case Breakage::State:
            kelvo::setV(std::numeric_limits<double>::quiet_NaN());
            return;
        case Breakage::Coupling:
            // Into the rear of the train ahead as it last told where it was, once a second: the train ahead has
            // moved on since, but not by the gap it takes to hold the follower clear of it.
            if (virtrt::virtrtslave() && virtrt::isForwardTrainInfoActual() && s.t - _lastBreak >= 1.0) {
                _lastBreak = s.t;
                kelvo::setX(virtrt::forwardTrainX() - virtrt::forwardTrainLen() + kCouplingBreakGap);
                // As after the driver's jump, the limit at the new coordinate is not the one the train met.
                _trip.movedByDriver = true;
            }
            return;
        default:
            return;
    }
}

void Breakages::_breakTheSystem() {
    switch (_trip.plan.breakage) {
        case Breakage::Commands:
            // Through the command exchange, as the traction device sends its set-points.
            driver::vora::setTraction(kAbsurdCurrent, 0);
            return;
        case Breakage::Crash:
            std::abort();
        case Breakage::Hang:
            kelvo::os_timer_stop();
            for (;;) kelvo::os_delay(1.0);
        case Breakage::Sanitizer: {
            // Through a volatile pointer: the compiler must not see, and refuse, the read after the free.
            int* volatile freed = new int(1);
            delete freed;
            _sink = *freed;
            return;
        }
        case Breakage::SlaveCommand:
            // A record that decodes to no number, as a decoder without its checks would hand it on.
            if (rt::isSlave())
                tractor::sendCommand(tractor::CComand(tractor::stabilisate, std::numeric_limits<double>::quiet_NaN()));
            return;
        default:
            return;
    }
}

void Breakages::moveTheRestoredTrain(const TraceSample& s) {
    if (_trip.plan.breakage == Breakage::Resume && s.v <= 0.0 && _trip.shows(kStartRequest) && !_moveDone) {
        _moveDone = true;
        kelvo::setX(s.x + kResumeMove);
    }
}

/// The restart record rewritten in place and cut in the middle, as a writer without the atomic replacement would
/// leave it.
void Breakages::atThePowerCut() {
    if (_trip.plan.breakage != Breakage::Files) return;
    const std::string text = [] {
        std::ifstream in("antizavis", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    std::ofstream("antizavis", std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 2);
}

/// Each takes from the driver what the system would tell him.
void Breakages::_breakTheReports() {
    switch (_trip.plan.breakage) {
        case Breakage::SilentWrites:
            for (const auto& w : kernel::failingWrites()) kernel::noteWrite(w.file, true);
            _closePopup(kWriteFailureCaption);
            break;
        case Breakage::SilentDamage:
            kernel::clearFileFaults();
            break;
        case Breakage::SilentRestore:
            _closePopup(kRestored);
            break;
        case Breakage::HiddenScreen:
            _holdWriteFailurePopup();
            break;
        default:
            break;
    }
}

void Breakages::_holdWriteFailurePopup() {
    const auto screen = _trip.cab.screen();
    const bool shown = screen[0].starts_with(kWriteFailureCaption);
    if (shown && !_writeFailureHeld) {
        const std::string file = screen[2].substr(0, screen[2].find_last_not_of(' ') + 1);
        ui::UserInterface::message(util::cp1251::fromUtf8(kWriteFailureCaption), util::cp1251::fromUtf8(file),
                                   kWriteFailureLifeOfOld, 1, 0, 0);
    }
    _writeFailureHeld = shown;
}

void Breakages::_closePopup(std::string_view caption) {
    const auto task = ui::UIProcess::running();
    if (!task || !_trip.cab.screen()[0].starts_with(caption)) return;
    os::Lock lock(task->sync());
    if (task->ui().hasPopup()) task->ui().closePopup();
}

}  // namespace host::faults
