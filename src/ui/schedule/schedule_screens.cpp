/*
 * Paints the route's stations as rows of name, mark and time, for four windows that differ in
 * their first view and their keys. At a paint getText calls headerText, which for the received
 * view also fetches the timetable, then prepares the names and asks rowText for each station;
 * rowText depends on that order. The view chooses between received, executed and actual passing
 * times. The confirmation window adds a state that its getTitle works out and that its getText and
 * MsgKey then follow, up to loading the received timetable.
 */
#include "ui/schedule/schedule_screens.h"

#include <list>
#include <memory>

#include "controller/functions.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "groundlink/modem/lork_io_device.h"
#include "kernel/time/calendar.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/text.h"
#include "storage/loading/schedule_acceptance.h"
#include "storage/loading/timetable.h"
#include "storage/queries/route_queries.h"
#include "ui/core/keys.h"
#include "ui/driving/main_screen.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

constexpr std::size_t kNameWidth = 7;
/// Names of this length or more scroll in the selected row, through a gap of three blanks.
constexpr std::size_t kScrollingName = 8;
constexpr std::string_view kScrollGap = "   ";
// Exactly hh:mm-hh:mm, 5 + 1 + 5 characters. With the 7 of the name and the mark a row is 19
// characters wide.
constexpr std::size_t kTimeWidth = 11;
constexpr int kSpinnerStep = 2;
/// Station codes of the route carry three digits more than the received timetable's codes without the check digit.
constexpr std::int32_t kRouteCodeDivisor = 1000;
constexpr std::int32_t kCheckDigitDivisor = 10;

std::string str(std::string_view text) {
    return std::string(text);
}

std::string noModemText() {
    return str("Объектов для \n получения расписания\n от GPRS модема нет \n"_cp);
}

/// hh:mm of seconds, rounded to the minute, the hours taken modulo 24.
std::string hoursMinutes(double seconds) {
    return util::signedTimeToString(seconds, 0, false, false, true);
}

/// One time right-aligned in the time field, or a stop's arrival-departure, which fills it.
std::string timeField(std::string_view text) {
    return util::alignText(text, kTimeWidth, util::Align::Right) + "\n";
}
// Needs no alignment, since two times and the dash already fill the field.
std::string stopField(double arrival, double departure) {
    return hoursMinutes(arrival) + "-" + hoursMinutes(departure) + "\n";
}
std::string noTimeField() {
    return timeField("--:--");
}

/// Whether the modem's output side, which keeps the received timetable's number, and the timetable receiver exist: a
/// modem without its output side is no source either.
bool hasTimetableSource() {
    return driver::LorkIODevice::out() != nullptr && groundlink::hasScheduleReceiver();
}

/// The timetable last received correctly ("ID_SCHEDULE"): a refused one leaves nothing to apply or to show.
std::uint8_t receivedScheduleNumber() {
    return groundlink::getScheduleLoadFlag();
}

/// The source of the executed timetable; @return the number of the executed timetable.
std::uint8_t executedSchedule(int& source) {
    return data_loader::getScheduleSource(source);
}
std::uint8_t executedScheduleNumber() {
    int source = 0;
    return executedSchedule(source);
}

}  // namespace

// ---- the common window ----

CScheduleScr::CScheduleScr(std::string_view title, std::string_view header, bool scrollBar)
    : CUITextWindow(title, header, scrollBar, kDriverMode) {}

std::string CScheduleScr::getFieldText(int) {
    return "not impl.";
}

// The selection counts from 1 and is bounded by the names of the last paint. With three stations
// it can go to 4, where no row carries ">" and no name scrolls. Each move restarts the scrolling,
// so a newly selected name is read from its beginning.
void CScheduleScr::moveSelection(Key key) {
    if (isUp(key)) {
        if (_selected > 1) {
            --_selected;
            _scrollPos = 0;
        }
    } else if (isDown(key)) {
        if (_selected <= static_cast<int>(_fullNames.size())) {
            ++_selected;
            _scrollPos = 0;
        }
    }
}

bool CScheduleScr::MsgKey(UserInterface& ui, Key key) {
    moveSelection(key);
    return CUITextWindow::MsgKey(ui, key);
}

