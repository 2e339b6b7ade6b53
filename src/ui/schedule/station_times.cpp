/*
 * Turns station times, stored as offsets in seconds from the route's first departure, into clock
 * times for editing and back again. fillStationTimesList() rebuilds the list with one dialog per
 * station, and a dialog keeps only the station's row id, so it looks the station up afresh when it
 * opens, draws or accepts. open() has to run before accept(): it remembers the hours and minutes
 * it showed, and accept() writes a time only when its fields differ from them.
 */
#include "ui/schedule/station_times.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "facades/controller.h"
#include "facades/groundlink.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"
#include "storage/loading/timetable.h"
#include "storage/queries/route_queries.h"

namespace ui {

namespace {

constexpr double kDay = 86400.0;          // s
constexpr double kNoArrival = -172800.0;  // s
constexpr double kPassingWindow = 60.0;   // s: a departure this close to the arrival makes a passing point
constexpr int kStationTimeChange = 30;    // event of the train-data event server
constexpr std::size_t kNameInList = 9;
constexpr std::size_t kNameInDialog = 12;

// These numbers are the ones after the @ signs in getText(), so both must change together:
// ArrivalHours = 1 is drawn at @1^2.
enum Field : std::uint16_t {
    ArrivalHours = 1,
    ArrivalMinutes = 2,
    DepartureHours = 4,
    DepartureMinutes = 5,
    ControlPoint = 7,
    TimetableNumber = 8
};

// The first station is the nearest one ahead of coordinate 0. Testing found keeps a failed search
// from matching by the row id of an empty record.
bool isFirstStation(const storage::stations::elem& st) {
    const storage::stations::elem first = storage::stations::findNearestForward(0.0);
    return first.found && first.rowId == st.rowId;
}

}  // namespace

// fmod() takes off whole days first, and the minutes are what the whole hours leave over: 99000 s
// becomes 12600 s, which is 210 minutes less 3 hours, so 3:30.
std::pair<int, int> hoursAndMinutes(double t) {
    if (!std::isfinite(t)) return {0, 0};
    const double day = std::fmod(t, kDay);
    const long long minutes = util::toInt<long long>(day / 60.0);
    const long long hours = util::toInt<long long>(day / 3600.0);
    return {static_cast<int>(hours % 24), static_cast<int>((minutes - hours * 60) % 60)};
}

void fillStationTimesList(CUIListWindow& list) {
    const std::vector<storage::stations::elem> stations = storage::stations::getVector();
    list.deleteChildren();
    double prev = 0.0;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const storage::stations::elem& st = stations[i];
        std::ostringstream line;
        if (i < 9) line << ' ';
        line << std::left << std::setw(10) << st.name.substr(0, kNameInList);
        if (i > 0 && st.timeArrival != 0.0) {
            double d = st.timeArrival - prev;
            // An arrival not later than the previous departure falls on the next day: departure
            // 86000 and arrival 500 give -85500, which becomes a run of 900 s.
            if (d <= 0.0) d += kDay;
            line << util::signedTimeToString(d, 0, false, false, true);
        } else {
            line << "     ";
        }
        line << (st.controlPoint ? '+' : ' ');
        auto* dialog = list.addChild(std::make_unique<CStationScheduleDlg>(line.str(), st.rowId));
        dialog->setChild(&list, false);
        // A station without a departure leaves prev alone, so the next run counts from the last
        // station that has one: departure 600, then a station with none, then arrival 1500 gives
        // 900 s.
        if (st.timeDeparture != 0.0) prev = st.timeDeparture;
    }
}

CStationScheduleDlg::CStationScheduleDlg(std::string_view line, int number)
    : CUIMultyValueDialog(line, 0, {}), _number(number) {}

storage::stations::elem CStationScheduleDlg::findStation() const {
    for (const storage::stations::elem& st : storage::stations::getVector())
        if (st.rowId == _number) return st;
    return {};
}

std::string CStationScheduleDlg::getText() {
    const storage::stations::elem st = findStation();
    return std::string("Станция :       \n \""_cp) + st.name.substr(0, kNameInDialog) + "\"\n" +
           std::string("прибытие    @1^2:@2^2\nотправлен.  @4^2:@5^2\nконтр. точ. @7^3 \nномер расп. @8^4  "_cp);
}

