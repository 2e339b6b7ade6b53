/*
 * Packs the locomotive's state into 8-byte messages and writes them to the modem from one periodic
 * step, `_body`, which runs the route-dependent work first, then readiness and motion, then
 * whatever a countdown or tick makes due. Open requests are timed, or the reception test advanced,
 * in that same step. `sendEnergy` builds the meter block through `getEnergySEPPT` and cuts it into
 * numbered frames; mode changes, motion changes and the twenty-minute tick trigger it. Shared
 * fields are copied out under `_lock` before a write, while `_sendLock`, taken first, keeps
 * competing senders in order.
 */
#include "groundlink/modem/lork_out.h"

#include <cmath>
#include <iostream>

#include "canopen/node/icanopen.h"
#include "drivers/layer/stop_task.h"
#include "drivers/seppt/seppt_meter.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "groundlink/modem/in_device.h"
#include "groundlink/modem/lork_io_device.h"
#include "groundlink/modem/receivers.h"
#include "groundlink/modem/sim_event_server.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/crc.h"
#include "kernel/version.h"
#include "sensors/electric/voltage_sensor.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/loading/database.h"
#include "storage/queries/route_queries.h"

namespace groundlink {
namespace {

constexpr std::uint32_t kStackSize = 32768;  // bytes
constexpr std::uint8_t kRouteLoaded = 128;   // READY byte 7 once the route database is constructed
// `runDataTest` counts both states as still waiting for data; the searching state in all four
// entries is also what starts a test.
constexpr std::uint8_t kDataSearching = 6;
constexpr std::uint8_t kDataReceived = 1;
constexpr std::uint8_t kShownNumberAnswers[] = {18, 22};  // the timetable answers that report the shown number

/// The mode field of the status byte (bits 1-2) and the reason codes of the energy block.
enum Mode : std::uint8_t { kManual = 2, kShunting = 4, kAutomatic = 6 };
enum EnergyReason : int {
    kReasonStartUp = 1,
    kReasonShunting = 2,
    kReasonManual = 3,
    kReasonMoving = 4,
    kReasonStopped = 5,
    kReasonAutoNoSchedule = 6,
    kReasonAutoSchedule = 7,  // + source - 1 for sources 1 to 3
    kReasonPeriodic = 10,
    kReasonNoRoute = 11,
};
// The first three periodic energy reports go out with the start-up reason instead of the periodic
// one.
constexpr int kStartUpReports = 3;
// These three are bits 3, 4 and 5 of the status byte. They must stay clear of the ready flag in
// bit 0, the mode in bits 1-2 and the schedule source in bits 6-7, because `_sendReady` simply ORs
// the parts together.
constexpr std::uint8_t kMaster = 0x08;
constexpr std::uint8_t kSlave = 0x10;
constexpr std::uint8_t kScheduleDriving = 0x20;
// One head byte, one valid mask, four 32-bit energies, then voltage and current at 16 bits: 1 + 1
// + 16 + 4 = 22. A field added to the record in `getEnergySEPPT` must be counted here too.
constexpr int kChannelRecord = 22;  // bytes

logs::CLogStream& eos() {
    return logs::get(logs::Eos);
}
logs::CLogStream& sim() {
    return logs::get(logs::Sim);
}

/// Rounds a meter value as the block carries it (add 0.5, floor) into a 32-bit field.
std::uint32_t rounded(double value) {
    const double r = std::floor(value + 0.5);
    // A negative value is clamped to the 32-bit signed range and kept as two's complement: -3.2
    // becomes -3 and is carried as 0xFFFFFFFD. The detour through a signed integer is needed
    // because converting a negative double directly to an unsigned type is undefined.
    if (!(r >= 0.0)) return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::max(r, -2147483648.0)));
    // Values above the field's range stay at its maximum rather than wrapping.
    return static_cast<std::uint32_t>(std::min(r, 4294967295.0));
}

