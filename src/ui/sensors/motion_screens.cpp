// "ДПС", "ДПС КЛУБ и VORA", "АЛСН", "KKM" and "СИЛЫ": how the train moves and what drives it.
#include <cmath>
#include <cstdint>
#include <iomanip>

#include "condevs/connection/connection.h"
#include "condevs/text/si_text.h"
#include "drivers/klub/klub_in.h"
#include "drivers/vora/vora_receivers.h"
#include "drivers/vora/vora_state.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "integrator/motion/motion.h"
#include "kernel/util/number_text.h"
#include "links/sync/units/velocity_sync.h"
#include "sensors/sensors.h"
#include "ui/core/user_interface.h"
#include "ui/sensors/screen_text.h"
#include "ui/sensors/sensor_screens.h"

namespace ui {

namespace {

using sensor_text::kMissing;

// Tested against the current interface mode; without this bit the "ДПС" screen ends after x, v and
// a.
constexpr std::uint8_t kFullServiceBit = 0x20;
// Motors are numbered from 1 to this value within each section.
constexpr int kAxlesPerSection = 4;
/// The electric-brake schemes of the control system's state.
constexpr int kTractionScheme = 2;
// These two numbers are compared with the state's getElectroBrakeScheme, so at most one of the two
// computed forces can differ from zero at a time.
constexpr int kRecuperationScheme = 3;

// Fixes the argument order for this page: width, then decimals, then left alignment.
std::string speed(double v, int width, int precision, bool left = false) {
    return util::speedToString(v, width, precision, left);
}
std::string fixed(double v, int width, int precision, bool left = false) {
    return util::floatToString(v, width, precision, left);
}

/// "  VORA   " and the force in kN, "нет данных" when stale or without the forces unit.
std::string voraForceLine(std::uint32_t (driver::VORAForces::*force)()) {
    // The getter arrives as a member pointer, so one function serves both the traction and the
    // brake line.
    std::string line = "  VORA   ";
    driver::VORAForces* forces = driver::VORAForces::instance();
    // The null test comes first because freshness can only be asked of an existing unit. Both
    // cases give the same text.
    if (forces == nullptr || !forces->isDataFresh()) return line.append("нет данных"_cp);
    std::ostringstream out = sensor_text::stream();
    // setw holds for the next output only, so it pads the number and not the unit: 85 is written
    // as " 85". The parentheses around forces->*force are required by the language for a call
    // through a member pointer.
    out << std::setw(3) << (forces->*force)() << " кН"_cp;
    return line + out.str();
}

/// "  DIZEDA " and a force computed from the currents, counted only under its scheme; "???" without the state.
std::string computedForceLine(int scheme, double (*force)()) {
    std::string line = "  DIZEDA ";
    driver::VORAState* state = driver::VORAState::instance();
    if (state == nullptr) return line + std::string(kMissing);
    // The force function runs only when the scheme matches; otherwise the line shows 0. Under
    // scheme 3 the traction line is therefore 0 while the recuperation line has its value. fabs
    // drops the sign, so the direction is not visible here.
    const double value = state->getElectroBrakeScheme() == scheme ? std::fabs(force()) : 0.0;
    return line.append(si::asString_kN(value, 3, 0, false)).append(" кН"_cp);
}

}  // namespace

// Writes the short part for every mode, then goes on to the direct, mean and approximated values
// for full service alone.
std::string dpsText(Key) {
    std::ostringstream out = sensor_text::stream();
    out << "ДПС:"_cp << '\n';
    out << "  x = " << sensors::dps::x() << '\n';
    out << "  v = " << speed(sensors::dps::v(), 6, 4) << '\n';
    out << "  a = " << fixed(sensors::dps::a(), 6, 4) << '\n';
    // The mode is read at each paint, so a change of mode shows at the next one without rebuilding
    // the window.
    if ((UserInterface::getMode() & kFullServiceBit) == 0) return out.str();

    // The link's speeds and the scale correction are written only while rt is not off; the
    // sensor's own values below do not depend on it.
    if (!rt::isOff()) {
        links::CRTVelocity& sync = links::velocitySync();
        out << "Vдпс="_cp << speed(sensors::theDpsSensor().vSensor(), 5, 2) << "Vрт="_cp
            << speed(sync.lastRemoteSpeed(), 5, 2) << '\n';
        out << "Vрт р ="_cp << speed(rt::correctedDpsScale(), 5, 2) << '(' << speed(sync.correctionDeviation(), 5, 2)
            << ")\n";
    }
    // Each value is read once into a local, so that the difference printed beside it is taken from
    // the same numbers the reader sees.
    const double vDirect = sensors::dps::v_direct();
    const double vMean = sensors::dps::v_mean();
    const double vAprox = sensors::dps::v_aprox();
    out << "Vпр = "_cp << speed(vDirect, 4, 2) << '\n';
    // The difference is direct minus mean, so a positive one means that the direct value is the
    // higher. Its text is left-aligned in 5 and then padded to 6, which leaves room for a minus
    // sign.
    out << "Vср = "_cp << speed(vMean, 4, 2) << ' ' << std::setw(6) << speed(vDirect - vMean, 5, 3, true) << '\n';
    out << "Vап = "_cp << speed(vAprox, 4, 2) << ' ' << std::setw(6) << speed(vDirect - vAprox, 5, 3, true) << '\n';
    out << '\n';
    const double aDirect = sensors::dps::a_direct();
    const double aMean = sensors::dps::a_mean();
    const double aAprox = sensors::dps::a_aprox();
    out << "aпр = "_cp << std::setw(5) << fixed(aDirect, 4, 2) << '\n';
    // A direct 0.50 and a mean 0.45 give "0.050", padded to six columns; the reverse gives
    // "-0.050", which fills them. The width of 5 does the same for the two-decimal value.
    out << "aср = "_cp << std::setw(5) << fixed(aMean, 4, 2) << ' ' << std::setw(6)
        << fixed(aDirect - aMean, 5, 3, true) << '\n';
    out << "aап = "_cp << std::setw(5) << fixed(aAprox, 4, 2) << ' ' << std::setw(6)
        << fixed(aDirect - aAprox, 5, 3, true) << '\n';
    return out.str();
}

std::string speedCompareText(Key) {
    std::ostringstream out = sensor_text::stream();
    out << "ДПС:"_cp << '\n' << "  КЛУБ, км/ч:"_cp << '\n' << "     ";
    // The value the driver holds, valid or not.
    if (driver::KLUBuIn* klub = driver::KLUBuIn::instance()) {
        // Starts at 0 so that the line has a defined number even if the getter writes nothing.
        std::uint16_t kmh = 0;
        (void)klub->getSpeedKmh(&kmh);
        out << kmh;
    } else {
        out << kMissing;
    }
    out << '\n' << "  VORA, x0.1км/ч:"_cp << '\n';
    // Both numbers count from 1, as valueOfMotor is called with them. Two sections give eight
    // lines, "1:1" to "2:4"; with no sections the list is empty.
    const int sections = controller::amountLocoSections();
    for (int s = 1; s <= sections; ++s)
        for (int m = 1; m <= kAxlesPerSection; ++m)
            out << s << ':' << m << "  " << sensors::dps::valueOfMotor(s, m) << '\n';
    return out.str();
}

std::string alsnText(Key) {
    return std::string("АЛСН:"_cp) + sensors::alsn::lightStatusString() + '\n';
}

std::string kkmText(Key) {
    return "KKM:" + sensors::kkm::positionGroupString() + '\n';
}

std::string forceText(Key) {
    const double iarm = sensors::current::IarmMean();
    std::ostringstream out = sensor_text::stream();
    out << "СИЛА:"_cp << '\n';
    out << "Iя:"_cp << si::asString(iarm, 4, 0, false) << " Iв:"_cp
        << si::asString(sensors::current::Ifld(), 3, 0, false) << " Оп:"_cp << condevs::traction::GetCurOP() << '\n';
    out << " Тяга:"_cp << '\n';
    out << voraForceLine(&driver::VORAForces::getTractionForce) << '\n';
    // computedForceLine takes a plain function pointer, and only a lambda without captures
    // converts to one. That is why the current is read again inside instead of using iarm.
    out << computedForceLine(kTractionScheme, [] {
        return integrator::tractionForce(sensors::current::IarmMean(), condevs::traction::GetOp());
    }) << '\n';
    out << " Рек. торм.:"_cp << '\n';
    out << voraForceLine(&driver::VORAForces::getBrakeForce) << '\n';
    // This force is computed from the field current, where the traction force takes GetOp instead;
    // the armature current enters both.
    out << computedForceLine(kRecuperationScheme, [] {
        return integrator::electrobrakeForce(sensors::current::IarmMean(), sensors::current::Ifld());
    });
    return out.str();
}

}  // namespace ui
