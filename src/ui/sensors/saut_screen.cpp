// "САУТ": the variant of the SAUT safety device that the locomotive carries, its brake state and, while the brake
// state is negative, the cause that the last check of the test conditions found. The digit keys choose the variant
// or let the system recognise it.
#include "kernel/util/cp1251.h"
#include "sensors/saut/saut_sensor.h"
#include "ui/sensors/screen_text.h"
#include "ui/sensors/sensor_screens.h"

namespace ui {

namespace {

using sensors::SautSensor;

void handleKey(SautSensor& saut, Key key) {
    switch (key) {
        case Key::Digit0:
            saut.select(SautSensor::UnknownVariant);
            break;
        case Key::Digit1:
            saut.recognise();
            break;
        case Key::Digit2:
            saut.select(SautSensor::SautC);
            break;
        case Key::Digit3:
            saut.select(SautSensor::SautCM);
            break;
        default:
            break;
    }
}

// A name may take 16 of the 20 columns, so each value has the line under its label.
void line(std::ostringstream& out, std::string_view label, const std::string& value) {
    out << label << '\n' << value << '\n';
}

}  // namespace

std::string sautScreenText(SautSensor& saut, Key key) {
    handleKey(saut, key);
    std::ostringstream out = sensor_text::stream();
    line(out, "Тип:"_cp, SautSensor::variantName(saut.variant()));
    const int brakeState = saut.brakeState();
    // A negative brake state stands under "Ошибка:", and the cause that the last check found goes with it.
    if (brakeState < 0) {
        line(out, "Ошибка:"_cp, SautSensor::brakeStateName(brakeState));
        line(out, "Причина:"_cp, SautSensor::checkResultName(saut.checkResult()));
    } else {
        line(out, "Состояние:"_cp, SautSensor::brakeStateName(brakeState));
    }
    out << "1-авто 2-Ц 3-ЦМ"_cp << '\n' << "0-сброс"_cp;
    return out.str();
}

std::string sautText(Key key) {
    return sautScreenText(sensors::theSautSensor(), key);
}

}  // namespace ui
