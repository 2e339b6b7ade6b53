// The SUTP unit's operations: its start, the status cycle, the brake commands and the running position, the channel
// change, the versions and voltages, the status page, the driver texts and its fields of the trip record.
#include "drivers/sutp/otherbhv.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <utility>

#include "drivers/bhv/bhv_config.h"
#include "drivers/bhv/bhv_locomotive.h"
#include "drivers/bhv/record_field.h"
#include "drivers/radio_modem/most_modem.h"
#include "facades/drivers.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/sync/lock.h"
#include "kernel/time/calendar.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"

namespace driver::bhv {
namespace {

using Answer = std::array<std::uint8_t, 3>;
using Result = BhvExchangeResult;

constexpr std::uint32_t kStackSize = 163840;  // bytes
constexpr std::int32_t kStatisticsOrder = 6;
constexpr std::uint8_t kStatisticsModes = 0x40;

// After an answered full status this many short requests follow, so with an undisturbed link every
// fifth request is a full one.
constexpr int kShortStatusesPerFull = 4;
constexpr int kParameterTries = 3;
constexpr int kChannelTries = 2;
constexpr double kVoltagePeriod = 900.0;        // s between timed voltage requests
constexpr double kVoltageRetry = 300.0;         // s after a timed voltage request that failed
constexpr double kVoltagesAfterVersions = 1.0;  // s
constexpr double kAfterAnnounce = 0.1;          // s between telling the unit of a channel and switching the modem
constexpr double kAfterSwitch = 0.3;            // s for the modem to settle on a new channel
constexpr double kRepeatCheckAfter = 15.0;      // s after a service braking: did it take effect?
constexpr double kResetAfter = 30.0;            // s after a braking: the automatic reset to release

// Parameters of "G_BHV_PARAM" and "G_M_PARAM".
constexpr std::uint8_t kVoltages = 0, kSoftwareDate = 1, kSoftwareVersion = 2;
constexpr std::uint8_t kModemSoftwareVersion = 2;
// Data of the commands.
constexpr std::uint8_t kUnused = 0xFF;
// These codes go into the third data byte of their brake commands; the service braking puts its
// step into the first.
constexpr std::uint8_t kServiceBrakeCode = 7, kEmergencyCode = 9;
// Both go out with `ReleaseBrake`; the third data byte alone separates a full release from the
// running position.
constexpr std::uint8_t kReleaseFull = 3, kReleaseToRunning = 1;
// Together with the unit this limits a service braking to 255000 Pa below its reference.
constexpr int kLargestStep = 255;             // 1000 Pa: the step fits one byte
constexpr double kStepUnit = 1000.0;          // Pa
constexpr double kFixedReference = 500000.0;  // Pa, "Зар. д - 5.0"

// The status bytes.
constexpr double kLinePressureUnit = 1000.0;  // Pa
constexpr double kChamberUnit = 4000.0;       // Pa
constexpr double kChamberBraking = 300000.0;  // Pa: above it the wagon's brake is on
// Well below `kChamberBraking`: a closed valve with 100000 Pa in the chamber is shown as braked by
// `valveText` but is not yet braking for `isBraking`.
constexpr double kChamberApplied = 50000.0;   // Pa: above it the valve word of a closed valve says "торм"
enum ValveState : int { Closed = 0, ServiceOpen = 2, EmergencyOpen = 3 };

// The voltage answer.
constexpr double kBaseVoltage = 10.0;  // V
// With a four-bit code the receive voltage ranges from 10.0 to 13.0 V.
constexpr double kVoltageStep = 0.2;   // V per code step

constexpr int kGetStatusnBaseYear = 2005;
constexpr int kSoftwareBaseYear = 2000;
constexpr int kSutpKind = 1;  // of the trip record

logs::CLogStream& log() {
    return logs::get(logs::Bhv);
}

// Divides pascals by 100000 for display, so 520000 Pa with two decimals reads 5.20.
std::string atm(double pressure, int width, int precision) {
    return util::floatToString(pressure / 100000.0, width, precision, false);
}

// Keeps the lowest eight bits, so callers shift the wanted part down first: number 1234 is 0x04D2
// and goes out as 0x04 and 0xD2.
std::uint8_t byteOf(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

/// The step of a service braking from `reference` down to `target`, 1000 Pa, truncated: the unit takes one byte.
int brakeStepOf(double reference, double target) {
    // From 500000 Pa down to 430000 Pa the step is 70. A target above the reference clamps to 0,
    // and one more than 255000 Pa below it to 255.
    const double step = std::trunc((reference - target) * 100.0 / 100000.0);
    return util::toInt<int>(std::clamp(step, 0.0, static_cast<double>(kLargestStep)));
}

}  // namespace

void startSutpBhv() {
    log() << logs::Warn << "Starting SUTP BHV" << std::endl;
    std::unique_ptr<IModem> modem;
    try {
        modem = createModem(CMostModem::kTypeCode, 0);
    } catch (const kernel::Error& error) {
        // Without its modem the unit cannot be reached; the start of the system goes on without it.
        log() << logs::Error << "Cannot start SUTP BHV: " << error.what() << std::endl;
        return;
    }
    // Reached only with an opened modem, so a failed start leaves the current device as it was.
    BhvDevice::replaceDevice(std::make_shared<otherbhv>(std::move(modem)));
}

// Takes ownership of the modem. The running position is marked as due from the start, and the
// voltage timer has already run out, though `requestStatus` heeds it only after initialization.
otherbhv::otherbhv(std::unique_ptr<IModem> modem)
    : BhvDevice(0, "sutpProcess", kStackSize, 0), _modem(std::move(modem)), _nextVoltageRequest(os::time()) {
    _poezdnoeDue.store(true);
    _poezdnoeDone.store(false);
    bhvStatistics().addGroup("otherbhv", kStatisticsOrder, kStatisticsModes);
}

otherbhv::~otherbhv() {
    BhvDevice::stop();  // before the modem that the thread uses goes
}

// The device's thread ends first because its exchanges go through the modem, which is stopped
// second.
void otherbhv::stop() {
    BhvDevice::stop();
    _modem->stop();
}

std::string otherbhv::kindName() const {
    return std::string("СУТП"_cp);
}

// Asks for software date, software version, modem version and voltages in turn, and the first
// missing answer ends the attempt with false. Values already stored by then remain. The data lock
// is taken only to copy an answer, never during an exchange, so readers do not wait through the
// repeats.
bool otherbhv::initialize() {
    if (!BhvDevice::initialize()) return false;
    Answer answer{};
    if (!exchangeRepeated(GetUnitParameter, kSoftwareDate, 0, 0, UnitParameter, kAnswerTimeout, kParameterTries,
                          &answer))
        return false;
    {
        os::Lock lock(dataLock());
        _swDay = answer[0];
        _swMonth = answer[1];
        _swYear = answer[2];
    }
    // The year comes as an offset from 2000: an answer of 7, 11, 9 is logged as 07.11.2009.
    log() << logs::Info << "BHV Version from "
          << fmt::format("{:02}.{:02}.{:04}", answer[0], answer[1], kSoftwareBaseYear + answer[2]) << std::endl;

    if (!exchangeRepeated(GetUnitParameter, kSoftwareVersion, 0, 0, UnitParameter, kAnswerTimeout, kParameterTries,
                          &answer))
        return false;
    {
        os::Lock lock(dataLock());
        _swVersion = answer[0];
    }
    log() << logs::Info << "BHV Version " << int{answer[0]} << std::endl;

    if (!exchangeRepeated(GetModemParameter, kModemSoftwareVersion, 0, 0, ModemParameter, kAnswerTimeout,
                          kParameterTries, &answer))
        return false;
    {
        os::Lock lock(dataLock());
        _modemVersion = answer[0];
    }
    // The modem's version byte is shown in hexadecimal, here and on the status page, while the
    // unit's own version is shown in decimal.
    log() << logs::Info << "BHV Modem version " << fmt::format("{:02x}", answer[0]) << std::endl;

    // An interrupted pause counts as a failure too, so the unit is not taken as initialized
    // without its voltages.
    if (!pause(kVoltagesAfterVersions) || !requestVoltages()) return false;
    // A unit that has just come up gets the running position once the brake allows it.
    _poezdnoeDue.store(true);
    // Set only after every answer has come; a failed attempt leaves both flags alone.
    _poezdnoeDone.store(false);
    return true;
}

// Chooses between a short request, which carries the time of day, and a full one, which carries
// year, month and locomotive number. Both answers have the same three status bytes and go through
// `processStatus`. The full one is sent when the countdown is at zero or when constant status
// requests are switched on.
BhvExchangeResult otherbhv::requestStatus() {
    const datetime::CSDateTime now = os::currentDateTime();
    int year = 0, month = 0, day = 0;
    os::dayNumberToDate(now.day, year, month, day);
    const auto ms = static_cast<int>(now.milliseconds);
    // Splits the milliseconds since midnight: 45296789 becomes 12:34:56.789.
    const int hour = ms / 3600000, minute = ms / 60000 % 60, second = ms / 1000 % 60, millisecond = ms % 1000;
    if (log().isEnabled(logs::All))
        log() << logs::All << "Status time: "
              << fmt::format("{:02}.{:02}.{:04} {:02}:{:02}:{:02}.{:03}", day, month, year, hour, minute, second,
                             millisecond)
              << std::endl;

    Answer status{};
    if (_shortStatusCountdown != 0 && !isConstStatusRequest()) {
        // Counted before the exchange, so lost short requests use up the countdown as well and
        // cannot delay the next full one.
        --_shortStatusCountdown;
        // The low 24 bits of the time word fill the three data bytes, highest byte first.
        const std::uint32_t word = timeWord(day, hour, minute, second, millisecond);
        // A lost short status counts neither way: the next full one tells.
        if (!exchange(GetStatus, byteOf(static_cast<int>(word >> 16)), byteOf(static_cast<int>(word >> 8)),
                      byteOf(static_cast<int>(word)), Status, kAnswerTimeout, &status))
            return {Result::NotApplicable, Result::NotApplicable};
        {
            os::Lock lock(dataLock());
            _shortStatusAnswered = true;
        }
        processStatus(status[0], status[1], status[2]);
        return {Result::Answered, Result::NotApplicable};
    }

    {
        os::Lock lock(dataLock());
        // Set before the exchange, so the trip record shows that a full request was sent even if
        // no answer came; `_shortStatusAnswered` by contrast needs the answer.
        _fullStatusSent = true;
    }
    const int loco = kernel::getLocoNumber();
    // Year since 2005 in the high nibble, month in the low one: March 2012 gives 7 and 3, so 0x73.
    const int yearAndMonth = ((year - kGetStatusnBaseYear) & 0x0F) << 4 | (month & 0x0F);
    if (!exchange(GetFullStatus, byteOf(yearAndMonth), byteOf(loco >> 8), byteOf(loco), FullStatus, kAnswerTimeout,
                  &status))
        return {Result::NoAnswer, Result::NotApplicable};
    processStatus(status[0], status[1], status[2]);
    // Restarted only after an answer; a lost full request is followed by another full one.
    _shortStatusCountdown = kShortStatusesPerFull;
    // The timed voltage request rides on an answered full status, when the unit is known to be
    // reachable. Success moves the timer on by 900 s inside `requestVoltages`, failure by 300 s
    // here. The status counts as answered either way.
    if (_initialized.load() && os::time() > _nextVoltageRequest) {
        log() << logs::Info << "Voltage request by timer" << std::endl;
        if (!requestVoltages()) _nextVoltageRequest = os::time() + kVoltageRetry;
    }
    return {Result::Answered, Result::NotApplicable};
}

// The release state is stored first because `processStatus` writes it into the debug text. The
// lock is let go in between, as `processStatus` takes it itself.
void otherbhv::_commandAnswered(bool released, const Answer& status) {
    {
        os::Lock lock(dataLock());
        _released = released;
    }
    log() << logs::Debug << (released ? "Release mode" : "Braking mode") << std::endl;
    processStatus(status[0], status[1], status[2]);
}

// In each command case a missing answer leaves the switch by `break` and ends in the shared
// time-out count below, which therefore includes releases. An unknown kind sends nothing and is
// not applicable.
BhvExchangeResult otherbhv::brakeCommand(int kind, double pressure) {
    Answer status{};
    switch (kind) {
        case Release:
            if (!exchange(ReleaseBrake, kUnused, kUnused, kReleaseFull, ReleaseDone, kAnswerTimeout, &status)) break;
            _commandAnswered(true, status);
            return {Result::Answered, Result::NotApplicable};
        case ServiceBraking: {
            // The unit is told a pressure drop, not a target, so the starting pressure matters:
            // with the fixed 500000 Pa a target of 430000 Pa becomes step 70.
            const double reference = isFixedChargePressure() ? kFixedReference : brakeReference();
            const int step = brakeStepOf(reference, pressure);
            {
                os::Lock lock(dataLock());
                // Stored before the exchange so that the debug text built from the answer already
                // shows the new step. It stays stored when no answer comes.
                _brakeStep = step;
            }
            log() << logs::Info << "Brake step: " << step << std::endl;
            if (!exchange(ServiceBrake, byteOf(step), kUnused, kServiceBrakeCode, ServiceBrakeDone, kAnswerTimeout,
                          &status))
                break;
            _commandAnswered(false, status);
            const double now = os::time();
            // A service braking gets both the check after 15 s and the automatic reset after 30 s;
            // an emergency braking sets only the reset. Both make the running position due again.
            _repeatCheckTime.store(now + kRepeatCheckAfter);
            _resetDeadline.store(now + kResetAfter);
            _poezdnoeDue.store(true);
            return {Result::Answered, Result::NotApplicable};
        }
        case EmergencyBraking:
            if (!exchange(EmergencyBrake, kUnused, kUnused, kEmergencyCode, EmergencyDone, kAnswerTimeout, &status))
                break;
            _commandAnswered(false, status);
            _resetDeadline.store(os::time() + kResetAfter);
            _poezdnoeDue.store(true);
            return {Result::Answered, Result::NotApplicable};
        default:
            return {Result::NotApplicable, Result::NotApplicable};
    }
    bhvStatistics().count("errors", "Таймаут торм."_cp);
    return {Result::NoAnswer, Result::NotApplicable};
}

// While released, the measured line pressure is the starting point. During a braking that pressure
// is already lowered, so the charge pressure is used instead.
double otherbhv::brakeReference() const {
    os::Lock lock(dataLock());
    return _released ? pressureLocked() : chargePressure();
}

std::pair<double, double> otherbhv::getBrakePressureRange() const {
    const double reference = brakeReference();
    // The lower end is what the largest step can reach: a reference of 500000 Pa gives 245000 to
    // 500000 Pa.
    return {reference - kLargestStep * kStepUnit, reference};
}

// Sends the release command with the code for the running position. Without an answer the stored
// state stays unchanged; the due flag is not touched in either case.
bool otherbhv::setPoezdnoe() {
    Answer status{};
    if (!exchange(ReleaseBrake, kUnused, kUnused, kReleaseToRunning, ReleaseDone, kAnswerTimeout, &status)) {
        log() << logs::Warn << "Poezdnoe failed: no responce" << std::endl;
        return false;
    }
    log() << logs::Info << "Poezdnoe set" << std::endl;
    processStatus(status[0], status[1], status[2]);
    {
        os::Lock lock(dataLock());
        // Kept until `fillRecord` has reported it once.
        _poezdnoeSent = true;
        _released = true;
    }
    bhvStatistics().count("events", "Поездное"_cp);
    log() << logs::Debug << "Release mode" << std::endl;
    return true;
}

// Moves the modem to another channel and checks that the unit is there. A false result after the
// switch leaves the modem on the new channel; going back is up to the caller.
bool otherbhv::setChannel(int channel, bool announce) {
    const std::uint8_t wanted = byteOf(channel);
    if (announce) {
        // Sent while the modem is still on the old channel and without waiting for an answer. The
        // pause lets the frame go out before the switch.
        sendFrame(SetModemParameter, wanted, 0, 0);
        if (!pause(kAfterAnnounce)) return false;
    }
    _modem->setChannel(channel);
    if (!pause(kAfterSwitch)) return false;
    // The same command now serves as the test: an answer on the new channel shows that the unit
    // has followed.
    if (!exchangeRepeated(SetModemParameter, wanted, 0, 0, ModemParameterSet, kAnswerTimeout, kChannelTries)) {
        log() << logs::Warn << "Bhv not found on new channel" << std::endl;
        return false;
    }
    return true;
}

void otherbhv::restartStatus() {
    BhvDevice::restartStatus();
    // Makes the next request a full one, so the unit gets year, month and locomotive number again.
    _shortStatusCountdown = 0;
}

// Forgets everything learned from the unit under the previous address, so that its versions,
// voltages and valve state are not shown for the new one. The two groups of fields are cleared one
// after the other under their own locks.
void otherbhv::setAddress(int address) {
    BhvDevice::setAddress(address);
    {
        os::Lock lock(dataLock());
        _fullStatusSent = false;
        _shortStatusAnswered = false;
        _voltageBand = 0;
        _valveState = Closed;
        _chamberPressure = 0.0;
        // Assumes a released brake, so `brakeReference` starts from the measured pressure until a
        // braking is answered.
        _released = true;
        _poezdnoeSent = false;
        _brakeStep = 0;
        _debugCode = 0;
        _swVersion = _swDay = _swMonth = _swYear = 0;
        _modemVersion = 0;
    }
    _nextVoltageRequest = os::time() + kVoltagePeriod;
    os::Lock lock(_voltageLock);
    _voltageCode = 0;
    _failBrakeLineSensor = _failChamberSensor = _failServiceValve = _failEmergencyValve = false;
    _rxVoltage = _txVoltage = 0.0;
    _voltagesFresh = false;
}

// Fetches the supply voltages and the failure bits in one answer. When it fails, the old values
// and the timer stay as they were, and the caller decides about a retry.
bool otherbhv::requestVoltages() {
    Answer answer{};
    if (!exchangeRepeated(GetUnitParameter, kVoltages, 0, 0, UnitParameter, kAnswerTimeout, kParameterTries, &answer))
        return false;
    {
        os::Lock lock(_voltageLock);
        _rxVoltage = kBaseVoltage + kVoltageStep * (answer[0] & 0x0F);
        // The transmit voltage is coded as a drop from the receive voltage: 0x3A gives 10 + 0.2 *
        // 10 = 12.0 V for receiving and 12.0 - 0.2 * 3 = 11.4 V for transmitting.
        _txVoltage = _rxVoltage - kVoltageStep * (answer[0] >> 4);
        // The low nibble is the code, the high one four failure flags: 0x95 means code 5 with the
        // brake line sensor and the emergency valve reported as failed.
        _voltageCode = answer[1] & 0x0F;
        _failBrakeLineSensor = (answer[1] & 0x10) != 0;
        _failChamberSensor = (answer[1] & 0x20) != 0;
        _failServiceValve = (answer[1] & 0x40) != 0;
        _failEmergencyValve = (answer[1] & 0x80) != 0;
        _voltagesFresh = true;
    }
    _nextVoltageRequest = os::time() + kVoltagePeriod;
    return true;
}

// Requests fresh voltages and then builds the two text blocks of the page, voltages in the first,
// failures and versions in the second. The versions are those stored by `initialize`. Without an
// answer the previous texts stay.
bool otherbhv::queryFullStatus() {
    if (!requestVoltages()) return false;
    std::string first;
    std::string second = "\n";
    {
        os::Lock lock(_voltageLock);
        first = std::string("Напр. прм.: "_cp) + util::floatToString(_rxVoltage, 4, 1, false) + std::string(" В\n"_cp) +
                std::string("Напр. прд.: "_cp) + util::floatToString(_txVoltage, 4, 1, false) + std::string(" В"_cp);
        if (!_failEmergencyValve && !_failServiceValve && !_failChamberSensor && !_failBrakeLineSensor) {
            // With no failure only a blank line takes the place of the list.
            second += "\n";
        } else {
            second += "Отказ:\n"_cp;
            if (_failEmergencyValve) second += "  Вентиль экстр. торм.\n"_cp;
            if (_failServiceValve) second += "  Вентиль служеб. торм.\n"_cp;
            if (_failChamberSensor) second += "  Датчик давл. в камере\n"_cp;
            if (_failBrakeLineSensor) second += "  Датчик давл. в ТМ\n"_cp;
        }
    }
    // The versions are copied under the data lock, after the voltage lock has been released, so
    // the two are not nested here.
    int version = 0, day = 0, month = 0, year = 0, modemVersion = 0;
    {
        os::Lock lock(dataLock());
        version = _swVersion;
        day = _swDay;
        month = _swMonth;
        year = _swYear;
        modemVersion = _modemVersion;
    }
    second += "\n";
    second += std::string("Версия ПО БХВ: "_cp) + std::to_string(version) + "\n";
    second += fmt::format(" ({:02}.{:02}.{:04})\n", day, month, kSoftwareBaseYear + year);
    second += std::string("Вер. ПО м-ма БХВ:"_cp) + fmt::format("{:02x}", modemVersion);
    setFullStatusTexts(std::move(first), std::move(second));
    return true;
}

// Unpacks a status answer. In the first byte bits 0-1 are the top of the line pressure, 2-3 the
// valve state, 4-5 the debug code and 6-7 the voltage band. With 0xC9, 0xF4 and 25 the line has (1
// * 256 + 244) * 1000 = 500000 Pa, the valve is open for service braking, the band is 3 and the
// chamber has 100000 Pa.
void otherbhv::processStatus(std::uint8_t s1, std::uint8_t s2, std::uint8_t s3) {
    const double pressure = ((s1 & 0x03) * 256 + s2) * kLinePressureUnit;
    const double chamber = s3 * kChamberUnit;
    const int band = s1 >> 6;
    int valve = Closed;
    bool valveChanged = false;
    std::string debugText;
    {
        os::Lock lock(dataLock());
        setPressure(pressure, true);
        // One report of the lowest band after a good one is taken for a glitch; the second in a row is believed.
        if (band == 0 && _voltageBand > 1 && !_lastBandZero)
            bhvStatistics().count("errors", "Напр. 0"_cp);
        else
            _voltageBand = band;
        // Updated after the test above, which needs the previous report. Bands 3, 0, 0 keep 3 at
        // the first zero and take 0 at the second, while 3, 0, 3, 0 stays at 3. A fall from band 1
        // to 0 is taken at once.
        _lastBandZero = band == 0;
        const int old = _valveState;
        _valveState = (s1 >> 2) & 0x03;
        _debugCode = (s1 >> 4) & 0x03;
        _chamberPressure = chamber;
        // Debug code, letter for released or braking, and last step: code 0 during a braking with
        // step 70 reads "0 Т 70".
        debugText = std::to_string(_debugCode) + " " + std::string(_released ? "О"_cp : "Т"_cp) + " " +
                    std::to_string(_brakeStep);
        setDebugText(debugText);
        valve = _valveState;
        valveChanged = valve != old;
    }
    // The log and the listeners come after the lock: a listener asks for the current device, whose lock comes first.
    if (log().isEnabled(logs::Debug))
        log() << logs::Debug << "Status: P " << atm(pressure, 4, 2) << " Valves " << valve << " Prk "
              << atm(chamber, 4, 2) << " Dbg " << debugText << " Pzar loc " << atm(locomotive().chargePressure(), 4, 2)
              << std::endl;
    // Listeners hear only of a changed valve state; new pressures alone do not call them.
    if (valveChanged) informListeners();
}

// While the unit is silent the modem's own trouble comes first, since it may explain the silence.
// An empty modem text, or an answering unit, leaves the choice to the base.
std::string otherbhv::stateText() const {
    if (!isAnswering()) {
        std::string modem = _modem->stateText();
        if (!modem.empty()) return modem;
    }
    return BhvDevice::stateText();
}

// Maps the raw states 2 and 3 to 1 and 3. The raw value 1, which has no name, gives 0 like a
// closed valve, whereas the valve texts show question marks for it.
int otherbhv::valveCode() const {
    os::Lock lock(dataLock());
    switch (_valveState) {
        case ServiceOpen:
            return 1;
        case EmergencyOpen:
            return 3;
        default:
            return 0;
    }
}

// Names the valve state alone and puts the chamber pressure beside it, so a closed valve reads
// "закр" even while the chamber is still filled.
std::string otherbhv::valveTextFull() const {
    os::Lock lock(dataLock());
    const std::string chamber = " (" + atm(_chamberPressure, 3, 1) + ")";
    switch (_valveState) {
        case Closed:
            return std::string("закр"_cp) + chamber;
        case ServiceOpen:
            return std::string("торм"_cp) + chamber;
        case EmergencyOpen:
            return std::string("экст"_cp) + chamber;
        default:
            return "????" + chamber;
    }
}

std::string otherbhv::valveText() const {
    os::Lock lock(dataLock());
    switch (_valveState) {
        case Closed:
            // A closed valve does not mean a released brake: while the chamber holds more than
            // 50000 Pa the text still says braked.
            return std::string(_chamberPressure > kChamberApplied ? "торм"_cp : "закр"_cp);
        case ServiceOpen:
            return std::string("торм"_cp);
        case EmergencyOpen:
            return std::string("экст"_cp);
        default:
            return "????";
    }
}

std::string otherbhv::valveLetter() const {
    os::Lock lock(dataLock());
    switch (_valveState) {
        case Closed:
            // The small letter stands for a closed valve with pressure left in the chamber, the
            // capital one for a valve that is open.
            return std::string(_chamberPressure > kChamberApplied ? "с"_cp : ".");
        case ServiceOpen:
            return std::string("С"_cp);
        case EmergencyOpen:
            return std::string("Э"_cp);
        default:
            return "?";
    }
}

bool otherbhv::isBraking() const {
    // Old values do not count: a unit not heard from recently is reported as not braking, whatever
    // its last status said.
    if (!isRecentlyOnline()) return false;
    os::Lock lock(dataLock());
    return _valveState != Closed || _chamberPressure > kChamberBraking;
}

// Every text is padded to ten characters, so a shorter one fully covers a longer one in the same
// place.
std::string otherbhv::voltageText() const {
    os::Lock lock(dataLock());
    switch (_voltageBand) {
        case 0:
            return std::string("<11 В     "_cp);
        case 1:
            return std::string("11-11,5 В "_cp);
        case 2:
            return std::string("11,5-12 В "_cp);
        case 3:
            return std::string(">12 В     "_cp);
        default:
            return "???       ";
    }
}

std::string otherbhv::voltageBar() const {
    // Bytes of the cab display's font: a filled segment per band step, empty ones after.
    constexpr char kFilled = '\xAE', kEmpty = '\xAA';
    constexpr int kSegments = 3;
    os::Lock lock(dataLock());
    if (_voltageBand < 0 || _voltageBand > kSegments) return "???";
    // Band 2 gives two filled segments and one empty; the length is three for every band.
    return std::string(static_cast<std::size_t>(_voltageBand), kFilled) +
           std::string(static_cast<std::size_t>(kSegments - _voltageBand), kEmpty);
}

// Adds the unit's fields to those of the base, which writes first. The record must reach at least
// byte 12 for the fields here, and further for what the modem writes at the end.
void otherbhv::fillRecord(std::span<std::uint8_t> record) {
    BhvDevice::fillRecord(record);
    putField(record[0], 0, 0x07, kSutpKind);
    // Channels 1 to 16 are stored as 0 to 15 to fit four bits.
    putField(record[7], 0, 0x0F, getChannel() - 1);
    {
        os::Lock lock(dataLock());
        putField(record[7], 4, 0x03, _debugCode);
        putField(record[7], 6, 0x03, _voltageBand);
        // Converted back to the unit's own steps of 4000 Pa, so 100000 Pa is recorded as 25.
        putField(record[8], 0, 0xFF, recordUnits(_chamberPressure, kChamberUnit));
        putField(record[9], 0, 0xFF, _swVersion);
        putField(record[12], 0, 1, _released ? 1 : 0);
        putField(record[12], 1, 1, _poezdnoeSent ? 1 : 0);
        putField(record[12], 5, 1, _shortStatusAnswered ? 1 : 0);
        putField(record[12], 6, 1, _fullStatusSent ? 1 : 0);
        // These flags mean "since the last record", so reading a record uses them up. Reading and
        // clearing happen under one lock, so an event in between is not lost.
        _poezdnoeSent = _shortStatusAnswered = _fullStatusSent = false;
    }
    {
        os::Lock lock(_voltageLock);
        putField(record[10], 0, 0x0F, _voltageCode);
        putField(record[10], 4, 1, _failBrakeLineSensor ? 1 : 0);
        putField(record[10], 5, 1, _failChamberSensor ? 1 : 0);
        putField(record[10], 6, 1, _failServiceValve ? 1 : 0);
        putField(record[10], 7, 1, _failEmergencyValve ? 1 : 0);
        // Both voltages are stored as 0.2 V steps above 10 V: 12.0 V becomes 10 and 11.4 V becomes
        // 7.
        putField(record[11], 0, 0x0F, recordUnits(_rxVoltage - kBaseVoltage, kVoltageStep));
        putField(record[11], 4, 0x0F, recordUnits(_txVoltage - kBaseVoltage, kVoltageStep));
        putField(record[12], 7, 1, _voltagesFresh ? 1 : 0);
        // Cleared once reported, so the bit marks only records that follow a new voltage answer.
        _voltagesFresh = false;
    }
    // Called after both locks are released, as the modem guards its status with a lock of its own.
    _modem->fillStatus(record, true);
}

}  // namespace driver::bhv
