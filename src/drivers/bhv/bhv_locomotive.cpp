/*
 * Passes each question or request of the tail unit straight to the facade that owns it and keeps
 * no copy, so two calls in a row may give different answers. Callers get the object from
 * `locomotive()`, which looks at the atomic substitute pointer on each call and falls back on a
 * function-local static object.
 */
#include "drivers/bhv/bhv_locomotive.h"

#include <atomic>

#include "facades/brake.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/recorder.h"
#include "facades/rt.h"
#include "facades/ui.h"

namespace driver::bhv {
namespace {

constexpr int kPopupLife = 2;  // paints

std::atomic<BhvLocomotive*> substituteLocomotive{nullptr};

}  // namespace

double BhvLocomotive::chargePressure() {
    return brake::getPzar();
}
double BhvLocomotive::steadyTime() {
    return brake::getSteadyTime();
}
double BhvLocomotive::reservoirOverLine() {
    return brake::getUrTm();
}
bool BhvLocomotive::isAutoBrakeAllowed() {
    return brake::isAutoBrakeAllowed();
}
bool BhvLocomotive::isRunningPositionAllowed() {
    return brake::isPoezdnoeAllowed();
}
bool BhvLocomotive::isConnected() {
    return condevs::isconnected();
}
bool BhvLocomotive::isAuto() {
    return controller::isAuto();
}
bool BhvLocomotive::isShuntingMode() {
    return controller::isShuntingMode();
}
bool BhvLocomotive::isPretripTestRunning() {
    return controller::isPretripTestRunning();
}
bool BhvLocomotive::isDistributedTractionOff() {
    return rt::isOff();
}
void BhvLocomotive::setManualTraction(bool on) {
    controller::setManualTraction(on);
}
void BhvLocomotive::requestRecord() {
    recorder::requestBhvRecord();
}
void BhvLocomotive::message(std::string_view caption, std::string_view text) {
    ui::message(caption, text, kPopupLife, 1, 0, 0);
}

BhvLocomotive& locomotive() {
    static BhvLocomotive real;
    BhvLocomotive* substitute = substituteLocomotive.load();
    return substitute ? *substitute : real;
}

// Only later calls of `locomotive()` see the change: code that holds a reference across several
// calls, as `UpdateZaryadnoeDavlenie` does, finishes with the former object, which must outlive
// that use.
void setLocomotive(BhvLocomotive* substitute) {
    substituteLocomotive.store(substitute);
}

}  // namespace driver::bhv
