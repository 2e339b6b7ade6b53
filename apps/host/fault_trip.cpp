#include "host/fault_trip.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

#include "canopen/node/icanopen.h"
#include "drivers/bhv/bhv_device.h"
#include "drivers/layer/driver_facade.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/groundlink.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "groundlink/modem/modem_pdos.h"
#include "host/driver_scripts.h"
#include "host/library_cab.h"
#include "host/locomotive_rig.h"
#include "host/runner.h"
#include "host/speed_judge.h"
#include "host/tail_unit_rig.h"
#include "host/wire_check.h"
#include "kernel/files/file_faults.h"
#include "kernel/settings/ini_file.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/simulation.h"
#include "rt/communicators/communicator.h"
#include "rt/communicators/slave_communicator.h"
#include "sensors/positioning/gps_correction.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"

namespace host::faults {
namespace {

constexpr double kMsToKmh = 3.6;
/// Program s that automatic driving may stand on the open line without a cause before it counts as a fault.
constexpr double kLongestStand = 120.0;
/// Program s after a stray key until the driver leaves the menus it opened and asks for automatic driving again.
constexpr double kDriverReturns = 10.0;
/// Program s after which the driver reads the driving screen's state row again when it gave a failing write: the row
/// gives it half of the time, and what it says otherwise (a start request) the other half.
constexpr double kLookAgain = 1.0;
/// Program s with automatic driving off, after it had been on, after which the driver gives the trip up.
constexpr double kGiveUp = 900.0;
/// m between the restart record's coordinate and where the restored train stands.
constexpr double kResumeTolerance = 0.5;
/// N: no command of the locomotive's traction or of the train's brakes comes near these.
constexpr double kMostTraction = 2.0e6;
constexpr double kMostBrake = 2.0e7;
/// Program s of driving after which a system broken on purpose breaks.
constexpr double kBreakAfter = 300.0;
/// m/s over the limit of a train that runs away; m a restored train is moved.
constexpr double kOverLimit = 5.0 / kMsToKmh;
constexpr double kResumeMove = 50.0;
/// m into the rear of the train ahead, as it last told, where a follower broken on purpose is put.
constexpr double kCouplingBreakGap = 50.0;
/// A, the armature current of a system that has lost its sense of measure.
constexpr double kAbsurdCurrent = 1.0e6;
/// The driving screen's request for the start key.
constexpr const char* kStartRequest = "НАЖМИТЕ ПУСК";
/// The driving screen's state row when the pre-trip test must pass before the start, when shunting mode is on, and
/// the test screen once the traction test (the last of the two) has passed.
constexpr const char* kTestRequest = "ПРОЙД. ТЕСТ";
constexpr const char* kShuntingMode = "МАНЕВРОВЫЙ";
/// The popup with which the traction device tells that the locomotive's control unit takes no set-point of automatic
/// driving (the system has withdrawn its request for control, as when a record reads the driver's controller in
/// position 1): automatic driving stays on until the driver switches it off and on again.
constexpr const char* kNoControl = "нет управл.";
constexpr const char* kTestPassed = "ТЯГИ ПРОЙДЕН";
/// Program s the driver of a restored train waits for the units to come up before he runs the pre-trip test again,
/// and gives the test before he gives it up.
constexpr double kUnitsComeUp = 30.0;
constexpr double kLongestTest = 300.0;
/// What the driving screen says when the driver's key has moved the coordinate to the nearest signal.
constexpr const char* kCoordinateMoved = "Координата изменена";
/// Program s the system may take to open a closed CAN connection again before the report says it did not.
constexpr double kReconnectLongest = 60.0;
/// Program s after lost or changed frames until the report counts them.
constexpr double kCanSettle = 5.0;
/// Program s after garbage frames from the ground modem until the report tells what the system made of them: within
/// the time in which the system counts the modem's link as alive after a message.
constexpr double kGarbageSettle = 1.0;
/// Bytes of each garbage frame: the modem's messages are all of 8, and so are the tail unit's frames.
constexpr int kGarbageBytes = 8;
/// Program s after garbage from the tail unit's modem until the report tells what the system made of it: a few of
/// the unit's status polls, each of which takes what came before it.
constexpr double kTailGarbageSettle = 10.0;
/// The tail unit's counters of the frames that its link refused (bad sum, another system, another unit).
constexpr std::array kTailRefusalGroups = {"errors", "otherbhv"};
/// Program s after a fault of the link between two systems until the report says that the other is not heard again.
constexpr double kLinkSettle = 60.0;
/// What the driving screen says when the partner has been unheard for longer than the link's alarm time.
constexpr const char* kLinkLost = "Нет связи!";
/// Program s after a jump of the time of day until the report tells what the screen's clock shows.
constexpr double kTimeSettle = 3.0;
constexpr double kSecondsPerDay = 86400.0;
/// Program s after the last storage fault ended by which each refused file has been written again: the restart
/// record is written each second, the settings are saved again 5 s after a save that failed.
constexpr double kWrittenAgain = 15.0;
/// The command exchange with the control system counts its errors 1 to 8.
constexpr int kExchangeErrors = 9;
/// What the driving screen's status line says while a file that must be kept cannot be written.
constexpr const char* kWriteFailure = "ОШ.ЗАПИСИ";
/// The caption of the popup that tells a new episode of failed writes, on whatever screen the driver is.
constexpr const char* kWriteFailureCaption = "Ошибка записи";
/// Paints the popup of failed writes once stood, the train standing or running.
constexpr int kWriteFailureLifeOfOld = 60;
/// What the start screen shows once the start has read the settings.
constexpr const char* kStartScreen = "система автоведения";
/// The start screen's heading over the start files that could not be used whole.
constexpr const char* kDamagedFiles = "ПОВРЕЖДЕНЫ ФАЙЛЫ:";
/// The errors on which the system's start stops for a route database or a language table that it cannot use, as
/// the screen's first row shows them, cut to its width: only these tell the driver why he cannot go on.
constexpr std::string_view kStartErrors[] = {"ошибка dbdescr.dat", "ошибка CRC в БД", "старый формат БД!",
                                             "Can't open file ",   "Empty ",          "Damaged file ",
                                             "Cannot load default"};

bool isStartError(std::string_view row) {
    return std::ranges::any_of(kStartErrors, [row](std::string_view e) { return row.starts_with(e); });
}
/// The caption of the restore's notice of the coordinate it took and of the record's time.
constexpr const char* kRestored = "Восстановлено";
/// What opens the notice's row of the place taken (its kilometre and picket), and its row of the present time. The
/// notice covers the whole screen: no row of the driving screen's header is among its rows.
constexpr const char* kRestoredCoordinate = "к:";
constexpr const char* kRestoredNow = "сейчас";
/// Program s a notice stands on the screen before the driver has read it: one that goes at once tells nothing.
constexpr double kNoticeRead = 1.0;
/// m the restart record may lie behind where the train stood at the cut and still be the last second's record.
constexpr double kStaleRecord = 100.0;
/// Bytes of garbage that replace a start file of none.
constexpr std::size_t kLeastGarbage = 64;

/// The driving screen's keys that jump the coordinate to the nearest signal.
bool isJumpKey(ui::Key key) {
    return key == ui::Key::Up || key == ui::Key::Up2;
}

rig::SimulatedLocomotive::Unit rigUnit(CanUnit unit) {
    using Unit = rig::SimulatedLocomotive::Unit;
    switch (unit) {
        case CanUnit::ControlSystem:
            return Unit::ControlSystem;
        case CanUnit::BrakeUnit:
            return Unit::BrakeUnit;
        case CanUnit::PressureUnits:
            return Unit::PressureUnits;
        case CanUnit::Klub:
            return Unit::Klub;
        case CanUnit::Cartridge:
            return Unit::Cartridge;
        case CanUnit::CabUnit:
            return Unit::CabUnit;
    }
    return Unit::ControlSystem;
}

constexpr const char* kRestoreScript = R"(# After a power cut: key 4 restores the trip, the start key drives on.
expect "система автоведения" 120
key back
expect "НАЖМИТЕ ПУСК" 60
key start
until v > 5 120
arrive 14400
)";

/// After a power cut with no restart record to read: the wizard (the mode key given) to the start key.
constexpr const char* kFreshStartScript = R"(# After a power cut, no restart record: the wizard, then the start key.
expect "система автоведения" 120
key enter
expect "{}"
key {}
expect "Выберите маршрут" 30
key 3
expect "НАЖМИТЕ ПУСК" 60
key start
until v > 5 120
arrive 14400
)";

/// The first run of a trip on the locomotive, as a driver plays it there: the start-up wizard, the pre-trip test
/// and the start key, on to the last station.
std::string locomotiveScriptText() {
    return "# On the locomotive: the wizard, the pre-trip test, the start key.\n" + std::string(kThroughTheWizard) +
           std::string(kPretripTestAndStartOnTheLocomotive) + "until v > 5 120\narrive 14400\n";
}

/// With the train's tail unit: the wizard's train with the unit, whose number the driver enters in "Настройка БХВ"
/// once the units are up, then the pre-trip test and the start key.
std::string tailUnitScriptText(int address) {
    std::string digits;
    for (const char c : std::to_string(address)) digits += fmt::format(" {}", c);
    return fmt::format(
        R"(# On the locomotive with the tail unit: the wizard, the unit's number, the pre-trip test, the start key.
expect "система автоведения" 120
key enter
expect "поезд с БХВ СУТП"
key 4
expect "Выберите маршрут" 30
key 3
expect "ПРОЙД. ТЕСТ" 60
wait 30
key back
expect "Главное меню"
key 1
expect "Настройка БХВ"
key 3
expect "Номер БХВ"
key 1
expect "Не задан номер"
key{} enter
expect "Работает" 10
key back back back back
expect "ПРОЙД. ТЕСТ" 10
{}until v > 5 120
arrive 14400
)",
        digits, kPretripTestAndStartOnTheLocomotive);
}

