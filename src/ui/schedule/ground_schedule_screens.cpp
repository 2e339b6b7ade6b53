/*
 * Composes the texts that tell the driver where the executed timetable came from and what became
 * of the one sent by the server. The modem's two sides and the timetable receiver supply numbers,
 * status codes and station lists, which are first converted to common rows and then formatted by
 * shared helpers. The first two screens query everything while building their text; the server
 * screen copies the data into its fields in _refresh and then picks sections by page. A slave unit
 * gets shorter texts throughout, and a missing ground link replaces the data with a notice.
 */
#include "ui/schedule/ground_schedule_screens.h"

#include <memory>
#include <sstream>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "groundlink/modem/in_device.h"
#include "groundlink/modem/lork_io_device.h"
#include "groundlink/modem/out_device.h"
#include "groundlink/timetable/sim_schedule.h"
#include "kernel/time/calendar.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/text.h"
#include "storage/loading/schedule_acceptance.h"
#include "storage/loading/timetable.h"
#include "ui/core/keys.h"
#include "ui/core/user_interface.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

using groundlink::InDevice;
using groundlink::OutDevice;
using groundlink::SimSchedule;

constexpr std::uint8_t kFullServiceBit = 0x20;
/// Reasons of `controller::isScheduleFit` for a timetable that does not fit.
constexpr std::int32_t kStationsTooFar = 1;
constexpr std::int32_t kWrongTimes = 2;
/// `InDevice::scheduleStatus`: what the modem's search of the server found.
constexpr std::uint8_t kSearchNotFound = 4;
constexpr std::uint8_t kSearching = 6;
// Both searching codes lead to the same message.
constexpr std::uint8_t kSearchingToo = 7;
constexpr std::uint8_t kNotRegistered = 36;
constexpr std::uint8_t kWrongDeviceTime = 40;
/// Reception status codes: a list under way, and the refusals for the timetable's stations.
constexpr std::uint8_t kStatusReceiving = 2;
constexpr std::uint8_t kStatusNotOnRoute = 18;
constexpr std::uint8_t kStatusOppositeDirection = 22;
/// A radio timetable restored from its file at the route's construction.
constexpr std::uint8_t kStatusRestored = 26;
// Page 1 of the server screen is the summary, page 2 the arrival times and page 3 the departure
// times.
constexpr int kPages = 3;
constexpr std::size_t kShortName = 7;
constexpr std::size_t kTimesName = 11;
constexpr std::size_t kErrorTimesName = 13;
constexpr std::size_t kCountWidth = 3;
constexpr std::size_t kStationCodeWidth = 6;
constexpr std::size_t kTimeWidth = 5;

std::string str(std::string_view text) {
    return std::string(text);
}

std::string keyGlyph(int digit) {
    // Relies on the digit glyphs having consecutive codes, so digit must lie between 0 and 9.
    return std::string(1, static_cast<char>(kDigitGlyph0 + digit));
}

std::string noGroundLinkText() {
    return str("Автодиспетчера нет\n"_cp);
}

/// hh:mm of seconds of the day, rounded to the minute, the hours taken modulo 24.
std::string hhmm(double seconds) {
    return util::signedTimeToString(seconds, 0, false, false, true);
}

std::string left(std::string_view text, std::size_t width) {
    // The cut comes before the padding, so a long name cannot push the columns after it to the
    // right. It counts bytes, which equal characters in a one-byte encoding such as CP1251:
    // "Сортировочная" cut to 7 is "Сортиро".
    return util::alignText(text.substr(0, width), width, util::Align::Left);
}
std::string right(int number, std::size_t width) {
    return util::alignText(std::to_string(number), width, util::Align::Right);
}

/// The modem's two sides and the timetable receiver: all three, or the ground link counts as absent.
struct GroundLink {
    // The pointers are fetched when the object is created, so a new GroundLink is needed whenever
    // the presence of the link is to be checked again.
    InDevice* in = driver::LorkIODevice::in();
    OutDevice* out = driver::LorkIODevice::out();
    SimSchedule* receiver = SimSchedule::instance();
    bool complete() const { return in && out && receiver; }
};