// Ends in CUITextWindow::MsgKey and not in CScheduleScr::MsgKey, which would move the selection a
// second time for the same key.
bool CScheduleScr::alternatingKeys(UserInterface& ui, Key key, View home) {
    moveSelection(key);
    if (key == Key::Enter)
        setView(_view == View::Passing ? View::Executed : View::Passing);
    else if (key == Key::Back)
        setView(home);
    return CUITextWindow::MsgKey(ui, key);
}

void CScheduleScr::_buildShortNames() {
    _shortNames.clear();
    for (std::size_t i = 0; i < _fullNames.size(); ++i) {
        const std::string& name = _fullNames[i];
        // Rows that are not selected show the first 7 characters and stand still. The texts use a
        // one-byte code page, so cutting by bytes does not split a letter.
        if (static_cast<int>(i) != _selected - 1) {
            _shortNames.push_back(name.substr(0, kNameWidth));
            continue;
        }
        // getText has already added the gap to names of 8 characters or more, so a shorter string
        // here is a whole name that fits the column.
        if (name.size() < kScrollingName) {
            _shortNames.push_back(name);
            continue;
        }
        // The window runs on past the gap into the name's start.
        if (_scrollPos > name.size()) _scrollPos = 0;
        // A name of 8 letters is 11 characters long with its gap. At position 9 the window takes
        // characters 9, 10, 0, 1, 2, 3 and 4: two blanks and then the first five letters.
        std::string window;
        for (std::size_t k = 0; k < kNameWidth; ++k) window += name[(_scrollPos + k) % name.size()];
        _shortNames.push_back(window);
        // One character every second paint.
        _scrollToggle = !_scrollToggle;
        if (_scrollToggle) ++_scrollPos;
    }
}

std::string CScheduleScr::getText() {
    // Must come before the rows: in the received view this call loads the number and the entries
    // that rowText reads.
    std::string text = headerText();
    const std::list<storage::stations::elem> stations = storage::stations::getList();
    // Names are rebuilt from the list just fetched, so that _fullNames, _shortNames and the loop
    // below share one index even if the route has changed since the last paint.
    _fullNames.clear();
    for (const storage::stations::elem& station : stations)
        _fullNames.push_back(station.name.size() >= kScrollingName ? station.name + std::string(kScrollGap)
                                                                   : station.name);
    _buildShortNames();

    const double x = sensors::dps::x();
    // Before the first station no row gets the spinner, as the train is not yet between stations
    // of the list.
    const bool reachedFirst = !stations.empty() && x >= stations.front().x;
    bool spinnerShown = false;
    int i = 0;
    for (const storage::stations::elem& station : stations) {
        char mark = '|';
        // The first station beyond the train gets the spinner. With stations at 1000, 5000 and
        // 9000 and the train at 6000 that is the third; past 9000 there is none. The spinner wins
        // over ">" when the same row is selected.
        if (reachedFirst && !spinnerShown && station.x > x) {
            mark = CMainScreen::spinnerGlyph(kSpinnerStep);
            spinnerShown = true;
        } else if (_selected == i + 1) {
            mark = '>';
        }
        // Short names are padded to the full width, which keeps the marks and times in one column.
        text += util::alignText(_shortNames[static_cast<std::size_t>(i)], kNameWidth, util::Align::Left);
        text += mark;
        text += rowText(station);
        ++i;
    }
    return text;
}

// More than a text: in the received view it also refreshes _receivedNumber and _received for the
// rows of this paint.
std::string CScheduleScr::headerText() {
    switch (_view) {
        case View::Received: {
            if (!hasTimetableSource()) return noModemText();
            _receivedNumber = receivedScheduleNumber();
            // With number 0 the entries of an earlier paint stay in _received, so readers must
            // test the number as well as the vector.
            if (_receivedNumber != 0) _received = groundlink::getSchedule();
            if (_receivedNumber == 0 || _received.empty()) return str("График не получен\n"_cp);
            // The timetable waits while its number differs from the executed one. On a slave,
            // which does not confirm timetables here, it is never shown as waiting.
            const bool waiting = !rt::isSlave() && _receivedNumber != executedScheduleNumber();
            return str(waiting ? "График ожид применения:\n "_cp : "График применен:\n "_cp) +
                   os::dateTimeToShortString(groundlink::scheduleReceiveTime()) + "\n";
        }
        case View::Executed: {
            int source = 0;
            executedSchedule(source);
            return str(source == data_loader::FromDatabase ? "База данных:\n"_cp : "Выполняется график:\n"_cp);
        }
        case View::Passing:
            return str("Время проследования:\n"_cp);
    }
    return str("Расписание: \n"_cp);
}