// The put functions write the low byte first and silently drop the bits above their width;
// 0x012345 through `put24` becomes 45 23 01. The caller must leave room for two, three or four
// bytes.
void put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>(value >> 8 & 0xFF);
}
void put24(std::uint8_t* at, std::uint32_t value) {
    put16(at, value);
    at[2] = static_cast<std::uint8_t>(value >> 16 & 0xFF);
}
void put32(std::uint8_t* at, std::uint32_t value) {
    put24(at, value);
    at[3] = static_cast<std::uint8_t>(value >> 24 & 0xFF);
}

/// The cab-signal code of "TRAVEL_A": white 0, red 1, red-yellow 2, yellow 3, green 4, anything else 6.
std::uint8_t cabSignalCode(sensors::alsn::Light light) {
    switch (light) {
        case sensors::alsn::White:
            return 0;
        case sensors::alsn::Red:
            return 1;
        case sensors::alsn::RedYellow:
            return 2;
        case sensors::alsn::Yellow:
            return 3;
        case sensors::alsn::Green:
            return 4;
        default:
            return 6;
    }
}

/// m/s to whole km/h, rounded.
int kmh(double speed) {
    // Speeds under about 0.139 m/s come out as 0, so 0.1 m/s counts as standing in `_sendTravel`
    // while 0.14 m/s already gives 1 km/h.
    return static_cast<int>(std::floor(speed * 3.6 + 0.5));
}

/// One hexadecimal digit; anything else counts as 0.
std::uint8_t hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    return 0;
}

}  // namespace

LorkOut::LorkOut(canopen::ICanopen& driver, int priority)
    : DiscrProcess(priority, "Lork Output", kStepPeriod, kStackSize) {
    // An object's position in the vector is its `ModemMessage` value, which `_write` uses as the
    // index. The enum and `kModemTpdos` must therefore keep the same order.
    for (const ModemPdo& pdo : kModemTpdos)
        _tpdos.push_back(std::make_unique<ModemTpdo>(pdo.index, canopen::kWholePdo, pdo.name, &driver));
}

LorkOut::~LorkOut() {
    // The step must have ended before the PDO objects go, otherwise it could still write through a
    // destroyed one. They are then released last to first.
    stopOutput();
    while (!_tpdos.empty()) _tpdos.pop_back();
}

void LorkOut::init() {
    for (auto& tpdo : _tpdos) tpdo->init();
}

void LorkOut::start() {
    DiscrProcess::start();
}

void LorkOut::stopOutput() {
    driver::stopProcess(*this);
}

// Takes no lock itself: a sender whose message must not overtake another holds `_sendLock` around
// the call.
void LorkOut::_write(ModemMessage kind, const Payload& bytes) {
    _tpdos[static_cast<std::size_t>(kind)]->set(bytes);
}

void LorkOut::code() {
    eos() << logs::All << "LorkOut process iteration ";
    _body();
    eos() << " OK" << std::endl;
}

