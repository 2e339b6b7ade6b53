/*
 * Turns the train's coordinate into display text by asking the route storage for the nearest
 * objects. The summary screen writes its whole text in one pass, while the distance and signal
 * screens and the station table return a mask whose @ numbers are then answered one by one by a
 * field function. No result is kept between calls, so each field repeats its own search. The
 * searches report a missing object in different ways, by a found flag, by 0.0 or by the route
 * length, and each caller has to test for the right one.
 */
#include "ui/route/objects_screens.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "facades/controller.h"
#include "facades/sensors.h"
#include "kernel/error.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "kernel/util/text.h"
#include "kernel/util/to_int.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/queries/route_queries.h"
#include "ui/driving/main_screen.h"

namespace ui {

namespace {

// Added to a station's coordinate so that the next search does not answer the same station again.
constexpr double kNextSearch = 10.0;  // m past a station for the next one
constexpr int kSecondsPerDay = 86400;

int truncated(double x) {
    return util::toInt<int>(x);
}

/// "12.3 км" for 12345 m: whole metres, truncated.
std::string distanceText(double metres) {
    // For 12345 m the parts are 12345 / 1000 = 12 and 12345 / 100 % 10 = 3. The absolute value
    // keeps a second minus sign out of the fraction: -1250 m gives "-1.2".
    const int m = truncated(metres);
    return std::to_string(m / 1000) + "." + std::to_string(std::abs(m / 100 % 10)) + std::string(" км"_cp);
}

}  // namespace

std::string kmPkText(double x) {
    return storage::findKmPiket(x).Format();
}

bool isSignal(double s) {
    return s != 0.0 && s < storage::dataBaselength();
}

std::string clockText(double seconds) {
    // 90061 s is one day, one hour, one minute and one second; the divisions below give 25 % 24 =
    // 1, 1501 % 60 = 1 and 1, so it reads as 01:01:01.
    const long long s = std::llabs(util::toInt<long long>(seconds));
    util::Hms t;
    t.hours = static_cast<std::int32_t>(s / 3600 % 24);
    t.minutes = static_cast<std::int32_t>(s / 60 % 60);
    t.seconds = static_cast<std::int32_t>(s % 60);
    std::ostringstream out;
    util::printTime(out, t);
    return out.str();
}

// ---- the summary ----

CObjectsAheadScr::CObjectsAheadScr(std::string_view title) : CUITextWindow(title, {}) {}

std::string CObjectsAheadScr::getText() {
    const double x = sensors::dps::x();
    const double v = sensors::dps::v();
    std::ostringstream out;
    out << std::left << std::setw(6) << kmPkText(x) << "v:" << std::setw(3) << truncated(v * 3.6) << " " << std::right
        << std::setw(8) << clockText(os::time()) << " \n";

    out << sensors::alsn::lightStatusString() << CMainScreen::slopeGlyph(x, true);
    // Without a route the limit query answers a zero limit as found; that is no limit.
    const storage::vlims::elem now = storage::vlims::findElem(x);
    if (storage::isConstructed() && now.found)
        out << " о:"_cp << std::left << std::setw(3) << truncated(now.vel * 3.6);
    else
        out << "  о:---"_cp;
    // Kept for two places: the short form on this row and the span with its speed on the last row.
    // Both depend on hasNext, so they appear or vanish together.
    const storage::vlims::elem next = storage::vlims::findElemNextToCoord(x, true);
    const bool hasNext = storage::isConstructed() && next.found;
    if (hasNext) out << ">" << truncated(next.vel * 3.6) << "*" << CMainScreen::kilometresText(next.begin - x);
    out << " \n";

    if (const storage::stations::elem s = storage::stations::findNearestForward(x); s.found)
        out << "станция : "_cp << kmPkText(s.x);
    // The line end is written whether or not a station was found, here and for the objects below,
    // so each kind keeps its own row on the display.
    out << " \n";
    if (const double s = storage::svetofor::findNearestForward(x); isSignal(s)) out << "светофор: "_cp << kmPkText(s);
    out << " \n";
    if (const double p = storage::pereezd::findNearestForward(x); p != 0.0) out << "переезд : "_cp << kmPkText(p);
    out << " \n";
    if (const storage::nsections::elem n = storage::nsections::findNearestForward(x); n.begin != 0.0)
        out << "вставка : "_cp << kmPkText(n.begin);
    out << " \n";
    if (hasNext)
        out << "ог: "_cp << kmPkText(next.begin) << "-" << kmPkText(next.end) << ":"
            << util::toString(truncated(next.vel * 3.6));
    return out.str();
}

// ---- distances to objects ----

CObjectsScr::CObjectsScr(std::string_view title) : CUITextWindow(title, "Объекты..."_cp) {}

std::string CObjectsScr::getText() {
    // The number after each @ is the id that getFieldText receives, so the rows here and the cases
    // there must be changed together.
    return std::string(
        "  Переезд: @1^8     \n    Понаб: @2^8     \n  Станция: @3^8     \n"
        "  Вставка: @4^8     \n  Пр Торм: @5^8     \n Светофор: @6^8     \n"_cp);
}

std::string CObjectsScr::getFieldText(int id) {
    const double x = sensors::dps::x();
    // Shows the distance from the train, or dashes when the caller's test says there is no object.
    // The test stays with the caller because it differs from one search to another.
    auto at = [x](bool exists, double c) { return exists ? distanceText(c - x) : std::string("---"); };
    switch (id) {
        case 1: {
            const double c = storage::pereezd::findNearestForward(x);
            return at(c != 0.0, c);
        }
        case 2: {
            const double c = storage::ponab::findNearestForward(x);
            return at(c != 0.0, c);
        }
        case 3: {
            const storage::stations::elem s = storage::stations::findNearestForward(x);
            return at(s.found, s.x);
        }
        case 4: {
            const storage::nsections::elem n = storage::nsections::findNearestForward(x);
            return at(n.found, n.begin);
        }
        case 5: {
            const storage::brkchk::elem b = storage::brkchk::findNearestForward(x);
            return at(b.found, b.begin);
        }
        case 6: {
            const double c = storage::svetofor::findNearestForward(x);
            // A plain test against 0.0 is not enough for signals, since the route length also
            // stands for none ahead.
            return at(isSignal(c), c);
        }
        default:
            // An id that the mask does not use is treated as a programming error here, whereas
            // CSignalsScr answers such an id with "&".
            throw kernel::Error("EInvalidIdInMask");
    }
}

// ---- signals ----

CSignalsScr::CSignalsScr(std::string_view title) : CUITextWindow(title, "светофоры:"_cp) {}

std::string CSignalsScr::getText() {
    return std::string(" координата: @1^8   \n предыдущий: @2^8   \n следующий:  @3^8   \n осталось:   @4^8   \n"_cp);
}

std::string CSignalsScr::getFieldText(int id) {
    const double x = sensors::dps::x();
    switch (id) {
        case 1:
            return kmPkText(x) + std::string(" км"_cp);
        case 2: {
            const double s = storage::svetofor::findNearestBackword(x);
            return s != 0.0 ? kmPkText(s) + std::string(" км"_cp) : "---";
        }
        case 3: {
            const double s = storage::svetofor::findNearestForward(x);
            return isSignal(s) ? kmPkText(s) + std::string(" км"_cp) : "---";
        }
        case 4: {
            const double s = storage::svetofor::findNearestForward(x);
            // Metres become kilometres with two decimals: a signal 1234 m ahead shows as 1.23.
            return isSignal(s) ? util::format("%.2f", (s - sensors::dps::x()) * 0.001) : "---";
        }
        default:
            return "&";
    }
}

// ---- stations ahead ----

std::string stationTableMask() {
    // Twelve ids form four groups of three: name, position and distance. stationTableField derives
    // the group and the part from the id by division, so the numbering must stay in this order.
    return " @1^19 \n @2^6:@3^10 \n @4^19 \n @5^6:@6^10 \n @7^19 \n @8^6:@9^10 \n @10^19 \n @11^6:@12^10 ";
}

int stationsAfterFirst() {
    storage::stations::elem s = storage::stations::findNearestForward(sensors::dps::x());
    int n = 0;
    // The loop ends only when a search finds nothing. Three stations ahead give 2, and one or none
    // gives 0.
    while (s.found) {
        s = storage::stations::findNearestForward(s.x + kNextSearch);
        if (s.found) ++n;
    }
    return n;
}

std::string stationTableField(int id, int skip) {
    if (id < 1 || id > 12) return "EInvalidIdInMask";
    double p = sensors::dps::x();
    // Past the last station the search would start again from the route's beginning and show passed stations.
    for (int i = 0; i < skip; ++i) {
        const storage::stations::elem next = storage::stations::findNearestForward(p + kNextSearch);
        // Stopping here leaves p on the last station reached, so a skip count that is too large
        // shows the end of the route.
        if (!next.found) break;
        p = next.x;
    }
    // Slot 0 is the station behind p, slot 1 the one ahead, and slots 2 and 3 follow on from
    // there. A slot is searched only if the one before it was found; otherwise it keeps its
    // default value.
    storage::stations::elem group[4];
    group[1] = storage::stations::findNearestForward(p);
    group[0] = storage::stations::findNearestBackword(p);
    if (group[1].found) group[2] = storage::stations::findNearestForward(group[1].x + kNextSearch);
    if (group[2].found) group[3] = storage::stations::findNearestForward(group[2].x + kNextSearch);
    // Distances are measured from the train and not from p, so they stay true when stations are
    // skipped.
    const double x = sensors::dps::x();

    // Id 8 gives group 7 / 3 = 2 and part 7 % 3 = 1, the position of the second station ahead.
    const int g = (id - 1) / 3;
    const storage::stations::elem& s = group[g];
    // Only the first two groups show question marks for a missing station; the later two stay
    // blank.
    if (!s.found) return g < 2 ? "???" : "";
    switch ((id - 1) % 3) {
        case 0:
            // The plus sign needs both a control point and an enabled schedule.
            return "\"" + util::stripBlanks(s.name) + "\"" +
                   (s.controlPoint && controller::isScheduleEnabled() ? "+" : "");
        case 1:
            return kmPkText(s.x);
        default:
            return util::floatToString((s.x - x) * 0.001, 7, 2, false) + std::string(" км"_cp);
    }
}

}  // namespace ui
