#include "ui/canbus/can_test_adapter.h"

#include <array>
#include <cctype>
#include <memory>

#include "drivers/layer/driver_ini.h"
#include "facades/ui.h"
#include "kernel/error.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "ui/canbus/can_tx_test.h"
#include "ui/canbus/sdo_tests.h"
#include "ui/core/lang.h"

namespace ui {

namespace {

constexpr std::int32_t kBoardKind = 1;
constexpr std::int32_t kChannelIndex = 1;
constexpr std::uint8_t kOutputControl = 0x1A;
constexpr std::int32_t kAdapterPriority = 15;
constexpr std::uint8_t kStatisticsBit = 0x20;
constexpr int kErrorPopupLife = 3;  // s

struct TestAdapter {
    std::unique_ptr<canopen::ICan> adapter;
    CanRxSlot counter;
    std::int32_t bitRate = 3;
    bool closed = false;
};

TestAdapter& state() {
    static TestAdapter adapter;
    return adapter;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string withResetHint(std::string text) {
    return text + lang::getString(6001) + std::string(" - сброс статистики"_cp);
}

}  // namespace

canopen::ICan* canTestAdapter() {
    return state().adapter.get();
}

CanRxSlot& canTestAdapterCounter() {
    return state().counter;
}

bool toggleCanTestAdapter(bool request) {
    const os::Lock lock(canTestLock());
    TestAdapter& test = state();
    if (!request || test.closed) return test.adapter != nullptr;
    if (test.adapter) {
        messageBox(std::string("Не реализовано"_cp), std::string("Юзай ресет"_cp), 1, 0, 0, 0);
        return true;
    }
    canopen::CCanSettings settings;
    std::unique_ptr<canopen::ICan> adapter;
    try {
        settings.setup(upper(driver::readIniValue("adapter_mon")), kBoardKind, kChannelIndex, kOutputControl,
                       test.bitRate, kAdapterPriority);
        settings.frameFormat = canopen::CCanSettings::kStandardFrames;
        adapter = canopen::ICan::create(settings);
    } catch (const kernel::Error& error) {
        // An adapter type the CAN layer does not know: the switch stays off.
        messageBox(std::string("Ошибка"_cp), error.what(), kErrorPopupLife, 0, 0, 0);
        return false;
    }
    adapter->open();
    auto counter = std::make_unique<CanRxCounter>();
    adapter->registerDllConsumer(counter.get());
    test.counter = std::move(counter);
    test.adapter = std::move(adapter);
    // The receive thread starts only now, with the counter in its place.
    test.adapter->start();
    return true;
}

std::int32_t canBitRateCode() {
    return state().bitRate;
}

void setCanBitRateCode(std::int32_t code) {
    state().bitRate = code;
}

std::string canBitRateText(std::int32_t code) {
    static constexpr std::array<const char*, 10> kTexts = {"1000", "800", "500", "250", "125",
                                                           "100",  "50",  "25",  "20",  "10"};
    if (code < 0 || code >= static_cast<std::int32_t>(kTexts.size())) return "???";
    return kTexts[static_cast<std::size_t>(code)];
}

std::string canTestAdapterTrafficText(Key key) {
    canopen::ICan* adapter = canTestAdapter();
    if (adapter == nullptr) return std::string("ВЫКЛЮЧЕН"_cp);
    std::string text;
    adapter->trafficText(text, (getMode() & kStatisticsBit) != 0 ? 1 : 0, key == Key::List);
    return withResetHint(text);
}

std::string canTestAdapterErrorsText(Key key) {
    canopen::ICan* adapter = canTestAdapter();
    if (adapter == nullptr) return std::string("ВЫКЛЮЧЕН"_cp);
    std::string text;
    adapter->statusText(text, (getMode() & kStatisticsBit) != 0 ? 1 : 0, key == Key::List);
    return withResetHint(text);
}

os::CCriticalSection& canTestLock() {
    static os::CCriticalSection lock;
    return lock;
}

bool canTestsClosed() {
    return state().closed;
}

void stopCanTests() {
    const os::Lock lock(canTestLock());
    TestAdapter& test = state();
    test.closed = true;
    stopCanTxTests();
    stopSdoTests();
    stopCanRxTests();
    if (test.adapter) {
        test.adapter->unregisterDllConsumer(test.counter.get());
        test.adapter->stop();
    }
}

}  // namespace ui