std::optional<groundlink::ScheduleEntry> CScheduleScr::findScheduleEntryByCode(
    const std::vector<groundlink::ScheduleEntry>& entries, std::int32_t code) {
    // The entry's last digit is its check digit and is cut off before comparing: 123456 matches
    // the code 12345. If several entries match, the first one is taken.
    for (const groundlink::ScheduleEntry& e : entries)
        if (e.code / kCheckDigitDivisor == code) return e;
    return std::nullopt;
}

std::string CScheduleScr::receivedTimes(const std::vector<groundlink::ScheduleEntry>& received,
                                        std::int32_t stationCode) {
    // The route's code loses its last three digits to become comparable: 12345678 gives 12345,
    // which finds the entry 123456. A station missing from the received timetable shows dashes.
    const std::optional<groundlink::ScheduleEntry> e =
        findScheduleEntryByCode(received, stationCode / kRouteCodeDivisor);
    if (!e) return noTimeField();
    // Equal times mean passing without a stop, so a single time is shown.
    if (e->arrival == e->departure) return timeField(hoursMinutes(e->departure));
    return stopField(e->arrival, e->departure);
}

std::string CScheduleScr::rowText(const storage::stations::elem& station) {
    switch (_view) {
        case View::Received:
            if (!hasTimetableSource()) return noModemText();
            // Relies on what headerText loaded in this paint and does not ask the receiver for the
            // timetable again.
            if (_receivedNumber == 0 || _received.empty()) return noTimeField();
            return receivedTimes(_received, station.ECP);
        case View::Executed: {
            int source = 0;
            executedSchedule(source);
            // Executed times are offsets and need the route start added, unlike the received and
            // the actual times, which are shown as they are. A start of 36000 with both offsets at
            // 1800 gives 10:30.
            const double start = storage::getDepartureFromFirstStation();
            const double a = station.timeArrival, d = station.timeDeparture;
            // Two zeros mean that a timetable from another source gave this station no time. For
            // the database they count as real offsets and show the start itself.
            if (a == 0.0 && d == 0.0 && source != data_loader::FromDatabase) return noTimeField();
            if (a == d) return timeField(hoursMinutes(start + d));
            return stopField(start + a, start + d);
        }
        case View::Passing:
            // Zero means that no passing has been recorded for the station.
            if (station.timeReal == 0.0) return noTimeField();
            return timeField(hoursMinutes(station.timeReal));
    }
    return "\n";
}

// ---- the four windows ----

CScheduleGraphScr::CScheduleGraphScr(std::string_view title, std::string_view header) : CScheduleScr(title, header) {
    setView(View::Received);
}

// Enter goes round from received to executed to passing and back to received; Back returns to
// received at once. The base window's handler is called directly because the selection has already
// been moved here.
bool CScheduleGraphScr::MsgKey(UserInterface& ui, Key key) {
    moveSelection(key);
    if (key == Key::Enter) {
        switch (view()) {
            case View::Received:
                setView(View::Executed);
                break;
            case View::Executed:
                setView(View::Passing);
                break;
            case View::Passing:
                setView(View::Received);
                break;
        }
    } else if (key == Key::Back) {
        setView(View::Received);
    }
    return CUITextWindow::MsgKey(ui, key);
}

// The title is formed again at each call, so it follows the arrival of a timetable whichever view
// is open.
std::string CScheduleGraphScr::getTitle() {
    return CUIScreen::getTitle() + str(receivedScheduleNumber() != 0 ? "  (Есть)"_cp : "   (Нет)"_cp);
}