/// Datagrams of the link between two systems changed, twice or out of order: the other's link refuses them.
bool isDatagramFault(const Fault& f) {
    return f.kind == Kind::LinkCorrupt || f.kind == Kind::LinkDuplicate || f.kind == Kind::LinkReorder;
}

/// What the simulated link did so far to what this system sent, of the kind of the fault.
std::uint64_t datagramsFaulted(const Fault& f) {
    const auto counts = platform::sim::linkFaultCounts();
    return f.kind == Kind::LinkCorrupt     ? counts.changed
           : f.kind == Kind::LinkDuplicate ? counts.duplicated
                                           : counts.heldBack;
}

/// The sum of the counters of what the links between two systems refused on their way in ("[вх]ош.": a wrong
/// counter, version, address or sum).
int linkRefusals() {
    rt::CRTCommunicator* communicator = rt::communicator();
    if (communicator == nullptr) return 0;
    int sum = 0;
    const std::string refused(std::string_view("[вх]ош"_cp));
    for (const int channel : {1, 2}) {
        std::ostringstream text;
        communicator->channelLink(channel).counters().print(text);
        std::istringstream lines(text.str());
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with(refused))
                if (const auto at = line.rfind(": "); at != std::string::npos) sum += std::atoi(line.c_str() + at + 2);
    }
    return sum;
}

/// The slave's releases of its traction for a master unheard or not answering; 0 on any other role.
int slaveReleases() {
    return rt::isSlave() ? rt::CRTSlaveCommunicator::instance().releases() : 0;
}

/// Those of them for a master not answering.
int unansweredReleases() {
    return rt::isSlave() ? rt::CRTSlaveCommunicator::instance().unansweredReleases() : 0;
}

/// ", the slave's traction released N times (M of them unanswered)" for the releases since the counts given.
std::string releasesSince(int released, int unanswered) {
    released = slaveReleases() - released;
    unanswered = unansweredReleases() - unanswered;
    if (released <= 0) return {};
    return fmt::format(", the slave's traction released {} times ({} of them unanswered)", released, unanswered);
}

/// The sum of the tail unit's counters of refused frames.
int tailRefusals() {
    int sum = 0;
    for (const char* name : kTailRefusalGroups) {
        try {
            for (const auto& [counter, value] : driver::bhv::bhvStatistics().group(name).counters) sum += value;
        } catch (const std::exception&) {
            // The group comes with the unit's link; without it nothing was refused.
        }
    }
    return sum;
}

