// The short fixed-width texts of the train's state that the driving screen and its neighbours share.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "brake/director/braker_director.h"
#include "brake/pneumo/pneumo_brake_controller.h"
#include "condevs/text/si_text.h"
#include "controller/functions.h"
#include "drivers/layer/section_state.h"
#include "facades/brake.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/groundlink.h"
#include "facades/links.h"
#include "facades/recorder.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "facades/virtrt.h"
#include "integrator/motion/motion.h"
#include "kernel/files/file_faults.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "sensors/pneumatic/kkm_sensor.h"
#include "sensors/positioning/coord_correction.h"
#include "sensors/sensors.h"
#include "storage/queries/route_queries.h"
#include "ui/core/lang.h"
#include "ui/core/user_interface.h"
#include "ui/driving/main_screen.h"
#include "ui/driving/status_rules.h"

namespace ui {

namespace {

constexpr std::uint8_t kServiceBit = 32;
// Serves both the correction mark in the state marks and the coordinate note in the information
// line.
constexpr double kCorrectionStampLife = 3.0;  // s
// While a file that must be kept (the restart record, the settings, the train) cannot be written, what a restart would
// take is growing old: the state row says so half of the time, and what it says otherwise the other half.
constexpr std::string_view kWriteFailureText = "ОШ.ЗАПИСИ"_cp;
constexpr double kWriteFailurePeriod = 4.0;     // s
constexpr double kWriteFailureShown = 2.0;      // s of each period
constexpr double kBrakeTestLookBehind = 500.0;  // m: a place just passed still counts
// Four glyphs, matching the index range 0 to 3 that both spinner functions produce; the reversed
// table turns the other way.
constexpr char kSpinner[] = {'|', '/', '-', '\\'};
constexpr char kSpinnerReversed[] = {'|', '\\', '-', '/'};

// Shared by every painter of the user-interface and cab-display text tasks.
std::atomic<std::uint8_t> spinnerCounter{0};
// Time at which a correction impulse was first seen; 0.0 means that none is pending.
std::atomic<double> correctionStamp{0.0};

bool hasBit(std::uint8_t bit) {
    return (UserInterface::getMode() & bit) != 0;
}

// The phase comes from the clock and not from a counter, so callers agree however often they
// paint. At 9 s the remainder is 1 and the warning shows; at 11 s it is 3 and the usual text
// returns.
bool showsWriteFailure() {
    return !kernel::failingWrites().empty() && std::fmod(os::time(), kWriteFailurePeriod) < kWriteFailureShown;
}
const char* spinnerTable() {
    return hasBit(kExtendedBit) ? kSpinnerReversed : kSpinner;
}

}  // namespace

// Moves the shared counter one step per call and holds each glyph for `n` calls. With n = 3 the
// counter runs from 0 to 11, and a count of 5 gives glyph 5 / 3 = 1.
char CMainScreen::spinnerGlyph(int n) {
    // A zero or negative `n` would otherwise make the modulo and the division below divide by
    // zero.
    const int k = std::max(n, 1);
    std::uint8_t c = spinnerCounter.load();
    // The remainder is taken before the index, so a larger count left by a caller with another `n`
    // still ends up within the table.
    c = static_cast<std::uint8_t>((static_cast<std::uint8_t>(c + 1)) % (4 * k));
    spinnerCounter.store(c);
    return spinnerTable()[c / k];
}

// Steps the same counter as `spinnerGlyph(2)` would: eight counts, two for each glyph. The
// painters advance it together, so the speed of the spinner depends on how many of them call.
char CMainScreen::headerSpinnerGlyph() {
    const std::uint8_t c = static_cast<std::uint8_t>((spinnerCounter.load() + 1) % 8);
    spinnerCounter.store(c);
    return spinnerTable()[c / 2];
}

// Takes the slope in hundredths of a per mille, from the profile element or from the computed
// resistance scaled to that unit, and writes it in three columns while it is below 100 per mille.
// A value of -820 becomes 8.2, rounds to 8 and gives "\8 "; 1200 gives "/12".
std::string CMainScreen::slopeGlyph(double x, bool fromProfile) {
    const double s =
        fromProfile ? storage::profile::findElem(x).U : std::floor(integrator::uklonResistence(x) * 10000 + 0.5);
    // Must stay ahead of the conversion to `int`, which is undefined for NaN or infinity. Only an
    // exact zero counts as level: a value of 30 rounds to 0 per mille but still shows its
    // direction as "/0 ".
    if (!std::isfinite(s) || s == 0) return "===";
    const int perMille = static_cast<int>(std::floor(std::fabs(s * 0.01) + 0.5));
    // Painted in several rows twice a second: written by hand, as "%c%-2d" would write it.
    std::string glyph(1, s < 0 ? '\\' : '/');
    glyph += std::to_string(perMille);
    if (glyph.size() < 3) glyph += ' ';
    return glyph;
}

// Writes the hundredths of a value below 1 behind a sign and a point, without the leading zero:
// 0.07 gives "+.07" and -0.25 gives "-.25".
std::string CMainScreen::signedFraction(double v) {
    const double hundredths = std::floor(v * 100 + 0.5);
    // The cap keeps the conversion within `int`, and a non-finite value becomes 0.
    const int k = std::isfinite(hundredths) ? static_cast<int>(std::min(std::fabs(hundredths), 1e6)) : 0;
    // The sign follows the rounded number: -0.004 rounds to no hundredths and prints " .00", not a
    // minus before zeros.
    const char sign = k == 0 ? ' ' : (v > 0 ? '+' : '-');
    // Painted with each header: written by hand, as "%c.0%-1d" (below ten) or "%c.%-2d" would write it.
    std::string text{sign, '.'};
    if (k < 10) text += '0';
    text += std::to_string(k);
    return text;
}

// Cuts down to ten metres and does not round: 12345.6 m becomes 12345, then 12 and 345 / 10 = 34,
// giving "12.34". A non-finite input prints "0.00".
std::string CMainScreen::kilometresText(double m) {
    const long metres = std::isfinite(m) ? static_cast<long>(m) : 0;
    // The remainder of a negative number is negative too; `labs` keeps a second minus sign from
    // appearing after the point.
    return util::format("%ld.%02ld", metres / 1000, std::labs(metres % 1000) / 10);
}

std::string CMainScreen::accelerationText() {
    return signedFraction(sensors::dps::a());
}

// Follows whichever side is at work: the traction estimate when not braking, the brake's own
// figure under electric braking, and dashes under any other braking, for which no figure is
// offered.
std::string CMainScreen::expectedAccelText() {
    if (!brake::isBrakingActivity()) return signedFraction(tractor::getTheorAccel());
    if (brake::isElectroBrakeActive()) return signedFraction(brake::expectedAccel());
    return "----";
}

std::string CMainScreen::brakeLineAlarm() {
    const int state = static_cast<int>(condevs::pneumoBdu::state());
    // States 1 and 3 silence the alarm even while the sensor input is set.
    return state != 1 && state != 3 && sensors::misc::isTM() ? std::string("ТМ!"_cp) : std::string{};
}

// Collects the inputs from their owners and leaves the choice of marks to `status::stateMarks`. It
// also keeps the correction stamp, so an impulse is noted only when some painter calls this while
// the impulse is present.
std::string CMainScreen::stateMarks() {
    status::MarkInputs in;
    in.autoOn = controller::isAuto();
    in.serviceMode = hasBit(kServiceBit);
    // The rules read the traction fields only with automatic driving on and the remote ones only
    // with it off, so the other group stays at its defaults.
    if (in.autoOn) {
        in.tractionActive = condevs::traction::isActive();
        in.podkatEnabled = controller::isEnabledPodkat();
        in.podkatActive = tractor::isPodkatActive();
    } else {
        in.rtMaster = rt::isMaster();
        in.remoteAutoDrive = in.rtMaster && rt::isRemoteAutoDrive();
        in.remoteSulCause = in.remoteAutoDrive && rt::hasRemoteSulCause();
    }
    in.connected = condevs::isconnected();
    in.pneumatic = controller::isEnabledPneumatic();
    in.electro = controller::isEnabledElectro();

    const double now = os::time();
    // Only the first sighting sets the stamp; a lasting impulse does not push it forward. Seen at
    // 100 s, the mark stays due up to 103 s, and a later call clears it. If the impulse is still
    // there, the call after that starts a new period.
    if (sensors::misc::isCorrectionImpuls() && correctionStamp.load() == 0.0) correctionStamp.store(now);
    double stamp = correctionStamp.load();
    // The exchange clears the stamp only if it is still the one just read, so a newer stamp set
    // meanwhile by another painting task survives.
    if (stamp != 0.0 && now - stamp > kCorrectionStampLife) correctionStamp.compare_exchange_strong(stamp, 0.0);
    in.correctionPending = correctionStamp.load() != 0.0;
    in.wheelspin = sensors::misc::isWheelspin();
    in.iarmSpread = sensors::current::IarmMax() - sensors::current::IarmMin();
    in.bduSignal = sensors::misc::isBduSignal();
    in.emulation = TrainEmu::isActive();
    in.modem = groundlink::hasModem();
    if (in.modem) {
        // Both flags are taken from one returned state, so they belong to the same reading.
        const groundlink::ModemLinkState modem = groundlink::modemLinkState();
        in.modemHeard = modem.alive;
        in.modemFlag = modem.flag;
    }
    in.checkWheelspin = controller::isCheckWheelspin();

    // Virtual coupling counts as linked even with distributed traction off; the channel states are
    // fetched only in this case.
    in.linked = !rt::isOff() || virtrt::virtrtmode();
    if (in.linked) {
        in.channel1 = rt::channelLinkStatus(1);
        in.channel2 = rt::channelLinkStatus(2);
    }
    in.slave = rt::isSlave();
    in.masterAutoDrive = in.slave && rt::isMasterAutoDrive();
    in.bhv = driver::bhv::exists();
    if (in.bhv) {
        in.pneumoFromAuto = brake::thePneumoBrakeController().getSource() == brake::SourceAutoDrive;
        in.bhvStatusFlag = driver::bhv::hasStatusFlag();
        in.bhvThirdStatus = driver::bhv::thirdStatus();
    }
    return status::stateMarks(in);
}

// Gathers the inputs for `status::blockingReason`. A file-write warning goes ahead of everything,
// automatic driving included, but only in its half of the period, so the normal reason remains
// readable in between.
std::string CMainScreen::blockingReasonLine(bool braking) {
    if (showsWriteFailure()) return std::string(kWriteFailureText);
    status::BlockingInputs in;
    in.autoOn = controller::isAuto();
    if (in.autoOn) {
        in.directorActive = brake::isBrakingActivity();
        if (in.directorActive)
            in.directorText = brake::theBrakerDirector().asString();
        else
            in.lastOperation = tractor::getLastOperDescr(braking);
        // Returns before the readiness inputs are gathered, since the rule uses none of them while
        // automatic driving is on.
        return status::blockingReason(in, braking);
    }
    in.targetVelocity = controller::getTargetVelocity();
    in.bduOk = driver::equipMon::isBduOk();
    in.connected = condevs::isconnected();
    in.shunting = controller::isShuntingMode();
    in.needPretripTest = controller::needPretripTest();
    in.rtMaster = rt::isMaster();
    if (in.rtMaster) {
        in.route = rt::isRouteCorrect();
        // Asked for only when the routes do not match, the one case in which the rule uses this
        // text.
        if (in.route != rt::RtRouteStatus::Equal) in.routeLoadText = links::routeLoadText();
    }
    in.follower = virtrt::virtrtslave();
    // Outside follower mode these keep their defaults, which is sound because the rule tests
    // `follower` before using them.
    if (in.follower) {
        in.forwardRoute = virtrt::isForwardTrainRouteCorrect();
        in.forwardInfoActual = virtrt::isForwardTrainInfoActual();
        in.forwardDistance = virtrt::forwardTrainDist();
    }
    in.light = sensors::alsn::light();
    in.zeroSpeed = sensors::misc::isZeroSpeed();
    in.maxTraction = sensors::misc::isMaxTraction();
    // The same condition under which the rule returns this text; for a follower it would go
    // unused.
    if (braking && !in.follower) in.brakingText = controller::getBrakingText();
    in.refusal = controller::readiness().refusal;
    return status::blockingReason(in, braking);
}

// Returns the coordinate of the signal, not the distance to it; callers subtract the train's
// position themselves.
std::optional<double> CMainScreen::signalAhead(double x) {
    const double ahead = storage::svetofor::findNearestForward(x);
    // The route length stands for "no signal ahead" (as 0 does without a route).
    const double routeEnd = storage::svetofor::findNearestForward(std::numeric_limits<double>::max());
    // With a route end of 120000, a result of 45200 is a signal and 120000 means none. Without a
    // route both lookups give 0, which the test for a positive coordinate rejects.
    if (!std::isfinite(ahead) || ahead <= 0.0 || ahead >= routeEnd) return std::nullopt;
    return ahead;
}

// Gathers the inputs for `status::infoLine`. Several texts are fetched only when their condition
// holds; the rule tests the same condition before using them.
std::string CMainScreen::infoLine() {
    status::InfoInputs in;
    in.recording = rwo::isRecording();
    in.partnerHeard = !rt::isOff() && rt::isConnected();
    if (in.partnerHeard) in.syncText = links::syncStateText();
    auto& correction = sensors::CoordCorrection::instance();
    const double noted = correction.impulseTime();
    // A time of 0.0 means no correction has been noted; otherwise the label is shown for less than
    // three seconds after it.
    if (noted != 0.0 && os::time() - noted < kCorrectionStampLife) in.coordNote = correction.label();
    in.speedTarget = controller::updateSpeedTarget();
    if (in.speedTarget) in.speedTargetCause = controller::getSpeedTargetCause();
    in.light = sensors::alsn::light();
    in.permissive = sensors::alsn::isPermissiveLight(in.light);
    const double x = sensors::dps::x();
    if (!in.permissive) {
        // With no signal ahead the field keeps its default of -1, which the rule prints as it is.
        if (const auto ahead = signalAhead(x)) in.signalDistance = *ahead - x;
        in.yellowMainTrack = controller::isYellowMainTrackMode();
        in.yellowFlash = controller::isYellowFlashMode();
    }
    in.poUdaleniju = controller::isPoUdaleniju();
    in.brakeTestMode = controller::isBrkTestModeActive();
    if (in.brakeTestMode) {
        // Searching from behind the train keeps a place just passed in view. With the train at
        // 10000 the search starts at 9500; a place at 9800 is found and its distance is -200.
        const auto place = storage::brkchk::findNearestForward(x - kBrakeTestLookBehind);
        in.brakeTestPlace = place.found;
        in.brakeTestDistance = place.begin - x;
        in.brakeTestKmPicket = storage::formatKmPiket(storage::FindKmPiketByCoord(place.begin));
    }
    // Either condition is enough: a section state other than 0, or a section that is near.
    in.neutralSection = controller::getNeutralSectionState() != 0 || controller::isNeutralSectionNear();
    if (in.neutralSection) in.neutralSectionText = controller::getNeutralSectionText();
    in.defaultText = controller::getStrategyStateText();
    return status::infoLine(in);
}

}  // namespace ui

