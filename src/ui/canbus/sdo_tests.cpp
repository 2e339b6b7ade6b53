#include "ui/canbus/sdo_tests.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "canopen/node/canopen_drv.h"
#include "drivers/layer/driver_facade.h"
#include "facades/ui.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "ui/canbus/can_test_adapter.h"
#include "ui/canbus/canopen_menu.h"

namespace ui {

namespace {

using Place = SdoTestSpec::Place;
using Driver = SdoTestSpec::Driver;

constexpr int kPriority = 2;
constexpr std::uint32_t kStackSize = 65536;
constexpr double kPause = 1.0;  // s between two requests
constexpr double kNoLimit = std::numeric_limits<double>::infinity();
constexpr std::int32_t kNormal = canopen::sdo_transfer::kAutoNormal;
constexpr std::int32_t kBlock = canopen::sdo_transfer::kAutoBlock;

constexpr std::array<SdoTestSpec, 17> kTests = {{
    {"CSDO1", Place::A, Driver::Layer, 1, 0x1018, 4, kNormal},
    {"CSDO2", Place::A, Driver::Layer, 1, 0x100A, 0, kNormal},
    {"CSDO3", Place::B, Driver::Layer, 1, 0x2906, 2, kNormal},
    {"CSDO4", Place::A, Driver::Layer, 55, 0x1018, 4, kNormal},
    {"CSDO5", Place::A, Driver::Layer, 55, 0x100A, 0, kNormal},
    {"CSDO6", Place::A, Driver::Test, 4, 0x2000, 3, kNormal},
    {"CSDO7", Place::A, Driver::Test, 4, 0x1008, 0, kNormal},
    {"CSDO8", Place::A, Driver::Test, 4, 0x2006, 1, kBlock},
    {"CSDO9", Place::B, Driver::Test, 4, 0x2000, 3, kNormal},
    {"CSDO10", Place::B, Driver::Test, 4, 0x2006, 1, kBlock},
    {"CSDO11", Place::B, Driver::Test, 4, 0x2006, 1, kBlock},
    {"SDO_EXPU_BI7", Place::C, Driver::Layer, 47, 0x1009, 0, kNormal},
    {"SDO_SEQU_BI7", Place::C, Driver::Layer, 47, 0x1009, 0, kNormal},
    {"CSDO_BI7_UBLCK", Place::C, Driver::Layer, 47, 0x2002, 0, kBlock},
    {"SDO_EXPD_BI7", Place::D, Driver::Layer, 47, 0x1009, 0, kNormal},
    {"SDO_SEQ_BI7", Place::D, Driver::Layer, 47, 0x1009, 0, kNormal},
    {"CSDO_BI7_DBLCK", Place::D, Driver::Layer, 47, 0x2002, 0, kBlock},
}};

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

/// "1234567890" 120 times: 1200 bytes, without a terminating NUL.
std::vector<std::uint8_t> longPattern() {
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 120; ++i) {
        const std::vector<std::uint8_t> digits = bytesOf("1234567890");
        data.insert(data.end(), digits.begin(), digits.end());
    }
    return data;
}

/// The bytes a download test writes; none for CSDO3 without its password.
std::optional<std::vector<std::uint8_t>> downloadData(SdoTest test) {
    switch (test) {
        case SdoTest::Csdo3: {
            const std::optional<std::uint32_t> password = unitTestPassword();
            if (!password) return std::nullopt;
            std::vector<std::uint8_t> data(4);
            for (int i = 0; i < 4; ++i)
                data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(*password >> 8 * i);
            return data;
        }
        case SdoTest::Csdo9:
            return std::vector<std::uint8_t>{0x40, 0x30, 0x20, 0x90};
        case SdoTest::Csdo10:
            return bytesOf("1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        case SdoTest::Csdo11:
        case SdoTest::BlockDownloadBi7:
            return longPattern();
        case SdoTest::ExpDownloadBi7:
            return std::vector<std::uint8_t>{0x44, 0x33, 0x22, 0x11};
        case SdoTest::SeqDownloadBi7:
            return bytesOf("1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789");
        default:
            return std::vector<std::uint8_t>{};
    }
}

bool isDownload(Place place) {
    return place == Place::B || place == Place::D;
}

struct SdoTestState {
    std::array<std::unique_ptr<SdoTestProcess>, 4> places;
    std::unique_ptr<canopen::ICanopen> testNode;
    CUIScreen* testMenu = nullptr;
};

SdoTestState& state() {
    static SdoTestState sdo;
    return sdo;
}

std::unique_ptr<SdoTestProcess>& placeOf(Place place) {
    return state().places.at(static_cast<std::size_t>(place));
}

void stopTask(std::unique_ptr<SdoTestProcess>& task) {
    task->halt();
    task->join(-1.0);
    task.reset();
}

logs::CLogStream& appLog() {
    return logs::get(logs::App);
}

}  // namespace

SdoTestProcess::SdoTestProcess(const SdoTestSpec& spec, canopen::ICanopen& driver)
    : LoopProcess(kPriority, spec.name, kStackSize), _spec(spec), _driver(driver), _wake(false, "SdoTestWake") {}

void SdoTestProcess::halt() {
    stop();
    _wake.set();
}

void SdoTestProcess::pause() {
    _wake.waitFor(kPause);
}

void SdoUploadTestProcess::resetCounts() {
    _requests = 0;
    _changes = 0;
    _errors = 0;
    _previousLength = -1;
}

void SdoUploadTestProcess::code() {
    ++_requests;
    std::int32_t length = 0;
    const std::int32_t result = _driver.sdoUpload(_spec.node, _spec.index, _spec.subIndex, _buffer.data(), kBufferSize,
                                                  &length, _spec.type, 0.0, kNoLimit);
    if (result != 0) {
        appLog() << logs::Error << "SDO test: Upload error" << std::endl;
        ++_errors;
    } else {
        const std::size_t compared = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), kCompared);
        const std::int32_t previous = _previousLength.load();
        if (previous != -1 && (length != previous || std::memcmp(_buffer.data(), _previous, compared) != 0)) {
            appLog() << logs::Error << "SDO test: Data changed" << std::endl;
            ++_changes;
        }
        _previousLength = length;
        std::memcpy(_previous, _buffer.data(), compared);
    }
    pause();
}

