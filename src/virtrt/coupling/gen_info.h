#pragma once
/// What each train of a virtual coupling tells the other beside its cyclic state, in the command slot of the state
/// message:
///
/// - the general information (code 49: cab-signal light, control mode, speed limit in force, target speed), offered
///   all the time: at the lowest priority while it stays within its tolerances and the partner acknowledges it at
///   least every 4 s, at a high one after a change or a silence;
/// - the brake settings (code 53 the pneumatic ones, 227 the electric-brake current and recuperation force, 54 the
///   electric-brake margins), each sent only when marked changed, through the managers of synchronised parameters.
///
/// Wire layouts (bytes 1-3 of the command id):
/// - 49: a 24-bit stream, least significant bit first: light (3 bits), control mode (2), the speed limit in whole
///   km/h (its low 8 bits), the target speed in 0.1 km/h (11 bits, at most 204.7 km/h);
/// - 53: byte 1 the first step (low nibble) and the second step (high nibble) in 10 kPa, at most 15 each; byte 2 the
///   shortest lap time and byte 3 the release time, s (low 8 bits);
/// - 227: byte 1 the highest armature current of electric braking in 10 A, byte 2 the recuperation force limit in
///   10 kN (at most 255);
/// - 54: byte 1 the speed margin of electric braking in km/h, byte 2 the pneumatic braking time, s.
/// Rounding is floor(value + 0.5).
///
/// Threads: the senders are called by the command channel from the links' tasks and the communicator's task, the
/// receivers from the communicator's task, the getters from any task. Each object guards its values with its own
/// lock; the button-control target speed is atomic.
#include <atomic>
#include <limits>
#include <string>

#include "facades/sensors.h"
#include "kernel/sync/mutex.h"
#include "rt/commands/command_channel.h"
#include "rt/connection/msg_source.h"
#include "rt/connection/sync_object.h"

namespace virtrt {

/// No partner limits anything: the speeds of a train that sends none, m/s.
inline constexpr double kNoPartnerSpeed = 200.0 / 3.6;

/// The control modes as the general information carries them.
enum CtrlMode : int {
    kManualMode = 0,
    kButtonMode = 1,
    kAutoMode = 2,
};

struct VirtrtGenInfoRec {
    sensors::alsn::Light light = sensors::alsn::NoCode;
    double maxVLim = 0.0;  ///< m/s
    int ctrlMode = kManualMode;
    double targetV = 0.0;  ///< m/s
};

rt::CmdId encodeGenInfo(const VirtrtGenInfoRec& info);
VirtrtGenInfoRec decodeGenInfo(const rt::CmdId& id);

class VirtrtGenInfoSnd final : public rt::CRTMsgSource, public rt::CRTSyncObject {
public:
    /// The partner's acknowledgement keeps the information at the lowest priority this long.
    static constexpr double kQuietAfterAck = 4.0;  // s
    static constexpr int kQuietPriority = 2, kQuietHold = 2;
    static constexpr int kChangedPriority = 70, kChangedHold = 80;
    // Within these the information counts as unchanged.
    static constexpr double kVLimTolerance = 2.5 / 3.6;     // m/s
    static constexpr double kTargetTolerance = 0.95 / 3.6;  // m/s

    static VirtrtGenInfoSnd& instance();
    void registerSync(rt::CRTCommandChannel& communicator);

    /// The own train's information now.
    VirtrtGenInfoRec currentInfo();
    static bool differs(const VirtrtGenInfoRec& p, const VirtrtGenInfoRec& q);
    /// The target speed under button control, m/s.
    void setButtonTargetV(double speed) { _buttonTargetV = speed; }

    bool getMsgToSend(rt::SRTMsgToSend& msg) override;
    void logSent(const rt::CmdId& id) override;
    Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const rt::CmdId& id) override;
    std::string name() const override { return "GenInfo"; }
    void reset(const rt::SRTPartner& partner) override;

private:
    VirtrtGenInfoSnd() = default;

    os::CMutex _lock{"VirtrtGenInfoSnd"};
    VirtrtGenInfoRec _sending;                                       // guarded by _lock
    VirtrtGenInfoRec _acked;                                         // guarded by _lock
    double _lastAckTime = -std::numeric_limits<double>::infinity();  // guarded by _lock; program time, s
    std::atomic<double> _buttonTargetV{kNoPartnerSpeed};
};

class VirtrtGenInfoRcv final : public rt::CRTMsgReceiver {
public:
    static VirtrtGenInfoRcv& instance();
    void registerSync(rt::CRTCommandChannel& communicator);

    sensors::alsn::Light light();
    int ctrlMode();
    double maxVLim();  ///< m/s
    double targetV();  ///< m/s

    bool process(const rt::CmdId& id) override;

private:
    VirtrtGenInfoRcv() = default;

    os::CMutex _lock{"VirtrtGenInfo"};
    VirtrtGenInfoRec _info{sensors::alsn::NoCode, kNoPartnerSpeed, kManualMode, kNoPartnerSpeed};  // guarded by _lock
};

/// The three senders of the brake settings; each parameter's state lives in the send manager.
class VirtrtUstavkiSnd final {
public:
    static constexpr int kPriority = 65, kHold = 80;

    static VirtrtUstavkiSnd& instance();
    /// The senders in the order PT_VL, ElBrUst, ElBrPar, then the three parameters with the send manager.
    void registerSync(rt::CRTCommandChannel& communicator);

    /// The commands of the present settings.
    static rt::CmdId pneumoCommand();
    static rt::CmdId electroCurrentCommand();
    static rt::CmdId electroParamsCommand();

private:
    class Source final : public rt::CRTMsgSource {
    public:
        using Build = rt::CmdId (*)();
        Source(int id, Build build, const char* tag, const char* name)
            : _id(id), _build(build), _tag(tag), _name(name) {}
        bool getMsgToSend(rt::SRTMsgToSend& msg) override;
        void logSent(const rt::CmdId& id) override;
        Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
        void onCommandAcked(const rt::CmdId& id) override;
        std::string name() const override { return _name; }

    private:
        const int _id;
        const Build _build;
        const char* const _tag;
        const char* const _name;
    };

    VirtrtUstavkiSnd();

    Source _pneumo;
    Source _electroCurrent;
    Source _electroParams;
};

/// The partner's brake settings as last received.
class VirtrtUstavkiRcv final : public rt::CRTMsgReceiver {
public:
    static VirtrtUstavkiRcv& instance();
    /// The receiver, then the three parameters with the receive manager.
    void registerSync(rt::CRTCommandChannel& communicator);

    double ptStep();         ///< Pa
    double ptNextStep();     ///< Pa
    double ptMinLapTime();   ///< s
    double ptReleaseTime();  ///< s
    double iUstRecup();      ///< A
    double fRecup();         ///< N
    double vTolerance();     ///< m/s
    double ptTime();         ///< s

    bool process(const rt::CmdId& id) override;

private:
    VirtrtUstavkiRcv() = default;
    double _get(const double& value);

    os::CMutex _lock{"VirtrtUstavkiRcv"};
    // Guarded by _lock; the values before anything is received.
    double _ptStep = 70000.0;
    double _ptNextStep = 40000.0;
    double _ptMinLapTime = 3.0;
    double _ptReleaseTime = 60.0;
    double _iUstRecup = 970.0;
    double _fRecup = 500000.0;
    double _vTolerance = 4.0 / 3.6;
    double _ptTime = 10.0;
};

}  // namespace virtrt
