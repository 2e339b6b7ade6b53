// The short fixed-width texts of the train's state that the driving screen and its neighbours share.
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "condevs/text/si_text.h"
#include "controller/functions.h"
#include "drivers/layer/section_state.h"
#include "facades/brake.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "facades/virtrt.h"
#include "integrator/motion/motion.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "sensors/pneumatic/kkm_sensor.h"
#include "sensors/sensors.h"
#include "storage/queries/route_queries.h"
#include "ui/core/lang.h"
#include "ui/core/user_interface.h"
#include "ui/driving/main_screen.h"

namespace ui {

namespace {

constexpr std::uint8_t kServiceBit = 32;
constexpr double kIarmSpreadAlarm = 150.0;    // A
constexpr double kCorrectionStampLife = 3.0;  // s
constexpr char kSpinner[] = {'|', '/', '-', '\\'};
constexpr char kSpinnerReversed[] = {'|', '\\', '-', '/'};

// Shared by every painter of the user-interface and cab-display text tasks.
std::atomic<std::uint8_t> spinnerCounter{0};
std::atomic<double> correctionStamp{0.0};

bool hasBit(std::uint8_t bit) {
    return (UserInterface::getMode() & bit) != 0;
}
const char* spinnerTable() {
    return hasBit(kExtendedBit) ? kSpinnerReversed : kSpinner;
}

}  // namespace

char CMainScreen::spinnerGlyph(int n) {
    const int k = std::max(n, 1);
    std::uint8_t c = spinnerCounter.load();
    c = static_cast<std::uint8_t>((static_cast<std::uint8_t>(c + 1)) % (4 * k));
    spinnerCounter.store(c);
    return spinnerTable()[c / k];
}

char CMainScreen::headerSpinnerGlyph() {
    const std::uint8_t c = static_cast<std::uint8_t>((spinnerCounter.load() + 1) % 8);
    spinnerCounter.store(c);
    return spinnerTable()[c / 2];
}

std::string CMainScreen::slopeGlyph(double x, bool fromProfile) {
    const double s =
        fromProfile ? storage::profile::findElem(x).U : std::floor(integrator::uklonResistence(x) * 10000 + 0.5);
    if (!std::isfinite(s) || s == 0) return "===";
    const int perMille = static_cast<int>(std::floor(std::fabs(s * 0.01) + 0.5));
    return util::format("%c%-2d", s < 0 ? '\\' : '/', perMille);
}

std::string CMainScreen::signedFraction(double v) {
    const double hundredths = std::floor(v * 100 + 0.5);
    const int k = std::isfinite(hundredths) ? static_cast<int>(std::min(std::fabs(hundredths), 1e6)) : 0;
    const char sign = k == 0 ? ' ' : (v > 0 ? '+' : '-');
    return util::format(k < 10 ? "%c.0%-1d" : "%c.%-2d", sign, k);
}

std::string CMainScreen::kmPicketText(double m) {
    const long metres = std::isfinite(m) ? static_cast<long>(m) : 0;
    return util::format("%ld.%02ld", metres / 1000, std::labs(metres % 1000) / 10);
}

std::string CMainScreen::accelerationText() {
    return signedFraction(sensors::dps::a());
}

std::string CMainScreen::expectedAccelText() {
    if (!brake::isBrakingActivity()) return signedFraction(tractor::getTheorAccel());
    if (brake::isElectroBrakeActive()) return signedFraction(brake::expectedAccel());
    return "----";
}

std::string CMainScreen::brakeLineAlarm() {
    const int state = static_cast<int>(condevs::pneumoBdu::state());
    return state != 1 && state != 3 && sensors::misc::isTM() ? std::string("ТМ!"_cp) : std::string{};
}

std::string CMainScreen::stateMarks() {
    std::string m = "[";
    if (controller::isAuto()) {
        if (!condevs::traction::isActive())
            m += std::string("З"_cp);
        else if (!hasBit(kServiceBit))
            m += ".";
        else if (!controller::isEnabledPodkat())
            m += std::string("П"_cp);
        else
            m += tractor::isPodkatActive() ? std::string("п"_cp) : ".";
    } else if (rt::isMaster() && rt::isRemoteAutoDrive()) {
        m += rt::hasRemoteSulCause() ? std::string("з"_cp) : "a";
    } else {
        m += std::string("А"_cp);
    }
    m += condevs::isconnected() ? "." : std::string("Ц"_cp);
    const bool pneumatic = controller::isEnabledPneumatic();
    const bool electro = controller::isEnabledElectro();
    m += pneumatic && electro ? "."
         : electro            ? std::string("т"_cp)
         : pneumatic          ? std::string("р"_cp)
                              : std::string("Т"_cp);

    const double now = os::time();
    if (sensors::misc::isCorrectionImpuls() && correctionStamp.load() == 0.0) correctionStamp.store(now);
    if (correctionStamp.load() != 0.0 && now - correctionStamp.load() > kCorrectionStampLife)
        correctionStamp.store(0.0);
    if (sensors::misc::isWheelspin())
        m += "*";
    else if (sensors::current::IarmMax() - sensors::current::IarmMin() > kIarmSpreadAlarm)
        m += "!";
    else if (sensors::misc::isBduSignal())
        m += "*";
    else if (correctionStamp.load() != 0.0 && hasBit(kServiceBit))
        m += "|";
    else
        m += controller::isCheckWheelspin() ? "." : std::string("Б"_cp);

    const bool linked = !rt::isOff() || virtrt::virtrtmode();
    if (linked) {
        const int first = rt::channelLinkStatus(1);
        static constexpr std::string_view kFirst[] = {".", "С"_cp, "с"_cp, "*"};
        static constexpr std::string_view kSecond[] = {".", "Д"_cp, "д"_cp, "*"};
        m += first >= 0 && first <= 3 ? kFirst[first] : "?";
        const int second = rt::channelLinkStatus(2);
        if (second == 3 && first == 0)
            m += ".";
        else
            m += second >= 0 && second <= 3 ? kSecond[second] : "?";
    }
    if (rt::isSlave()) m += rt::isMasterAutoDrive() ? "." : std::string("М"_cp);
    if (!linked) m += ".";
    return m + "]";
}

std::string CMainScreen::blockingReasonLine(bool braking) {
    if (controller::isAuto()) return controller::getStrategyStateText();
    if (controller::getTargetVelocity() < 0) return std::string("ИДЕТ РАСЧЕТ"_cp);
    if (!condevs::isconnected()) return std::string("ВКЛ. ЦЕПИ"_cp);
    if (controller::isShuntingMode()) return std::string("МАНЕВРОВЫЙ"_cp);
    if (controller::needPretripTest()) return braking ? std::string("ПРОЙДИТЕ ТЕСТ"_cp) : std::string("ПРОЙД. ТЕСТ"_cp);
    if (rt::isMaster() && rt::isRouteCorrect() != rt::RtRouteStatus::Equal)
        return rt::isRouteCorrect() == rt::RtRouteStatus::Unknown ? std::string("СИНХ.МАРШРУТА"_cp)
                                                                  : std::string("НеСООТВ.МАРШР"_cp);
    const bool follower = virtrt::virtrtslave();
    if (follower && virtrt::isForwardTrainRouteCorrect() != rt::RtRouteStatus::Equal)
        return virtrt::isForwardTrainRouteCorrect() == rt::RtRouteStatus::Unknown ? std::string("СИНХ.МАРШРУТА"_cp)
                                                                                  : std::string("НеСООТВ.МАРШР"_cp);
    const auto light = sensors::alsn::light();
    if (!follower && light != sensors::alsn::White && light != sensors::alsn::Yellow && light != sensors::alsn::Green)
        return std::string("ЗАПРЕТ АЛСН"_cp);
    if (!sensors::misc::isZeroSpeed()) return std::string("РУКОЯТКА СК."_cp);
    if (!sensors::misc::isMaxTraction()) return std::string("КОНТР.В МАКС"_cp);
    if (follower && (light == sensors::alsn::Red || light == sensors::alsn::RedYellow))
        return std::string("ЗАПРЕТ АЛСН"_cp);
    if (follower) {
        if (!virtrt::isForwardTrainInfoActual()) return std::string("НЕТ ДАННЫХ ПРЕД"_cp);
        if (virtrt::forwardTrainDist() < 100.0) return std::string("ЗАПРЕТ ДИСТ"_cp);
        return std::string("НАЖМИТЕ ПУСК"_cp);
    }
    return braking ? controller::getBrakingText() : std::string("НАЖМИТЕ ПУСК"_cp);
}

std::string CMainScreen::infoLine() {
    if (controller::isPoUdaleniju()) return std::string("по удалению"_cp);
    if (!sensors::alsn::isPermissiveLight(sensors::alsn::light())) {
        const double x = sensors::dps::x();
        const double ahead = storage::svetofor::findNearestForward(x);
        const long d = std::isfinite(ahead) ? static_cast<long>(ahead - x) : -1;
        const bool mainTrack = controller::isYellowMainTrackMode();
        const bool flash = controller::isYellowFlashMode();
        const std::string name = mainTrack && flash ? std::string("ж в.м г.п!"_cp)
                                 : mainTrack        ? std::string("жел г.путь"_cp)
                                 : flash            ? std::string("желт в.миг"_cp)
                                                    : sensors::alsn::lightAsLongString(sensors::alsn::light());
        return name + util::format(":%ldm", d);
    }
    if (controller::isNeutralSectionNear() || controller::getNeutralSectionState() != 0)
        return controller::getNeutralSectionText();
    return controller::getStrategyStateText();
}

}  // namespace ui

