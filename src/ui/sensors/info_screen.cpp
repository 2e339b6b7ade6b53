// "ИНФО": the locomotive's discrete inputs, the motors and converters the control system reports switched off, two
// further control-system flags and the armature current limit. In emulation the digit keys toggle ten inputs.
#include <array>
#include <atomic>
#include <cstdint>

#include "condevs/text/si_text.h"
#include "drivers/vora/vora_state.h"
#include "facades/condevs.h"
#include "sensors/sensors.h"
#include "ui/core/keys.h"
#include "ui/sensors/screen_text.h"
#include "ui/sensors/sensor_screens.h"

namespace ui {

namespace {

struct FlagLine {
    std::string_view label;  ///< 11 characters
    bool (*flag)();
};

// The inputs, in screen order; "Сост. ДП" only while the engine-start input is set.
const std::array kInputsBeforeDpState{
    FlagLine{"ЦЕПИ       "_cp, condevs::isconnected},
    FlagLine{"ЭКСТОРМ    "_cp, sensors::misc::isExtrimBraking},
    FlagLine{"ТМ         "_cp, sensors::misc::isTM},
    FlagLine{"ЭПК        "_cp, sensors::misc::isEPK},
    FlagLine{"ТЦ         "_cp, sensors::misc::isTC},
    FlagLine{"ГВ         "_cp, sensors::misc::isGV},
    FlagLine{"Макс. Тяга "_cp, sensors::misc::isMaxTraction},
    FlagLine{"НулСкор-ть "_cp, sensors::misc::isZeroSpeed},
    FlagLine{"АвтоРегул. "_cp, sensors::misc::isAutoRegulation},
    FlagLine{"БУКСОВКА   "_cp, sensors::misc::isWheelspin},
    FlagLine{"ВМЕШАТЕЛЬ  "_cp, sensors::misc::isMachinistIntervention},
    FlagLine{"ОбобщЗащит "_cp, sensors::misc::isGeneralProtection},
    FlagLine{"МК         "_cp, sensors::misc::isMK},
    FlagLine{"ДМ         "_cp, sensors::misc::isDM},
    FlagLine{"ОтказОбор. "_cp, sensors::misc::isEquipmentFailure},
    FlagLine{"ДвигПуск   "_cp, sensors::misc::isEngineStart},
    FlagLine{"Кор.Замык. "_cp, sensors::misc::isShortCircuit},
};
constexpr FlagLine kDpState{"Сост. ДП   "_cp, sensors::misc::isDPState};
const std::array kInputsAfterDpState{
    FlagLine{"ПЧФ        "_cp, sensors::misc::isPCHF},
    FlagLine{"Песок U11  "_cp, sensors::misc::isSandU11},
    FlagLine{"ДБ сигнал  "_cp, sensors::misc::isDBSignal},
    FlagLine{"KV17       "_cp, sensors::misc::isRelayKV17},
    FlagLine{"Схем.Рекуп "_cp, sensors::misc::isRecupScheme},
    FlagLine{"ВклKV21_23 "_cp, sensors::misc::isKV21_23On},
    FlagLine{"ЗапрТяСАУТ "_cp, sensors::misc::isSautTractionBan},
    FlagLine{"Пожар      "_cp, sensors::misc::isFire},
    FlagLine{"Реле KV4   "_cp, sensors::misc::isRelayKV4},
    FlagLine{"Разряд АкБ "_cp, sensors::misc::isBatteryDischarge},
    FlagLine{"Песок авт. "_cp, sensors::misc::isAutoSanding},
    FlagLine{"Реле KV15  "_cp, sensors::misc::isRelayKV15},
    FlagLine{"Реле напр. "_cp, sensors::misc::isVoltageRelay},
    FlagLine{"ВУВ        "_cp, sensors::misc::isVUV},
    FlagLine{"Откл.вент1 "_cp, sensors::misc::isFan1Off},
    FlagLine{"Откл.вент2 "_cp, sensors::misc::isFan2Off},
    FlagLine{"Откл.вент3 "_cp, sensors::misc::isFan3Off},
    FlagLine{"ВИП        "_cp, sensors::misc::isVIP},
    FlagLine{"Откл M15   "_cp, sensors::misc::isM15Off},
    FlagLine{"РЗ вкл.KV1 "_cp, sensors::misc::isRZKV1},
    FlagLine{"нет дав.ГВ "_cp, sensors::misc::isNoGVPressure},
    FlagLine{"Управл. ОП "_cp, sensors::misc::isControlOP},
    FlagLine{"ПределТяги "_cp, sensors::misc::isTractionLimit},
};
// Bits 0..7 of the switched-off motors and 0..3 of the switched-off converters.
constexpr std::array<std::string_view, 8> kMotorLabels{
    "Откл. ТД1  "_cp, "Откл. ТД3  "_cp, "Откл. ТД5  "_cp, "Откл. ТД7  "_cp,
    "Откл. ТД9  "_cp, "Откл. ТД11 "_cp, "Откл. ТД13 "_cp, "Откл. ТД15 "_cp,
};
constexpr std::array<std::string_view, 4> kConverterLabels{
    "СнИм ВИП1  "_cp,
    "СнИм ВИП2  "_cp,
    "СнИм ВИП3  "_cp,
    "СнИм ВИП4  "_cp,
};

/// The emulated inputs of the digit keys '0' .. '9': what is read and what is set to its negation.
struct EmulatedInput {
    bool (*read)();
    void (*set)(bool);
};
const std::array<EmulatedInput, 10> kDigitInputs{
    EmulatedInput{condevs::isconnected, condevs_idrv::emu_setconnect},
    {sensors::misc::isBduSignal, sensors::misc::emuSetBduSignal},
    {sensors::misc::isWheelspin, sensors::misc::emuSetWheelspin},
    {sensors::misc::isMachinistIntervention, sensors::misc::emuSetMachinistIntervention},
    {sensors::misc::isExtrimBraking, sensors::misc::emuSetExtrimBraking},
    {sensors::misc::isCorrectionImpuls, sensors::misc::emuSetCorrectionImpuls},
    {sensors::misc::isTM, sensors::misc::emuSetTM},
    {sensors::misc::isSautSignal, sensors::misc::emuSetSautSignal},
    {sensors::misc::isEPK, sensors::misc::emuSetEPK},
    {sensors::misc::isGV, sensors::misc::emuSetGV},
};

/// Set by key 10 in emulation: the next key only releases it. One flag for the whole program.
std::atomic<bool> gKeyHeld{false};

void line(std::ostringstream& out, std::string_view label, std::string_view value) {
    out << label << ':' << value << '\n';
}

/// The control system's lines; without its state object each shows its label and "???".
void writeVoraLines(std::ostringstream& out) {
    driver::VORAState* state = driver::VORAState::instance();
    const auto flag = [state](auto read) {
        return state ? yesNoText(read(*state)) : std::string(sensor_text::kMissing);
    };
    const auto bit = [](std::uint8_t mask, std::size_t k) { return (mask >> k & 1U) != 0; };
    for (std::size_t k = 0; k < kMotorLabels.size(); ++k)
        line(out, kMotorLabels[k], flag([&](driver::VORAState& s) { return bit(s.getTdOffMask(), k); }));
    for (std::size_t k = 0; k < kConverterLabels.size(); ++k)
        line(out, kConverterLabels[k], flag([&](driver::VORAState& s) { return bit(s.getVipOffMask(), k); }));
    line(out, "БУ авто-т  "_cp, flag([](driver::VORAState& s) { return s.isBuAuto(); }));
    line(out, "огр. Iвозб "_cp, flag([](driver::VORAState& s) { return s.isFieldCurrentLimited(); }));
    // Not a flag: the limit follows the label's colon.
    line(out, "Iяк. lim:  "_cp,
         state ? si::asString(state->getArmatureCurrentLimit(), 4, 0, false) : std::string(sensor_text::kMissing));
}

void handleKey(Key key) {
    if (gKeyHeld.load()) {
        if (key != Key::None) gKeyHeld.store(false);
        return;
    }
    if (key == Key::Enter2) {
        gKeyHeld.store(true);
        return;
    }
    if (!isDigit(key)) return;
    const EmulatedInput& input = kDigitInputs[static_cast<std::size_t>(digitOf(key))];
    input.set(!input.read());
}

}  // namespace

std::string infoText(Key key) {
    const bool emulation = sensors::misc::isEmulation();
    std::ostringstream out = sensor_text::stream();
    for (const FlagLine& input : kInputsBeforeDpState) line(out, input.label, yesNoText(input.flag()));
    if (sensors::misc::isEngineStart()) line(out, kDpState.label, yesNoText(kDpState.flag()));
    for (const FlagLine& input : kInputsAfterDpState) line(out, input.label, yesNoText(input.flag()));
    writeVoraLines(out);
    // The text is that of the moment before a toggle; the next paint shows the new state.
    if (emulation) handleKey(key);
    return out.str();
}

bool isInfoKeyHeld() {
    return gKeyHeld.load();
}

}  // namespace ui