void LorkOut::_body() {
    // Everything in this branch needs the route database or waits for it, including the requests
    // and the reception test. Without a route the step still sends readiness, travel, requests and
    // the periodic reports.
    if (storage::isConstructed()) {
        {
            os::Lock guard(_lock);
            _ready7 = kRouteLoaded;
        }
        _sendBlock();
        _sendTravelAlt();
        // The minute mark is moved on only near the end of the step, so the elapsed minute is
        // still visible here and again below.
        if (os::timeSince(_minuteTick) > kMinuteTick) _sendTrain();
        const std::uint8_t open = hasRequest();
        if (open != 0) {
            std::array<std::int32_t, 4> states{};
            // Asked before `_lock` is taken, because the receivers' own locks come first in the
            // order. If the call returns false, the previous states stay in force.
            if (receivers::dataStates(states)) {
                os::Lock guard(_lock);
                _dataStates = states;
            }
            // An open data request takes precedence: the reception test advances only in steps
            // where none of these four bits is set.
            if (open & (kRequestLimits | kRequestDriver | kRequestTrain | kRequestSchedule)) {
                checkRequestTimeouts();
            } else {
                runDataTest();
                if (receivers::hasDataReceiver()) receivers::checkDataTest();
            }
        }
        InDevice* in = driver::LorkIODevice::in();
        // Happens once per object, since `_startRequests` is never cleared. Until the modem is on
        // line with its state bit set, the attempt is repeated at each step with a route.
        if (in && !_startRequests && in->isOnline() && in->isModemStateBit0()) {
            querySched(true);
            queryTrain(true, false);
            _startRequests = true;
        }
    }
    // Placed after the test step, so a test closed by `runDataTest` is passed on to the receivers
    // within the same step.
    _followTestRequest();
    _sendReady();
    _sendTravel();
    // The countdown starts at 5 and is tested before it is decremented, so the first message goes
    // out in the sixth step and the next in the eleventh.
    if (_resCountdown == 0) {
        _sendRes();
        _resCountdown = kResPeriod;
    }
    --_resCountdown;
    if (os::timeSince(_minuteTick) > kMinuteTick) {
        _minuteTick = os::time();
        if (_arrivalRepeat.load()) _repeatArrival();
        // Tested only inside a minute tick, so the twenty-minute work falls on the first minute
        // tick after its interval has passed.
        if (os::timeSince(_twentyMinuteTick) > kTwentyMinuteTick) {
            _twentyMinuteTick = os::time();
            _sendSoftware();
            _sendLoadData();
            _sendDb();
            sendEnergy(kReasonPeriodic);
        }
    }
}

// A data-reception test that ends, times out or is cancelled from a screen must not leave its receivers in the
// test mode, where every real driver, coach, limits and timetable message would be taken for test data.
void LorkOut::_followTestRequest() {
    const bool open = isTestRequested();
    // Only the change from open to closed acts, so the receivers are told once per closing,
    // whoever closed the request.
    if (_testRequestWasOpen && !open) {
        if (receivers::hasDataReceiver()) receivers::finishDataTest();
        receivers::finishScheduleTest();
    }
    _testRequestWasOpen = open;
}

void LorkOut::querySched(bool on) {
    os::Lock send(_sendLock);
    os::Lock guard(_lock);
    // Asking again while the request is open changes nothing, so repeated calls cannot push its
    // time-out back.
    if (on && _requests[kSlotSchedule] == 0) {
        _requests[kSlotSchedule] = kRequestSchedule;
        _scheduleStart = os::time();
        sim() << logs::Debug << "Query Sched" << std::endl;
    } else if (!on && _requests[kSlotSchedule] != 0) {
        _requests[kSlotSchedule] = 0;
        // Clearing the mark makes the next request start its own timing instead of inheriting the
        // old start time.
        _scheduleTimerMark = false;
        sim() << logs::Debug << "NO Query Sched" << std::endl;
    }
}

void LorkOut::checkRequestTimeouts() {
    os::Lock send(_sendLock);  // before the output side's lock, as `querySched` takes them
    os::Lock guard(_lock);
    const double now = os::time();
    if (_requests[kSlotLimits]) {
        // The first check that sees the request open only notes the time, and the time-out runs
        // from there. If that check comes at 100 s, the request is closed by the first check after
        // 222 s. The train and timetable requests below work the same way.
        if (!_limitsTimerMark) {
            _limitsTimerMark = true;
            _limitsStart = now;
        } else if (now - _limitsStart > kRequestTimeout) {
            queryLimits(false);
            setLimitsAnswerAndNumber(kAnswerTimedOut, 0);
        }
    }
    if (_requests[kSlotTrain]) {
        if (!_trainTimerMark) {
            _trainTimerMark = true;
            _trainStart = now;
        } else if (now - _trainStart > kRequestTimeout) {
            queryTrain(false, false);
            setTrainAnswer(kAnswerTimedOut);
        }
    }
    if (_requests[kSlotSchedule]) {
        if (!_scheduleTimerMark) {
            _scheduleTimerMark = true;
            _scheduleStart = now;
        } else if (now - _scheduleStart > kRequestTimeout) {
            // Takes both locks a second time, so this relies on their being re-entrant. Closing
            // leaves the answer untouched, which is why the time-out answer is set separately.
            querySched(false);
            setSchedAnswer(kAnswerTimedOut);
            eos() << logs::Debug << " * m_TimerQSched: setQueryScheduleData(false) \n" << std::endl;
        }
    }
}