void CStationScheduleDlg::open() {
    const storage::stations::elem st = findStation();
    const bool first = isFirstStation(st);
    const double start = storage::getDepartureFromFirstStation();
    clearValues();
    if (!first) {
        // An offset of 0 stands for "no time" and shows as 0:00. With a start of 36000 (10:00) an
        // offset of 5430 is 11:30:30 and shows as 11:30; accept() compares against these shown
        // numbers, not the offset.
        const auto [h, m] = hoursAndMinutes(st.timeArrival != 0.0 ? start + st.timeArrival : 0.0);
        _shownArrivalHours = h;
        _shownArrivalMinutes = m;
        setValue(std::make_unique<CUIIntValue>(ArrivalHours, h, 0, 23));
        setValue(std::make_unique<CUIIntValue>(ArrivalMinutes, m, 0, 59));
    } else {
        // The first station has no arrival.
        setValue(std::make_unique<CUIBoolValue>(ArrivalHours, false, "*", "-"));
        setValue(std::make_unique<CUIBoolValue>(ArrivalMinutes, false, "*", "-"));
    }
    // Without a stored departure the first station shows the route start itself, and the others
    // show 0:00.
    const double departure = st.timeDeparture != 0.0 ? start + st.timeDeparture : (first ? start : 0.0);
    const auto [h, m] = hoursAndMinutes(departure);
    _shownDepartureHours = h;
    _shownDepartureMinutes = m;
    setValue(std::make_unique<CUIIntValue>(DepartureHours, h, 0, 23));
    setValue(std::make_unique<CUIIntValue>(DepartureMinutes, m, 0, 59));
    setValue(std::make_unique<CUIBoolValue>(ControlPoint, st.controlPoint, "*", "-"));
    setValue(std::make_unique<CUIIntValue>(TimetableNumber, st.schedId, 0, 9999));
}

void CStationScheduleDlg::accept() {
    const storage::stations::elem st = findStation();
    // A station that left the route (it was changed after the list was built) has no record to write.
    if (!st.found) return;
    const bool first = isFirstStation(st);
    const double start = storage::getDepartureFromFirstStation();
    // Clock time back to an offset. A time before the start belongs to the next day: start 85800
    // (23:50) and typed 0:10 give 600 - 85800 + 86400 = 1200 s.
    auto offset = [start](int hours, int minutes) {
        double t = hours * 3600.0 + minutes * 60.0 - start;
        if (t < 0.0) t += kDay;
        return t;
    };

    bool arrivalTyped = false;
    // Stays negative for the first station, so the newA >= 0.0 tests below neither store an
    // arrival nor treat the station as a passing point.
    double newA = kNoArrival;
    if (!first) {
        arrivalTyped =
            getIntValue(ArrivalHours) != _shownArrivalHours || getIntValue(ArrivalMinutes) != _shownArrivalMinutes;
        // Fields left as they were shown keep the stored offset, seconds and "no time" included.
        newA = arrivalTyped ? offset(getIntValue(ArrivalHours), getIntValue(ArrivalMinutes)) : st.timeArrival;
    }
    const bool departureTyped =
        getIntValue(DepartureHours) != _shownDepartureHours || getIntValue(DepartureMinutes) != _shownDepartureMinutes;
    const double newD =
        departureTyped ? offset(getIntValue(DepartureHours), getIntValue(DepartureMinutes)) : st.timeDeparture;

    storage::stations::setControlPointAt(st.x, nullptr, getBoolValue(ControlPoint));
    if (arrivalTyped && newA >= 0.0) storage::stations::setTimeArrivalAt(st.x, nullptr, newA);
    if (departureTyped) {
        // A passing point gets exactly its arrival as departure. With start 36000 and a kept
        // arrival of 5430, typing 11:31 gives 5460; that is 30 s apart, so 5430 is stored.
        const bool passing = !first && newA >= 0.0 && std::abs(newD - newA) < kPassingWindow;
        if (passing)
            storage::stations::setTimeDepartureAt(st.x, nullptr, newA);
        else if (newD >= 0.0)
            storage::stations::setTimeDepartureAt(st.x, nullptr, newD);
    }
    // Sent after the writes, so a listener that reads the stations back finds the new values.
    groundlink::informListeners(kStationTimeChange);
    int source = 0;
    data_loader::getScheduleSource(source);
    // Only a typed time switches automatic loading off; changing the control-point mark alone does
    // not.
    if ((arrivalTyped || departureTyped) && source != data_loader::FromDatabase) controller::setScheduleAutoLoad(false);
}

}  // namespace ui
