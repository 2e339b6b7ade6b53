#pragma once
/// The CAN receive test: a counter of the numbered test frames (identifier 0x1FE) that arrive on an adapter. Each
/// frame carries the sender's count of accepted frames and its count of attempted frames; from their run the counter
/// tells lost, refused, duplicated and reordered frames. The counters C1 and C2 are switched on and off from the CAN
/// menu; both count the frames of CAN 1, the adapter of the driver layer's CANopen node.
///
/// Threads: frames are taken on the adapter's receive thread; the status text, its reset and the switches run in the
/// user-interface task. The counts are atomic words, so a reset that meets a frame may or may not count that frame.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "canopen/can/ican.h"
#include "ui/core/keys.h"

namespace ui {

class CanRxCounter final : public canopen::IDllConsumer {
public:
    static constexpr std::uint32_t kTestId = 0x1FE;

    /// The counts in the order of the status text.
    struct Counts {
        std::uint32_t received = 0;
        std::uint32_t lastSent = 0;
        std::uint32_t lastAttempted = 0;
        std::uint32_t lost = 0;
        std::uint32_t lossEvents = 0;
        std::uint32_t refused = 0;
        std::uint32_t refusalEvents = 0;
        std::uint32_t duplicates = 0;
        std::uint32_t duplicateRepeats = 0;
        std::uint32_t outOfOrder = 0;
    };

    void dll_on_candata(const canopen::CanObj& frame, const canopen::CCanSettings& settings) override;
    /// Every frame reaches the counter; it keeps only the test identifier.
    canopen::CanIdRange idRange() const override { return {0, 0}; }

    Counts counts() const;
    /// Zeroes the counts (not the last counts) and takes the next frame as a first frame.
    void reset();

private:
    std::atomic<bool> _started{false};
    std::atomic<std::uint32_t> _lastSent{0};
    std::atomic<std::uint32_t> _lastAttempted{0};
    std::atomic<std::uint32_t> _received{0};
    std::atomic<std::uint32_t> _lost{0};
    std::atomic<std::uint32_t> _lossEvents{0};
    std::atomic<std::uint32_t> _refused{0};
    std::atomic<std::uint32_t> _refusalEvents{0};
    std::atomic<std::uint32_t> _duplicates{0};
    std::atomic<std::uint32_t> _duplicateRepeats{0};
    std::atomic<std::uint32_t> _outOfOrder{0};
};

/// A place that holds a counter while its test runs; the status windows watch the place.
using CanRxSlot = std::unique_ptr<CanRxCounter>;

/// The places of "Прм C1" and "Прм C2".
CanRxSlot& canRxSlotC1();
CanRxSlot& canRxSlotC2();

/// Switch functions of "Прм C1" and "Прм C2": with `request` a counter is made and registered on CAN 1, or the one
/// there is unregistered and deleted. Without CAN 1 nothing is registered. @return a counter is in the place
bool toggleCanRxTestC1(bool request);
bool toggleCanRxTestC2(bool request);

/// The ten lines of a counter, or "ВЫКЛЮЧЕН" without one; key 5 (`Key::List`) first resets the counter.
std::string canRxStatusText(CanRxSlot& slot, Key key);

/// Unregisters and deletes the counters C1 and C2, at shut-down while CAN 1 still exists.
void stopCanRxTests();

}  // namespace ui
