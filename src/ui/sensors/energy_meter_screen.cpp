// "счетчик СЭППТ": what the energy and measurement unit reports for each section's channel, four at most.
#include <algorithm>
#include <iomanip>

#include "drivers/seppt/seppt_meter.h"
#include "facades/controller.h"
#include "ui/sensors/screen_text.h"
#include "ui/sensors/sensor_screens.h"

namespace ui {

namespace {

/// The stream's decimals before a section sets its own.
constexpr int kInitialDecimals = 11;

using Meter = driver::SepptMeter;

/// One line per channel: the writer's text, or "???" for each without the unit.
template <class Write>
void channelLines(std::ostringstream& out, Meter* meter, int channels, Write write) {
    for (int c = 0; c < channels; ++c) {
        if (meter != nullptr)
            write(*meter, c);
        else
            out << sensor_text::kMissing;
        out << '\n';
    }
}

/// An energy after one blank, left-aligned in 13 with the decimals in force.
template <class Read>
void energyLines(std::ostringstream& out, Meter* meter, int channels, Read read) {
    channelLines(out, meter, channels,
                 [&](Meter& m, int c) { out << ' ' << std::left << std::setw(13) << (m.*read)(c) << std::right; });
    out << '\n';
}

}  // namespace

std::string energyMeterText(Key) {
    Meter* meter = Meter::instance();
    const int channels = std::clamp(controller::amountLocoSections(), 0, Meter::kChannels);
    std::ostringstream out = sensor_text::stream();
    out << std::fixed << std::setprecision(kInitialDecimals);

    out << "Напряжение,В  Ток,A"_cp << '\n';
    channelLines(out, meter, channels, [&](Meter& m, int c) {
        out << std::setprecision(0) << std::setw(9) << m.getU(c) << "   " << std::setprecision(2) << m.getI(c);
    });
    out << '\n' << "Частота,Гц"_cp << '\n';
    channelLines(out, meter, channels, [&](Meter& m, int c) {
        out << std::setprecision(3) << std::left << std::setw(5) << m.getFrequency(c) << std::right;
    });
    out << '\n' << "Измерение частоты"_cp << '\n';
    channelLines(out, meter, channels, [&](Meter& m, int c) { out << m.frequencyText(c); });
    out << '\n' << "Режим работы"_cp << '\n';
    channelLines(out, meter, channels, [&](Meter& m, int c) { out << m.modeText(c); });
    out << '\n';
    // The energies keep the three decimals of the frequency.
    out << "Активная энергия"_cp << '\n' << "  Потребленная, кВтч"_cp << '\n';
    energyLines(out, meter, channels, &Meter::getActiveEnergy1);
    out << "    Рекупер-ая, кВтч"_cp << '\n';
    energyLines(out, meter, channels, &Meter::getActiveEnergy2);
    out << "Реактивная энергия"_cp << '\n' << " Потребленная, кВарч"_cp << '\n';
    energyLines(out, meter, channels, &Meter::getReactiveEnergy1);
    out << "   Рекупер-ая, кВарч"_cp << '\n';
    energyLines(out, meter, channels, &Meter::getReactiveEnergy2);
    out << "Полная энергия, кВАч"_cp << '\n';
    energyLines(out, meter, channels, &Meter::getFullEnergy);
    out << "Cos(fi)   Sin(fi)" << '\n';
    channelLines(out, meter, channels, [&](Meter& m, int c) {
        out << std::setprecision(7) << std::left << std::setw(9) << m.getCos(c) << std::right << "  " << m.getSin(c);
    });
    return out.str();
}

}  // namespace ui