/// The number of the last timetable received from the server (0 none), rejected ones included, and the reception
/// status code.
std::uint8_t requestNumber(OutDevice& out, std::uint8_t& status) {
    // The call has two results: the number is returned and status is filled through the reference.
    return out.getSchedAnswer(status);
}
/// The number of the timetable last received correctly ("ID_SCHEDULE"; 0 none).
std::uint8_t receivedNumber(OutDevice& out) {
    return out.getSchedRequestId();
}
bool isRequestRunning(OutDevice& out) {
    // Other request bits may be set at the same time, so only the schedule bit is tested.
    return (out.hasRequest() & groundlink::kRequestSchedule) != 0;
}

/// The executed timetable's source and number.
struct Executed {
    int source = 0;
    int number = 0;
};
Executed executed() {
    Executed e;
    // The source comes back through the reference and the number as the return value, both from
    // one call.
    e.number = data_loader::getScheduleSource(e.source);
    return e;
}

// The two overloads bring stations from the radio and from the file into the same row type, in
// their original order, so the formatting helpers need not know the source. The received flag of a
// row really means that the station was found on the route.
std::vector<ScheduleRow> rowsOf(const std::vector<groundlink::SchedStation>& stations) {
    std::vector<ScheduleRow> rows;
    rows.reserve(stations.size());
    for (const groundlink::SchedStation& s : stations)
        rows.push_back({static_cast<std::int32_t>(s.esr), s.onRoute, s.arrival, s.departure,
                        static_cast<std::int32_t>(s.stationId)});
    return rows;
}
std::vector<ScheduleRow> rowsOf(const std::vector<data_loader::RestoredStation>& stations) {
    std::vector<ScheduleRow> rows;
    rows.reserve(stations.size());
    for (const data_loader::RestoredStation& s : stations)
        rows.push_back({s.ECP, s.found, s.arrival, s.departure, s.stationId});
    return rows;
}

/// The accepted timetable with its station count and whether stations with equal times came.
struct Received {
    std::vector<ScheduleRow> rows;
    int stations = 0;
    bool sameTimes = false;
};
Received accepted(const SimSchedule& receiver) {
    std::vector<groundlink::SchedStation> list;
    groundlink::SchedFrameCounters counters;
    std::uint8_t twoParks = 0;
    receiver.getSchedule(list, counters, twoParks);
    // The station count is taken from the receiver's counters and not from the size of the list,
    // so the two need not agree.
    return {rowsOf(list), counters.stations, twoParks != 0};
}

struct Restored {
    std::vector<ScheduleRow> rows;
    int stations = 0;
};
Restored restored() {
    data_loader::RestoredSummary summary{};
    const std::vector<data_loader::RestoredStation> list = data_loader::getRestoredStations(summary);
    // Here too the count comes from the summary, apart from the number of rows returned.
    return {rowsOf(list), summary[4]};
}

/// "Последнее получ." and what became of the last request; `blank` is the non-slave wording's trailing blank.
std::string lastReceptionText(OutDevice& out, std::string_view blank) {
    // The checks run from the strongest statement to the weakest: a running request hides the
    // previous result, number 0 means nothing was sent, and an applied timetable reads as correct
    // whatever its status code. Only then is the code itself put into words. An applied timetable
    // 5 gives "Последнее получ.N5" and " верное" below it.
    std::uint8_t status = 0;
    const std::uint8_t n = requestNumber(out, status);
    std::string text = str("Последнее получ."_cp);
    if (isRequestRunning(out)) return text + "\n" + str("Идет запрос расп."_cp) + str(blank) + "\n";
    if (n == 0) return text + "\n" + str("Не передавалось"_cp) + str(blank) + "\n";
    text += "N" + std::to_string(n) + "\n";
    if (out.isSchedApplied()) return text + str(" верное"_cp) + str(blank) + "\n";
    return text + scheduleStatusText(status);
}