/// Event lines to the campaign, each in one write.
class Report {
public:
    /// @param prefix  what opens each line: the system's name and ": " of two systems, else nothing
    Report(int fd, std::string prefix) : _fd(fd), _prefix(std::move(prefix)) {}
    void line(const std::string& text) const {
        std::string whole;
        for (std::size_t from = 0; from < text.size();) {
            const std::size_t end = std::min(text.find('\n', from), text.size());
            whole += _prefix + text.substr(from, end - from) + "\n";
            from = end + 1;
        }
        const char* p = whole.data();
        std::size_t left = whole.size();
        while (left > 0) {
            const ssize_t n = ::write(_fd, p, left);
            if (n <= 0) return;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    void screen(const std::array<std::string, kScreenRows>& rows) const {
        std::string text;
        for (const auto& row : rows) text += "screen |" + row + "|\n";
        text.pop_back();
        line(text);
    }

private:
    int _fd;
    std::string _prefix;
};

/// s that popups may hide the screen in a row while automatic driving runs the train: the usual popups stand 3 to 5
/// paints, 0.5 s apart, and the speed, the limit and the target are not to be unseen for longer.
constexpr double kLongestHidden = 5.0;

/// Whether the user interface paints a popup over the current screen.
bool popupShown() {
    const auto task = ui::UIProcess::running();
    return task && task->ui().hasPopup();
}

/// Judges the spans in which popups, one after another, hide the screen while automatic driving runs the train.
class HiddenScreenJudge {
public:
    /// One look at the train and at the screen's first row, when a popup hides the screen; none when it shows.
    /// @return what broke, once the span has lasted longer than `kLongestHidden`
    std::optional<std::string> look(const TraceSample& s, const std::optional<std::string>& popupRow) {
        if (!popupRow || !s.automatic || s.v < kStandstill) {
            _since.reset();
            _captions.clear();
            return std::nullopt;
        }
        if (!_since) _since = s.t;
        // The caption, as the popup paints it: "CAPTION !".
        std::string caption = popupRow->substr(0, popupRow->find_last_not_of(' ') + 1);
        if (caption.ends_with(" !")) caption.resize(caption.size() - 2);
        if (std::ranges::find(_captions, caption) == _captions.end()) _captions.push_back(caption);
        if (s.t - *_since <= kLongestHidden) return std::nullopt;
        std::string popups;
        for (const auto& c : _captions) popups += fmt::format("{}\"{}\"", popups.empty() ? "" : ", ", c);
        return fmt::format(
            "{} {} hid the screen from {:.1f} s for longer than {:.0f} s in a row while the train ran, "
            "at {:.1f} km/h at {:.0f} m",
            _captions.size() == 1 ? "the popup" : "the popups", popups, *_since, kLongestHidden, s.v * kMsToKmh, s.x);
    }

private:
    std::optional<double> _since;        ///< program s, since when the screen is hidden
    std::vector<std::string> _captions;  ///< of the popups that hid it since, in turn
};

/// The faults and the invariants of one run, driven by the script player's steps.
class FaultedTrip {
public:
    /// @param rig  the simulated locomotive of a trip on it; none on the stand
    /// @param tail  the train's tail unit; none without one
    /// @param member  of two systems, this one; none for a trip of one
    FaultedTrip(const RunPlan& plan, const Report& report, SimulatedCab& cab, LocomotiveRig* rig, TailUnitRig* tail,
                const PairMember* member)
        : _plan(plan),
          _report(report),
          _cab(cab),
          _rig(rig),
          _tail(tail),
          _member(member),
          _next(plan.firstFault),
          _storageFrom(storageFaultsFrom(plan.faults)),
          _nextStorage(_storageFrom + plan.firstStorageFault),
          _movedByDriver(plan.movedByDriver) {}

    /// One step of the script player, with the train's state at its end (sampled once a step: each reading of the
    /// program clock costs simulated time, so a second sample for the trace would change the trip).
    /// @return false when the run must end
    bool tick(const TraceSample& s) {
        if (_driving && s.automatic && !_automatic) _backOnAt = s.t;
        _automatic = s.automatic;
        _breakSystem(s);
        // The driver holds the restored train with its brakes until automatic driving takes it.
        if (_rig && _plan.locomotiveX && s.automatic && !_released) {
            _released = true;
            _rig->loco.holdSpeed(-1.0);
        }
        if (!_driving && s.automatic && _partnerDrives()) {
            _driving = true;
            _drivingSince = s.t;
            _judgeStart();
        }
        _checkState(s);  // every step: a value that is no number may end the script's wait at once
        _judgeHiddenScreen(s);
        _resumeCheck(s);
        _clockFaults();
        _unitFaults();
        _canFaults(s.t);
        _linkFaults(s.t);
        _storageFaults(s.t);
        _watchStart();
        if (_rig) _watchLateControlSystem(s);
        _watchKey(s);
        _watchJump(s);
        _watchTime(s.t);
        _driverActions(s.t);
        if (_driving) _injectDue(s);
        if (std::floor(s.t) != std::floor(_lastSecond)) {
            _lastSecond = s.t;
            _everySecond(s);
        }
        if (_driving && tripTime(s.t) >= kTripLength && !_ended && (!_member || _member->first)) {
            _ended = true;
            _report.line(fmt::format("ended after {:.0f} s of driving at {:.0f} m", kTripLength, s.x));
        }
        return !_broken && !_gaveUp && !_ended;
    }

    /// The driver is busy with what a fault left: automatic driving is off after it had been on, the control system
    /// is silent, or he runs the pre-trip test again or switches shunting mode off on a restored train. The script's
    /// waits do not count that time.
    bool holdsTheDriver() const {
        return (_driving && !_automatic) || _controlSystemSilent() || _retest != Retest::None ||
               (_restoring() && !_actions.empty());
    }

    /// Program s when automatic driving last came back on after it had been off during the driving: the start
    /// that the driver waits for begins anew there.
    std::optional<double> startedAgainAt() const { return _backOnAt; }

    bool broken() const { return _broken; }
    /// The slave's releases of its traction in the whole trip (a line of an overlapping fault of the link counts
    /// a release once for each).
    void reportReleases() {
        if (const std::string released = releasesSince(0, 0); !released.empty())
            _report.line("seen in the trip" + released);
    }

    /// A start file in fault without which the driver cannot go on, and what told him: without its route database
    /// the system drives nothing, and a language table that gives no texts leaves screens that he cannot read. He
    /// was told where the start screen named the file, or where the start stopped on the system's own error.
    /// @return "FILE damaged, the driver told: ..." when so; none otherwise
    std::optional<std::string> endedByTheFault() {
        const auto file = startFileInFault();
        if (!file || _driving || !(*file == "wd.dat" || file->starts_with("lang_"))) return std::nullopt;
        const char* how = _plan.damagedFile ? "damaged" : "unreadable";
        if (_damageTold)
            return fmt::format("{} {}, the driver told: \"{}\" and the file on the start screen", *file, how,
                               kDamagedFiles);
        std::string error = _cab.screen()[0];
        error.erase(error.find_last_not_of(' ') + 1);
        if (_copyAtStart || !isStartError(error)) return std::nullopt;
        return fmt::format("{} {}, the driver told: the start stopped on \"{}\"", *file, how, error);
    }
    /// The trip has ended before the script did: given up, or driven for `kTripLength`.
    bool ended() const { return _gaveUp || _ended; }
    double tripTime(double t) const { return _plan.tripTimeBefore + (_driving ? t - _drivingSince : 0.0); }

private:
    struct KeyWatch;
    struct CanFault;

    void _break(std::string_view name, const std::string& text) {
        if (_broken) return;
        _broken = true;
        _report.line(fmt::format("broken {}: {}", name, text));
        _report.screen(_cab.screen());
    }

    void _injectDue(const TraceSample& s) {
        const double now = tripTime(s.t);
        // The storage's first: a start file is damaged before the power cut of the same moment.
        while (_nextStorage < _plan.faults.size() && _plan.faults[_nextStorage].at <= now) {
            const Fault& f = _plan.faults[_nextStorage++];
            _report.line(fmt::format("injected {} {:.1f} {}", _nextStorage, now, describe(f)));
            _inject(f, s);
        }
        while (_next < _storageFrom && _plan.faults[_next].at <= now) {
            const Fault& f = _plan.faults[_next++];
            // Of two systems each tells the faults of what it sends; the first tells those of both ways.
            // The second of two tells of the jump of its time of day.
            const bool othersJump = f.kind == Kind::TimeJump && _member && _member->first;
            if ((!isLinkFault(f) || _mine(f, true)) && !othersJump)
                _report.line(fmt::format("injected {} {:.1f} {}", _next, now, describe(f)));
            _inject(f, s);
        }
    }

    /// Whether this system lays the link's fault on what it sends (`telling`: whether it tells of it).
    bool _mine(const Fault& f, bool telling) const {
        if (!_member) return false;
        switch (f.sender) {
            case Sender::Both:
                return !telling || _member->first;
            case Sender::First:
                return _member->first;
            case Sender::Second:
                return !_member->first;
        }
        return false;
    }

    /// Of two systems: whether the other drives automatically too, as this one hears of it.
    bool _partnerDrives() const {
        if (!_member) return true;
        if (virtrt::virtrtmode()) {
            constexpr int kAutomaticDriving = 2;  // the partner's control mode
            return (virtrt::virtrtslave() ? virtrt::forwardTrainCtrlMode() : virtrt::backwordTrainCtrlMode()) ==
                   kAutomaticDriving;
        }
        return rt::isMaster() ? rt::isRemoteAutoDrive() : rt::isMasterAutoDrive();
    }

    /// A fault of the link between two systems under way, or over and watched until the other is heard again.
    struct LinkWatch {
        Fault fault;
        double start, end;              ///< program s
        bool laid;                      ///< on what this system sends
        std::optional<double> unheard;  ///< s into the fault when this system first missed the other
        bool alarmed = false;           ///< the driving screen said the link was lost
        bool over = false;
        int refusedBefore = 0;         ///< of datagrams changed, twice or out of order: `linkRefusals` at its start
        std::uint64_t sentBefore = 0;  ///< ... and what the fault did to what this system sent, at its start
        int releasedBefore = slaveReleases();  ///< the slave's traction releases at its start
        int unansweredBefore = unansweredReleases();
    };
    std::vector<LinkWatch> _links;
    /// A jump of the time of day, watched until the screen's clock has had time to show it.
    struct TimeWatch {
        double at;     ///< program s, when to look
        double to;     ///< s since midnight, the time set
        double since;  ///< program s, when it was set
    };
    std::optional<TimeWatch> _timeWatch;

    /// The faults of the link that this system lays on what it sends, all together on the simulated pair's link.
    void _layLinkFaults() {
        _member->peer->setLinkFault({LinkCommand::Kind::Udp, 0, LinkCommand::Fault::Clear, 0.0});
        for (const auto& l : _links) {
            if (!l.laid || l.over) continue;
            switch (l.fault.kind) {
                case Kind::LinkCut:
                    _member->peer->setLinkFault({LinkCommand::Kind::Udp, 0, LinkCommand::Fault::Cut, 0.0});
                    break;
                case Kind::LinkLoss:
                    _member->peer->setLinkFault(
                        {LinkCommand::Kind::Udp, 0, LinkCommand::Fault::Loss, l.fault.lossPercent});
                    break;
                case Kind::LinkCorrupt:
                case Kind::LinkDuplicate:
                case Kind::LinkReorder:
                    _member->peer->setLinkFault({LinkCommand::Kind::Udp, 0,
                                                 l.fault.kind == Kind::LinkCorrupt     ? LinkCommand::Fault::Corrupt
                                                 : l.fault.kind == Kind::LinkDuplicate ? LinkCommand::Fault::Duplicate
                                                                                       : LinkCommand::Fault::Reorder,
                                                 l.fault.lossPercent});
                    break;
                default:
                    _member->peer->setLinkFault({LinkCommand::Kind::Udp, 0, LinkCommand::Fault::Delay, l.fault.delay});
                    break;
            }
        }
    }

    /// The link's faults under way: each ends at its time; this system tells what it heard of the other through
    /// it: when it first missed the other, whether it alarmed, and when it heard the other again.
    void _linkFaults(double t) {
        bool changed = false;
        for (auto it = _links.begin(); it != _links.end();) {
            LinkWatch& l = *it;
            if (!l.over) {
                if (!rt::isConnected() && !l.unheard) l.unheard = t - l.start;
                if (_shows(kLinkLost)) l.alarmed = true;
                if (t >= l.end) {
                    l.over = true;
                    changed = changed || l.laid;
                }
                ++it;
                continue;
            }
            const bool heard = rt::isConnected();
            if (!heard && t < l.end + kLinkSettle) {
                ++it;
                continue;
            }
            std::string text = l.unheard ? fmt::format("the other unheard from {:.1f} s into it", *l.unheard)
                                         : std::string("the other heard all through it");
            if (l.alarmed) text += fmt::format(", \"{}\" shown", kLinkLost);
            if (l.unheard)
                text += heard ? fmt::format(", heard again {:.1f} s after it", t - l.end)
                              : fmt::format(", not heard again in {:.0f} s", kLinkSettle);
            if (isDatagramFault(l.fault) && l.laid)
                text += fmt::format(", {} of what it sent {}", datagramsFaulted(l.fault) - l.sentBefore,
                                    l.fault.kind == Kind::LinkCorrupt     ? "changed"
                                    : l.fault.kind == Kind::LinkDuplicate ? "sent twice"
                                                                          : "held back");
            if (isDatagramFault(l.fault))
                text += fmt::format(", {} of what came refused", linkRefusals() - l.refusedBefore);
            text += releasesSince(l.releasedBefore, l.unansweredBefore);
            _report.line(fmt::format("seen {}: {}", describe(l.fault), text));
            it = _links.erase(it);
        }
        if (changed) _layLinkFaults();
    }

    void _inject(const Fault& f, const TraceSample& s) {
        const double t = _cab.time();
        if (isCanFault(f) || f.kind == Kind::TailModemGarbage || f.kind == Kind::TailModemTruncated)
            return _injectOnTheLocomotive(f, t);
        if (isLinkFault(f)) {
            if (!_member) return;
            _links.push_back({f, t, t + f.duration, _mine(f, false), std::nullopt, false, false,
                              isDatagramFault(f) ? linkRefusals() : 0, isDatagramFault(f) ? datagramsFaulted(f) : 0});
            if (_links.back().laid) _layLinkFaults();
            return;
        }
        switch (f.kind) {
            case Kind::PowerCut:
                if (_plan.breakage == Breakage::Files) _halfWriteTheRecord();
                if (f.atFileWrite) {
                    platform::sim::cutPowerAtNextFlush(kPowerCutStatus);
                    return;
                }
                _storageAtTheCut();
                ::_exit(kPowerCutStatus);
            case Kind::DriverKey: {
                // A key may move the coordinate of a train that stands where it was restored: where it stood
                // before the key is where the restore put it.
                if (_plan.resumeX && !_resumeJudged) _judgeResume("stood at", " when the driver's first key came");
                _keyWatch = KeyWatch{t + kKeySettle, _cab.screen(), controller::isAuto(), f.key, s.t, s.x, s.v};
                if (isJumpKey(f.key)) _jumpWatch = _keyWatch;
                _cab.postKey(f.key);
                // The driver closes what the key opened; `_driverAsksForDriving` does the rest.
                for (int i = 0; i < 3; ++i) _actions.push_back({t + kDriverReturns + i * kKeySettle, ui::Key::Back});
                return;
            }
            case Kind::ClockScale:
                if (!_scaleEnd) _scaleBefore = kelvo::os_timer_timescale();
                kelvo::os_timer_setscale(f.scale);
                _scaleEnd = t + f.duration;
                _report.line(fmt::format("seen the program clock runs at {:g}", kelvo::os_timer_timescale()));
                return;
            case Kind::UnitSilent:
                // On the locomotive, its control system falls silent on the CAN link.
                if (_rig)
                    _rig->loco.setControlSystemSilent(true);
                else
                    _cab.connectDevices(false);
                _silentEnd = t + f.duration;
                return;
            case Kind::TimeJump:
                _jumpTime(f, t);
                return;
            case Kind::FileReadFails:
                return;  // the campaign makes it the next start's
            case Kind::DiskFull:
            case Kind::FileWriteFails:
                _storage.push_back({t, t + f.duration, f, platform::sim::fileFaultCounts()});
                _storageOverAt.reset();
                _layStorageFaults();
                return;
            case Kind::StartFileDamaged:
                _damageStartFile(f);
                return;
            case Kind::ClockStop:
                kelvo::os_timer_stop();
                _stopEnd = platform::sim::now() + f.duration;
                _stoppedAt = t;
                return;
            default:
                return;  // the kinds of the links, above
        }
    }

    /// The faults of the simulated locomotive's CAN links and of the tail unit's modem.
    void _injectOnTheLocomotive(const Fault& f, double t) {
        switch (f.kind) {
            case Kind::CanUnitSilent:
                _rig->loco.setSilent(rigUnit(f.unit), true);
                _can.push_back({t + f.duration, f, 0});
                return;
            case Kind::CanUnitLate:
                _rig->loco.setLate(rigUnit(f.unit), f.delay);
                _can.push_back({t + f.duration, f, 0, _rig->loco.registrationRequests()});
                return;
            case Kind::CanReconnect:
                _can.push_back({t + kReconnectLongest, f, _rig->bus.connections()});
                _rig->bus.dropConnection();
                return;
            case Kind::CanFramesLost:
                _can.push_back({t + kCanSettle, f, _rig->bus.framesLost()});
                _rig->bus.loseFrames(f.frames);
                return;
            case Kind::CanFrameChanged:
                _can.push_back({t + kCanSettle, f, _rig->bus.framesChanged()});
                _rig->bus.changeNextFrame(static_cast<std::size_t>(f.byte), static_cast<std::uint8_t>(f.mask));
                return;
            case Kind::CanModemGarbage:
                _can.push_back({t + kGarbageSettle, f, groundlink::modemLinkState().alive ? 1 : 0});
                _sendGarbage(f);
                return;
            case Kind::TailModemGarbage:
            case Kind::TailModemTruncated:
                _can.push_back({t + kTailGarbageSettle, f, tailRefusals(), _tail->unit.heard().size()});
                if (f.kind == Kind::TailModemGarbage)
                    _sendTailGarbage(f);
                else
                    _sendTailTruncated(f);
                return;
            default:
                return;
        }
    }

    /// The time of day set anew, as a time synchronisation sets it: of two systems, the second's, as the first's
    /// synchronisation sets it. What the screen's clock shows after it is told a few seconds later.
    void _jumpTime(const Fault& f, double t) {
        if (_member && _member->first) return;
        const double now = os::dayTime();
        double to = f.jump == Jump::Back      ? now - f.shift
                    : f.jump == Jump::Forward ? now + f.shift
                                              : kSecondsPerDay - f.shift;
        to = std::fmod(std::fmod(to, kSecondsPerDay) + kSecondsPerDay, kSecondsPerDay);
        os::setDayTime(to);
        _timeWatch = TimeWatch{t + kTimeSettle, to, t};
    }

    /// The screen's clock one settle after a jump of the time of day: it shows the new time's hours and minutes.
    void _watchTime(double t) {
        if (!_timeWatch || t < _timeWatch->at) return;
        const double expected = std::fmod(_timeWatch->to + (t - _timeWatch->since), kSecondsPerDay);
        const auto hhmm = [](double seconds) {
            const int whole = static_cast<int>(seconds);
            return fmt::format("{:02}:{:02}", whole / 3600, whole / 60 % 60);
        };
        // The minute may have turned between the clock's reading and the screen's.
        const bool shown = _shows(hhmm(expected)) || _shows(hhmm(std::fmax(0.0, expected - kTimeSettle)));
        _report.line(fmt::format("seen the time of day {} {}", hhmm(expected),
                                 shown ? std::string("on the screen")
                                       : fmt::format("not on the screen: |{}|, the system's clock at {}",
                                                     _cab.screen()[0], hhmm(os::dayTime()))));
        _timeWatch.reset();
    }

    /// The silent unit answers again; the driver then sees what the system told him of its loss.
    void _unitFaults() {
        if (!_silentEnd || _cab.time() < *_silentEnd) return;
        _silentEnd.reset();
        if (_rig)
            _rig->loco.setControlSystemSilent(false);
        else
            _cab.connectDevices(true);
        _reportLatestMessage();
    }

    void _reportLatestMessage() {
        const auto message = _cab.latestMessage();
        _report.line("seen the cab unit's message: " + (message ? message->line : std::string("none")));
    }

    /// The CAN faults under way: a unit answers again, or in time again, and the driver sees what the system told him;
    /// the system has connected again, or has not for `kReconnectLongest`; the frames were lost or changed.
    void _canFaults(double t) {
        for (auto it = _can.begin(); it != _can.end();) {
            if (!_canFaultEnded(*it, t)) {
                ++it;
                continue;
            }
            it = _can.erase(it);
        }
    }

    bool _canFaultEnded(const CanFault& c, double t) {
        switch (c.fault.kind) {
            case Kind::CanReconnect:
                if (_rig->bus.connections() > c.before) {
                    _report.line(
                        fmt::format("seen the system connected again after {:.1f} s", t - (c.end - kReconnectLongest)));
                    return true;
                }
                if (t < c.end) return false;
                _report.line(fmt::format("seen the system did not connect again in {:.0f} s", kReconnectLongest));
                return true;
            default:
                break;
        }
        if (t < c.end) return false;
        switch (c.fault.kind) {
            case Kind::CanUnitSilent:
                _rig->loco.setSilent(rigUnit(c.fault.unit), false);
                _reportLatestMessage();
                break;
            case Kind::CanUnitLate:
                _reportLateUnit(c);
                _rig->loco.setLate(rigUnit(c.fault.unit), 0.0);
                _reportLatestMessage();
                break;
            case Kind::CanFramesLost:
                _report.line(fmt::format("seen {} frames lost on the way", _rig->bus.framesLost() - c.before));
                break;
            case Kind::CanFrameChanged:
                _report.line(fmt::format("seen {} frame changed on the way", _rig->bus.framesChanged() - c.before));
                break;
            case Kind::TailModemGarbage:
            case Kind::TailModemTruncated:
                // The unit's link refused them as frames of no unit of its own, and the unit goes on answering.
                _report.line(fmt::format(
                    "seen the tail unit's link refuse {} frames, the system {} the unit", tailRefusals() - c.before,
                    _tail->unit.heard().size() > c.requestsBefore ? "still polling" : "no longer polling"));
                break;
            case Kind::CanModemGarbage:
                // The system took the frames for the modem's: its link to the ground counts as alive.
                _report.line(fmt::format("seen the ground link {} after the garbage, {} before",
                                         groundlink::modemLinkState().alive ? "alive" : "silent",
                                         c.before != 0 ? "alive" : "silent"));
                _reportLatestMessage();
                break;
            default:
                break;
        }
        return true;
    }

    /// Random bytes on the identifiers of the ground modem's messages to the system, as the system's dictionary
    /// gives them: its receivers must refuse them without harm.
    void _sendGarbage(const Fault& f) {
        canopen::ICanopen* node = driver::getCanNode();
        if (node == nullptr) return;
        Random random(f.garbage);
        for (int i = 0; i < f.frames; ++i) {
            const auto& pdo = groundlink::kModemRpdos[static_cast<std::size_t>(
                random.between(0, static_cast<std::int64_t>(groundlink::kModemRpdos.size()) - 1))];
            rig::BusFrame frame{node->getRpdoInfo(pdo.index).cobId.id, false, false, {}};
            for (int b = 0; b < kGarbageBytes; ++b) frame.data.push_back(static_cast<std::uint8_t>(random.next()));
            _rig->bus.send(frame);
        }
    }

    /// Random bytes from the tail unit's modem to the system's modem port, in whole frames, as from a modem gone
    /// wrong: the unit's link must refuse them without harm.
    /// Frames of the tail unit's own form, for its address, cut short after 1 to 7 bytes, as from a modem that loses
    /// bytes: the unit's link must find its way back to whole frames.
    void _sendTailTruncated(const Fault& f) {
        Random random(f.garbage);
        rig::Bytes bytes;
        for (int i = 0; i < f.frames; ++i) {
            rig::Bytes frame = rig::SutpUnit::frame(
                *_plan.tailUnit, static_cast<std::uint8_t>(random.next()), static_cast<std::uint8_t>(random.next()),
                static_cast<std::uint8_t>(random.next()), static_cast<std::uint8_t>(random.next()));
            frame.resize(static_cast<std::size_t>(random.between(1, kGarbageBytes - 1)));
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        _tail->modem.toLine(bytes);
    }

    void _sendTailGarbage(const Fault& f) {
        Random random(f.garbage);
        rig::Bytes bytes;
        for (int i = 0; i < f.frames * kGarbageBytes; ++i) bytes.push_back(static_cast<std::uint8_t>(random.next()));
        _tail->modem.toLine(bytes);
    }

    /// What the system shows of a late unit before it is in time again. The registration unit's SDO answers come
    /// late, and the system's reader of the locomotive's identity asks again. The control system's answers come late
    /// to the command exchange, which counts a gap of more than its answer time-out as the link lost (the loss warning
    /// under automatic driving) and an echo later than its command time-out as an error of its own.
    void _reportLateUnit(const CanFault& c) {
        if (c.fault.unit == CanUnit::Cartridge) {
            _report.line(fmt::format("seen the system ask the registration unit {} times",
                                     _rig->loco.registrationRequests() - c.requestsBefore));
        } else if (c.fault.unit == CanUnit::ControlSystem) {
            std::string codes;
            for (int code = 1; code < kExchangeErrors; ++code)
                if ((c.exchangeErrors & (1u << code)) != 0)
                    codes += fmt::format("{}{}", codes.empty() ? "" : ",", code);
            _report.line(fmt::format(
                "seen the control system's exchange {} while late, the system's speed up to "
                "{:.1f} km/h off the locomotive's",
                codes.empty() ? std::string("without an error") : "in error " + codes, c.speedOff * kMsToKmh));
        }
    }

    /// The command exchange's error codes (0: none) and the system's speed against the locomotive's, at each step
    /// while the control system is late.
    void _watchLateControlSystem(const TraceSample& s) {
        for (auto& c : _can)
            if (c.fault.kind == Kind::CanUnitLate && c.fault.unit == CanUnit::ControlSystem) {
                const int code = driver::vora::curExchError();
                if (code > 0 && code < kExchangeErrors) c.exchangeErrors |= 1u << code;
                c.speedOff = std::max(c.speedOff, std::fabs(driver::vora::speed() - s.v));
            }
    }

    void _clockFaults() {
        if (_scaleEnd && _cab.time() >= *_scaleEnd) {
            kelvo::os_timer_setscale(_scaleBefore);
            _scaleEnd.reset();
        }
        if (_stopEnd && platform::sim::now() >= *_stopEnd) {
            _report.line(fmt::format("seen the program clock stood {:.1f} s", _cab.time() - _stoppedAt));
            kelvo::os_timer_start();
            _stopEnd.reset();
        }
    }

    /// What a stray key did, one settle after it.
    void _watchKey(const TraceSample& s) {
        if (!_keyWatch || s.t < _keyWatch->at) return;
        const bool screenChanged = _cab.screen() != _keyWatch->screen;
        const bool autoWentOff = _keyWatch->automatic && !s.automatic;
        _report.line(std::string("seen ") + (autoWentOff     ? "automatic driving went off"
                                             : screenChanged ? "the screen changed"
                                                             : "nothing changed"));
        _keyWatch.reset();
    }

    /// "Up" on the driving screen is the driver's jump to the nearest signal, as the system offers it. The jump is
    /// the driver's, not the system's: from then on the system's coordinate and the track's limits at it may differ
    /// from where the train is, so the limit in force is no longer known and the speed is no longer judged, for the
    /// rest of the trip. What the key did shows on the screen, or on the locomotive as the cab unit's message, within
    /// the time the driver takes to come back to the driving screen; until then the speed is not judged either.
    void _watchJump(const TraceSample& s) {
        if (!_jumpWatch) return;
        const KeyWatch& key = *_jumpWatch;
        const auto shown = [](const std::array<std::string, kScreenRows>& rows) {
            return std::ranges::any_of(
                rows, [](const std::string& row) { return row.find(kCoordinateMoved) != std::string::npos; });
        };
        // "up2" jumps only after the digit 3: a text already shown before it is not its own.
        const bool onScreen = shown(_cab.screen()) && !(shown(key.screen) && key.key != ui::Key::Up);
        const auto message = _cab.latestMessage();
        const bool messaged =
            message && message->time >= key.t && message->line.find(kCoordinateMoved) != std::string::npos;
        if (!onScreen && !messaged) {
            if (s.t - key.t > kDriverReturns) _jumpWatch.reset();
            return;
        }
        // What the speed does not explain of the way from the key to now.
        const double shift = (s.x - key.x) - (s.v + key.v) / 2.0 * (s.t - key.t);
        _movedByDriver = true;
        _jumpWatch.reset();
        _report.line(fmt::format("seen the driver moved the coordinate by {:+.0f} m", shift));
    }

    /// The system broken on purpose, `kBreakAfter` into the driving.
    void _breakSystem(const TraceSample& s) {
        _breakStorageReports();
        if (_plan.breakage == Breakage::None || !_driving || tripTime(_cab.time()) - _plan.tripTimeBefore < kBreakAfter)
            return;
        switch (_plan.breakage) {
            case Breakage::Overspeed:
                // On the locomotive the train is held over the limit at the system's coordinate, whatever the system
                // commands.
                if (_rig) {
                    if (s.limit) _rig->loco.holdSpeed(*s.limit + kOverLimit);
                } else if (const auto limit = tripSample(_cab).limit) {
                    kelvo::setV(*limit + kOverLimit);
                }
                break;
            case Breakage::Stand:
                kelvo::setV(0.0);
                break;
            case Breakage::State:
                kelvo::setV(std::numeric_limits<double>::quiet_NaN());
                break;
            case Breakage::Commands:
                // Through the command exchange, as the traction device sends its set-points.
                driver::vora::setTraction(kAbsurdCurrent, 0);
                break;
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
                break;
            }
            case Breakage::SlaveCommand:
                // A record that decodes to no number, as a decoder without its checks would hand it on.
                if (rt::isSlave())
                    tractor::sendCommand(
                        tractor::CComand(tractor::stabilisate, std::numeric_limits<double>::quiet_NaN()));
                break;
            case Breakage::Coupling:
                // Into the rear of the train ahead as it last told where it was, once a second: the train ahead has
                // moved on since, but not by the gap it takes to hold the follower clear of it.
                if (virtrt::virtrtslave() && virtrt::isForwardTrainInfoActual() && s.t - _lastBreak >= 1.0) {
                    _lastBreak = s.t;
                    kelvo::setX(virtrt::forwardTrainX() - virtrt::forwardTrainLen() + kCouplingBreakGap);
                    // As after the driver's jump, the limit at the new coordinate is not the one the train met.
                    _movedByDriver = true;
                }
                break;
            case Breakage::None:
            case Breakage::Resume:
            case Breakage::Files:
            case Breakage::SilentWrites:
            case Breakage::SilentDamage:
            case Breakage::SilentRestore:
            case Breakage::HiddenScreen:
                break;
        }
    }

    /// The restart record rewritten in place and cut in the middle, as a writer without the atomic replacement would
    /// leave it.
    void _halfWriteTheRecord() {
        const std::string text = [] {
            std::ifstream in("antizavis", std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            return s.str();
        }();
        std::ofstream("antizavis", std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 2);
    }

    void _driverActions(double t) {
        while (!_actions.empty() && _actions.front().at <= t) {
            _cab.postKey(_actions.front().key);
            _actions.pop_front();
        }
        _driverRestarts(t);
        _driverAsksForDriving(t);
    }

    /// A run after a power cut.
    bool _restoring() const { return _plan.firstFault > 0; }

    /// Keys that the driver presses one after another, a second apart, from `t` on.
    void _press(double t, std::initializer_list<ui::Key> keys) {
        for (const ui::Key key : keys) _actions.push_back({t += 1.0, key});
    }

    /// Shunting mode off from the driving screen, as the driver switches it: 6, then 9.
    bool _leaveShunting(double t) {
        if (!_shows(kShuntingMode)) return false;
        _report.line("seen shunting mode on; the driver switches it off");
        _press(t, {ui::Key::Digit6, ui::Key::Digit9});
        return true;
    }

    /// The restored train before it drives: a power cut soon after the start key can come before the passed pre-trip
    /// test is saved, and a restart record can bring back shunting mode. The driver switches shunting mode off, waits
    /// for the units, runs the test again through "Диагностика" and returns to the driving screen once it has passed.
    void _driverRestarts(double t) {
        if (!_restoring() || _driving || !_actions.empty()) return;
        switch (_retest) {
            case Retest::None:
                if (t - _lastStartKey < kDriverReturns) return;
                if (_leaveShunting(t) || _retested || !_shows(kTestRequest)) {
                    _lastStartKey = t;
                    return;
                }
                _retest = Retest::WaitingForUnits;
                _retestSince = t;
                return;
            case Retest::WaitingForUnits:
                if (t - _retestSince < kUnitsComeUp) return;
                _report.line("seen the pre-trip test asked for again; the driver runs it");
                // As on the locomotive: the start key of the test twice, a second one while it runs is refused.
                _press(t, {ui::Key::Back, ui::Key::Down, ui::Key::Enter, ui::Key::Enter});
                _actions.push_back({t + 7.0, ui::Key::Digit1});
                _actions.push_back({t + 10.0, ui::Key::Digit1});
                _retest = Retest::Running;
                return;
            case Retest::Running:
                if (!_shows(kTestPassed) && t - _retestSince < kLongestTest) return;
                if (_shows(kTestPassed)) _press(t, {ui::Key::Back, ui::Key::Back, ui::Key::Back});
                _retest = Retest::None;
                _retested = true;
                return;
        }
    }

    /// Once the trip has driven and automatic driving is off, the driver presses the start key where the driving
    /// screen asks for it, and "back" elsewhere, which leaves a menu for the driving screen (or opens the main menu
    /// from a driving screen that does not ask, to come back the next time): one key every `kDriverReturns`, and
    /// none while other keys of his are under way; a state row that gives a failing write he reads again
    /// `kLookAgain` later, as it alternates. Where automatic driving is on but the system tells him that it has no
    /// control of the locomotive, he switches it off with the start key, to switch it on again.
    void _driverAsksForDriving(double t) {
        if (!_driving || !_actions.empty() || t - _lastStartKey < kDriverReturns) return;
        if (controller::isAuto()) {
            if (!_shows(kNoControl)) return;
            _lastStartKey = t;
            _report.line("seen automatic driving without control of the locomotive; the driver switches it off");
            _cab.postKey(ui::Key::Start);
            return;
        }
        if (_shows(kWriteFailure) && !_shows(kStartRequest)) {
            _lastStartKey = t - kDriverReturns + kLookAgain;
            return;
        }
        _lastStartKey = t;
        if (_leaveShunting(t)) return;
        _cab.postKey(_shows(kStartRequest) ? ui::Key::Start : ui::Key::Back);
    }

    bool _shows(std::string_view text) {
        for (const auto& row : _cab.screen())
            if (row.find(text) != std::string::npos) return true;
        return false;
    }

    /// The restored train must leave from the record's coordinate, or stand there when the driver's first key comes.
    void _resumeCheck(const TraceSample& s) {
        if (!_plan.resumeX || _resumeJudged) return;
        if (_plan.breakage == Breakage::Resume && s.v <= 0.0 && _shows(kStartRequest) && !_moveDone) {
            _moveDone = true;
            kelvo::setX(s.x + kResumeMove);
        }
        if (s.v <= 0.0) {
            _standX = s.x;
            return;
        }
        _judgeResume("left from", "");
    }

    /// @param how   "left from", "stood at"
    /// @param when  "" or " when ..."
    void _judgeResume(std::string_view how, std::string_view when) {
        _resumeJudged = true;
        _report.line(fmt::format("seen the restored train {} {:.1f} m{}", how, _standX, when));
        // On the locomotive the system also has the KLUB-U's satellite fix, and after loading the route it finds the
        // train by it: the restored metre gives way to where the fix puts the train, by the system's own law.
        const int fixStart = gpscorr::GpsCorrection::instance().startX();
        if (_rig && std::fabs(_standX - *_plan.resumeX) > kResumeTolerance && fixStart > 0 &&
            std::fabs(_standX - fixStart) <= kResumeTolerance) {
            _report.line(
                fmt::format("seen the satellite fix put the restored train at {} m, the restart record at {:.1f} m",
                            fixStart, *_plan.resumeX));
            return;
        }
        if (_plan.cutX && std::fabs(*_plan.cutX - *_plan.resumeX) > kStaleRecord)
            _report.line(
                fmt::format("seen the restart record {:.0f} m from where the train stood at the cut: the "
                            "restore's notice {}",
                            *_plan.cutX - *_plan.resumeX, _restoreTold ? "shown" : "not shown"));
        if (_plan.cutX && std::fabs(*_plan.cutX - *_plan.resumeX) > kStaleRecord && !_restoreTold)
            _break("restore", fmt::format("the train restored at {:.1f} m from a record of {:.1f} m, where it stood at "
                                          "{:.1f} m, and the driver was not told",
                                          _standX, *_plan.resumeX, *_plan.cutX));
        if (std::fabs(_standX - *_plan.resumeX) > kResumeTolerance)
            _break("resume", fmt::format("the restored train {} {:.1f} m{}, the restart record said {:.1f} m", how,
                                         _standX, when, *_plan.resumeX));
    }

    void _everySecond(const TraceSample& s) {
        _report.line(fmt::format("sample {:.1f} {:.1f}", s.t, s.x));
        if (_driving) _report.line(fmt::format("trip {:.1f}", tripTime(s.t)));
        // Where the system's coordinate lies on the locomotive's at the first start of automatic driving, when the
        // system has just taken its position from the KLUB-U's satellite fix and its odometry has not yet drifted.
        if (_rig && _driving && !_offsetTold && !_plan.locomotiveOffset) {
            _offsetTold = true;
            _report.line(fmt::format("locomotive offset {:.1f}", _rig->loco.x() - s.x));
        }
        // The campaign keeps the follower's distance to the train ahead from both systems' coordinates.
        if (_member && !_aheadLengthTold && virtrt::virtrtslave() && virtrt::forwardTrainLen() > 0.0) {
            _aheadLengthTold = true;
            _report.line(fmt::format("coupling ahead length {:.3f}", virtrt::forwardTrainLen()));
        }
        _report.screen(_cab.screen());
        _checkWire(s);
        _checkSpeed(s);
        _checkStand(s);
        _checkDriving(s);
    }

    /// The train's speed, coordinate and forces are numbers within their ranges.
    void _checkState(const TraceSample& s) {
        const bool finite =
            std::isfinite(s.x) && std::isfinite(s.v) && std::isfinite(s.traction) && std::isfinite(s.brake);
        if (!finite || s.traction < 0.0 || s.traction > kMostTraction || s.brake < 0.0 || s.brake > kMostBrake)
            _break("state", fmt::format("x {} m, v {} m/s, traction {} N, brake {} N at {:.1f} s", s.x, s.v, s.traction,
                                        s.brake, s.t));
    }

    /// No popup hides the screen for long while automatic driving runs the train.
    void _judgeHiddenScreen(const TraceSample& s) {
        const bool hidden = s.automatic && s.v >= kStandstill && popupShown();
        if (const auto fault = _hiddenScreen.look(s, hidden ? std::optional(_cab.screen()[0]) : std::nullopt))
            _break("hidden screen", *fault);
    }

    /// The command records that left the system since the last second: on the locomotive every record to the
    /// control system and every macro command to the brake unit on the CAN link, on the stand what the emulated
    /// devices took.
    void _checkWire(const TraceSample& s) {
        // Of two systems, the slave's traction command as its command channel decoded it from the master's records.
        if (_member && rt::isSlave() && !virtrt::virtrtmode()) {
            const tractor::CComand command = tractor::getCurrentCommand();
            if (const auto fault = judgeSlaveCommand(command.kind, command.speed))
                _break("commands", fmt::format("{} at {:.1f} s", *fault, s.t));
        }
        if (!_rig) {
            if (const auto fault = judgeStandCommands()) _break("commands", fmt::format("{} at {:.1f} s", *fault, s.t));
            return;
        }
        for (const auto& [id, frame] : _rig->loco.heardSince(_wireNext)) {
            std::optional<std::string> fault;
            if (id == rig::cob::kCommand)
                fault = judgeControlSystemRecord(frame.data);
            else if (id == rig::cob::kMacroCommand)
                fault = judgeMacroCommand(frame.data);
            if (fault) {
                _break("commands", fmt::format("{} at {:.1f} s", *fault, frame.time));
                return;
            }
        }
    }

    /// On the locomotive the speed sensor is the control system's speed record: while the control system is silent or
    /// late the system neither knows the speed nor reaches the traction, and the train goes on as last commanded.
    bool _speedSourceLost() const {
        if (!_rig) return false;
        return _controlSystemSilent() || std::ranges::any_of(_can, [](const CanFault& c) {
                   return c.fault.kind == Kind::CanUnitLate && c.fault.unit == CanUnit::ControlSystem;
               });
    }

    /// The control system silent, by either fault that silences it: on the locomotive both silence it on its CAN
    /// link, on the stand the control devices are disconnected.
    bool _controlSystemSilent() const {
        return _silentEnd || std::ranges::any_of(_can, [](const CanFault& c) {
                   return c.fault.kind == Kind::CanUnitSilent && c.fault.unit == CanUnit::ControlSystem;
               });
    }

    void _checkSpeed(const TraceSample& s) {
        const bool keyPending = _jumpWatch.has_value();
        if (!_speedJudge.breaks({s.t, s.v, s.limit, s.automatic, _speedSourceLost(), keyPending, _movedByDriver}))
            return;
        _break("overspeed", fmt::format("{:.1f} km/h where the limit is {:.1f} km/h, at {:.0f} m", s.v * kMsToKmh,
                                        *s.limit * kMsToKmh, s.x));
    }

    /// A stand under automatic driving away from the stations, that neither a limit nor the controller's own target
    /// asks for.
    void _checkStand(const TraceSample& s) {
        // A lost unit may ask for the stand; so may the locomotive's control system once the system has withdrawn
        // its request for automatic control (as it must when a record reads the driver's controller in position 1):
        // the control system then takes no set-point, and the system tells the driver so.
        const bool controlTaken = !_rig || driver::vora::isRequestOpen();
        // Of two systems, a link in fault may ask for it too.
        const bool standing = s.automatic && s.v < kStandstill && !_stopEnd && !_silentEnd && _can.empty() &&
                              _links.empty() && controlTaken;
        if (!standing) {
            _standSince.reset();
            return;
        }
        if (!_standSince) _standSince = s.t;
        if (s.t - *_standSince < kLongestStand) return;
        const auto station = _cab.stationAhead(s.x - kStationReach);
        if (station && *station <= s.x + kStationReach) return;
        if (s.limit && *s.limit < kStandstill) return;
        const controller::SpeedTarget target = controller::getSpeedTarget();
        if (target.flag != 0) return;  // the controller's own target stops the train
        _break("stand",
               fmt::format("automatic driving stands at {:.0f} m since {:.0f} s without a cause", s.x, *_standSince));
    }

    /// The driver gives the trip up when automatic driving stays off.
    void _checkDriving(const TraceSample& s) {
        if (!_driving || s.automatic) {
            _offSince.reset();
            return;
        }
        if (!_offSince) _offSince = s.t;
        if (s.t - *_offSince < kGiveUp) return;
        _gaveUp = true;
        _report.line(fmt::format("ended early: automatic driving stayed off for {:.0f} s at {:.0f} m", kGiveUp, s.x));
    }

    /// A notice on the screen, read once it has stood long enough for the driver to read it.
    struct Notice {
        std::optional<double> since;  ///< program s, since when it stands
        /// @return whether it has stood `kNoticeRead` by `t`
        bool read(double t, bool shown) {
            if (!shown) since.reset();
            if (shown && !since) since = t;
            return since && t - *since >= kNoticeRead;
        }
    };

    /// A storage fault under way, or one that ended in this run: what the platform had refused before it.
    struct StorageWatch {
        double start;  ///< program s
        double end;
        Fault fault;
        platform::sim::FileFaultCounts before;
    };

    /// What the driver was told of the writes that one storage fault refused.
    struct WritesTold {
        int writes = 0;     ///< refused by this fault: of the files it refuses, while it was in force
        bool told = false;  ///< each such file's failing told while its writes failed without a break
    };

    /// Whether a storage fault refuses the writes of a file, named as the platform counts it.
    static bool refuses(const Fault& f, const std::string& file) {
        return f.kind == Kind::DiskFull || std::ranges::equal(f.file, file, [](unsigned char a, unsigned char b) {
                   return std::tolower(a) == std::tolower(b);
               });
    }

    /// Program s since when the writes of a file have failed without a break up to `from`: faults that refuse them
    /// and overlap each other are one spell, through which the system tells one failing, not one for each fault.
    double _spellStart(const std::string& file, double from) const {
        for (bool moved = true; moved;) {
            moved = false;
            for (const auto* list : {&_storage, &_storageEnded})
                for (const auto& w : *list)
                    if (refuses(w.fault, file) && w.start < from && w.end >= from) {
                        from = w.start;
                        moved = true;
                    }
        }
        return from;
    }

    /// Whether the driver read that a write fails at some moment from `from` to `until`.
    bool _toldWithin(double from, double until) const {
        return std::ranges::any_of(_writeNoticesRead,
                                   [&](const auto& r) { return r.first <= until && r.second >= from; });
    }

    /// The writes that a storage fault refused by `until`, and whether the driver was told of each file's: a file
    /// that failed already before the fault, and was told then, needs no second telling (the driver may have left
    /// the driving screen, whose state row says it while it lasts, for a menu since).
    WritesTold _writesTold(const StorageWatch& w, double until) const {
        WritesTold result{0, true};
        for (const auto& [file, count] : platform::sim::fileFaultCounts().writesOf) {
            const auto before = w.before.writesOf.find(file);
            const int refused = count - (before == w.before.writesOf.end() ? 0 : before->second);
            if (refused <= 0 || !refuses(w.fault, file)) continue;
            result.writes += refused;
            result.told = result.told && _toldWithin(_spellStart(file, w.start), until);
        }
        if (result.writes == 0) result.told = _toldWithin(w.start, until);
        return result;
    }

    /// Follows the notice of failing writes, the state row or a popup: the moments at which it stood long enough to
    /// be read.
    void _readWriteNotice(double t) {
        const bool read = _writeNotice.read(t, _shows(kWriteFailure) || _shows(kWriteFailureCaption));
        if (read && _writeNoticeStands)
            _writeNoticesRead.back().second = t;
        else if (read)
            _writeNoticesRead.emplace_back(t, t);
        _writeNoticeStands = read;
    }

    /// The platform refuses what the storage faults under way ask for.
    void _layStorageFaults() {
        platform::sim::FileFault laid;
        for (const auto& w : _storage) {
            if (w.fault.kind == Kind::DiskFull) laid.diskFull = true;
            if (w.fault.kind == Kind::FileWriteFails) laid.failWrites = w.fault.file;
        }
        if (_plan.unreadableFile && !_startRead) laid.failReads = *_plan.unreadableFile;
        platform::sim::setFileFault(laid);
    }

    /// The storage faults under way: each ends at its time and tells what the platform refused through it; a write
    /// that was refused while the driver was never told breaks the invariant.
    void _storageFaults(double t) {
        _readWriteNotice(t);
        bool ended = false;
        for (auto it = _storage.begin(); it != _storage.end();) {
            if (t < it->end) {
                ++it;
                continue;
            }
            const WritesTold w = _writesTold(*it, t);
            _report.line(fmt::format("seen {}: {} writes refused, the driver {}", describe(it->fault), w.writes,
                                     w.told ? "told" : "not told"));
            if (w.writes > 0 && !w.told)
                _break("writes", fmt::format("{} writes refused in {} and the driver was not told", w.writes,
                                             describe(it->fault)));
            _storageEnded.push_back(*it);
            it = _storage.erase(it);
            ended = true;
        }
        if (ended) _layStorageFaults();
        if (ended && _storage.empty()) _storageOverAt = t;
        _watchWrittenAgain(t);
    }

    /// `kWrittenAgain` after the last storage fault ended, each file whose writes the system still notes as failing:
    /// what it holds is only in memory, and a power cut loses it.
    void _watchWrittenAgain(double t) {
        if (!_storageOverAt || t - *_storageOverAt < kWrittenAgain) return;
        _storageOverAt.reset();
        for (const auto& w : kernel::failingWrites())
            _report.line(fmt::format("seen {} still unwritten {:.0f} s after the storage faults ended",
                                     w.file.substr(w.file.find_last_of("\\/") + 1), kWrittenAgain));
    }

    /// The storage faults still under way when the power is cut: what the platform refused through each so far,
    /// and whether the driver had been told by then (the invariant is judged only on a fault that ran its time).
    void _storageAtTheCut() {
        const double t = _cab.time();
        for (const auto& w : _storage) {
            const WritesTold told = _writesTold(w, t);
            _report.line(fmt::format("seen {} until the power cut: {} writes refused, the driver {}", describe(w.fault),
                                     told.writes, told.told ? "told" : "not told"));
        }
    }

    /// A start file cut short at a byte inside a line of its content (a cut just after a line end leaves a shorter
    /// file that no reader can tell from a whole one), or replaced by as many random bytes; the power cut of the same
    /// moment ends the run, and the next start reads it.
    void _damageStartFile(const Fault& f) {
        const std::string path = startFilePath(f.file);
        std::string text;
        {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream all;
            all << in.rdbuf();
            text = all.str();
        }
        Random random(f.garbage);
        std::string damaged;
        // What follows the last line of a file rewritten in place, or the zero byte that ends a save, is no content.
        const std::size_t content = text.find_last_not_of(std::string(" \r\n\0", 4)) + 1;
        if (f.damage == Damage::CutShort && content > 1) {
            auto cut = static_cast<std::size_t>(random.between(1, static_cast<std::int64_t>(content) - 1));
            while (cut > 1 && (text[cut - 1] == '\n' || text[cut - 1] == '\r')) --cut;
            damaged = text.substr(0, cut);
        } else {
            damaged.resize(std::max(text.size(), kLeastGarbage));
            for (char& c : damaged) c = static_cast<char>(random.next());
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
        _report.line(fmt::format("seen {}: {} of {} bytes{}", f.file, damaged.size(), text.size(),
                                 text.empty() ? " (there was none: random bytes)" : ""));
    }

    /// The start file damaged before this run's start, or unreadable at it.
    std::optional<std::string> startFileInFault() const {
        return _plan.damagedFile ? _plan.damagedFile : _plan.unreadableFile;
    }

    /// Before automatic driving starts: the start screen named the damaged start file; the restore told the
    /// coordinate it took.
    void _watchStart() {
        // The copy the start read, once the start screen shows that it has, before a save moves it on (the first comes
        // 5 s after a change).
        if (!_copyAtStart && _shows(kStartScreen)) {
            _copyAtStart = kernel::mainSettings().getCopy();
            // The start has read its files: an unreadable one is readable again.
            _startRead = true;
            _layStorageFaults();
        }
        if (_driving) return;
        if (const auto file = startFileInFault(); file && _shows(kDamagedFiles) && _shows(*file)) _damageTold = true;
        if (_plan.resumeX && !_restoreTold && _restoreNotice.read(_cab.time(), _shows(kRestored))) {
            _restoreTold = true;
            // The coordinate taken and the record's time beside the present one, as the notice gives them.
            std::string text;
            for (const auto& row : _cab.screen())
                if (row.find(kRestoredCoordinate) != std::string::npos || row.find(kRestoredNow) != std::string::npos)
                    text += (text.empty() ? "" : " / ") + row.substr(0, row.find_last_not_of(' ') + 1);
            _report.line("seen the restore's notice: " + text);
        }
    }

    /// Automatic driving starts after a damaged start file: on data the system found damaged only with the driver
    /// told, and on the settings only from the copy that was not damaged.
    void _judgeStart() {
        const auto inFault = startFileInFault();
        if (!inFault) return;
        const std::string& file = *inFault;
        const bool settings = file == "_param.swp" || file == "~_param.swp";
        const auto noted = kernel::damagedFiles();
        const bool known =
            std::ranges::any_of(noted, [&](const kernel::DamagedFile& d) { return d.file.ends_with(file); });
        if (settings && !known) {
            // The settings read whole from the other copy are whole data; the damaged copy must not be the one read.
            const int damagedCopy = file.starts_with("~") ? 2 : 1;
            if (_copyAtStart == damagedCopy)
                _break("damage", fmt::format("automatic driving started on the {} {} without the driver told",
                                             _plan.damagedFile ? "damaged" : "unreadable", file));
            return;
        }
        const char* how = _plan.damagedFile ? "damaged" : "unreadable";
        _report.line(fmt::format("seen the start with {} {}: \"{}\" {}", file, how, kDamagedFiles,
                                 _damageTold ? "shown" : "not shown"));
        if (!_damageTold)
            _break("damage",
                   fmt::format("automatic driving started with {} {} and the driver was not told", file, how));
    }

    /// The breakages of the storage's reports: each takes from the driver what the system would tell him.
    void _breakStorageReports() {
        switch (_plan.breakage) {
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

    /// The popup of failed writes shown again, once each time it comes, for its whole life of old, whether the train
    /// stands or runs.
    void _holdWriteFailurePopup() {
        const auto screen = _cab.screen();
        const bool shown = screen[0].starts_with(kWriteFailureCaption);
        if (shown && !_writeFailureHeld) {
            const std::string file = screen[2].substr(0, screen[2].find_last_not_of(' ') + 1);
            ui::UserInterface::message(util::cp1251::fromUtf8(kWriteFailureCaption), util::cp1251::fromUtf8(file),
                                       kWriteFailureLifeOfOld, 1, 0, 0);
        }
        _writeFailureHeld = shown;
    }

    /// Closes the popup on the screen when its caption is the one given.
    void _closePopup(std::string_view caption) {
        const auto task = ui::UIProcess::running();
        if (!task || !_cab.screen()[0].starts_with(caption)) return;
        os::Lock lock(task->sync());
        if (task->ui().hasPopup()) task->ui().closePopup();
    }

    /// A CAN fault under way.
    struct CanFault {
        double end;  ///< program s
        Fault fault;
        int before;                      ///< connections, frames lost or changed before it
        std::size_t requestsBefore = 0;  ///< SDO requests the registration unit heard before it was late, or
                                         ///< requests the tail unit heard before the garbage
        unsigned exchangeErrors = 0;     ///< a late control system: bit N, the exchange's error N was seen ...
        double speedOff = 0.0;           ///< ... and m/s, the most its speed record was off the locomotive's
    };
    std::vector<CanFault> _can;

    /// A stray key and the moment it came.
    struct KeyWatch {
        double at;  ///< program s, when to look at what it did
        std::array<std::string, kScreenRows> screen;
        bool automatic;
        ui::Key key;
        double t, x, v;  ///< program s, m, m/s
    };
    struct Action {
        double at;  ///< program s
        ui::Key key;
    };

    const RunPlan& _plan;
    const Report& _report;
    SimulatedCab& _cab;
    LocomotiveRig* _rig;
    TailUnitRig* _tail;
    const PairMember* _member;
    bool _released = false;     ///< the restored locomotive is no longer held
    std::size_t _wireNext = 0;  ///< the frames to the locomotive judged so far
    bool _offsetTold = false;
    bool _aheadLengthTold = false;
    SpeedJudge _speedJudge;
    bool _driving = false;
    bool _automatic = false;  ///< automatic driving was on at the last step
    double _drivingSince = 0.0;
    std::size_t _next;         ///< the index of the next fault to come
    std::size_t _storageFrom;  ///< the index of the first storage fault
    std::size_t _nextStorage;  ///< the index of the next storage fault to come
    std::vector<StorageWatch> _storage;
    std::vector<StorageWatch> _storageEnded;
    /// The notice of failing writes, and the spans of program s in which it stood read, oldest first.
    Notice _writeNotice;
    std::vector<std::pair<double, double>> _writeNoticesRead;
    bool _writeNoticeStands = false;
    /// Program s when the last storage fault under way ended.
    std::optional<double> _storageOverAt;
    bool _damageTold = false;         ///< the start screen named the damaged start file
    std::optional<int> _copyAtStart;  ///< the settings' current copy when the start screen showed
    bool _startRead = false;          ///< the start screen has shown: the start has read its files
    bool _restoreTold = false;        ///< the restore's notice showed
    Notice _restoreNotice;
    HiddenScreenJudge _hiddenScreen;
    bool _writeFailureHeld = false;  ///< the popup of failed writes on the screen was shown again
    double _lastSecond = -1.0;
    bool _broken = false;
    bool _gaveUp = false;
    bool _ended = false;
    std::deque<Action> _actions;
    double _lastStartKey = 0.0;  ///< program s
    /// The driver's pre-trip test on a restored train, and once it was run.
    enum class Retest { None, WaitingForUnits, Running };
    Retest _retest = Retest::None;
    double _retestSince = 0.0;  ///< program s
    bool _retested = false;
    std::optional<double> _scaleEnd;
    double _scaleBefore = 1.0;
    std::optional<double> _stopEnd;    ///< simulated s
    std::optional<double> _silentEnd;  ///< program s
    std::optional<double> _backOnAt;   ///< program s, see `startedAgainAt`
    std::optional<double> _standSince;
    std::optional<double> _offSince;
    std::optional<KeyWatch> _keyWatch;
    std::optional<KeyWatch> _jumpWatch;  ///< a key that may move the coordinate, until it has shown what it did
    double _stoppedAt = 0.0;
    bool _moveDone = false;
    double _lastBreak = 0.0;  ///< program s
    int _sink = 0;            ///< what the sanitizers' breakage read
    bool _resumeJudged = false;
    double _standX = 0.0;
    bool _movedByDriver;  ///< the driver's key has moved the coordinate, in this run or an earlier one
};

}  // namespace

std::optional<Breakage> breakageByName(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, Breakage>, 15> kNames = {{
        {"overspeed", Breakage::Overspeed},
        {"stand", Breakage::Stand},
        {"state", Breakage::State},
        {"commands", Breakage::Commands},
        {"resume", Breakage::Resume},
        {"files", Breakage::Files},
        {"crash", Breakage::Crash},
        {"hang", Breakage::Hang},
        {"sanitizer", Breakage::Sanitizer},
        {"coupling", Breakage::Coupling},
        {"slave-command", Breakage::SlaveCommand},
        {"silent writes", Breakage::SilentWrites},
        {"silent damage", Breakage::SilentDamage},
        {"silent restore", Breakage::SilentRestore},
        {"hidden screen", Breakage::HiddenScreen},
    }};
    for (const auto& [text, breakage] : kNames)
        if (text == name) return breakage;
    return std::nullopt;
}

Script restoreScript() {
    return parseScript(kRestoreScript, "restore");
}

Script freshStartScript(std::optional<int> tailUnit) {
    const std::string text = tailUnit ? fmt::format(kFreshStartScript, "поезд с БХВ СУТП", 4)
                                      : fmt::format(kFreshStartScript, "Выберите режим", 1);
    return parseScript(text, "fresh start");
}

Script locomotiveScript(std::optional<int> tailUnit) {
    return tailUnit ? parseScript(tailUnitScriptText(*tailUnit), "tail unit")
                    : parseScript(locomotiveScriptText(), "locomotive");
}

int runFaultedTrip(const Script& script, const RunPlan& plan, int reportFd, const std::optional<std::string>& tracePath,
                   const std::optional<PairMember>& member) {
    const Report report(reportFd, member ? member->name + ": " : std::string());
    // On the locomotive: the rig before the system starts, which connects to its gateways.
    std::optional<LocomotiveRig> rig;
    if (plan.onLocomotive) rig.emplace("../data", plan.locomotiveX);
    if (rig && plan.locomotiveX) rig->loco.holdSpeed(0.0);
    std::optional<LocomotiveCab> locomotiveCab;
    SimulatedCab standCab;
    if (rig) locomotiveCab.emplace(rig->loco);
    SimulatedCab& cab = rig ? *locomotiveCab : standCab;
    // The tail unit on the air before the system starts, which finds it as its configured one.
    std::optional<TailUnitRig> tail;
    if (rig && plan.tailUnit) {
        tail.emplace(*plan.tailUnit);
        cab.setTailUnit(&*tail);
    }
    const auto sample = [&] { return rig ? locomotiveSample(*locomotiveCab, rig->loco) : tripSample(cab); };
    std::ostringstream printed;
    // Each row goes out at once: a power cut must not take rows that were written before it.
    std::ofstream traceFile;
    std::optional<TraceWriter> trace;
    if (tracePath) {
        traceFile.open(*tracePath, std::ios::binary | std::ios::app);
        traceFile << std::unitbuf;
        trace.emplace(traceFile);
    }
    bool broken = false;
    // A start file that this start cannot read, from before the system starts until the start screen shows; a file
    // that is not there is missing, not unreadable.
    RunPlan started = plan;
    if (started.unreadableFile && !std::filesystem::exists(startFilePath(*started.unreadableFile)))
        started.unreadableFile.reset();
    if (started.unreadableFile) {
        platform::sim::FileFault unreadable;
        unreadable.failReads = *started.unreadableFile;
        platform::sim::setFileFault(unreadable);
    }
    {
        const RunningSystem system;
        FaultedTrip trip(started, report, cab, rig ? &*rig : nullptr, tail ? &*tail : nullptr,
                         member ? &*member : nullptr);
        ScriptRunner player(
            cab,
            [&] {
                if (tail) tail->couple(rig->loco);
                const TraceSample s = sample();
                if (trace) trace->add(s);
                return trip.tick(s);
            },
            printed);
        if (member) player.pairWith(*member->peer, member->name);
        player.holdWaitsWhile([&] { return trip.holdsTheDriver(); });
        player.restartWaitsFrom([&] { return trip.startedAgainAt(); });
        trip.tick(sample());
        const auto failure = player.run(script);
        broken = trip.broken();
        trip.reportReleases();
        if (!broken && !trip.ended()) {
            if (const auto fault = failure ? trip.endedByTheFault() : std::nullopt)
                report.line("ended by the fault: " + *fault);
            else if (failure)
                report.line(fmt::format("ended early at {}:{}: {}",
                                        std::filesystem::path(script.name).filename().string(), failure->line.number,
                                        failure->reason));
            else if (!player.peerEnd().empty())
                report.line("ended with the other system: " + player.peerEnd());
            else
                report.line("ended " + script.name + " played to its end");
        }
    }
    return broken ? 1 : 0;
}

}  // namespace host::faults
