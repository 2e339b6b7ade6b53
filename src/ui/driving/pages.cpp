/*
 * Builds the text of the small pages under the main driving screen. A painter reads live values
 * through the facades, picks its wording by the unit's role (master, slave or virtually coupled)
 * and by the service bit of the user mode, and pads the parts into columns. setpointsOrBrakes
 * hands over to brakeView when braking matters more than traction, and scheduleSource finishes its
 * text with the modem's line. Nothing but the blink counter survives from one paint to the next,
 * so the pages do not depend on the order in which they are painted.
 */
#include "ui/driving/pages.h"

#include <algorithm>
#include <cmath>

#include "brake/electro/electro_brake_recuper.h"
#include "condevs/text/si_text.h"
#include "controller/functions.h"
#include "facades/brake.h"
#include "facades/controller.h"
#include "facades/groundlink.h"
#include "facades/integrator.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "facades/virtrt.h"
#include "integrator/motion/motion.h"
#include "integrator/motion/rule_forecast.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "kernel/util/text.h"
#include "sensors/sensors.h"
#include "storage/loading/timetable.h"
#include "storage/queries/route_queries.h"
#include "ui/core/user_interface.h"
#include "ui/driving/main_screen.h"
#include "ui/driving/setpoint_keys.h"

namespace ui::pages {

namespace {

// Bit of the user mode that adds detail for service staff: the profile sketch, the brake
// coefficient, the force limit, the schedule number and the row about the train ahead.
constexpr std::uint8_t kServiceBit = 32;
constexpr double kSignalPassedShowTime = 3.0;  // s of travel a passed signal stays on show
constexpr double kKilovoltDisplay = 1000.0;    // V: from here the voltage shows in kV
constexpr double kStationMargin = 400.0;       // m, behind a standing train
// This is 1 km/h; kDepartingSpeed below is half of that, so a train slow enough to be departing
// also counts as standing.
constexpr double kStandstill = 1.0 / 3.6;      // m/s
constexpr double kDepartingSpeed = 0.5 / 3.6;  // m/s
constexpr double kDay = 86400.0;               // s
constexpr double kUnknownTime = 3600.0;        // a stop field above this hides its time while moving
constexpr int kAxlesPerSection = 4;
constexpr double kLowCurrentMean = 1.5 * 75.0;  // A: below it the motor marks say nothing
constexpr double kStandingSpreadLimit = 3.0;    // km/h x 10 of wheel-speed spread
constexpr double kPa = 1e-5;                    // bar per Pa
constexpr double kNoMessageTime = 4294967295.0;
constexpr double kSketchTailMargin = 50.0;  // m behind the train's tail where the sketch looks back
constexpr double kClearTimeShown = 90.0;    // s: a shorter wait for the train ahead is shown
constexpr int kFollowerTextWidth = 15;
constexpr int kRequestNotFound = 4;  // states of the modem's timetable request
constexpr int kRequestSearching = 6;
constexpr int kRequestSearchingAgain = 7;

std::string str(std::string_view v) {
    return std::string(v);
}
// Rounds to the nearest whole number, halves upwards: 2.5 gives 3 and -2.5 gives -2. NaN and
// infinity become 0 before the cast, because converting them to int is undefined behaviour.
int rounded(double v) {
    return std::isfinite(v) ? static_cast<int>(std::floor(v + 0.5)) : 0;
}
int kmh(double v) {
    return rounded(v * 3.6);
}
bool hasBit(std::uint8_t bit) {
    return (UserInterface::getMode() & bit) != 0;
}
/// Atmospheres to three significant digits, as a stream writes them, from hundredths, so that no exponent shows.
std::string atm(double pa) {
    const double hundredths = std::isfinite(pa) ? std::floor(pa * kPa * 100.0 + 0.5) : 0.0;
    return util::format("%.3g", hundredths == 0.0 ? 0.0 : hundredths / 100.0);
}
std::string timeOfDay(double seconds) {
    return util::signedTimeToString(seconds, 0, false, false, true);
}
/// Bar with one decimal in four columns.
std::string bar(double pa) {
    return util::format("%4.1f", std::isfinite(pa) ? pa * kPa : 0.0);
}
/// A fraction as whole per cent, truncated, in three columns.
std::string percent(double fraction) {
    // Truncating keeps the figure from reading higher than the value: 0.337 shows as 33. The three
    // columns matter to brakeView, which reserves exactly that room.
    return util::format("%3d", std::isfinite(fraction) ? static_cast<int>(fraction * 100.0) : 0);
}

/// The profile around the train in 13 columns: the gradient at the tail, the shape behind, the profile break ahead
/// and the shape under the head, then the gradient at the head.
std::string profileSketch(double x, double v) {
    // The tail is measured from the train's position x, which is its head, with a margin added so
    // that the sketch starts on track the train has already left.
    const double tail = x - (integrator::trainLength(integrator::TrainKind::Single) + kSketchTailMargin);
    std::string s = CMainScreen::slopeGlyph(tail, true);
    // The descent test comes first; a place that is neither a descent nor a climb is drawn flat.
    s += !integrator::IsNotDescent(tail, 0) ? "\\_" : integrator::IsNotClimb(tail, 0) ? "__" : "/_";
    s += "_";
    const double ahead = integrator::fractureLookAhead(v);
    // The first match wins, so the order is a ranking: a hump or sag found with zero look-ahead,
    // then a sag further on, then any other profile break. "!" marks a break found with zero
    // look-ahead, "_" one found only within the distance that depends on speed, and "__" means
    // none was found.
    s += integrator::maxHumpFractureAhead(x, 0) != 0          ? "!<"
         : integrator::maxSagFractureAhead(x, 0) != 0         ? "!/"
         : integrator::maxSagFractureAhead(x, ahead) != 0     ? "_/"
         : integrator::maxProfileFractureAhead(x, 0) != 0     ? "!>"
         : integrator::maxProfileFractureAhead(x, ahead) != 0 ? "_>"
                                                              : "__";
    s += integrator::IsNotClimb(x, 0) ? "_" : "/";
    // The pieces between the two glyphs take seven columns, so the 13-column width holds only
    // while slopeGlyph returns three columns for each end.
    return s + " " + CMainScreen::slopeGlyph(x, true);
}

}  // namespace

std::string oneDecimalText(double metres) {
    return util::format("%.1f", std::isfinite(metres) ? metres / 1000.0 : 0.0);
}

// The first row depends on the role: a unit that is not a slave and has the service bit gets the
// expected acceleration with the profile sketch, any other just the gradient under the train. The
// second row gives the measured acceleration, and a slave's page stops there without the signal
// distance.
std::string acceleration() {
    const double x = sensors::dps::x();
    std::string text;
    if (!rt::isSlave() && hasBit(kServiceBit))
        text = str("а:"_cp) + CMainScreen::expectedAccelText() + " " + profileSketch(x, sensors::dps::v());
    else
        text = str("проф.под поездом:"_cp) + CMainScreen::slopeGlyph(x, false);
    text += "\n" + str("а:"_cp) + util::alignText(CMainScreen::accelerationText(), 4, util::Align::Right);
    if (rt::isSlave()) return text;
    const auto ahead = storage::svetofor::findElemNearestForward(x);
    // A search from 1e12 m, far past any real route, yields the value taken as the route's end. A
    // signal at 0 or at or beyond that end counts as not found and shows question marks.
    const double routeEnd = storage::svetofor::findNearestForward(1e12);
    if (ahead.x == 0.0 || ahead.x >= routeEnd) return text + str(" до св.:???M"_cp);
    double d = ahead.x - x;
    // The distance behind is negative. The passed signal stays on show while the train covers
    // three seconds of travel: at 20 m/s that is 60 m, so a signal 45 m back shows as -45. At
    // standstill the window is empty and the signal ahead is shown.
    const double behind = storage::svetofor::findNearestBackword(x) - x;
    if (behind < 0 && behind > -kSignalPassedShowTime * sensors::dps::v()) d = behind;
    const char kind = sensors::alsn::isVhodnoy(ahead.type) ? '<' : sensors::alsn::isVyhodnoy(ahead.type) ? '>' : '.';
    return text + str(" до св"_cp) + kind + ":" + std::to_string(static_cast<long>(d)) + "M";
}

namespace {

// First row: the unit's own pressures. The second row is chosen by role and brake: the coefficient
// on a unit that is not master, the remote unit's pressures on a master, or the armature and field
// currents under electric braking. When none applies it stays empty.
std::string brakeView() {
    const bool electro = brake::isElectroBrakeActive();
    // The coefficient is dropped during electric braking, which leaves the second row free for the
    // currents.
    const bool coefficient = !electro && hasBit(kServiceBit);
    std::string text;
    if (rt::isMaster()) {
        // Five blanks stand in for "k:" plus three digits, so the pressures do not shift sideways
        // when the coefficient comes and goes.
        text = (coefficient ? str("k:"_cp) + percent(integrator::getCoefBrake()) : std::string(5, ' ')) +
               str("УР:"_cp) + bar(sensors::pressure::Pers()) + str(" ТМ:"_cp) +
               bar(sensors::pressure::Plin(consts::OwnSection));
    } else {
        text = str("УР:"_cp) + atm(sensors::pressure::Pers()) + " " + str("ТМ:"_cp) +
               atm(sensors::pressure::Plin(consts::OwnSection)) + " " + str("ТЦ:"_cp) +
               atm(sensors::pressure::Pcyl(consts::OwnSection)) + " ";
    }
    text += "\n";
    if (!rt::isMaster() && coefficient)
        text += str(" k:"_cp) + percent(integrator::getCoefBrake());
    else if (rt::isMaster() && (!brake::isAutoBrakeAllowed() || !electro))
        text += str("ВЕДОМЫЙ:"_cp) + bar(rt::remotePers()) + "    " + bar(rt::remotePlin());
    else if (electro)
        text += str(" Iя:"_cp) + std::to_string(rounded(sensors::current::IarmMax())) + str(" Iв:"_cp) +
                std::to_string(rounded(sensors::current::IfldMax())) + "<" +
                std::to_string(rounded(controller::getEL_BR_IarmMax())) + str("А"_cp);
    return text;
}

}  // namespace

std::string setpointsOrBrakes() {
    // A brake valve without data is treated like one in the running position, so a missing reading
    // alone does not hide the set-points.
    const auto kkm = sensors::kkm::position();
    if (controller::isBrakingActive() || (kkm != sensors::kkm::Running && kkm != sensors::kkm::NoData))
        return brakeView();
    // The page and the keys work through the same store, so the first figure is the one the keys
    // change at the present speed: the starting set-point when slow, the running one otherwise.
    auto& store = setpointKeys::controllerSetpoints();
    std::string text = str("уставка: "_cp) + util::format("%3d", rounded(setpointKeys::actingSetpoint(store))) + "A<!" +
                       util::format("%g", controller::getIUstDangerous()) + "A\n";
    const double u = sensors::voltage::Ueng(consts::OwnSection, 1);
    // From 1000 V the measured voltage is rounded to tenths of a kilovolt: 2960 V gives
    // floor(30.1) = 30 and shows as 3.0kV. Below that it is printed in volts.
    if (u >= kKilovoltDisplay)
        text += "U:" + util::format("%3d", rounded(controller::getUUst())) + "<" +
                util::format("%.1f", std::floor(u * 0.01 + 0.5) * 0.1) + "kV";
    else
        text += str("Uд:"_cp) + util::format("%3d", rounded(controller::getUUst())) + "<" + util::format("%g", u) + "V";
    if (hasBit(kServiceBit))
        text += " Fmx<" + si::asString_kN(controller::driverForceLimit(), 4, 0, false) + str("kН"_cp);
    return text;
}

std::string linkCounters() {
    // Nothing on board counts the link's messages yet: the caption stands over an empty row.
    return str("получ,отпр,ошиб,ксл"_cp) + "\n";
}

// Samples three points one train length apart, starting at the train. The upper row pairs the
// braking limit in km/h with the gradient, the lower one pairs the coasting limit with a small
// drawing of its type.
std::string brakingForecast() {
    const double x = sensors::dps::x();
    const double length = integrator::trainLength(integrator::TrainKind::Single);
    std::string brake = str("т:"_cp), coast = str("в:"_cp);
    bool remembered = false;
    double rememberedX = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double xi = x + i * length;
        brake += util::format("%-2d", kmh(integrator::getVelLimBrake(xi))) + CMainScreen::slopeGlyph(xi, false) + " ";
        coast += util::format("%-2d", kmh(integrator::getVelLimVybeg(xi)));
        const int kind = integrator::getVelLimVybegType(xi);
        const bool last = i == 2;
        switch (kind) {
            case 0:
                coast += last ? "--" : "---";
                break;
            case 1:
            case 2:
                coast += "...";
                break;
            case 3:
            case 4:
            case 5:
                coast += "---";
                break;
            case 6:
                coast += "\\_/";
                break;
            case 8:
                coast += last ? "/ " : "/  ";
                break;
            case 9:
                coast += last ? "\\_" : "\\_ ";
                // A later point of this type overwrites an earlier one, so the speed printed at
                // the end belongs to the furthest such point.
                remembered = true;
                rememberedX = xi;
                break;
            case 10:
                coast += "\\..";
                break;
            default:
                coast += "???";
                break;
        }
        // The minimum speed is appended once, at the last point, and only if that point's drawing
        // left room for it.
        if (last && remembered && (kind == 0 || kind == 8 || kind == 9))
            coast += util::format("%-2d", kmh(integrator::getMinVel(rememberedX).v));
        else
            coast += " ";
    }
    return brake + "\n" + coast;
}

