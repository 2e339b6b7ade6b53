/*
 * Hands each value from the unit drivers to the sensor that keeps it and holds no state of its
 * own. The flag setters are generated from the header's list and pass their value on
 * unconditionally, while the handwritten inputs go through `input`, which can drop it. Signal
 * codes and cab characters are first translated by table lookups.
 */
#include "drivers/layer/sensor_bridge.h"

#include <array>
#include <utility>

#include "sensors/inputs/misc_sensor.h"
#include "sensors/pneumatic/kkm_sensor.h"
#include "sensors/sensors.h"
#include "sensors/signal/alsn_sensor.h"

namespace driver {

// The header's list yields both declaration and definition, so a new flag needs one line there and
// a matching setter in the sensor: `X(setKV17, RelayKV17)` becomes `setKV17`, which calls
// `setRelayKV17`.
#define KELVO_DRIVER_FLAG_DEFINITION(function, input) \
    void function(bool on) {                          \
        sensors::theMiscSensor().set##input(on);      \
    }
KELVO_DRIVER_FLAGS(KELVO_DRIVER_FLAG_DEFINITION)
#undef KELVO_DRIVER_FLAG_DEFINITION

namespace {
template <class Set>
void input(Set&& set) {
    // A value that arrives during emulation is dropped, not kept for later.
    if (!sensors::misc::isEmulation()) set(sensors::theMiscSensor());
}
}  // namespace

void setExtrimBraking(bool on) {
    input([on](sensors::MiscSensor& s) { s.setExtrimBraking(on); });
}
void setMachinistIntervention(bool on) {
    input([on](sensors::MiscSensor& s) { s.setMachinistIntervention(on); });
}
void setWheelspin(bool on) {
    input([on](sensors::MiscSensor& s) { s.setWheelspin(on); });
}
void setTM(bool on) {
    input([on](sensors::MiscSensor& s) { s.setBrakeActuation(on); });
}
void setCorrectionImpuls(bool on) {
    input([on](sensors::MiscSensor& s) { s.setCorrectionImpuls(on); });
}
void setBduSignal(bool on) {
    input([on](sensors::MiscSensor& s) { s.setBduSignal(on); });
}
void setEPK(bool on) {
    input([on](sensors::MiscSensor& s) { s.setEPK(on); });
}
void setKkmPosition(sensors::kkm::Position position) {
    sensors::theKkmSensor().setPosition(position);
}

sensors::alsn::Light alsnLight(std::int32_t code) {
    using sensors::alsn::Light;
    // The position in the array is the code, so the order must stay.
    static constexpr std::array<Light, 5> kLights{Light::Red, Light::Yellow, Light::RedYellow, Light::Green,
                                                  Light::White};
    // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295 and gives
    // `NoCode`.
    const auto index = static_cast<std::uint32_t>(code);
    return index < kLights.size() ? kLights[index] : Light::NoCode;
}

void setAlsnCode(std::int32_t code) {
    sensors::theAlsnSensor().setLight(alsnLight(code));
}

ui::Key cabKeyCode(char character) {
    using ui::Key;
    // The size must match the entries: a spare pair would be zero-initialised and match the
    // character of an empty buffer. Digits have letters of their own: 'p' is digit 0, while '0' is
    // the frame toggle.
    static constexpr std::array<std::pair<char, Key>, 20> kKeys{{
        {'M', Key::Start},  {'~', Key::Function}, {':', Key::Enter},  {'+', Key::Back},   {'q', Key::List},
        {'c', Key::Up},     {'`', Key::Down},     {'a', Key::Back2},  {'j', Key::Enter2}, {'p', Key::Digit0},
        {'i', Key::Digit1}, {'r', Key::Digit2},   {'z', Key::Digit3}, {'k', Key::Digit4}, {'s', Key::Digit5},
        {'t', Key::Digit6}, {'l', Key::Digit7},   {'u', Key::Digit8}, {'}', Key::Digit9}, {'0', Key::FrameToggle},
    }};
    for (const auto& [c, key] : kKeys)
        if (c == character) return key;
    return Key::None;
}

void postCabKey(const char* buffer) {
    if (buffer == nullptr) return;
    // An empty string gives the terminator, which is no key, so nothing is posted.
    const ui::Key key = cabKeyCode(buffer[0]);
    if (key != ui::Key::None) ui::postKey(key);
}

void onCu200Data(const std::uint8_t*) {}

}  // namespace driver
