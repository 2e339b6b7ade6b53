/*
 * Each step of `code` lets `_parse` judge the newest answer, then the mode machine picks the
 * record to send and the TPDO takes it. The public operations send nothing themselves: `_stage`
 * puts one command into `_staged`, and a later step moves it to `_tx` under a new command counter.
 * An error drops the pending command and leads back to the hello, so a set-point lost that way has
 * to be given again. Outside emulation `startRequest` must come before the set-points, which are
 * refused until then.
 */
#include "drivers/vora/vora_cmd_exch.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "drivers/emulator/train_emulator.h"
#include "drivers/layer/stop_task.h"
#include "drivers/vora/vora_state.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "facades/ui.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"
#include "sensors/sensors.h"

namespace driver {
namespace {

constexpr int kPriority = 0;
constexpr std::uint32_t kStack = 40960;
constexpr std::uint32_t kTpdo = 0x18AF;
constexpr std::uint32_t kRpdo = 0x14FF;
// Verdicts in answer byte 7 on the command in `_tx`; they count only when byte 6 echoes the
// current `_commandCounter`.
constexpr std::uint8_t kTaken = 0x00;
constexpr std::uint8_t kRefused = 0xFF;
constexpr std::uint8_t kAutoConfirmed = 0x80;  // answer byte 4 bit 7
constexpr int kNoLinkError = 1;

// Null before `publish` and after `stop`, so users of `instance` must check it.
std::atomic<CVORACmdExch*> theExchange{nullptr};

/// A set-point as its wire field carries it: truncated toward zero and held to the field's range.
std::uint16_t wire16(double value) {
    return util::toInt<std::uint16_t>(value);
}
std::uint8_t wire8(double value) {
    return util::toInt<std::uint8_t>(value);
}

std::string now() {
    return util::signedTimeToString(os::dayTime(), 0, false, true, true);
}

// Demanded beside bit 7 of answer byte 4, both to enter kWorking and to stay there. Without a
// state object it is false, and automatic mode is never confirmed.
bool controlSystemInAuto() {
    VORAState* state = VORAState::instance();
    return state != nullptr && state->isBuAuto();
}

}  // namespace

// The four timers start from one clock reading, so no time-out can fire at once. `_tRx` must stay
// declared ahead of the other three, because members are initialised in declaration order.
CVORACmdExch::CVORACmdExch(canopen::ICanopen& link)
    : DiscrProcess(kPriority, "canopen:VORACmdExch", kPeriod, kStack),
      ModuleDescriptorBase(&link),
      _tpdo(kTpdo, canopen::kWholePdo, "TVORACmd", &link),
      _rpdo(kRpdo, canopen::kWholePdo, "RVORAData", &link),
      _tRx(os::time()),
      _tHello(_tRx),
      _tCmd(_tRx),
      _tWarn(_tRx) {}

// The process is stopped first, while the members its step uses still exist; then the RPDO lets go
// of the listener.
CVORACmdExch::~CVORACmdExch() {
    stop();
    _rpdo.listeners().remove(this);
}

void CVORACmdExch::init() {
    _tpdo.init();
    _rpdo.init();
    _rpdo.listeners().addUnique(this);
}

void CVORACmdExch::publish() {
    theExchange.store(this);
}

void CVORACmdExch::run() {
    if (!isRunning()) start();
}

// Unpublishes before stopping, so that new callers no longer find an exchange that is going down.
// The compare-exchange clears the pointer only if it still names this object; it needs the local
// copy because a failed exchange overwrites its first argument.
void CVORACmdExch::stop() {
    CVORACmdExch* self = this;
    theExchange.compare_exchange_strong(self, nullptr);
    stopProcess(*this);
}

CVORACmdExch* CVORACmdExch::instance() {
    return theExchange.load();
}

void CVORACmdExch::onPdo(const canopen::CanObjAddr*) {
    receive(_rpdo.get());
}

// Holds just the newest record: a second one arriving before the next step replaces the first.
// Only `_mxRcv` is taken, so the receive thread does not wait for a step that holds `_mxTrm`.
void CVORACmdExch::receive(const Record& record) {
    os::Lock lock(_mxRcv);
    _rx = record;
    _newRx = true;
}

// Two-byte values go low byte first. Traction with 300 A, op 2 and 120 km/h gives 0x2F, 0x2C,
// 0x01, 0x02, the two counters, 0x78, 0x00, since 300 is 0x012C.
CVORACmdExch::Record CVORACmdExch::_txRecord() const {
    return {_tx.code,
            static_cast<std::uint8_t>(_tx.valueA & 0xFF),
            static_cast<std::uint8_t>(_tx.valueA >> 8),
            _tx.valueB8,
            _sendCounter,
            _commandCounter,
            static_cast<std::uint8_t>(_tx.valueC & 0xFF),
            static_cast<std::uint8_t>(_tx.valueC >> 8)};
}

void CVORACmdExch::_setTx(const Command& command) {
    _tx = command;
}

// There is one slot, so a newer command replaces one not yet sent. Busy stays set until the
// control system acknowledges, which makes `_commonStatus` hold back further set-points meanwhile.
void CVORACmdExch::_stage(const Command& command) {
    _staged = command;
    _cmdPending = true;
    _busy = 1;
    _acked = false;
    _cmdState = 1;
}

// Runs under `_mxTrm`. It only moves the mode and raises errors; `code` acts on them in the same
// step.
void CVORACmdExch::_parse() {
    Record rx{};
    bool fresh = false;
    {
        os::Lock lock(_mxRcv);
        if (_newRx) {
            // While synchronising, any new record counts. Later a record is fresh only if byte 5
            // has changed, so a control system that keeps repeating one record runs into the
            // answer time-out like a silent one.
            if (_mode == kStart || _mode == kSynchronising) {
                fresh = true;
            } else if (_rx[5] != _lastRx5) {
                fresh = true;
                _lastRx5 = _rx[5];
            }
            _newRx = false;
        }
        rx = _rx;
    }
    const double t = os::time();
    if (fresh) {
        // Byte 1 holds two fields: 0x35 gives 3 and 5. Byte 4 gives its bits 5 and 7; the latter,
        // the last element, tells `code` that automatic mode is on.
        _answer = {
            static_cast<std::uint8_t>((rx[1] >> 4) & 0x07), static_cast<std::uint8_t>(rx[1] & 0x0F),    rx[2], rx[3],
            static_cast<std::uint8_t>((rx[4] >> 5) & 1),    static_cast<std::uint8_t>((rx[4] >> 7) & 1)};
        // The top two bits of byte 0 are the status and the lower six the echoed code: 0xAF is
        // status 1 with echo 0x2F, traction.
        switch (rx[0] >> 6) {
            case 0:
                _answerState = 0;
                break;
            case 2:
                _answerState = 1;
                break;
            case 3:
                _answerState = 2;
                break;
            default:  // 01 leaves the status as it was, as the control system sends it
                break;
        }
        const std::uint8_t echo = rx[0] & 0x3F;
        const bool counterEchoed = rx[6] == _commandCounter;
        switch (_mode) {
            case kSynchronising:
                // The answer to the hello carries 0xFF in byte 7, which elsewhere means "refused".
                if (echo == kHello && _answerState == 0 && rx[7] == kRefused && rx[6] == 0) {
                    _mode = kReady;
                    _busy = 0;
                    // Outside emulation the error is cleared only here. Until then each step
                    // passes through kStart again and repeats the hello with both counters at 0.
                    _curError = 0;
                    _tCmd = t;
                }
                break;
            case kReady:
                // With no command under way the control system still has to echo the last code
                // sent, at least once in 15 s.
                if (echo == _tx.code)
                    _tCmd = t;
                else if (t - _tCmd > kCommandTimeout)
                    _curError = 3;
                break;
            case kWaitingAuto:
                if (echo == kEnterAuto && counterEchoed && rx[7] == kTaken) {
                    if (_answerState == 0 && (rx[4] & kAutoConfirmed) && controlSystemInAuto()) {
                        _mode = kWorking;
                        // A value no 8-bit counter can have, so the first acknowledgement in
                        // kWorking always counts as new.
                        _lastAckCounter = 0xAAAAAAAA;
                        _tCmd = t;
                    } else if (_answerState == 2) {
                        _curError = 5;
                    }
                }
                if (echo == kEnterAuto && counterEchoed && rx[7] == kRefused) {
                    _curError = 8;
                    logs::get(logs::Mcuctrl)
                        << logs::Debug << "_VORADataParser(): mode MC_SET_VODADURAR_MODE get m_rcData.cdf=0xFF"
                        << std::endl;
                }
                break;
            case kWorking:
                // A stop is accepted by its counter alone, whatever code the answer echoes.
                if (counterEchoed && (echo == _tx.code || _tx.code == kStop)) {
                    if (rx[7] == kTaken) {
                        _tCmd = t;
                        // Status 1 renews the timer but leaves the command busy. The first other
                        // status ends it, once per counter value, so repeated answers to an old
                        // command cannot release a newly sent one.
                        if (_answerState != 1 && _lastAckCounter != _commandCounter) {
                            _acked = true;
                            _busy = 0;
                            _lastAckCounter = _commandCounter;
                        }
                    } else if (rx[7] == kRefused) {
                        _curError = 8;
                    }
                } else if (t - _tCmd > kCommandTimeout) {
                    _curError = 7;
                }
                // Losing automatic mode is error 6 unless the last command sent was the leave;
                // then it is the expected end and the exchange returns to kReady. The answer's
                // status reaches `_cmdState` only after the acknowledgement, so a new command does
                // not show its predecessor's result.
                if ((rx[4] & kAutoConfirmed) && controlSystemInAuto()) {
                    if (_acked) _cmdState = _answerState;
                } else if (_tx.code != kLeaveAuto) {
                    _curError = 6;
                    _busy = 1;
                } else {
                    if (_acked) _cmdState = _answerState;
                    _mode = kReady;
                }
                break;
            default:
                break;
        }
        _tRx = t;
    }
    if (t - _tRx > kAnswerTimeout) {
        _curError = kNoLinkError;
        // Restarting the timer makes a lasting silence raise the error anew every 3 s instead of
        // at every step.
        _tRx = t;
    }
}

void CVORACmdExch::code() {
    VORAState* state = VORAState::instance();
    // Without a state object the position is 0, which never triggers the leave below.
    const int position = state ? state->getControllerPosition() : 0;
    bool send = false;
    Record frame{};
    int errorToLog = 0;
    bool noLink = false;
    {
        os::Lock lock(_mxTrm);
        // A staged command counts as done at once and no record is built. The emulated devices
        // were already commanded by the set-point operation itself.
        if (TrainEmu::isActive()) {
            _mode = kWorking;
            _curError = 0;
            if (_cmdPending) {
                _setTx(_staged);
                _cmdPending = false;
                _busy = 0;
                _cmdState = 0;
            }
            return;
        }
        _parse();
        // `_cmdState` 3 tells `getCmdState` callers that the command failed. Errors 2 and 4,
        // raised further down, are handled here on the next step.
        if (_curError >= 1 && _curError <= 8) {
            _mode = kStart;
            _cmdPending = false;
            _cmdState = 3;
        }
        if (_curError != 0) {
            _lastError = _curError;
            if (_curError != _loggedError) errorToLog = _curError;
        }
        _loggedError = _curError;

        // The driver's controller in position 1 ends automatic control; during a neutral-section passage only at
        // standstill, and on a distributed train only on the master.
        if ((_answer[5] != 0 || _requestOpen) && position == 1 &&
            (!controller::nsec::isNearSection() || (sensors::dps::v() == 0.0 && (rt::isOff() || rt::isMaster())))) {
            _stage({kLeaveAuto, 0, 0, 0});
            _lastCommandKind = kKindLeave;
            _requestOpen = false;
            _recupPhase = 0;
        }

        const double t = os::time();
        switch (_mode) {
            case kStart:
                // A raised error stays visible until the hello is answered.
                _setTx({kHello, kHelloValue, 0, 0});
                _sendCounter = 0;
                _commandCounter = 0;
                _tHello = t;
                _mode = kSynchronising;
                break;
            case kSynchronising:
                ++_sendCounter;
                if (t - _tHello > kHelloTimeout) _curError = 2;
                break;
            case kReady:
                ++_sendCounter;
                // A set-point is what triggers the automatic-mode request. It stays pending
                // meanwhile and goes out in the first kWorking step: after a fresh hello the
                // request carries command counter 1 and the set-point 2.
                if (_cmdPending) {
                    _mode = kRequesting;
                    if (_staged.code == kEnterAuto) _cmdPending = false;
                }
                break;
            case kRequesting:
                ++_sendCounter;
                ++_commandCounter;
                _setTx({kEnterAuto, 0, 0, 0});
                _tHello = t;
                _mode = kWaitingAuto;
                break;
            case kWaitingAuto:
                ++_sendCounter;
                if (t - _tHello > kHelloTimeout) _curError = 4;
                break;
            case kWorking:
                if (_cmdPending) {
                    _setTx(_staged);
                    // The counter changes only with a new command; repeats of the record keep it,
                    // and `_sendCounter` alone shows that they are new. Both wrap from 255 to 0.
                    ++_commandCounter;
                    _cmdPending = false;
                }
                ++_sendCounter;
                break;
            default:
                break;
        }
        send = true;
        frame = _txRecord();
        noLink = _curError == kNoLinkError;
    }
    // Logging, sending and the driver's message work on copies, so callers are not blocked on
    // `_mxTrm` while these run.
    if (errorToLog != 0)
        logs::get(logs::Mcuctrl) << logs::Debug << "_ErrorHandler(): m_curExchError = " << errorToLog << std::endl;
    if (send) _tpdo.set(frame);

    if (noLink && controller::isAuto()) {
        bool warn = false;
        {
            os::Lock lock(_mxTrm);
            // `_tWarn` starts at construction, so the first warning comes no earlier than 15 s
            // after that.
            if (os::timeSince(_tWarn) > kWarnRepeat) {
                _tWarn = os::time();
                warn = true;
            }
        }
        if (warn) {
            ui::message("Внимание!"_cp, " нет связи с VORA"_cp, 4, 1, 1, 1);
            ui::play(ui::Sound::Attention);
        }
    }
}

// Only opens the gate for set-points; nothing is sent until one is staged. A first call succeeds
// even with an error standing, which the set-points then report, while a repeated call returns
// kError.
int CVORACmdExch::startRequest() {
    if (!condevs::isconnected()) return kError;
    os::Lock lock(_mxTrm);
    if (!TrainEmu::isActive() && _requestOpen && _curError != 0) return kError;
    _requestOpen = true;
    return kOk;
}

// If the automatic-mode request is still unanswered, the staged leave waits and goes out once
// kWorking is reached.
int CVORACmdExch::stopRequest() {
    os::Lock lock(_mxTrm);
    if (_mode == kRequesting || _mode == kWaitingAuto || _mode == kWorking) {
        _stage({kLeaveAuto, 0, 0, 0});
        _lastCommandKind = kKindLeave;
    } else {
        // A set-point staged before the request ended must not go out once control is off.
        _cmdPending = false;
        if (_mode == kReady) _busy = 0;
    }
    _requestOpen = false;
    _recupPhase = 0;
    _recupReached = false;
    return kOk;
}

// The order decides what the caller sees: a closed request hides an error, and an error hides
// busy.
int CVORACmdExch::_commonStatus() {
    if (TrainEmu::isActive()) return kOk;
    if (!_requestOpen) return kControlOff;
    if (_curError != 0) return kError;
    if (_busy != 0) return kBusy;
    return kOk;
}

// Values are checked first, then the exchange's state, then the brake; only a command that passes
// all three is staged.
int CVORACmdExch::setCurrentTraction(double current, std::uint8_t op, double speed, bool speedInKmh) {
    auto& log = logs::get(logs::Tract);
    const bool trace = log.isEnabled(logs::Trace);
    if (trace)
        log << logs::Trace << now() << " CVORACmdExch::setCurrentTraction"
            << " iarm = " << current << " iarmf = " << sensors::current::IarmMean() << " op = " << int(op)
            << " v = " << speed << " vf = " << sensors::dps::v() << " af = " << sensors::dps::a() << " ... ";
    int status = kOk;
    // NaN must be caught here: it would compare false with `current > 0.0` and so slip past the
    // brake check.
    if (!std::isfinite(current) || !std::isfinite(speed)) {
        status = kInvalidArg;
    } else {
        os::Lock lock(_mxTrm);
        status = _commonStatus();
        // Zero traction while a recuperation command is still busy stages a stop to take that
        // circuit apart. The status stays kBusy, so the caller has to repeat its set-point.
        if (current == 0.0 && status == kBusy && !_cmdPending && _tx.code == kRecuperation) {
            if (trace) log << " run stopCmdExecute (disassemble recup) ...";
            _stage({kStop, 0, 0, 0});
            _recupPhase = 0;
        }
        if (status == kOk) {
            const auto brake = condevs::pneumoBdu::state();
            if (current > 0.0 && brake != condevs::PneumoBrkState::Running) {
                status = kBrakeProtect;
                if (log.isEnabled(logs::Warn))
                    log << logs::Warn << now() << " CVORACmdExch::setCurrentTraction"
                        << " iarm = " << current << " iarmf = " << sensors::current::IarmMean()
                        << " BDU =  " << static_cast<int>(brake) << " command can't execute !!!!! " << std::endl;
            } else {
                // The speed goes out in whole km/h: 10 m/s becomes 36.
                _stage({kTraction, wire16(current), op, wire16(speedInKmh ? speed : speed * 3.6)});
                _lastCommandKind = kKindTraction;
                _recupPhase = 0;
                _recupReached = false;
            }
        }
    }
    // The emulator is called with `_mxTrm` released, and the lock is taken again just to store its
    // answer.
    if (status == kOk && TrainEmu::isActive()) {
        const auto answer = TrainEmu::trainEmulator().traction().command(current, op);
        os::Lock lock(_mxTrm);
        std::copy(answer.begin(), answer.end(), _answer.begin());
        if (op <= 3) _emuOp = op;
    }
    if (trace) log << " " << statusText(status) << std::endl;
    return status;
}

int CVORACmdExch::setCurrentRecuperation(double armature, double speed, double field, bool speedInKmh) {
    auto& log = logs::get(logs::Ebrake);
    if (log.isEnabled(logs::Debug))
        log << logs::Debug << now() << " CVORACmdExch::setCurrentRecuperation"
            << " iarm = " << armature << " iarmf = " << sensors::current::IarmMean() << " ifld = " << field
            << " ifldf = " << sensors::current::IfldMax() << " v = " << speed << " vf = " << sensors::dps::v()
            << " af = " << sensors::dps::a() << " ... ";
    int status = kOk;
    if (!std::isfinite(armature) || !std::isfinite(speed) || !std::isfinite(field)) {
        status = kInvalidArg;
    } else {
        os::Lock lock(_mxTrm);
        status = _commonStatus();
        if (status == kOk) {
            _stage({kRecuperation, wire16(armature), wire8(speedInKmh ? speed : speed * 3.6), wire16(field)});
            _lastCommandKind = kKindRecuperation;
            // A first command of 0 A and 0 A only assembles the circuit, phase 1. Any later one,
            // or a first with a current such as 200 A, is phase 2.
            if (_recupPhase == 0)
                _recupPhase = armature == 0.0 && field == 0.0 ? 1 : 2;
            else
                _recupPhase = 2;
        }
    }
    if (status == kOk && TrainEmu::isActive()) TrainEmu::trainEmulator().recuperation().command(armature, field);
    if (log.isEnabled(logs::Debug)) log << " " << statusText(status) << std::endl;
    return status;
}

// Busy is no obstacle here, unlike for set-points, since a stop must be able to interrupt a
// running command.
int CVORACmdExch::sendStop() {
    os::Lock lock(_mxTrm);
    if (!TrainEmu::isActive()) {
        if (!_requestOpen) return kControlOff;
        if (_curError != 0) return kError;
    }
    _stage({kStop, 0, 0, 0});
    _recupPhase = 0;
    return kOk;
}

int CVORACmdExch::sendTest(std::uint8_t a, std::uint8_t b) {
    os::Lock lock(_mxTrm);
    if (!TrainEmu::isActive()) {
        if (!_requestOpen) return kControlOff;
        if (_curError != 0) return kError;
        if (_busy != 0) return kBusy;
    }
    // `a` ends up in byte 1 of the record and `b` in byte 2: 0x12 and 0x34 make 0x3412, sent low
    // byte first.
    _stage({kTest, static_cast<std::uint16_t>(a | (b << 8)), 0, 0});
    return kOk;
}

int CVORACmdExch::getExchangeState() {
    os::Lock lock(_mxTrm);
    switch (_mode) {
        case kStart:
        case kSynchronising:
            return 0;
        case kReady:
            return 1;
        case kRequesting:
        case kWaitingAuto:
            return 2;
        case kWorking:
            return 3;
        default:
            return 4;
    }
}

// 1 from staging until the acknowledgement, then the answer's status 0 to 2, or 3 after an error.
int CVORACmdExch::getCmdState() {
    os::Lock lock(_mxTrm);
    if (TrainEmu::isActive()) _cmdState = 0;
    return _cmdState;
}
int CVORACmdExch::getCurExchError() {
    os::Lock lock(_mxTrm);
    return _curError;
}
int CVORACmdExch::getLastExchError() {
    os::Lock lock(_mxTrm);
    return _lastError;
}
bool CVORACmdExch::isRequestOpen() {
    if (TrainEmu::isActive()) return true;
    os::Lock lock(_mxTrm);
    return _requestOpen;
}
int CVORACmdExch::getLastCommandKind() {
    os::Lock lock(_mxTrm);
    return _lastCommandKind;
}
int CVORACmdExch::mode() {
    os::Lock lock(_mxTrm);
    return _mode;
}

CVORACmdExch::Answer CVORACmdExch::getAnswerData() {
    os::Lock lock(_mxTrm);
    Answer answer = _answer;
    // `_emuOp` keeps the last op not above 3, so a larger one does not show here.
    if (TrainEmu::isActive() && _lastCommandKind == kKindTraction) answer[0] = _emuOp;
    return answer;
}
int CVORACmdExch::getRatioNumerator() {
    os::Lock lock(_mxTrm);
    return _answer[2];
}
// Zero until an answer brings another value, so a caller that divides by it must check.
int CVORACmdExch::getRatioDenominator() {
    os::Lock lock(_mxTrm);
    return _answer[3];
}

std::pair<std::uint8_t, std::uint8_t> CVORACmdExch::getTxInfo() {
    os::Lock lock(_mxTrm);
    return {_tx.code, _commandCounter};
}

int CVORACmdExch::getSchemeState() {
    constexpr int kRecupScheme = 3;
    const double iarm = sensors::current::IarmMax();
    const double ifld = sensors::current::IfldMax();
    // Read before the lock: in emulation the scheme comes from this exchange's last command.
    const int scheme = vora::electroBrakeScheme();
    os::Lock lock(_mxTrm);
    int result = 0;
    if (scheme == kRecupScheme) {
        if (_recupPhase == 1) {
            result = 1;
        } else if (_recupPhase == 2) {
            // Latched: 150 A and 300 A give 2, and a later drop to 100 A still gives 2. A traction
            // command or `stopRequest` clears the latch.
            if (iarm >= kRecupArmature && ifld >= kRecupField) _recupReached = true;
            result = _recupReached ? 2 : 1;
        }
    }
    return result;
}

std::string CVORACmdExch::statusText(int status) {
    switch (status) {
        case kOk:
            return "ok";
        case kBusy:
            return "busy";
        case kError:
            return "ERROR";
        case kControlOff:
            return "CONTROL_OFF";
        case kBrakeProtect:
            return "BRAKE_PROTECT";
        case kInvalidArg:
            return "INVALID_ARG";
        default:
            return "UNKOWN";
    }
}

}  // namespace driver