std::string lastMessage() {
    static int blink = 0;
    const CUIMessageRecord m = UserInterface::getMessage(0);
    // This time value marks an empty message slot, so it must be tested before any sum is made
    // with it.
    if (m.time == kNoMessageTime) return {};
    // The message still counts as being on show in the instant its life ends; after that it turns
    // into a log line with its time and place.
    if (m.time + m.life >= os::time()) {
        // The counter runs 0 to 3 and is hidden at 0 and 1, shown at 2 and 3. It advances at every
        // paint of a live message, blinking or not, so the blink rate follows the paint rate.
        blink = (blink + 1) % 4;
        if (m.markCaption && blink / 2 == 0) return {};
        return m.caption + "\n" + m.text;
    }
    return timeOfDay(m.timeOfDay) + " [" + storage::formatKmPiket(storage::FindKmPiketByCoord(m.coordinate)) + "]\n" +
           m.text;
}

// Finds the next stop, decides whether the train passes, leaves or approaches it, and prints the
// matching time. Distances come out negative for a stop slightly behind the train.
std::string stationWithSchedule() {
    const double x = sensors::dps::x();
    const double v = sensors::dps::v();
    // A standing train may have halted a little beyond the stop's coordinate. Searching from 400 m
    // back keeps that stop selected; once the train moves at 1 km/h the search starts at its own
    // position.
    const double margin = v < kStandstill ? kStationMargin : 0.0;
    const auto s = storage::stations::findNearestStopForward(x - margin);
    if (!s.found) return str("\nСтанция с расп.\n не определена\n"_cp);
    std::string text = util::alignText(oneDecimalText(s.x - x), 6, util::Align::Right) + str(" км "_cp) + s.name + "\n";
    // Both times are cut to whole seconds first, so a difference within one second still means
    // passing without a stop.
    const bool passing = std::floor(s.timeArrival) == std::floor(s.timeDeparture);
    // Needs a real stop, a nearly still train and a stop no further than the margin; then the
    // departure time replaces the arrival time.
    const bool departing = !passing && s.x - x <= margin && v < kDepartingSpeed;
    text += passing ? str("прос.  "_cp) : departing ? str("отпр."_cp) : str("приб.  "_cp);
    if (hasBit(kServiceBit)) text += " " + std::to_string(s.schedId);
    // Timetable times are offsets from the departure at the first station. With a departure at
    // 82800 s and an offset of 7200 s the sum is 90000, which wraps to 3600 and shows as 01:00:00.
    double t = (departing ? s.timeDeparture : s.timeArrival) + storage::getDepartureFromFirstStation();
    t = std::isfinite(t) ? std::fmod(std::max(t, 0.0), kDay) : 0.0;  // one step, also for huge values
    text += v >= kStandstill && s.x > kUnknownTime ? "--:--:--" : timeOfDay(t);
    // The dispatcher's mark takes precedence; the dot only says that a modem is fitted.
    if (storage::isUpdatedByDispetcher())
        text += str(" Д"_cp);
    else if (groundlink::hasModem())
        text += " .";
    return text;
}

