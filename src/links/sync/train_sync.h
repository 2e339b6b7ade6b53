#pragma once
/// The driver enters the composition of the whole train on the master. The master's sender gives a slave its share
/// of it: the length of the master's part, and the coaches, length, weight and axles of the slave's part, as two
/// numbered commands (218, 224). The slave's receiver re-initialises its own train with its part when that differs,
/// and sets its distance from the head of the train, on which the coordinate synchronisation depends. The value is
/// the synchronised parameter 224; both sides from protocol 8.
///
/// Both sides run on the communicator's task; `onTrainChanged` runs in the thread that saves a train and touches
/// only the send manager. The train model locks itself.
#include <atomic>
#include <cstdint>
#include <vector>

#include "facades/integrator.h"
#include "links/sync/sync_managers.h"
#include "links/sync/sync_unit.h"
#include "rt/commands/command_channel.h"
#include "rt/messages/command_sequence.h"

namespace links {

/// The slave's part of the train as the two commands carry it.
struct SlaveShare {
    int masterLength = 0;  ///< L0, conditional coaches, at most 255
    int coaches = 0;       ///< C, 0 to 255
    int length = 0;        ///< L, conditional coaches, 0 to 255
    int weight = 0;        ///< W, t, 0 to 16383
    int axles = 0;         ///< A, 0 to 1023

    std::vector<rt::CmdId> commands() const;
    static SlaveShare of(const rt::CmdId& lengths, const rt::CmdId& weight);
    friend bool operator==(const SlaveShare&, const SlaveShare&) = default;
};

class CRTTrainSender final : public CManagedSequenceSource, public integrator::ITrainListener {
public:
    static constexpr SyncParamRow kParam{224, 32, 40, true, false, 0};
    static constexpr int kPriority = 40;
    static constexpr int kWaitPriority = 60;

    static CRTTrainSender& instance();
    /// On the master: a message source, an object reset at the work mode, a listener of the whole and the own train,
    /// and the sender of parameter 224.
    void registerUnit(rt::CRTCommandChannel& communicator);

    /// The slave's share of the present trains: the whole train less the own.
    static SlaveShare present();

    std::string name() const override { return "Train"; }
    /// A train was saved: the share goes out again.
    void onTrainChanged(double mass) override;

protected:
    std::vector<rt::CmdId> commands() override { return present().commands(); }

private:
    CRTTrainSender() : CManagedSequenceSource(kParam.id, kPriority, kWaitPriority) {}
};

class CRTTrainRcv final : public rt::CRTCommandSequenceReceiver {
public:
    static CRTTrainRcv& instance();
    /// On a slave: a message receiver, an object reset at the work mode, and the receiver of parameter 224.
    void registerUnit(rt::CRTCommandChannel& communicator);
    /// A share has arrived since the start.
    bool isReceived() const { return _received; }

protected:
    int positionOf(const rt::CmdId& id, std::size_t collected, bool& last) override;
    void onSequence(const std::vector<rt::CmdId>& received) override;

private:
    CRTTrainRcv() = default;

    std::atomic<bool> _received{false};
};

}  // namespace links