CSchedulePassTimeScr::CSchedulePassTimeScr(std::string_view title, std::string_view header)
    : CScheduleScr(title, header) {
    setView(View::Passing);
}

// Enter alternates between passing and executed times; the received view cannot be reached from
// this window.
bool CSchedulePassTimeScr::MsgKey(UserInterface& ui, Key key) {
    return alternatingKeys(ui, key, View::Passing);
}

CScheduleExecScr::CScheduleExecScr(std::string_view title, std::string_view header) : CScheduleScr(title, header) {
    setView(View::Executed);
}

// The same alternation, but Back returns to the executed times.
bool CScheduleExecScr::MsgKey(UserInterface& ui, Key key) {
    return alternatingKeys(ui, key, View::Executed);
}

CScheduleConfirmScr::CScheduleConfirmScr(std::string_view title, std::string_view header)
    : CScheduleGraphScr(title, header) {}

// Besides giving the title it sets _state, on which the key handler and the prompt depend. On a
// slave it returns before touching the state, so the title cannot put a slave into waiting for
// confirmation.
std::string CScheduleConfirmScr::getTitle() {
    if (rt::isSlave()) return CUIScreen::getTitle();
    const std::uint8_t received = receivedScheduleNumber();
    // Tested before the comparison below: with nothing received and an executed number of 0, the
    // two would be equal and the window would report a timetable as applied.
    if (received == 0) {
        _state = State::NoneReceived;
        return str("Графика нет..."_cp);
    }
    if (received == executedScheduleNumber()) {
        _state = State::Applied;
        return str("График применен..."_cp);
    }
    _state = State::WaitsForConfirmation;
    return str("График подтверди..."_cp);
}

// Passes keys straight to CUITextWindow, so Enter, Back and the arrows neither change the view nor
// move the selection, and the window stays on the received timetable set by its base constructor.
bool CScheduleConfirmScr::MsgKey(UserInterface& ui, Key key) {
    if (_state == State::WaitsForConfirmation && key == Key::Digit1) {
        // The acceptance shows its own outcome; a refusal keeps the timetable waiting here.
        if (storage::tryToLoadSchedule(str("Ручное подтвержд графика"_cp), false) == storage::kSchedOk) {
            // A timetable that the train cannot keep must not drive it.
            if (!controller::checkNext()) {
                // The switch-off is followed by writing the settings, so that it is kept and not
                // just in force for now.
                controller::setScheduleEnabled(false);
                controller::writeSettings();
            }
            // Set at once, without waiting for the next title, so that a second press of 1 does
            // not load the timetable again.
            _state = State::Applied;
        }
    }
    return CUITextWindow::MsgKey(ui, key);
}

std::string CScheduleConfirmScr::getText() {
    const std::string view = CScheduleScr::getText();
    // The prompt depends on the same state as the key, so it is offered just while key 1 would
    // act.
    if (_state != State::WaitsForConfirmation) return view;
    return std::string(1, static_cast<char>(kDigitGlyph0 + 1)) + str(" Применить\n"_cp) + view;
}

// ---- the menu entries ----

namespace entry {

// These functions build the windows for the menu and hand their ownership to the caller. The title
// comes from the menu's spec, while the header is fixed here for each window.
std::unique_ptr<CUIScreen> scheduleGraphScr(const ScreenSpec& spec) {
    return std::make_unique<CScheduleGraphScr>(spec.title, "График"_cp);
}
std::unique_ptr<CUIScreen> schedulePassTimeScr(const ScreenSpec& spec) {
    return std::make_unique<CSchedulePassTimeScr>(spec.title, "Время проследов"_cp);
}
std::unique_ptr<CUIScreen> scheduleExecScr(const ScreenSpec& spec) {
    return std::make_unique<CScheduleExecScr>(spec.title, "Выполняемое"_cp);
}
std::unique_ptr<CUIScreen> scheduleConfirmScr(const ScreenSpec& spec) {
    return std::make_unique<CScheduleConfirmScr>(spec.title, "График"_cp);
}

}  // namespace entry

}  // namespace ui