// Empty outside virtual coupling. The coupling's master watches the train behind, the other side
// the train ahead, and only the latter gets the service row.
std::string coupledTrains() {
    if (!virtrt::virtrtmode()) return {};
    // Formats one neighbour. Stale data becomes a placeholder, and place and distance appear only
    // when both routes are equal. Otherwise a text says whether the routes differ or are still
    // being matched, with the speed kept.
    const auto field = [](bool actual, rt::RtRouteStatus route, double tx, double dist, double tv) {
        if (!actual) return std::string("xxxx.xx( x.x) xx.x");
        if (route == rt::RtRouteStatus::Equal)
            return util::alignText(storage::formatKmPiket(storage::FindKmPiketByCoord(tx)), 7, util::Align::Left) +
                   "(" + util::msecToString(dist, 4, 0) + ") " + util::speedToString(tv, 4, 0);
        return (route == rt::RtRouteStatus::Differs ? str("несоотв.маршр "_cp) : str("синх.маршрута "_cp)) +
               util::speedToString(tv, 4, 0);
    };
    if (virtrt::virtrtmaster())
        return str("с:"_cp) + field(virtrt::isBackwordTrainInfoActual(), virtrt::isBackwordTrainRouteCorrect(),
                                    virtrt::backwordTrainX(), virtrt::backwordTrainDist(), virtrt::backwordTrainV());
    std::string text =
        str("в:"_cp) + field(virtrt::isForwardTrainInfoActual(), virtrt::isForwardTrainRouteCorrect(),
                             virtrt::forwardTrainX(), virtrt::forwardTrainDist(), virtrt::forwardTrainV());
    if (!hasBit(kServiceBit)) return text;
    text += "\n" + util::alignText(controller::getVrtClassName(), kFollowerTextWidth, util::Align::Left);
    const double clearTime = controller::getForwardTrainClearTime();
    // The wait is shown only at a signal light that does not permit passage, and cut to whole
    // seconds: 45.9 shows as 45. A NaN fails the comparison and so never reaches the cast.
    if (!sensors::alsn::isPermissiveLight(sensors::alsn::light()) && clearTime < kClearTimeShown)
        text += util::format("%3d", static_cast<int>(clearTime));
    return text;
}

