#include "ui/canbus/can_tx_test.h"

#include <array>

#include "canopen/node/icanopen.h"
#include "drivers/layer/driver_facade.h"
#include "groundlink/modem/lork_io_device.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "ui/canbus/can_test_adapter.h"
#include "ui/core/values.h"

namespace ui {

namespace {

constexpr int kPriority = 2;
constexpr std::uint32_t kStackSize = 8192;
constexpr double kDialogAutoStop = 5.0;  // s, the "5s" of the dialog

void storeCount(std::uint8_t* bytes, std::uint32_t count) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(count >> (8 * i));
}

canopen::ICan* adapterOf(canopen::ICanopen* node) {
    return node != nullptr ? node->getAdapter() : nullptr;
}

struct TestPlace {
    const char* taskName;
    CanTxSettings settings;
    std::unique_ptr<CanTxTestProcess> task;
};

std::array<TestPlace, kCanTxTests>& places() {
    static std::array<TestPlace, kCanTxTests> all{{
        {"CanTx1", {0x1FE}, nullptr},
        {"CanTx2", {0x67E}, nullptr},
        {"CanTx1", {0x1FE}, nullptr},
        {"CanTx2", {0x67E}, nullptr},
        {"TCanTx1", {0x1FE}, nullptr},
        {"TCanTx2", {0x67E}, nullptr},
    }};
    return all;
}

TestPlace& place(CanTxTest test) {
    return places().at(static_cast<std::size_t>(test));
}

/// The adapter of the test's bus, taken when the task is made.
canopen::ICan* busAdapter(CanTxTest test) {
    switch (test) {
        case CanTxTest::Can1First:
        case CanTxTest::Can1Second:
            return adapterOf(driver::getCanNode());
        case CanTxTest::Can2First:
        case CanTxTest::Can2Second:
            return adapterOf(driver::LorkDriver::instance().driver());
        case CanTxTest::MonitorFirst:
        case CanTxTest::MonitorSecond:
            return canTestAdapter();
    }
    return nullptr;
}

void stopTask(TestPlace& test) {
    test.task->stop();
    test.task->join(-1.0);
    test.task.reset();
}

}  // namespace

CanTxTestProcess::CanTxTestProcess(int priority, std::string name, canopen::ICan& adapter,
                                   const CanTxSettings& settings)
    : IntervalProcess(priority, std::move(name), 1.0 / settings.blocksPerSecond, kStackSize),
      _stopTime(os::time() + settings.autoStop),
      _canId(settings.canId),
      _adapter(adapter),
      _framesPerBlock(settings.framesPerBlock) {}

void CanTxTestProcess::code() {
    for (std::uint32_t i = 0; i < _framesPerBlock; ++i) {
        canopen::CanObj frame;
        frame.canid = _canId;
        frame.candata.len = 8;
        storeCount(frame.candata.data, _sent.load());
        storeCount(frame.candata.data + 4, _attempted.load());
        if (_adapter.send(frame, 1)) ++_sent;
        ++_attempted;
        // The block is sent whole; the run loop ends the task after this step.
        if (os::time() > _stopTime) stop();
    }
}

CanTxSettings& canTxSettings(CanTxTest test) {
    return place(test).settings;
}

CanTxTestProcess* canTxTask(CanTxTest test) {
    return place(test).task.get();
}

bool toggleCanTxTest(CanTxTest test, bool request) {
    const os::Lock lock(canTestLock());
    TestPlace& slot = place(test);
    if (!request || canTestsClosed()) return slot.task != nullptr;
    if (slot.task) {
        stopTask(slot);
    } else if (canopen::ICan* adapter = busAdapter(test)) {
        slot.task = std::make_unique<CanTxTestProcess>(kPriority, slot.taskName, *adapter, slot.settings);
        slot.task->start();
    }
    return slot.task != nullptr;
}

void stopCanTxTests() {
    for (TestPlace& test : places())
        if (test.task) stopTask(test);
}

namespace {
constexpr const char* kTxMask = "CAN-ID:@1^4\nblocks/sec:@2^4\nframes/block:@3^3\nauto stop:@4^2\n";
enum Field : std::uint16_t { kId = 1, kBlocks = 2, kFrames = 3, kAutoStop = 4 };
}  // namespace

CCanTxSettingsDlg::CCanTxSettingsDlg(std::string_view title, CanTxSettings& settings)
    : CUIMultyValueDialog(title, 0, kTxMask, 0x80), _settings(settings) {}

void CCanTxSettingsDlg::open() {
    setValue(std::make_unique<CUIIntValue>(kId, static_cast<int>(_settings.canId), 0, 2047));
    setValue(std::make_unique<CUIIntValue>(kBlocks, _settings.blocksPerSecond, 1, 5000));
    setValue(std::make_unique<CUIIntValue>(kFrames, static_cast<int>(_settings.framesPerBlock), 1, 999));
    setValue(std::make_unique<CUIBoolValue>(kAutoStop, _settings.autoStop != std::numeric_limits<double>::infinity(),
                                            "5s", "no"));
}

void CCanTxSettingsDlg::accept() {
    _settings.canId = static_cast<std::uint32_t>(getIntValue(kId));
    _settings.blocksPerSecond = getIntValue(kBlocks);
    _settings.framesPerBlock = static_cast<std::uint32_t>(getIntValue(kFrames));
    _settings.autoStop = getBoolValue(kAutoStop) ? kDialogAutoStop : std::numeric_limits<double>::infinity();
}

}  // namespace ui