/// Station code, received mark and both times of each row.
std::string entryRows(const std::vector<ScheduleRow>& rows) {
    // Every row is printed, and the sign after the code tells whether the station was found. The
    // other row helpers leave out stations that were not found.
    std::string text;
    for (const ScheduleRow& r : rows)
        text += util::alignText(std::to_string(r.code), kStationCodeWidth, util::Align::Left) +
                (r.received ? "+" : "-") + " " + hhmm(r.arrival) + " " + hhmm(r.departure) + "\n";
    return text;
}

/// The received timetable itself, when there is one, with the note that it is not the executed one.
std::string receivedPart(const SimSchedule& receiver, int r, int executedNumber, bool slave) {
    std::string text = str("Верное расп.N"_cp) + std::to_string(r) + ": \n" +
                       str(slave ? "Получено успешно \n"_cp : "Получено успешно\n"_cp);
    // When the numbers differ, the timetable was received but is not the one being executed, so
    // the last acceptance error is shown as the reason.
    if (r != executedNumber) text += str("Не загружено: "_cp) + std::to_string(storage::lastAcceptanceError()) + "\n";
    const Received list = accepted(receiver);
    // This note comes before the test for an empty list and so appears even when there are no
    // rows.
    if (list.sameTimes) text += str("Одинак.время станц. \n"_cp);
    if (list.rows.empty()) return text + str("Данных нет \n"_cp);
    if (!slave) text += str("Найд."_cp) + std::to_string(list.stations) + str("Получ./Всего \n"_cp);
    return text + str(slave ? "Станции: приб. отпр.\n"_cp : "Станции: приб. отпр. \n"_cp) + entryRows(list.rows);
}

/// "Верное расписание:" and the state of the request when nothing was received.
std::string nothingReceivedPart(OutDevice& out, bool slave) {
    std::uint8_t status = 0;
    // The status is looked at only when a number exists; with number 0 the text says that nothing
    // was sent.
    const std::uint8_t n = requestNumber(out, status);
    std::string text = str("Верное расписание: \n"_cp);
    if (n == 0) return text + str("Не передавалось \n"_cp);
    if (status == kStatusReceiving) return text + str(slave ? "Получение данных \n"_cp : "Получение данных  \n"_cp);
    return text + str("Статус получения:"_cp) + std::to_string(status) + "\n";
}

}  // namespace

// Turns a reception status into complete lines. Named codes are matched first, and only the rest
// are tried as frame numbers, so a named code that lies inside a frame range keeps its own
// wording.
std::string scheduleStatusText(std::uint8_t code) {
    using A = SimSchedule::Answer;
    switch (code) {
        case A::kAccepted:
            return str("верное\n"_cp);
        case A::kReceiving:
            return str("прием данных\n"_cp);
        case A::kNoStationAfterCut:
        case A::kNumbersDiffer:
        case A::kListsDiffer:
            // These three faults share one wording, so the code is added to tell them apart.
            return str("ош. данных: "_cp) + std::to_string(code) + "\n";
        case A::kAlreadyAccepted:
            return str("Получено расп. с \nошибкой в номере\n"_cp);
        case A::kNotOnRoute:
            return str("Получено расп. \nне совпад.с маршрутом\n"_cp);
        case A::kOutOfSequence:
            return str("Станции в расп. \nполучены не последов.\n"_cp);
        case A::kOppositeDirection:
            // Gives no text at all, not even a line end. CServerScheduleScr words this refusal
            // itself in its error sections.
            return {};
        case A::kWaitsAutoOff:
            return str("Ожидание станции \nдля загрузки\n"_cp);
        case A::kAlreadyStored:
            return str("совпадает с верным\n"_cp);
        case kStatusRestored:
            return str("восстановлено\n"_cp);
        case A::kOnSlave:
            return str("на Ведомом расп.\nне используется\n"_cp);
        default:
            break;
    }
    // The frame answers: 100 + the index of an arrival frame, 200 + that of a departure frame.
    if (code > 100 && code < 190) return str("Прием расп.прибытия\n станций: "_cp) + std::to_string(code - 100) + "\n";
    // Both bounds are exclusive: 205 reads as 5 stations, while 200 and 255 go on to the plain
    // status line.
    if (code > 200 && code < 255)
        return str("Прием расп.отправления\n станций: "_cp) + std::to_string(code - 200) + "\n";
    return str("Последн. статус:"_cp) + std::to_string(code) + "\n";
}