void LorkOut::runDataTest() {
    // The decision is made under `_lock` and carried out after its release, so that no receiver is
    // called with the lock held.
    enum class Action { None, Start, Stop, End } action = Action::None;
    std::array<std::int32_t, 4> s{};  // timetable, driver data, train data, limits
    {
        os::Lock guard(_lock);
        s = _dataStates;
        if (!_dataTestRunning) {
            // All four entries must be searching before a test begins; with {6, 6, 6, 1} nothing
            // happens yet.
            if (std::all_of(s.begin(), s.end(), [](std::int32_t v) { return v == kDataSearching; })) {
                _dataTestStart = os::time();
                _dataTestRunning = true;
                action = Action::Start;
            }
        } else {
            // The fourth entry, limits, is left out here: {0, 0, 0, 6} ends the test although
            // limits are still searching, while {1, 0, 0, 0} keeps it waiting.
            const bool waiting = std::any_of(s.begin(), s.begin() + 3,
                                             [](std::int32_t v) { return v == kDataSearching || v == kDataReceived; });
            // No receiver is called for a normal end; closing the request is enough, because
            // `_followTestRequest` then finishes both receivers.
            if (!waiting) {
                setTestRequest(false);
                action = Action::End;
            } else if (os::timeSince(_dataTestStart) > kDataTestTimeout) {
                setTestRequest(false);
                action = Action::Stop;
            }
        }
    }
    // The receivers take their own locks, which come before this side's.
    switch (action) {
        case Action::Start:
            receivers::startDataTest();
            receivers::startScheduleTest();
            break;
        case Action::Stop:
            receivers::stopDataTest();
            receivers::stopScheduleTest();
            break;
        case Action::End:
            std::cout << " TEST-end sh" << s[0] << " tr" << s[2] << " dr" << s[1] << " lim" << s[3] << std::flush;
            break;
        case Action::None:
            break;
    }
}

void LorkOut::_sendReady() {
    os::Lock send(_sendLock);
    std::uint8_t mode = kManual;
    std::uint8_t scheduleBit = 0;
    std::uint8_t rtBits = 0;
    std::uint8_t source = 0;
    {
        os::Lock guard(_lock);
        source = _scheduleSource;
    }
    if (storage::isConstructed()) {
        scheduleBit = controller::isScheduleEnabled() ? kScheduleDriving : 0;
        // Uses the energy reason codes directly, so a changed mode can be handed to `sendEnergy`
        // as it is.
        int modeCode = kReasonManual;
        if (controller::isShuntingMode()) {
            mode = kShunting;
            modeCode = kReasonShunting;
        } else if (controller::isAuto()) {
            mode = kAutomatic;
            if (scheduleBit == 0)
                modeCode = kReasonAutoNoSchedule;
            else
                modeCode = source >= 1 && source <= 3 ? kReasonAutoSchedule + source - 1 : kReasonPeriodic;
        }
        if (!rt::isOff()) rtBits = rt::isSlave() ? kSlave : kMaster;
        bool changed = false;
        {
            // Comparing and storing under one lock reports each change once.
            os::Lock guard(_lock);
            changed = modeCode != _lastModeCode;
            if (changed) _lastModeCode = modeCode;
        }
        if (changed) sendEnergy(modeCode);
    }
    Payload message{};
    {
        os::Lock guard(_lock);
        // Example: source 2, ready flag 1, schedule driving, master and automatic give 128 + 1 +
        // 32 + 8 + 6 = 175. Without a route the mode remains manual and the schedule and
        // master/slave bits are 0.
        _ready[kReadyStatus] = static_cast<std::uint8_t>((source * 64) & 0xFF) |
                               static_cast<std::uint8_t>(_readyFlag & 1) | scheduleBit | rtBits | mode;
        std::copy_n(_ready.begin(), 7, message.begin());
        message[7] = static_cast<std::uint8_t>(_ready7);
    }
    sim() << logs::Trace << "send OZEMB_READY_A schN " << int{message[1]} << " stShc" << int{message[2]} << " dr"
          << int{message[3]} << " t " << int{message[4]} << " limN" << int{message[5]} << " L" << int{message[6]}
          << std::endl;
    _write(kOzembReadyA, message);
    sim() << logs::Trace << "OZEMB_READY_A Ok ! " << std::endl;
}

