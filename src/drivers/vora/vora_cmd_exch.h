#pragma once
/// The command exchange with the locomotive control system: every 0.1 s one "TVORACmd" record goes out and the
/// last "RVORAData" answer is parsed. The exchange first synchronises (a hello that must be answered), then switches
/// the control system into automatic mode (a request that must be acknowledged); only then does it forward the
/// set-points that traction and braking stage here, each with a command counter that the control system echoes.
/// While the train emulator is active nothing is sent: set-points go to the emulated devices.
///
/// Threads: the step on the exchange's own thread; `onPdo` on the main link's receive thread; the set-point,
/// request and getter operations on their callers'. `_mxTrm` guards the command side and the state, `_mxRcv` the
/// received record; the order is always `_mxTrm` before `_mxRcv`. The TPDO is written after `_mxTrm` is released.
#include <array>
#include <cstdint>
#include <string>

#include "canopen/pdo/user_pdo.h"
#include "drivers/layer/module_registry.h"
#include "facades/drivers.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"

namespace driver {

class CVORACmdExch final : public DiscrProcess,
                           public LayerPart,
                           public ModuleDescriptorBase,
                           public canopen::IPdoListener {
public:
    using Record = std::array<std::uint8_t, 8>;
    using Answer = std::array<std::uint8_t, 6>;

    /// Command codes of "TVORACmd".
    enum Code : std::uint8_t {
        kStop = 0x18,  ///< stop the command in execution (ends the regenerative-braking circuit)
        kLeaveAuto = 0x1A,
        kEnterAuto = 0x1B,
        kTraction = 0x2F,
        kRecuperation = 0x32,
        kTest = 0x3D,
        kHello = 0x3F,
    };
    static constexpr std::uint16_t kHelloValue = 0x0019;

    /// Exchange modes.
    enum Mode : int { kStart = 0, kSynchronising = 1, kReady = 2, kRequesting = 3, kWaitingAuto = 4, kWorking = 5 };

    /// Kinds of the last command, as the emulated state reads them.
    static constexpr int kKindTraction = 0;
    static constexpr int kKindRecuperation = 1;
    static constexpr int kKindLeave = 4;
    static constexpr int kKindNone = 6;

    /// Status codes of the set-point operations.
    enum Status : int { kOk = 0, kBusy = 1, kError = 2, kControlOff = 3, kBrakeProtect = 4, kInvalidArg = 5 };

    static constexpr double kPeriod = 0.1;                  ///< s
    static constexpr double kAnswerTimeout = 3.0;           ///< s
    static constexpr double kHelloTimeout = 5.0;            ///< s, also the automatic-mode request's
    static constexpr double kCommandTimeout = 15.0;         ///< s
    static constexpr double kWarnRepeat = 15.0;             ///< s
    static constexpr double kRecupArmature = 150.0 - 10.0;  ///< A reached by the regenerative circuit
    static constexpr double kRecupField = 300.0 - 10.0;     ///< A

    explicit CVORACmdExch(canopen::ICanopen& link);
    ~CVORACmdExch() override;

    // The layer's phases.
    void init() override;
    void publish() override;
    void run() override;
    void stop() override;

    static CVORACmdExch* instance();

    void onPdo(const canopen::CanObjAddr* address) override;
    /// Takes a received answer record (what `onPdo` does with the PDO's bytes).
    void receive(const Record& record);

    int startRequest();
    int stopRequest();

    int setCurrentTraction(double current, std::uint8_t op, double speed, bool speedInKmh);
    int setTraction(double current, std::uint8_t op) { return setCurrentTraction(current, op, 120.0, true); }
    int setCurrentRecuperation(double armature, double speed, double field, bool speedInKmh);
    int sendStop();
    int sendTest(std::uint8_t a, std::uint8_t b);

    int getExchangeState();
    int getCmdState();
    int getCurExchError();
    int getLastExchError();
    bool isRequestOpen();
    int getLastCommandKind();
    Answer getAnswerData();
    int getRatioNumerator();
    int getRatioDenominator();
    int getSchemeState();
    /// The command code and the command counter of the record last built.
    std::pair<std::uint8_t, std::uint8_t> getTxInfo();
    int mode();

    static std::string statusText(int status);

    /// One exchange step (the process runs it every 0.1 s).
    void code() override;

protected:
    std::string moduleName() override { return "VORACmdExch"; }
    std::string modulePrint(const std::string&) override { return {}; }

private:
    struct Command {
        std::uint8_t code = kHello;
        std::uint16_t valueA = kHelloValue;
        std::uint8_t valueB8 = 0;
        std::uint16_t valueC = 0;
    };
    /// Under `_mxTrm`: the status of a set-point operation before its own checks.
    int _commonStatus();
    /// Under `_mxTrm`.
    void _stage(const Command& command);
    void _parse();
    void _setTx(const Command& command);
    Record _txRecord() const;

    canopen::CUserTpdo<Record> _tpdo;
    canopen::CUserRpdo<Record> _rpdo;

    os::CMutex _mxTrm{"VORACmdExch::mxTrm"};
    os::CMutex _mxRcv{"VORACmdExch::mxRcv"};
    // Guarded by _mxTrm:
    Command _tx;
    std::uint8_t _sendCounter = 0;
    std::uint8_t _commandCounter = 0;
    Command _staged;
    std::uint8_t _lastRx5 = 0xFF;
    int _mode = kStart;
    int _busy = 1;
    bool _requestOpen = false;
    bool _cmdPending = false;
    bool _acked = false;
    std::uint32_t _lastAckCounter = 0xAAAAAAAA;
    int _curError = 0;
    int _lastError = 0;
    int _loggedError = 0;  // the error last written to the log, so that a kept error is written once
    int _answerState = 0;
    int _cmdState = 0;
    Answer _answer{};
    int _recupPhase = 0;
    bool _recupReached = false;
    std::uint8_t _emuOp = 0;
    int _lastCommandKind = kKindNone;
    double _tRx;
    double _tHello;
    double _tCmd;
    double _tWarn;
    // Guarded by _mxRcv:
    Record _rx{};
    bool _newRx = false;
};

}  // namespace driver
