#pragma once
/// A slave reports its driving set-points to the master, where the driver sees and edits them: the running,
/// starting and maximum armature-current set-points (parameter 225) and the traction-force limit (parameter 226).
/// Under virtual coupling each train reports its own to the other, so both trains register both sides. Both from
/// protocol 8; pending from registration on, again after every change and whenever the partner asks.
///
/// The channel calls the two sources from the links' tasks and the receiver from the reception path; the marking
/// operations touch only the send manager. The receiver guards the reported values for the screens, the set-point
/// editor and the virtual coupling.
#include "kernel/sync/mutex.h"
#include "links/sync/sync_managers.h"
#include "rt/commands/command_channel.h"

namespace links {

/// The four set-points as commands 225 and 226 carry them.
struct Setpoints {
    double iUst = 1000.0;      ///< A, running current; the controller's built-in defaults
    double iUstStart = 950.0;  ///< A, starting current
    double iUstMax = 1200.0;   ///< A, maximum (dangerous places) current
    double fMax = 900000.0;    ///< N, traction-force limit

    /// The controller's present set-points.
    static Setpoints present();
    /// Currents in 10 A and the force in 10 kN, to the nearest step, low 8 bits.
    rt::CmdId currentsCommand() const;
    rt::CmdId forceCommand() const;
};

class CRTUstavkaSender final {
public:
    static constexpr SyncParamRow kCurrentsParam{225, 256, 65, true, false, 0};
    static constexpr SyncParamRow kForceParam{226, 512, 65, true, false, 0};
    static constexpr int kPriority = 65;
    static constexpr int kWaitPriority = 80;

    static CRTUstavkaSender& instance();
    /// The two sources ("IUst" first) with the communicator and both parameters with the send manager.
    void registerUnit(rt::CRTCommandChannel& communicator);

    // The set-point changed: its message goes out again.
    static void syncIUst();
    static void syncIUstStart();
    static void syncIUstDangerous();
    static void syncTrUst();
    // The electric-brake set-points travel only with the virtual coupling's own units: these only log.
    static void syncIUstElBrAsI();
    static void syncUBAUMax();

private:
    /// One parameter's message: sent while pending, cancelled when the value changed in flight.
    class Source final : public rt::CRTMsgSource {
    public:
        Source(const SyncParamRow& param, const char* tag, const char* name) : _param(param), _tag(tag), _name(name) {}
        const SyncParamRow& param() const { return _param; }

        bool getMsgToSend(rt::SRTMsgToSend& msg) override;
        void logSent(const rt::CmdId& id) override;
        Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
        void onCommandAcked(const rt::CmdId& id) override;
        std::string name() const override { return _name; }

    private:
        const SyncParamRow& _param;
        const char* _tag;
        const char* _name;
    };

    CRTUstavkaSender() = default;

    Source _currents{kCurrentsParam, "[ust.sync.i] ", "IUst"};
    Source _force{kForceParam, "[ust.sync.tr] ", "TrUst"};
};

class CRTUstavkiRcv final : public rt::CRTMsgReceiver {
public:
    static CRTUstavkiRcv& instance();
    /// A message receiver, and both parameters with the receive manager.
    void registerUnit(rt::CRTCommandChannel& communicator);

    // The partner's reported set-points; the controller's built-in defaults before the first report.
    double iUst();       ///< A
    double iUstStart();  ///< A
    double iUstMax();    ///< A
    double fMax();       ///< N

    bool process(const rt::CmdId& id) override;

private:
    CRTUstavkiRcv() = default;

    os::CMutex _lock{"RTUstavkiRcv"};
    Setpoints _reported;
};

}  // namespace links