void LorkOut::_sendRes() {
    os::Lock send(_sendLock);
    Payload message{};
    {
        os::Lock guard(_lock);
        // Merges the request slots into one byte, so each kind of request needs a bit of its own.
        for (const std::uint8_t r : _requests) message[0] |= r;
        const std::uint8_t answer = _ready[kReadySchedAnswer];
        const bool shown = std::find(std::begin(kShownNumberAnswers), std::end(kShownNumberAnswers), answer) !=
                           std::end(kShownNumberAnswers);
        message[1] = shown ? _shownSched : _ids[kIdSchedule];
        message[2] = _ids[kIdDriver];
        message[3] = _ids[kIdTrainInfo];
        message[4] = _ids[kIdTrain];
        message[5] = _ids[kIdLimits];
    }
    sim() << logs::Trace << "send OZEMB_RES_A: " << int{message[0]} << std::endl;
    _write(kResA, message);
}

void LorkOut::sendArrival(std::uint8_t byte, std::uint32_t esr) {
    eos() << logs::Trace << "arrival ESR: " << esr << std::endl;
    const double t = os::dayTime();  // s since midnight
    // At 45296 s this gives hour 12, and minute 754 - 720 = 34.
    const int hour = static_cast<int>(t / 3600.0);
    const int minute = static_cast<int>(t / 60.0) - 60 * hour;
    Payload message{byte};
    put24(&message[1], esr);
    message[4] = static_cast<std::uint8_t>(hour);
    message[5] = static_cast<std::uint8_t>(minute);
    // Held from storing the message to writing it, so a repeat of the previous arrival cannot slip
    // in after the new one.
    os::Lock send(_sendLock);
    {
        os::Lock guard(_lock);
        _lastArrival = message;
    }
    // Set after the message is stored, so the step never repeats an empty arrival.
    _arrivalRepeat.store(true);
    eos() << logs::Trace << "send OZEMB_ARRVL_A " << std::endl;
    _write(kArrvlA, message);
    eos() << logs::Trace << "ARRVL Ok!" << std::endl;
}

// The last arrival goes again at every minute tick, with the time of day it had.
void LorkOut::_repeatArrival() {
    os::Lock send(_sendLock);
    Payload message{};
    {
        os::Lock guard(_lock);
        message = _lastArrival;
    }
    eos() << logs::Trace << "Repeat ARRVL" << std::endl;
    _write(kArrvlA, message);
    eos() << logs::Trace << "Repeat ARRVL Ok!" << std::endl;
}

