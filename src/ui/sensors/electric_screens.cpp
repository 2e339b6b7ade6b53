// "ДАВЛЕНИЕ", "ТОК", "НАПРЯЖЕНИЕ" and "VORA Состояние": pneumatic and electric quantities and the control system's
// answer bytes.
#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <optional>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "condevs/text/si_text.h"
#include "drivers/vora/vora_cmd_exch.h"
#include "drivers/vora/vora_state.h"
#include "facades/controller.h"
#include "kernel/util/number_text.h"
#include "sensors/sensors.h"
#include "ui/sensors/screen_text.h"
#include "ui/sensors/sensor_screens.h"

namespace ui {

namespace {

using sensor_text::kMissing;

constexpr int kMotorsPerSection = 4;
// Compared with getElectroBrakeScheme() in voraStateText(); every other scheme number is shown
// there as traction.
constexpr int kRecuperationScheme = 3;
/// The charging pressure comes from the pneumatic brake controller itself.
constexpr int kOwnChargingPressure = 1;

// Formats volts as well as amperes: the unit is not part of the result, and the caller adds it
// where the line has one.
std::string amperes(double value, int width = 4) {
    return si::asString(value, width, 0, false);
}
std::string atm(double pressure) {
    return si::asString_atm(pressure, 4, 2, false);
}

/// The answer bytes of the control system; none without the command exchange.
std::optional<driver::CVORACmdExch::Answer> answerBytes() {
    // The exchange may not exist, so its instance is tested on each call. Callers fetch the answer
    // once per paint and pass it to byteText(), which keeps the lines of one screen on the same
    // answer.
    driver::CVORACmdExch* exchange = driver::CVORACmdExch::instance();
    if (exchange == nullptr) return std::nullopt;
    return exchange->getAnswerData();
}

/// One answer byte, right-aligned in `width` (0: natural width), or "???" without the exchange.
std::string byteText(const std::optional<driver::CVORACmdExch::Answer>& answer, std::size_t k, int offset = 0,
                     int width = 0) {
    // A stream of its own keeps the caller's formatting out of the result.
    std::ostringstream out = sensor_text::stream();
    out << std::setw(width);
    if (answer)
        out << static_cast<int>((*answer)[k]) + offset;
    else
        out << kMissing;
    return out.str();
}

// The answer bytes.
constexpr std::size_t kFieldStage = 0;
// Shown with an offset of 1, as is kSection: a stored 0 appears as 1 on the screen.
constexpr std::size_t kConverterZone = 1;
constexpr std::size_t kFiringAngle = 2;
constexpr std::size_t kDelayAngle = 3;
constexpr std::size_t kSection = 4;
constexpr std::size_t kAutoMode = 5;

}  // namespace

// The number of lines varies: the "ПМ" line needs its sensor enabled, and the "Зар" line appears
// only while the brake controller names itself as the source of the charging pressure.
std::string pressureText(Key) {
    std::ostringstream out = sensor_text::stream();
    out << "Давление:"_cp << '\n';
    out << "  УР = "_cp << atm(sensors::pressure::Pers()) << ' ' << "Атм"_cp << '\n';
    out << "  ТМ = "_cp << atm(sensors::pressure::Plin(consts::OwnSection)) << ' ' << "Атм"_cp << '\n';
    out << "  ТЦ = "_cp << atm(sensors::pressure::Pcyl(consts::OwnSection)) << ' ' << "Атм"_cp << '\n';
    if (controller::isEnabledPmrs()) out << "  ПМ = "_cp << atm(sensors::pressure::Pmrs()) << ' ' << "Атм"_cp << '\n';
    const brake::PneumoBrakeController& pneumo = brake::thePneumoBrakeController();
    if (pneumo.getPzarSrc() == kOwnChargingPressure)
        out << " Зар = "_cp << atm(pneumo.getPzar()) << ' ' << "Атм"_cp << '\n';
    // The sensor has one drop flag: both lines read it.
    const bool dropping = sensors::pressure::isPlinDropping();
    out << "  ПАДЕНИЕ ТМ: "_cp << yesNoText(dropping) << '\n';
    out << "  ПАДЕНИЕ ТЦ: "_cp << yesNoText(dropping);
    return out.str();
}

// Shows the armature currents as a table of motors by sections, then the smallest field current of
// the whole locomotive and the largest of each section. Sections and motors are both numbered from
// 1.
std::string currentText(Key) {
    const int sections = controller::amountLocoSections();
    const sensors::CurrentSensor& sensor = sensors::theCurrentSensor();
    const auto iarm = [&](int s, int m) {
        return sensor.IarmOfMotor(static_cast<unsigned char>(s), static_cast<unsigned char>(m));
    };
    const auto ifld = [&](int s, int m) {
        return sensor.IfldOfMotor(static_cast<unsigned char>(s), static_cast<unsigned char>(m));
    };
    std::ostringstream out = sensor_text::stream();
    out << "ТОКИ "_cp
        << "Iя"_cp << amperes(sensors::current::IarmMax()) << ' ' << "Iв"_cp << amperes(sensors::current::IfldMax())
        << " A\n";
    out << "Iя "_cp;
    // A digit and four blanks make the same five characters as a four-character value and its
    // blank. The three characters before the first digit put each section number above the last
    // character of its column.
    for (int s = 1; s <= sections; ++s) out << s << "    ";
    out << '\n';
    // Rows are motors, columns sections.
    for (int m = 1; m <= kMotorsPerSection; ++m) {
        for (int s = 1; s <= sections; ++s) out << amperes(iarm(s, m)) << ' ';
        out << '\n';
    }
    // Starts from a real reading, since starting from 0 would hide any positive minimum. Section
    // 1, motor 1 is therefore read even when the section count is 0.
    double smallest = ifld(1, 1);
    for (int s = 1; s <= sections; ++s)
        for (int m = 1; m <= kMotorsPerSection; ++m) smallest = std::min(smallest, ifld(s, m));
    out << "IвМакс   "_cp
        << "Iв Мин "_cp << amperes(smallest) << '\n';
    for (int s = 1; s <= sections; ++s) {
        // Starts at 0, so a section with only negative readings shows 0. Field currents of 310,
        // 295, 305 and 300 show 310 here, while 295 competes for the minimum above.
        double largest = 0.0;
        for (int m = 1; m <= kMotorsPerSection; ++m) largest = std::max(largest, ifld(s, m));
        out << amperes(largest) << ' ';
    }
    return out.str();
}

std::string voltageText(Key) {
    const auto answer = answerBytes();
    std::ostringstream out = sensor_text::stream();
    out << "НАПРЯЖЕНИЕ:"_cp << '\n';
    out << " сеть    = "_cp << std::setw(5) << amperes(sensors::voltage::Ucat()) << " V\n";
    out << " U двиг  = "_cp << std::setw(5) << amperes(sensors::voltage::Ueng(consts::OwnSection, 1)) << " V\n";
    out << " Ar      = " << byteText(answer, kFiringAngle, 0, 5) << '\n';
    out << " A0      = " << byteText(answer, kDelayAngle, 0, 5) << '\n';
    return out.str();
}

std::string voraStateText(Key) {
    const auto answer = answerBytes();
    std::ostringstream out = sensor_text::stream();
    out << "VORA: ";
    if (driver::VORAState* state = driver::VORAState::instance())
        out << (state->getElectroBrakeScheme() == kRecuperationScheme ? "Рекуп"_cp : "Тяга"_cp);
    else
        out << kMissing;
    out << '\n';
    out << " Секц. "_cp << byteText(answer, kSection, 1) << " Автов:"_cp;
    if (answer)
        out << ((*answer)[kAutoMode] != 0 ? "вкл"_cp : "выкл"_cp);
    else
        out << kMissing;
    out << '\n';
    out << " Ослаб.поля "_cp << byteText(answer, kFieldStage) << ' '
        << (sensors::misc::isControlOP() ? "разр."_cp : "запр."_cp) << '\n';
    out << " Зона ВИП "_cp << byteText(answer, kConverterZone, 1) << '\n';
    out << " АльфаВИП "_cp << byteText(answer, kFiringAngle, 0, 3);
    if (answer) {
        // A zero delay angle counts as 1: the ratio never divides by zero.
        const int delay = (*answer)[kDelayAngle];
        // The cast keeps the fraction that integer division would drop: firing angle 100 and delay
        // angle 40 give 2.5, and with a delay angle of 0 the result is 100.0. Without an answer
        // the ratio is left out altogether.
        out << " r "
            << util::floatToString((*answer)[kFiringAngle] / static_cast<double>(delay == 0 ? 1 : delay), 3, 1, false);
    }
    out << '\n';
    out << " Альфа0задерж "_cp << byteText(answer, kDelayAngle, 0, 3) << '\n';
    out << " Iяк= "_cp << amperes(sensors::current::IarmMax()) << " Uдв= "_cp
        << amperes(sensors::voltage::Ueng(consts::OwnSection, 1)) << '\n';
    out << " Iв = "_cp << amperes(sensors::current::IfldMax());
    return out.str();
}

}  // namespace ui
