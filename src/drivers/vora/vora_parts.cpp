// The layer's slots of the locomotive control system's objects, and the functions through which the rest of the
// system reaches them. Each reader takes the object's pointer at the call; without the object (the unit is not
// configured) it answers as a unit that has reported nothing, or with the emulated value while emulation is on.
#include <memory>

#include "drivers/layer/layer_part.h"
#include "drivers/vora/vora_cmd_exch.h"
#include "drivers/vora/vora_data_monitor.h"
#include "drivers/vora/vora_receivers.h"
#include "drivers/vora/vora_speed.h"
#include "drivers/vora/vora_state.h"
#include "facades/drivers.h"

namespace driver {

// The factories hand back the base type, so the caller can own and drive the parts without knowing
// the concrete classes.
std::unique_ptr<LayerPart> makeVoraCmdExch(canopen::ICanopen& link) {
    return std::make_unique<CVORACmdExch>(link);
}
std::unique_ptr<LayerPart> makeVoraCurrents(canopen::ICanopen& link) {
    return std::make_unique<VORAEngsCurrents>(link);
}
std::unique_ptr<LayerPart> makeVoraVoltages(canopen::ICanopen& link) {
    return std::make_unique<VORAEngsVoltages>(link);
}
std::unique_ptr<LayerPart> makeVoraSignals(canopen::ICanopen& link) {
    return std::make_unique<VORADiscreteSignals>(link);
}
std::unique_ptr<LayerPart> makeVoraScreen(canopen::ICanopen& link) {
    return std::make_unique<CVORAScreen>(link);
}
std::unique_ptr<LayerPart> makeVoraForces(canopen::ICanopen& link) {
    return std::make_unique<VORAForces>(link);
}
std::unique_ptr<LayerPart> makeVoraDataMonitor() {
    return std::make_unique<VORADataMonitor>();
}
// The receiver registers no instance pointer of its own; what it decodes is reached through the
// VORASpeed object and the wheel sensor.
std::unique_ptr<LayerPart> makeVoraSpeedReceiver(canopen::ICanopen& link) {
    return std::make_unique<VORASpeedReceiver>(link);
}
// Takes no link, because VORASpeed has no PDO: VORASpeedReceiver::takeSpeed feeds it, finding it
// through instance(). A speed that arrives before publish or after stop is dropped.
std::unique_ptr<LayerPart> makeVoraSpeed() {
    return std::make_unique<VORASpeed>();
}
std::unique_ptr<LayerPart> makeVoraState(canopen::ICanopen& link) {
    return std::make_unique<VORAState>(link);
}

namespace vora {
namespace {

/// The state's getter, or `emulated` in emulation, or `none` without the object.
template <class T, class Getter>
T fromState(Getter getter, T emulated, T none) {
    // The pointer is loaded once, so the test and the call use the same object. With an object
    // present, `emulated` is not used and the getter applies its own emulation rule, so the values
    // passed by the callers below have to agree with those in VORAState.
    if (VORAState* state = VORAState::instance()) return (state->*getter)();
    return TrainEmu::isActive() ? emulated : none;
}

}  // namespace

std::array<std::uint8_t, 6> answerData() {
    CVORACmdExch* exchange = CVORACmdExch::instance();
    return exchange ? exchange->getAnswerData() : std::array<std::uint8_t, 6>{};
}

// Lets a caller tell a standing train from a missing object, since speed() gives 0.0 for both. It
// says nothing about the age of the data.
bool hasSpeed() {
    return VORASpeed::instance() != nullptr;
}
// This reader and the two after it each load the pointer and take the lock separately, so values
// from successive calls may belong to different updates.
double speed() {
    VORASpeed* object = VORASpeed::instance();
    return object ? object->getSpeed() : 0.0;
}
double distance() {
    VORASpeed* object = VORASpeed::instance();
    return object ? object->getDistance() : 0.0;
}
double acceleration() {
    VORASpeed* object = VORASpeed::instance();
    return object ? object->getAcceleration() : 0.0;
}

// The 4 matches what VORAState::getControllerPosition returns in emulation, so the answer is the
// same with or without the object.
int controllerPosition() {
    return fromState(&VORAState::getControllerPosition, 4, 0);
}
// Doesn't go through fromState, because the emulated scheme depends on the last command and is
// worked out only when needed. Without an exchange object the kind is kKindNone, for which
// emulatedScheme gives 2.
int electroBrakeScheme() {
    if (VORAState* state = VORAState::instance()) return state->getElectroBrakeScheme();
    if (!TrainEmu::isActive()) return 0;
    CVORACmdExch* exchange = CVORACmdExch::instance();
    return VORAState::emulatedScheme(exchange ? exchange->getLastCommandKind() : CVORACmdExch::kKindNone);
}
bool isAutoRegulationOn() {
    return fromState(&VORAState::isAutoRegulationOn, true, false);
}
// T is named explicitly; deduced from the two zeros it would be int, and the mask would be widened
// and narrowed again.
std::uint8_t tdOffMask() {
    return fromState<std::uint8_t>(&VORAState::getTdOffMask, 0, 0);
}
double armatureCurrentLimit() {
    return fromState(&VORAState::getArmatureCurrentLimit, VORAState::kEmulatedCurrentLimit, 0.0);
}
// VORAState::isFieldWeakening has no emulation branch, so a present object answers with the last
// received bit even in emulation. The same holds for isFieldCurrentLimited and isBuAuto.
bool isFieldWeakening() {
    return fromState(&VORAState::isFieldWeakening, false, false);
}
bool isFieldCurrentLimited() {
    return fromState(&VORAState::isFieldCurrentLimited, false, false);
}
std::uint8_t vipOffMask() {
    return fromState<std::uint8_t>(&VORAState::getVipOffMask, 0, 0);
}
bool isBuAuto() {
    return fromState(&VORAState::isBuAuto, false, false);
}
bool isZeroSpeedSet() {
    return fromState(&VORAState::isZeroSpeed, true, false);
}
bool isMaxTractionSet() {
    return fromState(&VORAState::isMaxTraction, true, false);
}
// The code is 1 for bit 6, 2 for bit 7 and 0 for neither.
int stateValue() {
    return fromState(&VORAState::getBits67Code, 1, 0);
}
int direction() {
    return fromState(&VORAState::getBits67Code, 1, 0);
}
bool isMaxCurrentSet() {
    return fromState(&VORAState::isMaxTraction, true, false);
}
// Without a state object the request is lost: nothing stores it for an object published later.
void setTestMode(bool on) {
    if (VORAState* state = VORAState::instance()) state->setSchemeReport(on);
}

int exchangeState() {
    CVORACmdExch* exchange = CVORACmdExch::instance();
    return exchange ? exchange->getExchangeState() : 0;
}
int lastExchError() {
    CVORACmdExch* exchange = CVORACmdExch::instance();
    return exchange ? exchange->getLastExchError() : 0;
}
int curExchError() {
    CVORACmdExch* exchange = CVORACmdExch::instance();
    return exchange ? exchange->getCurExchError() : 0;
}
int requestState() {
    CVORACmdExch* exchange = CVORACmdExch::instance();
    return exchange ? exchange->getCmdState() : 0;
}

// Without an exchange object the command is not kept for later; the caller learns this from
// kControlOff.
int setTraction(double current, std::uint8_t stage) {
    CVORACmdExch* exchange = CVORACmdExch::instance();
    return exchange ? exchange->setTraction(current, stage) : CVORACmdExch::kControlOff;
}
// `op` is narrowed to eight bits, so 258 would arrive as 2; callers have to stay within 0 to 255.
// Any non-zero speedInKmh counts as true.
int setCurrentTraction(double current, int op, double speed, int speedInKmh) {
    CVORACmdExch* exchange = CVORACmdExch::instance();
    return exchange ? exchange->setCurrentTraction(current, static_cast<std::uint8_t>(op), speed, speedInKmh != 0)
                    : CVORACmdExch::kControlOff;
}
int setCurrentRecuperation(double armature, double speed, double field, bool kmh) {
    CVORACmdExch* exchange = CVORACmdExch::instance();
    return exchange ? exchange->setCurrentRecuperation(armature, speed, field, kmh) : CVORACmdExch::kControlOff;
}
int recupSchemeState() {
    CVORACmdExch* exchange = CVORACmdExch::instance();
    return exchange ? exchange->getSchemeState() : 0;
}
int startRequest() {
    CVORACmdExch* exchange = CVORACmdExch::instance();
    return exchange ? exchange->startRequest() : CVORACmdExch::kControlOff;
}
// Answers 0 without an exchange object, where startRequest answers kControlOff.
int stopRequest() {
    if (CVORACmdExch* exchange = CVORACmdExch::instance()) return exchange->stopRequest();
    return 0;
}
// With an exchange object that object alone decides; without one, a request counts as open exactly
// while the train is emulated.
bool isRequestOpen() {
    if (CVORACmdExch* exchange = CVORACmdExch::instance()) return exchange->isRequestOpen();
    return TrainEmu::isActive();
}

}  // namespace vora
}  // namespace driver