void LorkOut::_sendBlock() {
    const double x = sensors::dps::x();
    Payload message{};
    // The last two decimal digits are dropped: 123456 is sent as 1234.
    put24(&message[0], static_cast<std::uint32_t>(storage::stations::findNearestBackword(x).ECP / 100));
    message[3] = static_cast<std::uint8_t>(storage::svetofor::getPeregonBlckNum(x) & 0xFF);
    const sensors::VoltageSensor& voltage = sensors::theVoltageSensor();
    // The fraction is cut off, not rounded: 550000 gives 5. Going through a signed integer keeps
    // negative readings defined; -250000 gives -2, sent as 0xFFFE.
    put16(&message[4], static_cast<std::uint32_t>(static_cast<std::int64_t>(voltage.auxValue1() * 1e-5)));
    put16(&message[6], static_cast<std::uint32_t>(static_cast<std::int64_t>(voltage.auxValue2() * 1e-5)));
    eos() << logs::Trace << "send BLCK " << std::endl;
    _write(kBlckA, message);
    eos() << logs::Trace << "BLCK Ok!" << std::endl;
}

void LorkOut::_sendTravel() {
    const double x = sensors::dps::x();
    const bool route = storage::isConstructed();
    Payload message{};
    // Without a route the kilometre, picket and limit bytes stay 0, while speed and cab signal are
    // still sent.
    if (route) {
        const storage::KmPiket position = storage::FindKmPiketByCoord(x);
        put16(&message[0], static_cast<std::uint32_t>(position.km));
        message[2] = static_cast<std::uint8_t>(position.pk & 0xFF);
    }
    const int speed = kmh(sensors::dps::v());
    int reason = 0;
    {
        os::Lock guard(_lock);
        // A report is due only when the motion state flips, so steady driving or standing adds
        // none. A negative speed matches neither case and leaves the state as it was.
        if (speed > 0 && _motionCode != kReasonMoving)
            reason = _motionCode = kReasonMoving;
        else if (speed == 0 && _motionCode != kReasonStopped)
            reason = _motionCode = kReasonStopped;
    }
    // Called after `_lock` is released, because `sendEnergy` takes `_sendLock` first; calling it
    // with `_lock` held would reverse the lock order.
    if (reason != 0) sendEnergy(reason);
    message[3] = static_cast<std::uint8_t>(speed & 0xFF);
    // Speed needs nine bits: its ninth goes into bit 0 here and the cab-signal code sits above it.
    // At 300 km/h on green, byte 3 is 44 and this byte is 1 + 8 = 9.
    message[4] = static_cast<std::uint8_t>((speed >> 8 & 1) | cabSignalCode(sensors::alsn::light()) << 1);
    if (route) {
        const int limit = kmh(storage::vlims::findElem(x).vel);
        message[5] = static_cast<std::uint8_t>(limit & 0xFF);
        message[6] = static_cast<std::uint8_t>(limit >> 8 & 1);
    }
    eos() << logs::Info << "send Travel" << std::endl;
    _write(kTravelA, message);
    eos() << logs::Info << "Travel OK" << std::endl;
}

void LorkOut::_sendTravelAlt() {
    Payload message{};
    // Whole units, rounded; only the low 24 bits travel, so -1 is sent as FF FF FF.
    put24(&message[0], static_cast<std::uint32_t>(static_cast<std::int64_t>(std::floor(sensors::dps::x() + 0.5))));
    eos() << logs::Trace << "send TravelAlt" << std::endl;
    _write(kTravelAlt, message);
    eos() << logs::Trace << "TravelAlt OK" << std::endl;
}

void LorkOut::_sendTrain() {
    const auto table = static_cast<std::uint32_t>(kernel::getTableNumber());
    const auto train = static_cast<std::uint32_t>(kernel::getTrainNumber());
    _sentTableNumber.store(table);
    _sentTrainNumber.store(train);
    Payload message{};
    // Bytes 0 to 2 stay 0. The train number has just 16 bits, so anything above 65535 loses its
    // upper part.
    put24(&message[3], table);
    put16(&message[6], train);
    eos() << logs::Trace << "send TRAIN " << table << train << std::endl;
    _write(kTrainA, message);
    eos() << logs::Trace << "TRAIN Ok!" << std::endl;
}

