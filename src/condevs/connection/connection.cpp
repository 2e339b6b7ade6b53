// The connection of the control devices, its listeners, and the state of the locomotive control system.
#include "condevs/connection/connection.h"

#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/listener_list.h"
#include "kernel/util/number_text.h"

namespace condevs {

namespace {

// Answer bytes of the command exchange.
constexpr std::size_t kAnswerStage = 0;
constexpr std::size_t kAnswerZone = 1;  // the zone less 1
constexpr std::size_t kAnswerRatioNumerator = 2;
constexpr std::size_t kAnswerRatioDenominator = 3;
constexpr int kTractionScheme = 2;

// The controllers come and go while the driver threads notify; the list keeps a removed listener from being called.
util::ListenerList<IConnectListener>& connectListeners() {
    static util::ListenerList<IConnectListener> listeners;
    return listeners;
}

}  // namespace

IConnectListener::~IConnectListener() = default;

bool isconnected() {
    if (!controller::isRealMode()) return true;
    return driver::isConnected();
}

void addConnectListener(IConnectListener* listener) {
    connectListeners().add(listener);
}

void removeConnectListener(IConnectListener* listener) {
    connectListeners().remove(listener);
}

void notifyConnectListeners(bool connected) {
    connectListeners().notify([connected](IConnectListener& listener) { listener.onConnect(connected); });
}

namespace traction {

bool isTractionScheme() {
    return driver::vora::electroBrakeScheme() == kTractionScheme;
}

int GetCurOP() {
    return driver::vora::answerData()[kAnswerStage];
}

int GetZone() {
    return driver::vora::answerData()[kAnswerZone] + 1;
}

double GetAlpha() {
    const auto answer = driver::vora::answerData();
    const int denominator = answer[kAnswerRatioDenominator] == 0 ? 1 : answer[kAnswerRatioDenominator];
    return static_cast<double>(answer[kAnswerRatioNumerator]) / denominator;
}

}  // namespace traction

namespace recup {

SchemeState getSchemeState() {
    const int state = driver::vora::recupSchemeState();
    return state >= RSS_OFF && state <= RSS_UNKNOWN ? static_cast<SchemeState>(state) : RSS_UNKNOWN;
}

bool isSchemeOn() {
    const SchemeState state = getSchemeState();
    return state == RSS_P || state == RSS_NR;
}

}  // namespace recup

bool controlOn() {
    return driver::vora::startRequest() == 0;
}

bool isControlOn() {
    return driver::vora::isRequestOpen();
}

void controlOff() {
    auto& log = logs::get(logs::App);
    if (log.isEnabled(logs::Warn))
        log << logs::Warn << util::signedTimeToString(os::dayTime(), 0, false, true, true) << " "
            << " condevs::controlOff" << std::endl;
    driver::vora::stopRequest();
}

}  // namespace condevs

namespace condevs_idrv {

void emu_setconnect(bool connected) {
    TrainEmu::setConnectFlag(connected);
    condevs::notifyConnectListeners(connected);
}

}  // namespace condevs_idrv