SdoDownloadTestProcess::SdoDownloadTestProcess(const SdoTestSpec& spec, canopen::ICanopen& driver,
                                               std::vector<std::uint8_t> data)
    : SdoTestProcess(spec, driver), _data(std::move(data)) {}

void SdoDownloadTestProcess::resetCounts() {
    _requests = 0;
    _errors = 0;
}

void SdoDownloadTestProcess::code() {
    ++_requests;
    const std::int32_t result = _driver.sdoDownload(_spec.node, _spec.index, _spec.subIndex, _data.data(),
                                                    static_cast<std::int32_t>(_data.size()), _spec.type, 0.0, kNoLimit);
    if (result != 0) {
        appLog() << logs::Error << "SDO test: Download error" << std::endl;
        ++_errors;
    }
    pause();
}

bool toggleSdoTest(SdoTest test, bool request) {
    const os::Lock lock(canTestLock());
    const SdoTestSpec& spec = kTests.at(static_cast<std::size_t>(test));
    std::unique_ptr<SdoTestProcess>& task = placeOf(spec.place);
    if (!request || canTestsClosed()) return task != nullptr;
    if (task) {
        stopTask(task);
        return false;
    }
    canopen::ICanopen* driver = spec.driver == Driver::Layer ? driver::getCanNode() : state().testNode.get();
    if (driver == nullptr) return false;
    if (isDownload(spec.place)) {
        std::optional<std::vector<std::uint8_t>> data = downloadData(test);
        if (!data) return false;
        task = std::make_unique<SdoDownloadTestProcess>(spec, *driver, std::move(*data));
    } else {
        task = std::make_unique<SdoUploadTestProcess>(spec, *driver);
    }
    task->start();
    return true;
}

std::string sdoUploadTestStatus(Place place, Key key) {
    auto* task = dynamic_cast<SdoUploadTestProcess*>(placeOf(place).get());
    if (task == nullptr) return std::string("ВЫКЛЮЧЕН"_cp);
    if (key == Key::List) task->resetCounts();
    return std::string("запросов:"_cp) + std::to_string(task->requests()) + "\n" + std::string("длинна:"_cp) +
           std::to_string(task->previousLength()) + "\n" + std::string("изм данных:"_cp) +
           std::to_string(task->dataChanges()) + "\n" + std::string("ошибок:"_cp) + std::to_string(task->errors()) +
           "\n";
}

std::string sdoDownloadTestStatus(Place place, Key key) {
    auto* task = dynamic_cast<SdoDownloadTestProcess*>(placeOf(place).get());
    if (task == nullptr) return std::string("ВЫКЛЮЧЕН"_cp);
    if (key == Key::List) task->resetCounts();
    return std::string("запросов:"_cp) + std::to_string(task->requests()) + "\n" + std::string("ошибок:"_cp) +
           std::to_string(task->errors()) + "\n";
}

SdoTestProcess* sdoTestTask(Place place) {
    return placeOf(place).get();
}

std::optional<std::uint32_t> unitTestPassword() {
    const std::string text = kernel::mainSettings().getString("CanTest", "UnitTestPassword", "");
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool toggleTestCanopenNode(bool request) {
    const os::Lock lock(canTestLock());
    SdoTestState& sdo = state();
    if (!request || canTestsClosed()) return sdo.testNode != nullptr;
    if (sdo.testNode) {
        messageBox(std::string("Не реализовано"_cp), std::string("Юзай ресет"_cp), 1, 0, 0, 0);
        return true;
    }
    if (canTestAdapter() == nullptr) toggleCanTestAdapter(true);
    canopen::ICan* adapter = canTestAdapter();
    if (adapter == nullptr) return false;
    // Guard slave, NMT slave, SYNC consumer, node 7; the adapter stays the CAN test adapter's.
    const canopen::NodeConfig config = canopen::NodeConfig::fromWords(0x01000100, 0x00000000, 2, 7);
    const canopen::NodeIdentity identity{0x309, 1, 0, 4};
    auto node = std::make_unique<canopen::CCanopenDrv>(
        adapter, config, identity, kernel::getPath(kernel::kPathDictionaries) + "testcano.dic", 0, "tstcopen", true);
    node->construct();
    node->start();
    sdo.testNode = std::move(node);
    if (sdo.testMenu != nullptr) createCanOpenMenu(*sdo.testMenu, std::string("ДИАГНОСТИКА CAN"_cp), *sdo.testNode);
    return true;
}

canopen::ICanopen* testCanopenNode() {
    return state().testNode.get();
}

void setCanOpenTestMenu(CUIScreen* menu) {
    state().testMenu = menu;
}

void stopSdoTests() {
    const os::Lock lock(canTestLock());
    SdoTestState& sdo = state();
    for (std::unique_ptr<SdoTestProcess>& task : sdo.places)
        if (task) stopTask(task);
    if (sdo.testNode) sdo.testNode->shutdown();
    sdo.testMenu = nullptr;
}

}  // namespace ui