// ---- "Расписание" ----

CAsoupScheduleScr::CAsoupScheduleScr(std::string_view title, std::uint8_t mask)
    : CUITextWindow(title, "Расписание"_cp, true, mask) {}

// Digits 1 and 2 work on every unit, 3 and 4 only on one that is not a slave. Whatever happens
// here, the key also goes to the base window, whose answer is returned.
bool CAsoupScheduleScr::MsgKey(UserInterface& ui, Key key) {
    if (key == Key::Digit1 || key == Key::Digit2) {
        setPendingKey(key);
    } else if (!rt::isSlave()) {
        // This digit acts at once, while the others are only stored as the pending key.
        if (key == Key::Digit3) switchSchedule(true);
        // Digit 4 is kept for the framework; no screen is bound to it.
        if (key == Key::Digit4) setPendingKey(key);
    }
    return CUITextWindow::MsgKey(ui, key);
}

std::string CAsoupScheduleScr::getText() {
    const GroundLink link;
    if (!link.complete()) return noGroundLinkText();
    const Executed e = executed();
    std::string text = str("Расписание:\n"_cp) + keyGlyph(1) + str(" Выполняемое...\n"_cp) + "  " +
                       str(e.source == data_loader::FromDatabase ? "По ББД"_cp : "От сервера"_cp) + "  " +
                       str(controller::isScheduleEnabled() ? " Вкл."_cp : "Выкл."_cp) + "\n" + keyGlyph(2) +
                       str(" От сервера...\n"_cp);
    // A timetable restored from file ends the text here, so neither the fit check nor the modem's
    // search status is shown for it.
    if (e.source == data_loader::RestoredFromRadio) return text + "  " + str("Восстановлено\n"_cp);
    if (receivedNumber(*link.out) != 0) {
        std::int32_t reason = 0;
        // The reason matters only for a timetable that does not fit. Here reason 1 reads as
        // stations too far away and any other value as wrong times.
        if (controller::isScheduleFit(reason))
            text += str("  Получено Годно\n"_cp);
        else
            text += str(reason == kStationsTooFar ? "Получено Далек.ст.\n"_cp : "Получено Неверн.вр\n"_cp);
        std::ostringstream time;
        os::dateTimeToString(time, link.receiver->getAcceptTime());
        return text + time.str() + "\n";
    }
    // Reached only when no timetable has been received correctly, so the modem's search status
    // explains why. Codes without a case read as not received.
    switch (link.in->scheduleStatus()) {
        case kSearchNotFound:
            return text + str("  расп. не найдено\n"_cp);
        case kSearching:
        case kSearchingToo:
            return text + str("  идет поиск расп.\n"_cp);
        case kNotRegistered:
            return text + str("  Локомот. не зарег.\n"_cp);
        case kWrongDeviceTime:
            return text + str("  Неверное время БР\n"_cp);
        default:
            return text + str("  Не получено\n"_cp);
    }
}

// ---- "График" of "Другие данные" ----

CAsoupScheduleStateScr::CAsoupScheduleStateScr(std::string_view title, std::uint8_t mask)
    : CUITextWindow(title, "Расписание"_cp, true, mask) {}

