#include "kernel/settings/kernel_values.h"

#include <string_view>

#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/calendar.h"
#include "kernel/time/clock.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"

namespace kernel {
namespace {

/// One number of the kernel and its place in the main settings file.
struct Setting {
    std::string_view section;
    std::string_view key;
    LockedValue<int> value{0};

    void change(int v) {
        if (value.get() == v) return;
        value.set(v);
        mainSettings().setInt(section, key, v);
    }
    void load() { value.set(mainSettings().getInt(section, key, 0)); }
};

enum Number { kTable, kTrain, kLoco, kSect, kType, kNumberCount };

Setting& setting(Number number) {
    static Setting settings[kNumberCount] = {
        {"Trail", "TableNumber"}, {"Trail", "TrainNumber"}, {"Loco", "LocoNumber"},
        {"Loco", "SectNumber"},   {"Loco", "LocoType"},
    };
    return settings[number];
}

os::CEvent& eksController() {
    static os::CEvent flag(false);
    return flag;
}

/// The time of day as the kernel's log lines show it.
std::string timeText(double seconds) {
    return util::signedTimeToString(seconds, 0, false, true, true);
}

}  // namespace

int getTableNumber() {
    return setting(kTable).value.get();
}
int getTrainNumber() {
    return setting(kTrain).value.get();
}
int getLocoNumber() {
    return setting(kLoco).value.get();
}
int getSectNumber() {
    return setting(kSect).value.get();
}
int getLocoType() {
    return setting(kType).value.get();
}

void setTableNumber(int value) {
    setting(kTable).change(value);
}
void setTrainNumber(int value) {
    setting(kTrain).change(value);
}
void setLocoNumber(int value) {
    setting(kLoco).change(value);
}
void setSectNumber(int value) {
    setting(kSect).change(value);
}
void setLocoType(int value) {
    setting(kType).change(value);
}

LockedValue<bool>& tableNumberFromKlub() {
    static LockedValue<bool> flag(false);
    return flag;
}

LockedValue<bool>& trainNumberFromKlub() {
    static LockedValue<bool> flag(false);
    return flag;
}

void setEksController(bool on) {
    if (on)
        eksController().set();
    else
        eksController().reset();
}

bool isEksController() {
    return eksController().test();
}

void loadSettings() {
    setting(kTrain).load();
    setting(kTable).load();
    setEksController(mainSettings().getBool("controller", "eks", false));
    setting(kLoco).load();
    setting(kSect).load();
    setting(kType).load();
}

namespace {

/// The time of day the program clock takes: 12:00:00 with the EKS controller, whose device keeps the day from its
/// default date-time record, else the computer's local time. s since midnight.
double startDayTime() {
    if (isEksController()) return datetime::CSDateTime().milliseconds * 0.001;
    const auto t = os::getLocalTime();
    return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond * 0.001;
}

void logProgramTime() {
    logs::get(logs::App) << logs::Debug << " os::time()= " << timeText(os::time()) << " " << std::endl;
}

}  // namespace

void initBortTimer() {
    os::setDayTime(startDayTime());
    os::startClock();
    logProgramTime();
}

void syncDayTime() {
    os::setDayTime(startDayTime());
    logProgramTime();
}

void setCoord(double x, bool inform) {
    const double xOld = sensors::dps::x();
    logs::get(logs::App) << logs::Debug << " " << timeText(os::dayTime()) << " sensors::dps::setX(x, bInform) "
                         << "x = " << x << " x_old = " << xOld << " d = " << xOld - x << " m" << std::endl;
    sensors::dps::setX(x, inform);
    onCoordChanged(x, xOld);
}

void onCoordChanged(double x, double xOld) {
    storage::vlims::updateOperatingVLimWindow();
    storage::updateRailwayObjects(util::toInt<int>(xOld), util::toInt<int>(x));
    logs::get(logs::App) << logs::Debug << " " << timeText(os::dayTime()) << " TrainEmu::trainEmulator()->setX(x); "
                         << std::endl;
    TrainEmu::setX(x);
    logs::get(logs::App) << logs::Debug << " " << timeText(os::dayTime()) << " controller::onChangeCoord(x,x_old) "
                         << std::endl;
    controller::onChangeCoord(x, xOld);
}

}  // namespace kernel
