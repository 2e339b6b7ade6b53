/*
 * Each step of the process asks `check` for at most one warning, which `code` shows to the driver
 * and, when connected, sounds. `check` tests in a fixed order and stops at the first finding, so a
 * later one stays hidden while an earlier one lasts. All warnings share `_lastWarnTime`, so giving
 * one also postpones the others.
 */
#include "drivers/vora/vora_data_monitor.h"

#include <atomic>
#include <cmath>

#include "drivers/layer/stop_task.h"
#include "drivers/vora/vora_receivers.h"
#include "drivers/vora/vora_speed.h"
#include "drivers/vora/vora_state.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/sensors.h"

namespace driver {
namespace {

constexpr int kPriority = -2;
constexpr std::uint32_t kStack = 8192;
std::atomic<VORADataMonitor*> theMonitor{nullptr};
// Switches off only the BDU warning in `check`; the data warnings do not depend on it.
std::atomic<bool> bduKeyCheck{true};

// The missing-data bits of one check.
constexpr std::uint8_t kStateMissing = 4;
constexpr std::uint8_t kSignalsMissing = 8;
constexpr std::uint8_t kMotorDataMissing = 16;

/// The next bit of the rotation, from 128 back to 1.
std::uint8_t nextBit(std::uint8_t bit) {
    // Zero also leads to 1, so the rotation can start from an empty value.
    return static_cast<std::uint8_t>(bit >= 128 || bit == 0 ? 1 : bit * 2);
}

// A receiver that does not exist counts as fresh, so only one that exists and has gone quiet is
// reported. Callers must still test the pointer before using it.
template <class T>
bool fresh(T* object) {
    return object == nullptr || object->isDataFresh();
}

}  // namespace

void setBduKeyCheck(bool on) {
    bduKeyCheck.store(on);
}
bool isBduKeyCheck() {
    return bduKeyCheck.load();
}

VORADataMonitor::VORADataMonitor() : DiscrProcess(kPriority, "driver::VORADataMonitor", kPeriod, kStack) {}

VORADataMonitor::~VORADataMonitor() {
    stop();
}

void VORADataMonitor::publish() {
    theMonitor.store(this);
}
void VORADataMonitor::enable() {
    if (!isRunning()) start();
}
// The pointer is cleared before the process stops, and only if it still names this monitor, so
// stopping an old one does not unpublish its successor.
void VORADataMonitor::stop() {
    VORADataMonitor* self = this;
    theMonitor.compare_exchange_strong(self, nullptr);
    stopProcess(*this);
}
VORADataMonitor* VORADataMonitor::instance() {
    return theMonitor.load();
}

std::optional<VORADataMonitor::Warning> VORADataMonitor::check() {
    const double now = os::time();
    // Has its own interval and comes before the data checks; when it fires, they are skipped for
    // this step.
    if (now - _lastWarnTime > kBduInterval && !equipMon::isBduOk() && !controller::isAuto() && condevs::isconnected() &&
        isBduKeyCheck()) {
        _lastWarnTime = now;
        return Warning{std::string("отказ БДУ!"_cp), std::string("отключите цепи ОЗЕМБ!"_cp), ui::Sound::BduFault};
    }
    if (!(now - _lastWarnTime > kDataInterval)) return std::nullopt;

    std::optional<Warning> warning;
    const std::string attention("Внимание!"_cp);
    VORASpeed* speed = VORASpeed::instance();
    VORAState* state = VORAState::instance();
    std::uint16_t klubKmh = 0;
    if (!fresh(speed)) {
        warning = Warning{std::string("нет данных ДПС!"_cp), std::string("проверьте координату!"_cp), {}};
    } else if (speed != nullptr && klubSpeedKmh(klubKmh) &&
               std::fabs(speed->getSpeed() - klubKmh / 3.6) > kSpeedDiffLimit) {
        warning = Warning{std::string("разбег ДПС и КЛУБ!"_cp), std::string("проверьте координату!"_cp), {}};
    } else if (state != nullptr && state->isBuAuto()) {
        if (sensors::misc::isTdOff())
            warning = Warning{attention, std::string("сигнал ТД"_cp), {}};
        else if (sensors::misc::isSI())
            warning = Warning{attention, std::string("СИ ВИП"_cp), {}};
        else if (sensors::misc::isGeneralProtection())
            warning = Warning{attention, std::string("обощенный сигнал защит"_cp), {}};
        else if (sensors::misc::isEquipmentFailure())
            warning = Warning{attention, std::string("отказ оборуд. VORA (ОВ)"_cp), {}};
    } else {
        std::uint8_t faults = 0;
        if (!fresh(state)) faults |= kStateMissing;
        if (!fresh(VORADiscreteSignals::instance())) faults |= kSignalsMissing;
        if (!fresh(VORAEngsCurrents::instance()) || !fresh(VORAEngsVoltages::instance())) faults |= kMotorDataMissing;
        if (faults != 0) {
            // The kinds of missing data are named in turn, one a warning.
            while ((_rotation & faults) == 0) _rotation = nextBit(_rotation);
            std::string text = _rotation == kStateMissing     ? std::string("нет данных VORA 1"_cp)
                               : _rotation == kSignalsMissing ? std::string("нет данных VORA 2"_cp)
                                                              : std::string("нет данных I или U"_cp);
            warning = Warning{attention, std::move(text), {}};
            _rotation = nextBit(_rotation);
        }
    }
    if (warning) {
        // Shared by all the data warnings; the BDU warning returned earlier with its own sound.
        warning->sound = ui::Sound::Attention;
        _lastWarnTime = now;
    }
    return warning;
}

void VORADataMonitor::code() {
    const std::optional<Warning> warning = check();
    if (!warning) return;
    ui::message(warning->caption, " " + warning->text, 5, 1, 1, 1);
    if (condevs::isconnected()) ui::play(warning->sound);
}

}  // namespace driver