std::string axlesAndMotors() {
    // The loops below index axles as section times four plus 1 to 4, so the limits on the section
    // count also bound the sensor indexes to 1 to 16.
    const int sections = std::clamp(controller::amountLocoSections(), 1, 4);
    double largest = 0.0, smallest = 1200.0;
    for (int k = 1; k <= sections * kAxlesPerSection; ++k) {
        const double w = sensors::dps::valueOfIndex(k);
        // Negative readings are left out of the extremes. In the marks below they give a negative
        // difference and are drawn as "_".
        if (w < 0) continue;
        largest = std::max(largest, w);
        smallest = std::min(smallest, w);
    }
    // If no axle gave a reading, the starting values 0 and 1200 would produce a negative spread,
    // which is cut to 0.
    const double spread = std::max(0.0, (largest - smallest) * 0.1);
    const bool standing = sensors::dps::v() < kStandstill;
    std::string row1 = util::floatToString(spread, 4, 1, false) + " ";
    for (int s = 0; s < sections; ++s) {
        for (int a = 1; a <= kAxlesPerSection; ++a) {
            // Marks how far a wheel runs above the slowest one. Readings of 453 and 418 differ by
            // 3.5 after scaling, so the faster wheel gets "I". At standstill a small spread is
            // drawn as "_" throughout.
            const double d = sensors::dps::valueOfIndex(s * kAxlesPerSection + a) * 0.1 - smallest * 0.1;
            row1 += standing && spread < kStandingSpreadLimit ? '_'
                    : d > 5.0                                 ? '0'
                    : d > 3.0                                 ? 'I'
                    : d > 2.0                                 ? 'i'
                    : d > 1.0                                 ? '.'
                                                              : '_';
        }
        row1 += ' ';
    }
    const double m = sensors::current::IarmMax();
    std::string row2 = sensors::misc::isWheelspin() ? "!" : " ";
    row2 += si::asString(m - sensors::current::IarmMin(), 4, 0, false) + " ";
    for (int s = 0; s < sections; ++s) {
        for (int a = 1; a <= kAxlesPerSection; ++a) {
            const double i = sensors::current::IarmOfIndex(s * kAxlesPerSection + a);
            // Marks how far a motor's current lies below the largest. With a maximum of 400 A, 360
            // gives "_", 320 ".", 310 "i", 270 "I" and 200 "0". At a low mean current the marks
            // are suppressed.
            row2 += i >= m - 50.0 || sensors::current::IarmMean() <= kLowCurrentMean ? '_'
                    : i > m - 85.0                                                   ? '.'
                    : i > m - 100.0                                                  ? 'i'
                    : i > m - 150.0                                                  ? 'I'
                                                                                     : '0';
        }
        row2 += ' ';
    }
    return row1 + "\n" + row2;
}