std::string CAsoupScheduleStateScr::getText() {
    // Only the output side and the receiver are read here.
    OutDevice* out = driver::LorkIODevice::out();
    const SimSchedule* receiver = SimSchedule::instance();
    if (!out || !receiver) return noGroundLinkText();
    const Executed e = executed();
    const int r = receivedNumber(*out);

    // The slave branch returns before the source is examined, so a slave shows only the last
    // reception and the received list.
    if (rt::isSlave()) {
        std::string text = str("На ведомом расп.\n не используется\n"_cp) + lastReceptionText(*out, "");
        if (r == 0) return text + nothingReceivedPart(*out, true);
        return text + receivedPart(*receiver, r, e.number, true);
    }

    std::string text;
    // A source without a case adds no line; the rest of the text follows all the same.
    switch (e.source) {
        case data_loader::FromDatabase:
            text += str("Загружено из БД \n"_cp);
            break;
        case data_loader::FromModem:
            text += str("Загруж.N"_cp) + std::to_string(e.number) + str("из модема \n"_cp);
            break;
        case data_loader::RestoredFromRadio:
            text += str("Загруж.N"_cp) + std::to_string(e.number) + str(" из файла \n"_cp);
            break;
        default:
            break;
    }
    // The fit and the on or off state are given only for timetables that did not come from the
    // database.
    if (e.source != data_loader::FromDatabase) {
        std::int32_t reason = 0;
        // Unlike the "Расписание" screen, this one names only the two known reasons and adds
        // nothing for another value.
        if (controller::isScheduleFit(reason))
            text += str("Годно, "_cp) + str(controller::isScheduleEnabled() ? "Включено"_cp : "Выключено"_cp) + "\n";
        else if (reason == kStationsTooFar)
            text += str("далекие станции\n"_cp);
        else if (reason == kWrongTimes)
            text += str("неверное время\n"_cp);
    }
    text += lastReceptionText(*out, " ");
    text += r == 0 ? nothingReceivedPart(*out, false) : receivedPart(*receiver, r, e.number, false);

    // The restored list goes after the reception texts because it describes the executed
    // timetable, while they describe what the server sent.
    if (e.source == data_loader::RestoredFromRadio) {
        text += str("Восстановл.расп.N"_cp) + std::to_string(e.number) + "\n";
        const Restored list = restored();
        if (list.rows.empty()) return text + str("Данных нет\n"_cp);
        text += str("Всего станций: "_cp) + std::to_string(list.stations) + "\n";
        // Only stations found on the route are printed, each with its name on one line and the
        // times on the next, so there may be fewer entries than the total above.
        for (const ScheduleRow& row : list.rows)
            if (row.received)
                text += storage::getStationNameById(row.stationId) + "\n" + "   " +
                        util::alignText(hhmm(row.arrival), kTimeWidth, util::Align::Left) + "-" +
                        util::alignText(hhmm(row.departure), kTimeWidth, util::Align::Left) + "\n";
    }
    return text;
}

// ---- the server's "График" ----

CServerScheduleScr::CServerScheduleScr(std::string_view title, std::uint8_t mask)
    : CUITextWindow(title, "Расписание"_cp, true, mask) {}

bool CServerScheduleScr::MsgKey(UserInterface& ui, Key key) {
    // Enter steps through 1, 2, 3 and back to 1. The key still reaches the base window afterwards.
    if (key == Key::Enter) _page = _page >= kPages ? 1 : _page + 1;
    return CUITextWindow::MsgKey(ui, key);
}

// Copies the modem's state into the fields that the section methods read. It uses both pointers
// without testing them, so it may run only after GroundLink has been found complete, as getText
// does.
void CServerScheduleScr::_refresh() {
    OutDevice* out = driver::LorkIODevice::out();
    const SimSchedule* receiver = SimSchedule::instance();
    _receivedNumber = receivedNumber(*out);
    _requestNumber = requestNumber(*out, _status);
    // With number 0 the old rows stay in _received. This does no harm because getText and
    // _stateText look at _receivedNumber before they use them.
    if (_receivedNumber != 0) {
        Received list = accepted(*receiver);
        _received = std::move(list.rows);
        _receivedStations = list.stations;
        _sameTimes = list.sameTimes;
    }
    // Only these two refusals concern the stations themselves, so only for them is the rejected
    // list fetched and shown.
    _rejectedKind = _status == kStatusNotOnRoute || _status == kStatusOppositeDirection;
    _oppositeDirection = _status == kStatusOppositeDirection;
    if (_rejectedKind) {
        std::vector<groundlink::SchedStation> list;
        receiver->getReceivedSchedule(list, _notFoundCount);
        _rejected = rowsOf(list);
    }
    if (executed().source == data_loader::RestoredFromRadio) _restored = restored().rows;
}

