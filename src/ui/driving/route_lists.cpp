/*
 * Writes the route's stations and signals as plain text for two scrolling windows. For the
 * stations, getText walks the list in route order with a Walk that holds the last point, speed and
 * time; marker places the train in it, forecast extends it to the station, and columnText prints
 * the chosen column. The order matters, because forecast starts from the point marker has just set
 * and columnText prints the prefix forecast has left. The signal list needs no such state and is
 * one pass over the loaded signals.
 */
#include "ui/driving/route_lists.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "facades/controller.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "integrator/motion/motion.h"
#include "integrator/motion/rule_forecast.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/text.h"
#include "storage/queries/route_queries.h"
#include "ui/core/user_interface.h"
#include "ui/driving/main_screen.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

using Column = CStationListScr::Column;

constexpr double kDay = 86400.0;              // s
constexpr double kForecastStep = 10.0;        // s
// Also hides the zero of a station not yet reached.
constexpr double kShortestPassedTime = 30.0;  // s: a passing time below it was never recorded
constexpr double kShortestStop = 1.0;         // s
constexpr std::size_t kNameWidth = 11;
constexpr int kSpinnerStep = 2;

std::string str(std::string_view text) {
    return std::string(text);
}

std::string header(Column column, bool slave) {
    // A slave has no timetable columns, so these get the blank heading, in step with the empty
    // text columnText returns for them.
    if (slave) {
        if (column == Column::Passed) return str("просл.факт."_cp);
        if (column == Column::Esr) return "     ESR";
        return "    ";
    }
    switch (column) {
        case Column::Passed:
            return str("просл.факт."_cp);
        case Column::Arrival:
            return str(" приб."_cp);
        case Column::Departure:
            return str(" отпр."_cp);
        case Column::StopTime:
            return str("стоян."_cp);
        case Column::Esr:
            return "     ESR";
        case Column::KmPicket:
            break;
    }
    return "    ";
}

std::string kmPicketText(double x) {
    return storage::formatKmPiket(storage::FindKmPiketByCoord(x));
}

/// hh:mm of a time of day; a value of a day or more is taken modulo the day.
std::string timeOfDay(double seconds) {
    if (std::isfinite(seconds) && seconds >= kDay) seconds = std::fmod(seconds, kDay);
    return util::signedTimeToString(seconds, 0, false, false, false);
}

bool isTimetableColumn(Column column) {
    return column == Column::Arrival || column == Column::Departure || column == Column::StopTime;
}

/// The running values carried from station to station while the list is written.
struct Walk {
    double prev = 0.0;     // m
    double v = 0.0;        // m/s
    double chained = 0.0;  // s of the day, the forecast's time at the last station
    char prefix = ' ';
};

// Picks the sign beside a station's name: a spinner on the next station ahead of the train, "|"
// for one already reached, "+" for a control point, "-" for passing and "*" for a stop. A train
// short of the first station gets no spinner.
char marker(const storage::stations::elem& station, Walk& walk) {
    const double x = sensors::dps::x();
    if (walk.prev <= x && x < station.x) {
        char glyph = CMainScreen::spinnerGlyph(kSpinnerStep);
        // Two of the spinner's phases look like the signs for a reached and a non-stop station; on
        // a control point "+" replaces them.
        if (station.controlPoint && (glyph == '|' || glyph == '-')) glyph = '+';
        // Moves the start of the forecast to the train itself, so that the run is computed from
        // its real position and speed and not from the station behind.
        walk.prev = x;
        walk.v = sensors::dps::v();
        return glyph;
    }
    if (x > walk.prev) return '|';
    if (station.controlPoint) return '+';
    return station.timeArrival == station.timeDeparture ? '-' : '*';
}