namespace ui {

namespace {
constexpr std::int32_t kNoSectionTextId = 86;
constexpr std::int32_t kNoCircuitsTextId = 87;
constexpr std::int32_t kSlaveNotShuntingTextId = 88;
constexpr int kMasterQualityMark = 50;
}  // namespace

void CMainScreen::printStatusLine(std::ostream& out, std::string_view text) {
    std::string shown(text);
    // Later warnings win.
    if (!driver::isSectionDefined()) shown = lang::getString(kNoSectionTextId);
    if (!condevs::isconnected()) shown = lang::getString(kNoCircuitsTextId);
    if (rt::isSlave() && !controller::isShuntingMode()) shown = lang::getString(kSlaveNotShuntingTextId);
    // The marks are shortest without distributed traction, tail unit and virtual coupling: room for a blank.
    const bool shortMarks = rt::isOff() && !driver::bhv::exists() && !virtrt::virtrtmode();
    std::string line = stateMarks() + (shortMarks ? " " : "") + shown;
    if (hasBit(kExtendedBit) && !controller::isManualTraction()) line += ".";
    const char spinner = spinnerGlyph(1);
    if (line.size() < static_cast<std::size_t>(kColumns)) {
        line.resize(kColumns - 1, ' ');
        line += spinner;
    } else {
        line.resize(kColumns);
        line.back() = spinner;
    }
    out << line << "\n";
}

namespace {

/// The text padded to three columns, the reception mark of the active radio channel (it changes with each message
/// received) and, in service mode, the two quality marks.
std::string withLinkTail(std::string text) {
    if (text.size() < 3) text.resize(3, ' ');
    const int channel = rt::channelLinkStatus(1) != 0 ? 2 : 1;
    text += rt::radioReceivedCount(channel) % 2 != 0 ? ":" : ".";
    if (hasBit(kServiceBit)) {
        const int b = rt::linkQualityCounter(2);
        text += b < 1 ? " " : b <= 50 ? "_" : b <= 100 ? "." : "~";
        if (rt::linkQualityCounter(1) == (rt::isMaster() ? kMasterQualityMark : 0)) text += ".";
    }
    return text;
}

/// The partner train of virtual coupling as the driver needs it: lost, braking to a stop, its traction force or its
/// brake valve with the brake step.
struct PartnerTrain {
    bool actual;
    bool extrimBraking;
    sensors::kkm::Position valve;
    double force;      // N
    double brakeStep;  // Pa
};

PartnerTrain partnerTrain() {
    if (virtrt::virtrtslave())
        return {virtrt::isForwardTrainInfoActual(), virtrt::isForwardTrainExtrimBraking(), virtrt::forwardTrainKkmPos(),
                virtrt::forwardTrainF(), virtrt::forwardTrainBrakeStep()};
    return {virtrt::isBackwordTrainInfoActual(), virtrt::isBackwordTrainExtrimBraking(), virtrt::backwordTrainKkmPos(),
            virtrt::backwordTrainF(), virtrt::backwordTrainBrakeStep()};
}

}  // namespace

std::string CMainScreen::printRadioLinkLine() {
    std::string text = radioLinkStateText();
    if (text.empty()) text = rt::isMaster() ? rt::slaveStateText() : rt::masterCommandText();
    return withLinkTail(text);
}

std::string CMainScreen::virtualCouplingText() {
    std::string text = connectionStateText();
    if (text.empty()) {
        const PartnerTrain partner = partnerTrain();
        if (!partner.actual)
            text = "связи нет"_cp;
        else if (partner.extrimBraking)
            text = "!ЭКСТРЕН!"_cp;
        else if (partner.valve == sensors::kkm::Running)
            text = partner.force != 0.0 ? si::asString_kN(partner.force, 1, 3, false) + std::string(" кН"_cp)
                                        : std::string("выб"_cp);
        else
            text = sensors::kkm::positionAsText(partner.valve) + si::asString_atm(partner.brakeStep, 4, 1, false);
    }
    return withLinkTail(text);
}

std::string CMainScreen::bhvStateText() {
    if (!driver::bhv::isOnline()) return std::string("Х:-.-     "_cp);
    return std::string("Х:"_cp) + si::asString_atm(driver::bhv::pressure(), 1, 3, false) + " " +
           driver::bhv::stateMark() + (driver::bhv::cycleCounter() % 2 != 0 ? ":" : ".");
}

}  // namespace ui
