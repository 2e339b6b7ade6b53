#pragma once
/// The CAN transmit test: numbered test frames at a fixed rate on one adapter. Every frame carries two counts of the
/// task, little-endian in its eight data bytes: the frames the adapter accepted before it (bytes 0-3) and the frames
/// given to the adapter before it (bytes 4-7), so that a receiver tells lost, refused, repeated and reordered frames.
/// Six tests, two on each bus of the CAN menu, each with a settings record edited in a value dialog; a record is
/// copied when its task is made, so edits reach the next start.
///
/// Threads: a task sends from its own thread; the records, dialogs and switches belong to the user-interface task.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "canopen/can/ican.h"
#include "kernel/process/process.h"
#include "ui/core/dialog.h"

namespace ui {

struct CanTxSettings {
    std::uint32_t canId = 0x1FE;
    std::int32_t blocksPerSecond = 512;  ///< steps a second: the period is 1 / this
    std::uint32_t framesPerBlock = 1;
    double autoStop = std::numeric_limits<double>::infinity();  ///< s after the task is made; infinity: never
};

class CanTxTestProcess final : public IntervalProcess {
public:
    CanTxTestProcess(int priority, std::string name, canopen::ICan& adapter, const CanTxSettings& settings);

    std::uint32_t sentFrames() const { return _sent.load(); }
    std::uint32_t attemptedFrames() const { return _attempted.load(); }

protected:
    void code() override;

private:
    std::atomic<std::uint32_t> _sent{0};
    std::atomic<std::uint32_t> _attempted{0};
    double _stopTime;
    std::uint32_t _canId;
    canopen::ICan& _adapter;
    std::uint32_t _framesPerBlock;
};

/// The six tests: "Прд 1" and "Прд 2" on CAN 1, CAN 2 and the CAN test adapter.
enum class CanTxTest : int { Can1First, Can1Second, Can2First, Can2Second, MonitorFirst, MonitorSecond };
constexpr int kCanTxTests = 6;

/// The record of a test; edits last until the program ends.
CanTxSettings& canTxSettings(CanTxTest test);
/// The running (or auto-stopped) task of a test; null when its slot is empty.
CanTxTestProcess* canTxTask(CanTxTest test);

/// Switch function of a test: with `request` the task in the slot is stopped, joined and deleted, or, with an empty
/// slot, a task is made on the bus's adapter and started. Without the adapter nothing starts.
/// @return the slot holds a task
bool toggleCanTxTest(CanTxTest test, bool request);

/// Stops and deletes every transmit task, at shut-down before the adapters stop.
void stopCanTxTests();

/// "Прд 1 - настр", "Прд 2 - настр": the value dialog of one record.
class CCanTxSettingsDlg final : public CUIMultyValueDialog {
public:
    CCanTxSettingsDlg(std::string_view title, CanTxSettings& settings);

    void open() override;
    void accept() override;

private:
    CanTxSettings& _settings;
};

}  // namespace ui