/// The timetable forecast from the last point to the station: marks a failed forecast with "?" and a late one with
/// "!", and carries the time and speed on to the next station.
void forecast(const storage::stations::elem& station, char mark, Walk& walk) {
    const bool passing = station.timeArrival == station.timeDeparture;
    // The run must end at rest for a stop. For a station passed without stopping it aims at half
    // the braking limit there.
    const double target = passing ? integrator::getVelLimBrake(station.x) / 2.0 : 0.0;
    const integrator::ProbegAutoResult run = integrator::probegAuto(walk.prev, walk.v, station.x, target, kForecastStep,
                                                                    false, 0.0, integrator::dummy_parray);
    const double t = walk.chained + run.time;
    const double first = storage::getDepartureFromFirstStation();
    const double arrival = first + station.timeArrival;
    const double departure = first + station.timeDeparture;
    // After a failed run the chain restarts from the timetable at zero speed. A time that is not
    // finite is dropped, since it would otherwise spoil the rows that follow.
    if (!run.ok || !std::isfinite(t)) {
        walk.prefix = '?';
        walk.chained = arrival;
        if (std::isfinite(t)) walk.chained = std::max(arrival, t);
        walk.v = 0.0;
        return;
    }
    if (departure < t && mark == '|') walk.prefix = '!';
    // A train does not get ahead of its timetable but carries a delay on: with arrival due at
    // 36000 s, a forecast of 35900 continues from 36000 and one of 36120 from 36120.
    walk.chained = std::max(arrival, t);
    walk.v = passing ? run.v : 0.0;
}

// Picks the value for one column and whether to leave it blank. Place and ESR return at once and
// are thus shown on a slave too; the time columns go on to the shared ending.
std::string columnText(const storage::stations::elem& station, bool first, Column column, bool slave, char prefix) {
    const double departureFromFirst = storage::getDepartureFromFirstStation();
    double value = 0.0;
    bool blank = false;
    switch (column) {
        case Column::KmPicket:
            return util::alignText(kmPicketText(station.x), 7, util::Align::Left);
        case Column::Esr:
            return util::alignText(std::to_string(station.ECP / 100), 6, util::Align::Left);
        case Column::Passed:
            value = station.timeReal;
            blank = value < kShortestPassedTime;
            // A recorded time is a fact, so it carries no forecast mark.
            prefix = ' ';
            break;
        case Column::Arrival:
            // Zero means that no arrival is given. The test is on the offset, before the first
            // station's departure time is added.
            value = station.timeArrival != 0.0 ? departureFromFirst + station.timeArrival : 0.0;
            blank = value == 0.0;
            break;
        case Column::Departure:
            // Offsets count from the first station's departure, so zero is a valid departure there
            // and means none anywhere else.
            value = (station.timeDeparture != 0.0 || first) ? departureFromFirst + station.timeDeparture : 0.0;
            blank = value == 0.0 && !first;
            break;
        case Column::StopTime:
            // The first station has no arrival to subtract, so its stop stays blank, as does any
            // stop under a second.
            value = first ? 0.0 : station.timeDeparture - station.timeArrival;
            blank = value < kShortestStop;
            break;
    }
    // Must come after the switch, which has already returned the columns a slave may see.
    if (slave && isTimetableColumn(column)) return {};
    if (blank) return " ";
    return (slave ? std::string() : std::string(1, prefix)) + timeOfDay(value);
}

// Indexed directly by the signal's type number, so the order of the entries is part of the data
// format: a new kind goes at the end and the array size grows with it.
constexpr std::array<std::string_view, 13> kSignalKindNames = {
    "",
    "входной"_cp,
    "входной без корр."_cp,
    "проходной без корр."_cp,
    "выходной"_cp,
    "выходной без корр."_cp,
    "выходной нач.ПАБ"_cp,
    "вых.нач.ПАБ без корр."_cp,
    "входной конец ПАБ"_cp,
    "вх. кнц ПАБ без корр."_cp,
    "проходной с ПАБ"_cp,
    "прох. с ПАБ без корр."_cp,
    "фиктивный"_cp,
};

std::string signalKindName(int kind) {
    // A number outside the table shows as "X" and does not read past the array.
    if (kind < 0 || kind >= static_cast<int>(kSignalKindNames.size())) return "X";
    return str(kSignalKindNames[static_cast<std::size_t>(kind)]);
}

}  // namespace

