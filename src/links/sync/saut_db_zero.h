#pragma once
/// The master and a slave may run on route databases whose coordinates start at different zeros. Where the database
/// carries SAUT track generators (type 2), the master names a generator near the train and its coordinate in its own
/// database (commands 216 and 217); the slave finds the same generator in its database and keeps the difference,
/// the zero offset, which its coordinate units subtract from the master's coordinates. Not a managed parameter: the
/// master sends at most every 120 s, and after every reset.
///
/// Only at protocol version 6, or at 6 and above while the service switch "Синх 0 базы" is on.
///
/// The communicator's task runs both sides; the route database clears the offset from its loading thread, so the
/// offset is atomic. The sender's time of the last attempt belongs to the communicator's task and the reset.
#include <atomic>
#include <limits>
#include <vector>

#include "rt/commands/command_channel.h"
#include "rt/messages/command_sequence.h"

namespace links {

/// The protocol condition of the unit.
bool isSautDbZeroActive();

class CRTSautDbZeroSender final : public rt::CRTCommandSequenceSource {
public:
    static constexpr double kRepeatInterval = 120.0;  // s
    static constexpr int kPriority = 40;
    static constexpr int kWaitPriority = 60;

    static CRTSautDbZeroSender& instance();
    /// On the master: a message source and an object reset at the work mode.
    void registerUnit(rt::CRTCommandChannel& communicator);

    std::string name() const override { return "SautDbZero"; }
    /// The sequence goes, and the next one may come at once.
    void reset(const rt::SRTPartner& partner) override;

protected:
    bool buildSequence(std::vector<rt::CmdId>& sequence) override;
    int checkCurrentCommandSeq() override { return StillValid; }
    void onSequenceAcked() override;

private:
    CRTSautDbZeroSender() = default;

    double _lastAttempt = -std::numeric_limits<double>::infinity();  ///< program time, s
};

class CRTSautDbZero final : public rt::CRTCommandSequenceReceiver {
public:
    /// The second command must follow the first within this time.
    static constexpr double kTimeout = 10.0;  // s
    /// Both commands are accepted from this version, whatever the switch says.
    static constexpr int kFirstVersion = 6;

    static CRTSautDbZero& instance();
    /// On a slave: a message receiver and an object reset at the work mode.
    void registerUnit(rt::CRTCommandChannel& communicator);

    /// The offset of the master's database zero from the own, m; 0 while the protocol condition does not hold.
    double zero() const;
    /// A route is being built: the offset is 0 until the master names a generator again.
    void clear();

protected:
    int positionOf(const rt::CmdId& id, std::size_t collected, bool& last) override;
    void onSequence(const std::vector<rt::CmdId>& received) override;

private:
    CRTSautDbZero();

    std::atomic<double> _offset{0.0};
};

}  // namespace links
