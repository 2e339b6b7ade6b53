#pragma once
/// The driver on the master edits the slave's set-points: the running, starting and maximum armature currents and
/// the traction-force limit. Each edit is kept until the slave acknowledges it, for at most 10 s, and goes out in
/// command 228, two edits at most per command. The slave's receiver applies them to its controller, which reports
/// the new set-points back (parameters 225 and 226); the master's screens show the edited value for 3 s, or while it
/// is still pending, and the slave's report after that. Not managed; no protocol check.
///
/// The screens call the setters and getters, the channel the source operations, the master communicator
/// `anyPending`; "RtUstEdit" guards the edit slots and is released before the report is read, so the editor and
/// the set-point receiver are never locked together.
#include <array>
#include <limits>
#include <vector>

#include "kernel/sync/mutex.h"
#include "rt/commands/command_channel.h"

namespace links {

/// The edited set-points, by the identifier that command 228 carries; 4 names none.
enum class UstId : int {
    None = 0,
    IUst = 1,       ///< running current, 10 A
    IUstStart = 2,  ///< starting current, 10 A
    IUstMax = 3,    ///< maximum (dangerous places) current, 10 A
    FMax = 5,       ///< traction-force limit, 10 kN
    Count = 6,
};

class CRTUstEdit final : public rt::CRTMsgSource, public rt::CRTSyncObject {
public:
    /// An edit the slave has not acknowledged by then is dropped.
    static constexpr double kEditTimeout = 10.0;  // s
    /// The edited value is shown this long after the edit.
    static constexpr double kFreshness = 3.0;  // s
    static constexpr int kPriority = 55;
    static constexpr int kWaitPriority = 80;

    static CRTUstEdit& instance();
    /// On the master: a message source and an object reset at the work mode.
    void registerUnit(rt::CRTCommandChannel& communicator);

    // New values for the slave: currents in A, the force in N (whole steps of 10 A and 10 kN).
    void setIUst(double value);
    void setIUstStart(double value);
    void setIUstMax(double value);
    void setFMax(double value);
    /// Stores an edit in the raw unit of its set-point and has the links send at once.
    void setUst(UstId id, int raw);

    // The value to show: the edit while it is fresh, else the slave's report.
    double iUst();
    double iUstStart();
    double iUstMax();
    double fMax();

    /// An edit waits to be sent or acknowledged.
    bool anyPending();

    bool getMsgToSend(rt::SRTMsgToSend& msg) override;
    void logSent(const rt::CmdId& id) override;
    Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const rt::CmdId& id) override;
    std::string name() const override { return "UstSet"; }
    /// Every edit is forgotten.
    void reset(const rt::SRTPartner& partner) override;

private:
    struct Slot {
        int raw = 0;
        double setTime = -std::numeric_limits<double>::infinity();  ///< program time, s
        bool pending = false;                                       ///< waits to be sent or acknowledged
        bool sent = false;                                          ///< carried by the command in flight
    };

    CRTUstEdit() = default;
    // The caller holds _lock.
    Slot& _slot(int id);
    void _checkTimeout(int id);
    bool _isFresh(int id);
    /// The edit in the set-point's unit while fresh; nothing when the report counts.
    bool _freshValue(UstId id, double& value);

    os::CMutex _lock{"RtUstEdit"};
    std::array<Slot, 5> _slots;  ///< ids 1 to 5
    std::vector<int> _sentIds;   ///< the ids of the command in flight
};

class CRTUstEditRcv final : public rt::CRTMsgReceiver {
public:
    static CRTUstEditRcv& instance();
    /// On a slave: a message receiver.
    void registerUnit(rt::CRTCommandChannel& communicator);
    bool process(const rt::CmdId& id) override;
    /// Gives the controller an edited set-point, within its limits; an id without a set-point does nothing.
    static void apply(int id, int raw);

private:
    CRTUstEditRcv() = default;
};

}  // namespace links