void LorkOut::_sendSoftware() {
    const kernel::CVersion& v = kernel::theVersion;
    Payload message{static_cast<std::uint8_t>(v.major & 0xFF), static_cast<std::uint8_t>(v.minor & 0xFF),
                    static_cast<std::uint8_t>(v.build & 0xFF), static_cast<std::uint8_t>(v.revision & 0xFF)};
    // The build text as hexadecimal digit pairs from its start; a missing second digit counts as 0.
    const std::string_view build = v.suffix;
    // At most eight characters are used. The text "1a2" gives the bytes 0x1A and 0x20, and the
    // remaining ones stay 0.
    for (std::size_t pair = 0; pair < 4 && 2 * pair < build.size(); ++pair) {
        const std::uint8_t high = hexDigit(build[2 * pair]);
        const std::uint8_t low = 2 * pair + 1 < build.size() ? hexDigit(build[2 * pair + 1]) : 0;
        message[4 + pair] = static_cast<std::uint8_t>(high << 4 | low);
    }
    _write(kSoftware, message);
    eos() << logs::Trace << "OZEMB_SOFTWARE Ok!" << std::endl;
}

void LorkOut::_sendLoadData() {
    Payload message{};
    {
        os::Lock guard(_lock);
        message[0] = _routeNumber;
        message[1] = _scheduleNumber;
    }
    _write(kLoadData, message);
    eos() << logs::Trace << "send sendLoadDataInfo " << std::endl;
}

void LorkOut::_sendDb() {
    const std::array<std::int32_t, 5> d = data_loader::descriptions();
    // The first four descriptions go in reverse order, one low byte each; the fifth fills the last
    // four bytes.
    Payload message{static_cast<std::uint8_t>(d[3] & 0xFF), static_cast<std::uint8_t>(d[2] & 0xFF),
                    static_cast<std::uint8_t>(d[1] & 0xFF), static_cast<std::uint8_t>(d[0] & 0xFF)};
    put32(&message[4], static_cast<std::uint32_t>(d[4]));
    _write(kDb, message);
    eos() << logs::Trace << "send sendDBInfo " << std::endl;
}

void LorkOut::sendEnergy(int reason) {
    sim() << logs::Trace << " sendEnergy " << std::endl;
    // Held until the last frame is written, so the frames of two reports cannot mix on their way
    // out. Callers such as `_sendReady` may already hold it.
    os::Lock send(_sendLock);
    if (reason == kReasonPeriodic) {
        os::Lock guard(_lock);
        // Tested before the route, so the first three periodic reports carry the start-up reason
        // even when no route is loaded. Other reasons pass through unchanged and are not counted.
        if (_startEnergyReports < kStartUpReports) {
            ++_startEnergyReports;
            reason = kReasonStartUp;
        } else if (!storage::isConstructed()) {
            reason = kReasonNoRoute;
        }
    }
    const int length = getEnergySEPPT(reason);
    // A block without any channel record would have 3 + 2 = 5 bytes.
    constexpr int kShortest = 6;  // bytes: a shorter block is not sent
    if (length < kShortest) return;
    std::array<std::uint8_t, 255> block{};
    {
        os::Lock guard(_lock);
        block = _energy;
    }
    // Byte 0 numbers the frame and seven block bytes follow. A block of 93 bytes takes 14 frames,
    // 0 to 13; the last carries two bytes and is filled up with five 0xFF.
    for (int frame = 0, at = 0; at < length; ++frame, at += 7) {
        Payload message{static_cast<std::uint8_t>(frame)};
        for (int i = 0; i < 7; ++i) message[1 + i] = at + i < length ? block[at + i] : 0xFF;
        _write(kCounter, message);
    }
    sim() << logs::Info << " sendEnergy: Ok!" << std::endl;
}

