#pragma once
/// Two units of distributed traction.
///
/// The coordinate (parameter 152): the master sends its coordinate while the parameter is pending, after a run of
/// more than 5 km since the slave last acknowledged one, and when the train moves off after a standstill; the slave
/// sets its own coordinate from it, less its distance from the master and the zero offset of the SAUT database. The
/// slave asks for it again after a route load and when its cab signal turns white.
///
/// The currents: both ends stream their greatest armature and field currents to the other, which shows them to its
/// driver. Not managed; the master at most every 2 s after an acknowledgement, the slave always at a low weight.
///
/// The channel calls the senders from the links' tasks and resets them from the connection's task; each guards its
/// fields with its own lock. The currents receiver guards the partner's values for the display's thread.
#include <limits>

#include "facades/sensors.h"
#include "kernel/sync/mutex.h"
#include "links/sync/sync_managers.h"
#include "rt/commands/command_channel.h"

namespace links {

class CRTCoordSender final : public rt::CRTMsgSource, public rt::CRTSyncObject {
public:
    static constexpr SyncParamRow kParam{152, 1, 36, true, false, 0};
    static constexpr int kFirstVersion = 6;
    static constexpr int kPriority = 36;
    static constexpr int kWaitPriority = 60;
    /// The slave's coordinate is kept within this distance of the master's over a long run.
    static constexpr double kResendDistance = 5000.0;  // m

    static CRTCoordSender& instance();
    /// On the master: a message source, an object reset at the work mode, and the sender of parameter 152.
    void registerUnit(rt::CRTCommandChannel& communicator);
    /// The coordinate was set: it goes out again.
    static void markChanged();

    /// The command of a coordinate: below protocol 8 with the own train's length in conditional coaches. False when
    /// the coordinate is not a number.
    static bool encode(double x, int version, rt::CmdId& id);

    bool getMsgToSend(rt::SRTMsgToSend& msg) override;
    void logSent(const rt::CmdId& id) override;
    Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const rt::CmdId& id) override;
    std::string name() const override { return "Coord"; }
    void reset(const rt::SRTPartner& partner) override;

private:
    static constexpr double kNotSynced = -100000.0;  // m

    CRTCoordSender() = default;

    os::CMutex _lock{"RtCoordSender"};
    double _lastSyncedX = kNotSynced;  ///< m, the own coordinate at the last acknowledgement
    bool _standstillSeen = false;      ///< the train stood at a request since the last acknowledgement
};

class CRTCoordRcv final : public rt::CRTMsgReceiver, public sensors::ISensorListener {
public:
    static CRTCoordRcv& instance();
    /// On a slave: a message receiver, the receiver of parameter 152 and a listener of the cab signal.
    void registerUnit(rt::CRTCommandChannel& communicator);
    /// The own coordinate may be stale (a route was loaded, the signal turned white): ask the master for his.
    static void needSync();

    bool process(const rt::CmdId& id) override;
    void onSensorEvent(int code) override;

private:
    CRTCoordRcv() = default;
};

/// The greatest armature and field current, 12 bits each, as command 146 carries them.
struct Currents {
    int armature = 0;  ///< A
    int field = 0;     ///< A

    /// |armature| and field (not below 0) to the nearest ampere, at most 4095.
    static Currents of(double armature, double field);
    static Currents of(const rt::CmdId& id);
    rt::CmdId command() const;
    bool isZero() const { return armature == 0 && field == 0; }
};

class CRTCurrentsSender final : public rt::CRTMsgSource, public rt::CRTSyncObject {
public:
    static constexpr int kFirstVersion = 8;
    /// The master offers its currents no sooner than this after an acknowledgement.
    static constexpr double kPacing = 2.0;  // s

    static CRTCurrentsSender& instance();
    /// On both roles: a message source and an object reset at the work mode.
    void registerUnit(rt::CRTCommandChannel& communicator);

    bool getMsgToSend(rt::SRTMsgToSend& msg) override;
    void logSent(const rt::CmdId& id) override;
    Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const rt::CmdId& id) override;
    std::string name() const override { return "CurrentInfo"; }
    /// Zeros go out once more after every reset.
    void reset(const rt::SRTPartner& partner) override;

private:
    CRTCurrentsSender() = default;

    os::CMutex _lock{"RtCurrentsSender"};
    bool _zeroInHand = false;                                    ///< the command in flight carries two zero currents
    double _lastAck = -std::numeric_limits<double>::infinity();  ///< program time of the last acknowledgement, s
    bool _zeroAcked = false;                                     ///< the partner acknowledged two zero currents last
};

class CRTCurrentsRcv final : public rt::CRTMsgReceiver {
public:
    static CRTCurrentsRcv& instance();
    /// On both roles: a message receiver.
    void registerUnit(rt::CRTCommandChannel& communicator);

    double armatureCurrent();  ///< A, the partner's greatest; 0 before the first message
    double fieldCurrent();     ///< A

    bool process(const rt::CmdId& id) override;

private:
    CRTCurrentsRcv() = default;

    os::CMutex _lock{"CurrentsInfoRcv"};
    Currents _partner;
};

}  // namespace links