namespace ui {

namespace {
constexpr std::int32_t kNoSectionTextId = 86;
constexpr std::int32_t kNoCircuitsTextId = 87;
constexpr std::int32_t kSlaveNotShuntingTextId = 88;
constexpr int kMasterQualityMark = 50;
}  // namespace

// Writes one row of exactly `kColumns` characters: the marks, the message and the spinner in the
// last column. The given text is only the default. The tests below overwrite it in rising
// priority: section undefined, circuits off, slave not in shunting mode, then the write failure
// during its half of the period.
void CMainScreen::printStatusLine(std::ostream& out, std::string_view text) {
    std::string shown(text);
    // Later warnings win.
    if (!driver::isSectionDefined()) shown = lang::getString(kNoSectionTextId);
    if (!condevs::isconnected()) shown = lang::getString(kNoCircuitsTextId);
    if (rt::isSlave() && !controller::isShuntingMode()) shown = lang::getString(kSlaveNotShuntingTextId);
    if (showsWriteFailure()) shown = kWriteFailureText;
    // The marks are shortest without distributed traction, tail unit and virtual coupling: room for a blank.
    const bool shortMarks = rt::isOff() && !driver::bhv::exists() && !virtrt::virtrtmode();
    std::string line = stateMarks() + (shortMarks ? " " : "") + shown;
    if (hasBit(kExtendedBit) && !controller::isManualTraction()) line += ".";
    // The status line steps the shared counter as the header's row "к:" does: a glyph every second line.
    const char spinner = headerSpinnerGlyph();
    // A short line is padded to one column less than the full width and the spinner fills the
    // last. A line that is already full is cut, and the spinner replaces its last character, so
    // the message gives way and not the spinner.
    if (line.size() < static_cast<std::size_t>(kColumns)) {
        line.resize(kColumns - 1, ' ');
        line += spinner;
    } else {
        line.resize(kColumns);
        line.back() = spinner;
    }
    out << line << "\n";
}

namespace {

/// The text padded to three columns, the reception mark of the active radio channel (it changes with each message
/// received) and, in service mode, the two quality marks.
std::string withLinkTail(std::string text) {
    // Only pads: a longer text stays whole and pushes the marks to the right.
    if (text.size() < 3) text.resize(3, ' ');
    // State 0 on channel 1 selects that channel; any other state switches the mark to channel 2.
    const int channel = rt::channelLinkStatus(1) != 0 ? 2 : 1;
    // The mark shows the parity of the count: 41 gives ":", 42 gives ".". It stands still when
    // nothing arrives, and also when an even number of messages came between two paints.
    text += rt::radioReceivedCount(channel) % 2 != 0 ? ":" : ".";
    if (hasBit(kServiceBit)) {
        const int b = rt::linkQualityCounter(2);
        // Four levels: below 1 a blank, 1 to 50 "_", 51 to 100 ".", and above that "~".
        text += b < 1 ? " " : b <= 50 ? "_" : b <= 100 ? "." : "~";
        // The value compared against depends on the role: 50 on a master, 0 otherwise. No
        // character is added when it differs, so the text length varies by one.
        if (rt::linkQualityCounter(1) == (rt::isMaster() ? kMasterQualityMark : 0)) text += ".";
    }
    return text;
}

/// The partner train of virtual coupling as the driver needs it: lost, braking to a stop, its traction force or its
/// brake valve with the brake step.
struct PartnerTrain {
    bool actual;
    bool extrimBraking;
    sensors::kkm::Position valve;
    double force;      // N
    double brakeStep;  // Pa
};

// Gives both ends of the coupling one form: a follower describes the train ahead, any other caller
// the train behind. The values are listed in the order of the struct's fields, so reordering those
// fields means reordering both lists.
PartnerTrain partnerTrain() {
    if (virtrt::virtrtslave())
        return {virtrt::isForwardTrainInfoActual(), virtrt::isForwardTrainExtrimBraking(), virtrt::forwardTrainKkmPos(),
                virtrt::forwardTrainF(), virtrt::forwardTrainBrakeStep()};
    return {virtrt::isBackwordTrainInfoActual(), virtrt::isBackwordTrainExtrimBraking(), virtrt::backwordTrainKkmPos(),
            virtrt::backwordTrainF(), virtrt::backwordTrainBrakeStep()};
}

}  // namespace

std::string CMainScreen::printRadioLinkLine() {
    std::string text = radioLinkStateText();
    // The link's own state text has priority; only when it is empty does the row tell what the
    // partner does, the slave's state on a master and the master's command otherwise.
    if (text.empty()) text = rt::isMaster() ? rt::slaveStateText() : rt::masterCommandText();
    return withLinkTail(text);
}

// The connection text comes first, then the partner. Whether its data is current is tested before
// anything else about it, because force, valve and brake step mean nothing once the data is stale.
// With the valve in `Running` the force is shown, or "выб" when it is exactly 0; in other
// positions the valve and the brake step are shown.
std::string CMainScreen::virtualCouplingText() {
    std::string text = connectionStateText();
    if (text.empty()) {
        const PartnerTrain partner = partnerTrain();
        if (!partner.actual)
            text = "связи нет"_cp;
        else if (partner.extrimBraking)
            text = "!ЭКСТРЕН!"_cp;
        else if (partner.valve == sensors::kkm::Running)
            text = partner.force != 0.0 ? si::asString_kN(partner.force, 1, 3, false) + std::string(" кН"_cp)
                                        : std::string("выб"_cp);
        else
            text = sensors::kkm::positionAsText(partner.valve) + si::asString_atm(partner.brakeStep, 4, 1, false);
    }
    return withLinkTail(text);
}

std::string CMainScreen::bhvStateText() {
    // Offline, a fixed placeholder is shown in place of the pressure, so a last known value cannot
    // pass for a current one.
    if (!driver::bhv::isOnline()) return std::string("Х:-.-     "_cp);
    // The closing mark alternates with the parity of the cycle counter, so a mark that changes
    // shows that cycles are still being counted.
    return std::string("Х:"_cp) + si::asString_atm(driver::bhv::pressure(), 1, 3, false) + " " +
           driver::bhv::stateMark() + (driver::bhv::cycleCounter() % 2 != 0 ? ":" : ".");
}

}  // namespace ui