std::string CServerScheduleScr::getText() {
    std::string text = str("Расп. от сервера:\n"_cp);
    // Both sides of the modem are read below: either missing counts as no ground link.
    if (!GroundLink{}.complete()) return text + noGroundLinkText();
    // Must come before any section is built, since the sections read the numbers, status and rows
    // set here.
    _refresh();
    const bool slave = rt::isSlave();
    const Executed e = executed();
    const bool restoredSource = e.source == data_loader::RestoredFromRadio;

    // A correct timetable whose number differs from the executed one is still waiting to be taken
    // over, for example 5 received while 4 is executed. The shunting mode decides which wording
    // tells the driver what it waits for.
    if (!slave && _receivedNumber != 0 && _receivedNumber != e.number)
        text += str(controller::isShuntingMode() ? "Для обновл.вып.расп. \nвыключите маневров\n"_cp
                                                 : "Ожидание станции \nдля обновления расп.\n"_cp);
    if (_page == 1) {
        text += _stateText();
        // A slave is left out because _stateText already includes the summary for it when the
        // service bit is set; without this test the list would appear twice.
        if (!slave && _receivedNumber != 0) text += _receivedSummary();
        if (restoredSource) text += _restoredSummary();
        // A rejected timetable is described only while no correct one is held.
        if (_receivedNumber == 0 && _rejectedKind) text += _errorSummary();
        return text;
    }
    // Every page other than 1 shows times; only the last page switches them from arrival to
    // departure.
    const bool departures = _page == kPages;
    text += _receivedNumber != 0 ? _receivedTimes(departures) : _requestStateText();
    if (restoredSource) text += _restoredTimes(departures);
    if (_receivedNumber == 0 && _rejectedKind) text += _errorTimes(departures);
    return text;
}

std::string CServerScheduleScr::_stateText() const {
    if (rt::isSlave()) {
        std::string text = str("На ведомом расп. \nне используется\n"_cp);
        // On a slave the details appear only when the mode has this bit; otherwise the two-line
        // notice is all.
        if ((UserInterface::getMode() & kFullServiceBit) != 0)
            text += _receivedNumber != 0 ? _receivedSummary() : _requestStateText();
        return text;
    }
    // For a database source the text is either the success line or the state of the request. Any
    // other source gives an empty string, and the page is filled by the sections that follow.
    if (executed().source == data_loader::FromDatabase)
        return _receivedNumber == 0 ? _requestStateText() : str("Получено успешно\n"_cp);
    return {};
}

std::string CServerScheduleScr::_requestStateText() const {
    if (_requestNumber != 0) return scheduleStatusText(_status);
    // With no number to report, the input side's own text explains the state. The pointer is
    // fetched and tested again here, so this method does not rely on the check in getText.
    InDevice* in = driver::LorkIODevice::in();
    return str("Не передавалось\n"_cp) + (in ? in->scheduleText() : std::string()) + "\n";
}

namespace {

/// Name, arrival and departure of each found row, the name cut to 7.
std::string summaryRows(const std::vector<ScheduleRow>& rows) {
    // A line has 7 characters of name, a bar, 5 of arrival, a dash and 5 of departure, 19 in all.
    std::string text;
    for (const ScheduleRow& r : rows)
        if (r.received)
            text += left(storage::getStationNameById(r.stationId), kShortName) + "|" + hhmm(r.arrival) + "-" +
                    hhmm(r.departure) + "\n";
    return text;
}

/// Name and one time of each found row, the name cut to 11.
std::string timeRows(const std::vector<ScheduleRow>& rows, bool departures) {
    // With a single time per line there is room for a longer name: 11 characters, a bar with a
    // blank, and 5 for the time make 18.
    std::string text;
    for (const ScheduleRow& r : rows)
        if (r.received)
            text += left(storage::getStationNameById(r.stationId), kTimesName) + "| " +
                    hhmm(departures ? r.departure : r.arrival) + "\n";
    return text;
}

/// A rejected row's name: by id for a found station of a timetable against the route, else by code.
/// @param fallback  what stands for a name that is not known
std::string rejectedName(const ScheduleRow& r, bool opposite, const std::string& fallback) {
    // For the opposite direction the id is used only if the station was found. Otherwise the name
    // is looked up by station code, and an empty answer counts as unknown.
    if (opposite) return r.received ? storage::getStationNameById(r.stationId) : fallback;
    const std::string name = storage::getStationNameByCode(r.code);
    return name.empty() ? fallback : name;
}

}  // namespace

