/*
 * Turns plain input structs into the driving screen's short texts. The marks, the blocking reason
 * and the information line are all decided by precedence: the first matching test takes the place
 * and hides what comes after it, so the order of the tests is itself the rule. The refusal text is
 * the last source of the blocking reason, used once the more specific tests have passed. The
 * results depend on the arguments alone.
 */
#include "ui/driving/status_rules.h"

#include <cmath>

#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/to_int.h"
#include "sensors/sensors.h"

namespace ui::status {

namespace {

constexpr double kIarmSpreadAlarm = 150.0;  // A
constexpr double kShortDistance = 1000.0;   // m: nearer places show whole metres
constexpr double kFollowerGap = 100.0;      // m to the train ahead below which a follower may not start

std::string str(std::string_view v) {
    return std::string(v);
}

// Tells only "not yet known" from "different"; callers must rule out `Equal` first, or it would
// read as a mismatch.
std::string routeSyncText(rt::RtRouteStatus status) {
    return status == rt::RtRouteStatus::Unknown ? str("СИНХ.МАРШРУТА"_cp) : str("НеСООТВ.МАРШР"_cp);
}

// Gives one character for any state, so an unexpected number shows as "?" without shifting the
// marks after it.
std::string linkMark(int state, std::string_view first, std::string_view second) {
    switch (state) {
        case 0:
            return ".";
        case 1:
            return str(first);
        case 2:
            return str(second);
        case 3:
            return "*";
        default:
            return "?";
    }
}

}  // namespace

// Appends one character per position, so a mark is read by its place as well as its letter. A
// default `MarkInputs` gives "[АЦТ..]": automatic driving off, not connected, neither braking set,
// then a dot for quality and a dot for no partner.
std::string stateMarks(const MarkInputs& in) {
    std::string m = "[";
    if (in.autoOn) {
        if (!in.tractionActive)
            m += str("З"_cp);
        else if (!in.serviceMode)
            m += ".";
        else if (!in.podkatEnabled)
            m += str("П"_cp);
        else
            m += in.podkatActive ? str("п"_cp) : ".";
    } else if (in.rtMaster && in.remoteAutoDrive) {
        m += in.remoteSulCause ? str("з"_cp) : "a";  // a Latin "a": the slave drives
    } else {
        m += str("А"_cp);
    }

    m += in.connected ? "." : str("Ц"_cp);
    m += in.pneumatic && in.electro ? "." : in.electro ? str("т"_cp) : in.pneumatic ? str("р"_cp) : str("Т"_cp);

    // One column serves all these conditions, the first hit winning. Wheelspin and the BDU signal
    // share "*", but the current spread is tested between them: 160 A together with the BDU signal
    // shows "!", while exactly 150 A does not count as an alarm.
    if (in.wheelspin)
        m += "*";
    else if (in.iarmSpread > kIarmSpreadAlarm)
        m += "!";
    else if (in.bduSignal)
        m += "*";
    else if (in.correctionPending && in.serviceMode)
        m += "|";
    else if (!in.emulation && in.modem && !in.modemHeard)
        m += "G";
    else if (!in.emulation && in.modem && !in.modemFlag)
        m += "g";
    else
        m += in.checkWheelspin ? "." : str("Б"_cp);

    if (in.linked) {
        m += linkMark(in.channel1, "С"_cp, "с"_cp);
        // State 3 on channel 2 is shown as a dot while channel 1 is in state 0: states 0 and 3
        // give "..", but 1 and 3 give "С*".
        m += in.channel2 == 3 && in.channel1 == 0 ? "." : linkMark(in.channel2, "Д"_cp, "д"_cp);
    }
    if (in.slave) m += in.masterAutoDrive ? "." : str("М"_cp);
    // Holds the partner's place with a single dot when unlinked, where a linked train has two
    // channel marks.
    if (!in.linked) m += ".";
    if (in.bhv) {
        if (in.pneumoFromAuto)
            m += str("К"_cp);
        else if (in.bhvStatusFlag)
            m += in.bhvThirdStatus ? "+" : ".";
        else
            m += str("Х"_cp);
    }
    return m + "]";
}

std::string refusalText(controller::Refusal refusal) {
    using controller::Refusal;
    // Without a `default` a compiler can warn when a new enumerator has no text; a value outside
    // the enumeration falls through to the question marks.
    switch (refusal) {
        case Refusal::None:
            return {};
        case Refusal::NoCartridge:
            return str("НЕТ КАРТРИДЖА"_cp);
        case Refusal::NoRoute:
            return str("НЕТ МАРШРУТА"_cp);
        case Refusal::PretripTest:
            return str("ПРОЙД. ТЕСТ"_cp);
        case Refusal::CircuitsOff:
            return str("ВКЛ. ЦЕПИ"_cp);
        case Refusal::ShuntingMode:
            return str("МАНЕВРОВЫЙ"_cp);
        case Refusal::PneumoBrakeFailure:
            return str("СБОЙ ПН.ТОРМ."_cp);
        case Refusal::BduFault:
            return str("ОТКАЗ БДУ"_cp);
        case Refusal::NoAutoRegulation:
            return str("ВКЛ.АВТ.РЕГУЛ"_cp);
        case Refusal::SiSignal:
            return str("СИГНАЛ СИ"_cp);
        case Refusal::ControllerNotInP:
            return str("КОНТР.В П"_cp);
        case Refusal::NoMaxTractionMoving:
        case Refusal::NoMaxTraction:
            return str("КОНТР.В МАКС"_cp);
        case Refusal::SpeedHandleNotZero:
            return str("РУКОЯТКА СК."_cp);
        case Refusal::MotorSwitchedOff:
            return str("СИГНАЛ ТД"_cp);
        case Refusal::CabSignal:
            return str("ЗАПРЕТ АЛСН"_cp);
        case Refusal::RoutesDiffer:
            return str("НеСООТВ.МАРШР"_cp);
        case Refusal::RemoteCause:
            return str("ОТКЛ.НА ВЕД."_cp);
        case Refusal::SlaveNotAuto:
            return str("ВЕД.НЕ В АВ"_cp);
        case Refusal::Synchronising:
            return str("СИНХ.МАРШРУТА"_cp);
    }
    return "??????";
}

// Returns the first obstacle in a fixed order, so the driver sees one at a time and the next once
// that is cleared. With the circuits off and the speed handle not at zero, for instance, the
// circuits are named first.
std::string blockingReason(const BlockingInputs& in, bool braking) {
    // Nothing below is looked at while automatic driving is on, so a caller may leave those fields
    // at their defaults.
    if (in.autoOn) return in.directorActive ? in.directorText : in.lastOperation;
    if (in.targetVelocity < 0) return str("ИДЕТ РАСЧЕТ"_cp);
    if (!in.bduOk) return str("ОТКАЗ БДУ"_cp);
    if (!in.connected) return str("ВКЛ. ЦЕПИ"_cp);
    if (in.shunting) return str("МАНЕВРОВЫЙ"_cp);
    if (in.needPretripTest) return braking ? str("ПРОЙДИТЕ ТЕСТ"_cp) : str("ПРОЙД. ТЕСТ"_cp);
    // The route-load text, when there is one, replaces the general route message.
    if (in.rtMaster && in.route != rt::RtRouteStatus::Equal)
        return in.routeLoadText.empty() ? routeSyncText(in.route) : in.routeLoadText;
    if (in.follower && in.forwardRoute != rt::RtRouteStatus::Equal) return routeSyncText(in.forwardRoute);
    const auto light = in.light;
    // Without a train to follow, only white, yellow or green lets the check go on; `NoCode` blocks
    // as well. A follower is tested later, after the handles, and is stopped only by red or
    // red-yellow.
    if (!in.follower && light != sensors::alsn::White && light != sensors::alsn::Yellow &&
        light != sensors::alsn::Green)
        return str("ЗАПРЕТ АЛСН"_cp);
    if (!in.zeroSpeed) return str("РУКОЯТКА СК."_cp);
    if (!in.maxTraction) return str("КОНТР.В МАКС"_cp);
    if (in.follower && (light == sensors::alsn::Red || light == sensors::alsn::RedYellow)) return str("ЗАПРЕТ АЛСН"_cp);
    // Comes before the refusal test, so with `braking` set a non-follower gets the braking text
    // even if the controller would refuse.
    if (!in.follower && braking) return in.brakingText;
    if (in.follower) {
        // Must precede the distance test, which means nothing with outdated data. A gap of 99 m
        // blocks, exactly 100 m does not.
        if (!in.forwardInfoActual) return str("НЕТ ДАННЫХ ПРЕД"_cp);
        if (in.forwardDistance < kFollowerGap) return str("ЗАПРЕТ ДИСТ"_cp);
    }
    // The start prompt only once the controller's own check would let automatic driving on.
    if (in.refusal != controller::Refusal::None) return refusalText(in.refusal);
    return str("НАЖМИТЕ ПУСК"_cp);
}

// The recording and synchronisation texts are prefixes that can both appear; after them exactly
// one source supplies the rest, and the first that applies returns.
std::string infoLine(const InfoInputs& in) {
    std::string line;
    if (in.recording) line += str("Регистратор!"_cp);
    if (in.partnerHeard && !in.syncText.empty()) line += in.syncText + " ";

    if (!in.coordNote.empty()) return line + in.coordNote;
    if (in.speedTarget) return line + in.speedTargetCause;
    if (!in.permissive) {
        const std::string name = in.yellowMainTrack && in.yellowFlash ? str("ж в.м г.п!"_cp)
                                 : in.yellowMainTrack                 ? str("жел г.путь"_cp)
                                 : in.yellowFlash                     ? str("желт в.миг"_cp)
                                                                      : sensors::alsn::lightAsLongString(in.light);
        // Without a signal ahead the distance stays -1 and the line ends in ":-1m"; a non-finite
        // distance is brought to the same value before it is formatted.
        const long d = std::isfinite(in.signalDistance) ? util::toInt<long>(in.signalDistance) : -1;
        return line + name + util::format(":%ldm", d);
    }
    if (in.poUdaleniju) return line + str("по удалению"_cp);
    if (in.brakeTestMode && in.brakeTestPlace) {
        const double d = in.brakeTestDistance;
        // 400 m ahead prints "400m", while 1000 m or more gives the kilometre and picket. A place
        // already passed has a negative distance and so is printed in metres too.
        return line + str("проба торм: "_cp) +
               (d < kShortDistance ? util::format("%ldm", util::toInt<long>(d)) : in.brakeTestKmPicket);
    }
    if (in.neutralSection) return line + in.neutralSectionText;
    return line + in.defaultText;
}

}  // namespace ui::status