int LorkOut::getEnergySEPPT(int reason) {
    sim() << logs::Trace << "getEnergySEPPT " << std::endl;
    std::array<std::uint8_t, 255> block{};
    block[2] = static_cast<std::uint8_t>(reason);
    driver::SepptMeter* meter = driver::SepptMeter::instance();
    // Bytes 0-1 are kept for the length and byte 2 holds the reason, so the channel records begin
    // at 3.
    int at = 3;
    for (int c = 0; c < driver::SepptMeter::kChannels; ++c, at += kChannelRecord) {
        std::uint8_t* record = &block[static_cast<std::size_t>(at)];
        const int state = meter ? meter->getMode(c) : -1;
        // The low part identifies the channel and the top two bits its state: channel 2 in state 1
        // gives 8 + 2 + 128 = 138. Any state other than 0 and 1 leaves the top bits clear.
        record[0] = static_cast<std::uint8_t>(8 + c + 64 * (state == 0 ? 1 : state == 1 ? 2 : 0));
        // Without a meter the rest of the record stays 0 but keeps its place, so the block has the
        // same length either way.
        if (!meter) continue;
        record[1] = meter->getValidMask(c);
        put32(record + 2, rounded(meter->getActiveEnergy1(c)));
        put32(record + 6, rounded(meter->getActiveEnergy2(c)));
        put32(record + 10, rounded(meter->getReactiveEnergy1(c)));
        put32(record + 14, rounded(meter->getReactiveEnergy2(c)));
        put16(record + 18, rounded(meter->getU(c)));
        put16(record + 20, rounded(meter->getI(c)));
    }
    const int length = at + 2;
    // The length counts itself and the checksum, and must be written first because the checksum
    // covers it.
    put16(&block[0], static_cast<std::uint32_t>(length));
    put16(&block[static_cast<std::size_t>(length - 2)],
          util::crc16(0, block.data(), static_cast<std::uint32_t>(length - 2)));
    {
        // The finished block is published in one go, so `energyBlock` never returns a half-built
        // one.
        os::Lock guard(_lock);
        _energy = block;
    }
    sim() << logs::Trace << "exit getEnergySEPPT " << std::endl;
    return length;
}

std::array<std::uint8_t, 255> LorkOut::energyBlock() {
    os::Lock guard(_lock);
    return _energy;
}

void LorkOut::subscribe(bool on) {
    if (on)
        CSimEventServer::instance()->addListener(this);
    else
        CSimEventServer::instance()->removeListener(this);
}

// The events that settle the timetable request close it, which does nothing if none is open. The
// others are only logged or ignored.
void LorkOut::onSimEvent(int event) {
    switch (event) {
        case evSchedArrivalFrame:
            querySched(false);
            sim() << logs::Trace << " *evChangeRoute* " << std::endl;
            break;
        case evScheduleReceived:
        case evScheduleRejected:
        case evScheduleRouteMismatch:
        case evScheduleOppositeDir:
            querySched(false);
            break;
        case evStTimeChange:
            sim() << logs::Trace << " *evStTimeChange* " << std::endl;
            break;
        case evChangeRoute:
            sim() << logs::Trace << " *evChangeRoute* " << std::endl;
            break;
        case evTraveledSt:
            sim() << logs::Trace << " *evTraveledSt* " << std::endl;
            break;
        case evChangePerfSch:
            sim() << logs::Trace << " *evChangePerfSch* " << std::endl;
            break;
        case evStationChange:
            sim() << logs::Trace << " *evStationChange* " << std::endl;
            break;
        case evkmpkChange:
            sim() << logs::Trace << " *evkmpkChange* " << std::endl;
            break;
        default:
            break;
    }
}

// The output side as the lower subsystems reach it: a passed station goes to the ground with the low byte of its
// timetable id.
void reportStationPassed(std::uint16_t scheduleId, int esrCode) {
    // Without a registered output side the report is dropped. A timetable id of 300 is sent as 44.
    if (OutDevice* out = driver::LorkIODevice::out())
        out->sendArrival(static_cast<std::uint8_t>(scheduleId & 0xFF), static_cast<std::uint32_t>(esrCode));
}

}  // namespace groundlink