std::string CServerScheduleScr::_receivedSummary() const {
    if (_received.empty()) return str("Данных нет\n"_cp);
    std::string text;
    if (_sameTimes) text += str("Одинак.время станций\n"_cp);
    // This total comes from the receiver's counters, while the rows below skip stations that were
    // not found, so it can exceed the number of lines.
    text += str("Всего станций: "_cp) + right(_receivedStations, kCountWidth) + "\n";
    return text + summaryRows(_received);
}

std::string CServerScheduleScr::_restoredSummary() const {
    if (_restored.empty()) return str("Восстановленого нет\n"_cp);
    // Here the total is the number of restored rows, including those that summaryRows leaves out.
    return str("Восстановлено \nвсего станций: "_cp) + right(static_cast<int>(_restored.size()), kCountWidth) + "\n" +
           summaryRows(_restored);
}

std::string CServerScheduleScr::_errorSummary() const {
    std::string text = _oppositeDirection
                           ? str("Получено расп. на \nпротивоположн.напр. \n"_cp)
                           : str("не найдено"_cp) + right(_notFoundCount, kCountWidth) + str(" станций\n"_cp);
    // The summary puts this mark in place of an unknown name, whereas _errorTimes shows the
    // station code instead.
    const std::string unknown = "??????";
    for (const ScheduleRow& r : _rejected)
        text += left(rejectedName(r, _oppositeDirection, unknown), kShortName) + "|" + hhmm(r.arrival) + "-" +
                hhmm(r.departure) + "\n";
    return text;
}

std::string CServerScheduleScr::_receivedTimes(bool departures) const {
    if (_received.empty()) return str("Верно пришедшего нет\n"_cp);
    // The same flag picks the heading and the time column, so the two cannot disagree.
    return str("Время"_cp) + str(departures ? " отправления:\n"_cp : " прибытия:\n"_cp) +
           timeRows(_received, departures);
}

std::string CServerScheduleScr::_restoredTimes(bool departures) const {
    if (_restored.empty()) return str("Восстановленого нет\n"_cp);
    return str("Восстановлено: \nСтанции:"_cp) + str(departures ? "отправление\n"_cp : " прибытие\n"_cp) +
           timeRows(_restored, departures);
}

std::string CServerScheduleScr::_errorTimes(bool departures) const {
    // The word "cтанции" of both headings starts with a Latin "c", as the display has always shown it.
    std::string text =
        str(_oppositeDirection ? "Получено расп. с \nпротивоположн.напр.\ncтанции:"_cp : "Не найдены cтанции:\n"_cp) +
        str(departures ? "отправление\n"_cp : " прибытие\n"_cp);
    // Rejected rows are printed without a filter, because the stations that were not found are
    // what the driver needs to see. The wider name column of 13 plus the bar and the time again
    // fills 19 characters.
    for (const ScheduleRow& r : _rejected)
        text += left(rejectedName(r, _oppositeDirection, std::to_string(r.code)), kErrorTimesName) + "|" +
                hhmm(departures ? r.departure : r.arrival) + "\n";
    return text;
}

// ---- the menu entries ----

namespace entry {

// The three builders pass the mask on with the title, and each window hands it to its base class
// together with its own heading.
std::unique_ptr<CUIScreen> asoupScheduleScr(const ScreenSpec& spec) {
    return std::make_unique<CAsoupScheduleScr>(spec.title, spec.mask);
}
std::unique_ptr<CUIScreen> asoupScheduleStateScr(const ScreenSpec& spec) {
    return std::make_unique<CAsoupScheduleStateScr>(spec.title, spec.mask);
}
std::unique_ptr<CUIScreen> serverScheduleScr(const ScreenSpec& spec) {
    return std::make_unique<CServerScheduleScr>(spec.title, spec.mask);
}

}  // namespace entry

}  // namespace ui