CStationListScr::CStationListScr(std::string_view title)
    : CUITextWindow(title, "Список станций:"_cp, true, kDriverMode) {}

// A slave cycles place, passed time and, with the ESR bit, ESR; from any other column it returns
// to place. Other units go through the columns by number.
CStationListScr::Column CStationListScr::nextColumn(Column column, bool slave, std::uint8_t userMode) {
    const bool esr = (userMode & kEsrMode) != 0;
    if (slave) {
        if (column == Column::KmPicket) return Column::Passed;
        if (column == Column::Passed && esr) return Column::Esr;
        return Column::KmPicket;
    }
    int next = (static_cast<int>(column) + 1) % 7;
    // Number 5 has no column. From StopTime (4) the step gives 5, which becomes ESR (6), or place
    // (0) when the user mode lacks the ESR bit.
    if (next == 5) next = static_cast<int>(Column::Esr);
    if (next == static_cast<int>(Column::Esr) && !esr) next = static_cast<int>(Column::KmPicket);
    return static_cast<Column>(next);
}

bool CStationListScr::MsgKey(UserInterface& ui, Key key) {
    // The column changes before the base window handles the key, and the key is still passed on to
    // it.
    if (key == Key::Enter) _column = nextColumn(_column, rt::isSlave(), UserInterface::getMode());
    return CUITextWindow::MsgKey(ui, key);
}

std::string CStationListScr::getText() {
    const bool slave = rt::isSlave();
    std::string text = str("Станции:"_cp) + header(_column, slave) + "\n";
    // The list is held by value, so the whole paint works on one set of stations.
    const std::list<storage::stations::elem> stations = storage::stations::getList();
    if (stations.empty()) return text;

    // Only timetable columns on a unit driving by the timetable need the forecast. In other cases
    // the prefix stays a space and the simulated runs are spared.
    const bool withForecast = !slave && isTimetableColumn(_column) && controller::isScheduleEnabled();
    Walk walk;
    walk.prev = stations.front().x;
    bool first = true;
    for (const storage::stations::elem& station : stations) {
        const char mark = marker(station, walk);
        if (withForecast) forecast(station, mark, walk);
        text += util::alignText(station.name, kNameWidth, util::Align::Left) + mark +
                columnText(station, first, _column, slave, walk.prefix) + " \n";
        // Set after the row is finished, since marker and forecast need the previous point; it
        // also replaces the train's position that marker may have stored.
        walk.prev = station.x;
        first = false;
    }
    return text;
}

// The text is built once here and again in execute, so getText just returns the stored copy.
CSignalListScr::CSignalListScr(std::string_view title)
    : CUITextWindow(title, "список светофоров:"_cp, true, kDriverMode), _list(listText()) {}

void CSignalListScr::execute() {
    _list = listText();
}

std::string CSignalListScr::listText() {
    std::string text;
    for (const storage::svetofor::elem& signal : storage::svetofor::getList()) {
        const storage::KmPiket position = storage::FindKmPiketByCoord(signal.x);
        // One more space before the colon makes up for the missing digit of a one-digit kilometre,
        // which keeps the speeds in line.
        text += storage::formatKmPiket(position) + (position.km > 9 ? ": " : " : ") +
                util::speedToString(signal.vel, 4, 1) + "kmh ";
        // Type 0 has an empty name, so it gets no second row.
        if (signal.type != 0) text += " \n " + signalKindName(signal.type);
        text += "\n";
    }
    return text;
}

namespace entry {
std::unique_ptr<CUIScreen> stationListScr(const ScreenSpec& spec) {
    return std::make_unique<CStationListScr>(spec.title);
}
std::unique_ptr<CUIScreen> signalListScr(const ScreenSpec& spec) {
    return std::make_unique<CSignalListScr>(spec.title);
}
}  // namespace entry

}  // namespace ui
