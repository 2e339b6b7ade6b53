#pragma once
/// Each train of a virtual coupling tells the other its make-up, so that the partner knows where the rear of the
/// train ahead lies and how heavy the train behind is. The 9-byte block travels as a sequence of three command ids
/// (codes 50, 51, 52, three block bytes each) and stays in step through synchronised parameter 50: it is marked
/// changed whenever the train in force is saved.
///
/// The block, least significant bit first: consist weight in t (14 bits, at most 16383), length in conditional
/// coaches of 14 m (8 bits), coaches (8), axles (10), coaches with brakes cut out (8), locomotive sections (3, at most
/// 7), train type + 1 (3), the route's maximum speed and its maximum speed under yellow in whole km/h (8 each), 2
/// spare bits. Every field is clamped to its width; rounding is floor(value + 0.5).
///
/// Threads: the sender is called by the command channel (links' tasks, the communicator's task) and told of a saved
/// train in the saving task; it keeps no state of its own (the send manager does). The receiver runs in the
/// communicator's task; its getters in any task, each value under the receiver's lock.
#include <array>
#include <cstdint>

#include "facades/integrator.h"
#include "kernel/sync/mutex.h"
#include "rt/commands/command_channel.h"
#include "rt/messages/command_sequence.h"

namespace virtrt {

/// The make-up as the block carries it.
struct VirtrtMakeUp {
    double consistWeight = 0.0;  ///< kg
    double consistLength = 0.0;  ///< m
    int coaches = 0;
    int axles = 0;
    int brakesOut = 0;
    int sections = 0;
    int trainType = 0;
    double maxVLim = 0.0;     ///< m/s
    double yellowMaxV = 0.0;  ///< m/s
};

inline constexpr std::size_t kMakeUpBlockSize = 9;
std::array<std::uint8_t, kMakeUpBlockSize> encodeMakeUp(const VirtrtMakeUp& makeUp);
VirtrtMakeUp decodeMakeUp(const std::array<std::uint8_t, kMakeUpBlockSize>& block);

class VirtrtTrainSnd final : public rt::CRTCommandSequenceSource, private integrator::ITrainListener {
public:
    static constexpr int kPriority = 40, kHold = 60;

    static VirtrtTrainSnd& instance();
    /// Joins the communicator and the connection, listens to the train in force, registers parameter 50.
    void registerSync(rt::CRTCommandChannel& communicator);
    /// The own make-up now: the train in force, the own train's type, the section count, the route's speeds.
    static VirtrtMakeUp present();

    std::string name() const override { return "VTrain"; }

protected:
    bool buildSequence(std::vector<rt::CmdId>& sequence) override;
    int checkCurrentCommandSeq() override;
    void onSequenceAcked() override;

private:
    VirtrtTrainSnd() = default;
    void onTrainChanged(double mass) override;
};

class VirtrtTrainRcv final : public rt::CRTCommandSequenceReceiver {
public:
    /// What one locomotive section adds to the consist.
    static constexpr double kSectionWeight = 96000.0;  // kg
    static constexpr double kSectionLength = 17.502;   // m

    static VirtrtTrainRcv& instance();
    void registerSync(rt::CRTCommandChannel& communicator);

    bool received();
    double consistWeight();  ///< kg; 0 before any
    double consistLength();  ///< m; 0 before any
    int sections();
    double locoWeight();  ///< kg, of the received sections
    double locoLength();  ///< m, of the received sections

protected:
    int positionOf(const rt::CmdId& id, std::size_t collected, bool& last) override;
    void onSequence(const std::vector<rt::CmdId>& received) override;

private:
    VirtrtTrainRcv();

    os::CMutex _lock{"VirtrtTrainRcv"};
    VirtrtMakeUp _makeUp;  // guarded by _lock
    bool _received = false;
};

}  // namespace virtrt