namespace {

/// What the ground-link modem does about the timetable; empty without a modem.
std::string modemScheduleLine(int inUse) {
    if (!groundlink::hasModem()) return {};
    const groundlink::ModemScheduleView modem = groundlink::modemScheduleView();
    // A number that differs from the one in use is reported before any request state, since that
    // timetable has yet to take effect.
    if (modem.newNumber != 0 && modem.newNumber != inUse) return str("Ожидание обновления"_cp);
    if (!modem.requestRunning) return modem.statusText;
    switch (modem.requestState) {
        case kRequestNotFound:
            // A non-zero number here equals the one in use, because a different one has already
            // returned above.
            return modem.newNumber != 0 ? str("Нов.РаспНеНайдНаСерв"_cp) : str("Расп.НеНайд.НаСервере"_cp);
        case kRequestSearching:
        case kRequestSearchingAgain:
            return str("ИдетПоискРасп наСервере"_cp);
        default:
            return {};
    }
}

}  // namespace

// The checks run from the strongest reason to ignore the timetable to the weakest: slave unit,
// shunting, no automatic driving, then driving by intensity. Only past these does the timetable's
// origin matter.
std::string scheduleSource() {
    if (rt::isSlave()) return str("На ведомом расп.\n не используется"_cp);
    if (controller::isShuntingMode()) return str("Расп.не используется\nВыключите манеровый"_cp);
    if (!controller::isAuto()) return str("Расп.не используется\nВключите автоведение"_cp);
    // getScheduleSource reports the origin through this variable and returns the timetable's
    // number. An origin outside 1 to 3 leaves the first row blank, so the modem's line keeps its
    // place in the second.
    int source = 0;
    const int inUse = data_loader::getScheduleSource(source);
    // Whether or not the train drives by the timetable, the driver learns what the modem does about it.
    if (!controller::isScheduleEnabled()) return str("Автовед.По интенсивн\n"_cp) + modemScheduleLine(inUse);
    std::string text;
    switch (source) {
        case 1:
            text = str("Выполн. Расп. поББД\n"_cp);
            break;
        case 2:
            text = str("Выполн.РаспОтСервера\n"_cp);
            break;
        case 3:
            text = str("ВыполнВостРаспОтСерв\n"_cp);
            break;
        default:
            text = "\n";
            break;
    }
    return text + modemScheduleLine(inUse);
}

}  // namespace ui::pages
