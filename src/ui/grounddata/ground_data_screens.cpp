/*
 * Builds the texts of the ground-data screens and turns their digit keys into modem requests, view
 * changes and decisions on a received composition. A screen's getText() reads the modem devices,
 * the SIM data stores and the controller state afresh. Several screens also keep what they read in
 * member flags, and their MsgKey() acts on these, so a key press works on the state of the last
 * paint unless the handler asks the device again. After its own work each key handler passes the
 * key, possibly replaced, to CUITextWindow::MsgKey. The composition path runs from the received
 * record through the confirmation screen into the train model, then to the speed limits and
 * braking curves.
 */
#include "ui/grounddata/ground_data_screens.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "groundlink/modem/lork_io_device.h"
#include "groundlink/train_data/train_sim.h"
#include "integrator/train/train.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/calendar.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "ui/core/keys.h"
#include "ui/grounddata/ground_sources.h"
#include "ui/menus/entries.h"
#include "ui/train/train_changes.h"

namespace ui {

using namespace grounddata;

namespace {

/// The request bits of the output side and the modem's reception kinds.
constexpr std::uint8_t kScheduleBit = groundlink::kRequestSchedule;
constexpr std::uint8_t kDriverBit = groundlink::kRequestDriver;
constexpr std::uint8_t kTrainBit = groundlink::kRequestTrain;
constexpr std::uint8_t kLimitsBit = groundlink::kRequestLimits;
constexpr std::uint8_t kTestBit = groundlink::kRequestTest;
/// Frames of each list of the reception test's timetable.
constexpr int kTestFrames = 8;

/// The data flags of the output side, in its order.
enum DataFlag { kFlagSchedule, kFlagDriver, kFlagTrainInfo, kFlagCoaches, kFlagLimits };

/// Train-data states the confirmation screen knows by name.
enum TrainDataState : int {
    // These values are exchanged with the controller through getTrainDataState() and
    // setTrainDataState(), so they cannot be renumbered here alone. States without a name here,
    // such as 7, fall into the default branch of refreshTitle().
    kWaitsLoad = 1,
    kWaitsConfirmation = 2,
    kCancelled = 3,
    kTaken = 4,
    kLoadTaken = 5,
    kNothingReceived = 6,
    kRestored = 9,
};

/// Events of the train-data event server that the screens raise.
constexpr int kTakeOverLoading = 24;
// Opened and left form a pair: getText() of the confirmation screen raises the first on its first
// paint, and the Back branch of its MsgKey() raises the second.
constexpr int kConfirmationOpened = 26;
constexpr int kConfirmationLeft = 27;

// The result is indexed with DataFlag, whose order must match the one getRequestIds() writes. The
// array starts zeroed, so an entry that is not written reads as "not received".
std::array<std::uint8_t, 5> dataFlags(groundlink::OutDevice& out) {
    std::array<std::uint8_t, 5> flags{};
    out.getRequestIds(flags);
    return flags;
}

/// The counters of the timetable frames received: arrivals received/total, departures received/total.
std::string scheduleCounterLine(const groundlink::SchedFrameCounters& c) {
    // The field width applies just to the next value, hence the repeated setw. With 3 of 8 arrival
    // frames and 0 of 8 departure frames the line reads "П: 3/ 8  О: 0/ 8".
    std::ostringstream text = textStream();
    text << "П:"_cp << std::setw(2) << c.arrivalFrame << "/" << std::setw(2) << c.arrivalFrames << "  "
         << "О:"_cp << std::setw(2) << c.departureFrame << "/" << std::setw(2) << c.departureFrames << "\n";
    return text.str();
}

groundlink::SchedFrameCounters frameCounters(const groundlink::SimSchedule& schedule) {
    groundlink::SchedFrameCounters counters;
    schedule.getLastFrames(counters);
    return counters;
}

std::string noFramesLine() {
    return cp("Приб: 0/0 Отпр: 0/0\n"_cp);
}

/// The state of a test kind as the test screen words it; `answer` takes the answer codes' words instead.
std::string testResultText(int code, bool answer) {
    // The two code sets overlap in meaning but not in numbering: "passed" is 254 as an answer and
    // 5 as a state. Each known wording ends its own line, while an unknown code gives an empty
    // string without a line break.
    if (answer) {
        switch (code) {
            case 248:
                return cp("ожидание данных\n"_cp);
            case 249:
                return cp(" был прерван\n"_cp);
            case 250:
                return cp("не было\n"_cp);
            case 251:
                return cp("прием данных\n"_cp);
            case 252:
                return cp("не пройден\n"_cp);
            case 253:
                return cp("д.не пришли\n"_cp);
            case 254:
                return cp("пройден\n"_cp);
            default:
                return {};
        }
    }
    switch (code) {
        case 0:
            return cp("не было\n"_cp);
        case 1:
            return cp("Тест был прерван\n"_cp);
        case 2:
            return cp("не пройден\n"_cp);
        case 3:
        case 253:
            return cp("д.не пришли\n"_cp);
        case 4:
            return cp("Получение данных\n"_cp);
        case 5:
            return cp("пройден\n"_cp);
        case 8:
            return cp("ожидание данных\n"_cp);
        default:
            return {};
    }
}

std::string onOff(bool on) {
    return cp(on ? "вкл. "_cp : "выкл. "_cp);
}

/// The reason why no request can be sent, for a popup: its first line break becomes the popup's own, any further
/// one a blank, so that no control character reaches the display.
std::string reasonForPopup(groundlink::InDevice& in) {
    std::string text = notReadyText(in);
    // A text without a line break is returned unchanged. Otherwise "A\nB\nC" becomes "A&B C": the
    // first break is overwritten before the replace runs, so the replace finds just the later
    // ones.
    if (const std::size_t first = text.find('\n'); first != std::string::npos) {
        text[first] = '&';
        std::replace(text.begin() + static_cast<std::ptrdiff_t>(first), text.end(), '\n', ' ');
    }
    return text;
}

// Rounds to the nearest tonne instead of cutting off: 84600 kg gives floor(84.6 + 0.5) = 85, and
// 84400 kg gives 84.
int tonnes(double kg) {
    return static_cast<int>(std::floor(kg * 0.001 + 0.5));
}

}  // namespace

CGroundDataWindow::CGroundDataWindow(std::string_view title, std::string_view text, std::uint8_t mask)
    : CUITextWindow(title, text, true, mask) {}

// The screens here compose their whole content in getText(), so the field index is ignored and a
// fixed text is returned.
std::string CGroundDataWindow::getFieldText(int) {
    return "not impl.";
}

// ---- the overview ----

CSimStateScr::CSimStateScr(std::string_view title, std::uint8_t mask) : CGroundDataWindow(title, "СИМ"_cp, mask) {}

// All three objects are needed. If one is missing, the whole overview is replaced by the "no
// dispatcher" text, which is why the lines below use the pointers without further checks.
std::string CSimStateScr::getText() {
    groundlink::InDevice* in = modemIn();
    groundlink::OutDevice* out = modemOut();
    const groundlink::SimData* data = groundlink::SimData::instance();
    if (in == nullptr || out == nullptr || data == nullptr) return noDispatcherText();

    std::ostringstream text = textStream();
    text << "СИМ:   Поезд N"_cp << std::setw(6) << data->getTrainNumberText() << "\n";
    if (const std::string reason = notReadyText(*in); !reason.empty()) text << reason << "\n";
    text << keySymbol(1) << in->title() << yesNo(canRequest(*in)) << "\n";

    const std::array<std::uint8_t, 5> flags = dataFlags(*out);
    text << keySymbol(2) << " Расписание..."_cp << std::setw(4) << yesNo(flags[kFlagSchedule] != 0) << "\n";
    // The composition arrives as two records, the general one and the coach loading. One of them
    // is enough for a "yes" here; the composition screen lists them separately.
    text << keySymbol(3) << (rt::isMaster() ? " Состав РТ..."_cp : " Состав...   "_cp) << std::setw(5)
         << yesNo(flags[kFlagTrainInfo] != 0 || flags[kFlagCoaches] != 0) << "\n";

    text << keySymbol(4) << " Тест"_cp;
    // An outstanding request takes precedence over the stored state, so the result of an earlier
    // test is not shown while a new one is awaited.
    if (out->isTestRequested()) {
        text << " запрос данных\n"_cp;
    } else {
        switch (data->getDataTestState()) {
            case 0:
                text << " не проводился\n"_cp;
                break;
            case 1:
                text << "  отменен\n"_cp;
                break;
            case 2:
            case 3:
                text << "... не пройден\n"_cp;
                break;
            case 5:
                text << "...   пройден\n"_cp;
                break;
            // States without wording still end the line, otherwise the driver's row would continue
            // on the row of the test.
            default:
                text << "\n";
                break;
        }
    }
    text << keySymbol(5) << " Машинист..."_cp << std::setw(6) << yesNo(flags[kFlagDriver] != 0) << "\n";

    groundlink::GpsPosition position;
    in->getGpsPosition(&position);
    text << keySymbol(6) << " GPS Ш"_cp << util::floatToString(position.latitude * kGpsUnit, 4, 3, true) << " Д"_cp
         << util::floatToString(position.longitude * kGpsUnit, 4, 3, true) << "\n";
    text << keySymbol(7) << " МЭК карта..."_cp
         << "\n";
    text << keySymbol(8) << " Другие данные..."_cp;
    return text.str();
}

bool CSimStateScr::MsgKey(UserInterface& ui, Key key) {
    // Every key is noted as pending, not just the digits listed, and this happens before the base
    // class handles it.
    setPendingKey(key);
    return CUITextWindow::MsgKey(ui, key);
}

// ---- the modem ----

CLorkModemScr::CLorkModemScr(std::string_view title, std::uint8_t mask) : CGroundDataWindow(title, "Модем"_cp, mask) {}

std::string CLorkModemScr::getText() {
    groundlink::InDevice* in = modemIn();
    const groundlink::SimData* data = groundlink::SimData::instance();
    if (in == nullptr || data == nullptr) return noDispatcherText();

    std::ostringstream text = textStream();
    text << "модем ЛОРК:\nВерсия ПО:"_cp << in->versionText() << "\n";
    if (const std::string reason = notReadyText(*in); !reason.empty()) text << reason << "\n";
    // A quality of 0 stands for "not known" and is worded as such, so it is not mistaken for a
    // measured value.
    if (const int quality = in->gsmQuality(); quality == 0)
        text << "Качество связи\nнеизвестно\n"_cp;
    else
        text << "Качество GSM:"_cp << quality << "\n";
    text << data->getLocoInfoText();
    return text.str();
}

// ---- the requests ----

CAsoupRequestsScr::CAsoupRequestsScr(std::string_view title, std::uint8_t mask)
    : CGroundDataWindow(title, "Запросы"_cp, mask) {}

// Painting has a side effect: it refreshes the request flags that the toggle methods use to decide
// between sending and cancelling. The screen must therefore have been painted before a digit can
// toggle sensibly.
std::string CAsoupRequestsScr::getText() {
    groundlink::InDevice* in = modemIn();
    groundlink::OutDevice* out = modemOut();
    const groundlink::SimData* data = groundlink::SimData::instance();
    const groundlink::SimSchedule* schedule = groundlink::SimSchedule::instance();
    if (in == nullptr || out == nullptr || data == nullptr || schedule == nullptr) return noDispatcherText();

    std::ostringstream text = textStream();
    if (const std::string reason = notReadyText(*in); !reason.empty()) text << reason << "\n";

    const std::uint8_t bits = out->hasRequest();
    _schedule = (bits & kScheduleBit) != 0;
    _composition = (bits & kTrainBit) != 0;
    _limits = (bits & kLimitsBit) != 0;
    _driver = (bits & kDriverBit) != 0;

    // Each row combines three sources: the request bit as a sign, the state from the data store
    // and the answer code of the output device. An active timetable request with state 3 and code
    // 0 is shown as "+ /3 /0".
    const groundlink::SimDataStates answers = data->getDataStates();
    std::int32_t scheduleCode = 0, driverCode = 0, trainCode = 0, limitsCode = 0;
    out->getAnswers(scheduleCode, driverCode, trainCode, limitsCode);

    const auto sign = [](bool on) { return on ? "+" : "-"; };
    text << "Запрос/Выдача/Обраб"_cp
         << "\n";
    text << keySymbol(1) << " Расп:  "_cp << sign(_schedule) << " /" << answers.scheduleState << " /" << scheduleCode
         << "\n";
    text << keySymbol(2) << " Состав:"_cp << sign(_composition) << " /" << answers.trainState << " /" << trainCode
         << "\n";
    text << keySymbol(3) << " Огран: "_cp << sign(_limits) << " /" << answers.limitsState << " /" << limitsCode << "\n";

    // The call needs a variable for the reception state, but the text uses just the returned
    // timetable number.
    std::uint8_t receptionState = 0;
    const int number = out->getSchedAnswer(receptionState);
    // The test is checked first, so with both bits set the counters are labelled as those of the
    // test timetable. A timetable number of 0 means nothing has been numbered yet, and the fixed
    // zero line replaces the counters.
    if (bits & kTestBit) {
        text << "ТестР Получ./Всего"_cp
             << "\n";
        text << (schedule->getTestScheduleNumber() != 0 ? scheduleCounterLine(frameCounters(*schedule))
                                                        : noFramesLine());
    } else if (bits & kScheduleBit) {
        text << "распN"_cp << number << " Получ./Всего"_cp
             << "\n";
        text << (number == 0 ? noFramesLine() : scheduleCounterLine(frameCounters(*schedule)));
    } else {
        const groundlink::SchedFrameCounters counters = frameCounters(*schedule);
        // With no request running, the label has to be derived from the last reception. Totals of
        // 8 arrival and 8 departure frames are taken as the test timetable; totals of 8 and 5 give
        // the ordinary label with the timetable number.
        if (counters.arrivalFrames == kTestFrames && counters.departureFrames == kTestFrames)
            text << "ТестР"_cp;
        else
            text << "распN"_cp << number;
        text << " Получ/Всего"_cp
             << "\n"
             << scheduleCounterLine(counters);
    }
    text << keySymbol(4) << " Сброс запросов"_cp
         << "\n";
    return text.str();
}

bool CAsoupRequestsScr::MsgKey(UserInterface& ui, Key key) {
    groundlink::InDevice* in = modemIn();
    groundlink::OutDevice* out = modemOut();
    // The range test relies on Digit1 to Digit4 being consecutive in Key. Keys outside it, and all
    // keys while a device is missing, go straight to the base class.
    if (in == nullptr || out == nullptr || key < Key::Digit1 || key > Key::Digit4)
        return CUITextWindow::MsgKey(ui, key);
    // One check in front of the switch covers all toggles, so they need to test just whether the
    // modem is busy with their own kind of data. The key still reaches the base class after the
    // popup.
    if (!canRequest(*in)) {
        notify("Неудача"_cp, reasonForPopup(*in));
        return CUITextWindow::MsgKey(ui, key);
    }
    switch (key) {
        case Key::Digit1:
            _toggleSchedule(*in, *out);
            break;
        case Key::Digit2:
            _toggleComposition(*in, *out);
            break;
        case Key::Digit3:
            _toggleLimits(*in, *out);
            break;
        default:
            break;  // what resetting the requests should do is not settled: digit 4 does nothing more
    }
    return CUITextWindow::MsgKey(ui, key);
}

void CAsoupRequestsScr::_toggleSchedule(groundlink::InDevice& in, groundlink::OutDevice& out) {
    // The toggle is refused in both directions while the modem works on this kind of data, so a
    // reception in progress cannot be cancelled from here either.
    if (in.hasModemState(kScheduleBit)) {
        notify("Неудача"_cp, "Модем занят!"_cp);
        return;
    }
    // The flag itself follows the device at the next paint.
    const bool wasOn = _schedule;
    out.querySchedule(!wasOn, false);
    // Switching off also records a "cancelled" answer, so the request does not merely disappear.
    // With _schedule true the calls are querySchedule(false, false) and then
    // setSchedAnswer(kAnswerCancelled); with it false just querySchedule(true, false) is made.
    if (wasOn) out.setSchedAnswer(groundlink::kAnswerCancelled);
    notify(wasOn ? "Сброс запроса Расписания"_cp : "Запрос Расписания"_cp, "Отправлен"_cp);
}

void CAsoupRequestsScr::_toggleComposition(groundlink::InDevice& in, groundlink::OutDevice& out) {
    if (in.hasModemState(kTrainBit)) {
        notify("Неудача"_cp, "Запрос не отправлен, модем занят"_cp);
        return;
    }
    // Here the member is flipped at once, and the query, the answer and the popup all use the new
    // value. The next paint overwrites it with the bit the output device reports.
    _composition = !_composition;
    out.queryTrain(_composition, false);
    if (!_composition) out.setTrainAnswer(groundlink::kAnswerCancelled);
    notify("Запрос состава"_cp, cp("Отправлено:"_cp) + onOff(_composition));
}

void CAsoupRequestsScr::_toggleLimits(groundlink::InDevice& in, groundlink::OutDevice& out) {
    if (in.hasModemState(kLimitsBit)) {
        notify("Неудача"_cp, "Запрос не отправлен, модем занят"_cp);
        return;
    }
    // Works as for the composition, but the limits have a cancel code of their own, which must not
    // be swapped for the common one.
    _limits = !_limits;
    out.queryLimits(_limits);
    if (!_limits) out.setLimitsAnswer(groundlink::kAnswerLimitsCancelled);
    notify("Запрос огранич."_cp, cp("Отправлено:"_cp) + onOff(_limits));
}

// ---- the reception test ----

CAsoupTestScr::CAsoupTestScr(std::string_view title, std::uint8_t mask)
    : CGroundDataWindow(title, "Тестовые данные"_cp, mask) {}

// Besides the text this sets _ready, _pending and _busy, the basis on which MsgKey() chooses
// between sending and refusing.
std::string CAsoupTestScr::getText() {
    groundlink::InDevice* in = modemIn();
    groundlink::OutDevice* out = modemOut();
    const groundlink::SimData* data = groundlink::SimData::instance();
    const groundlink::SimSchedule* schedule = groundlink::SimSchedule::instance();
    if (in == nullptr || out == nullptr || data == nullptr || schedule == nullptr) return cp("Объектов СИМ нет \n"_cp);

    std::ostringstream text = textStream();
    text << data->getLocoInfoText() << "\n";
    const std::string reason = notReadyText(*in);
    if (!reason.empty()) text << reason << "\n";
    // Readiness comes from the same text that is displayed, so the digit to send is not offered
    // beneath a reason why sending is impossible.
    _ready = reason.empty();
    _pending = out->isTestRequested();
    _busy = in->hasModemState(kTestBit);
    // The order sets the precedence: not ready, then request pending, then modem busy. The digit
    // is offered when none of the three holds.
    if (!_ready)
        text << "\n";
    else if (_pending)
        text << "Ожидание данных  \n"_cp;
    else if (_busy)
        text << "Отправить запрос\nневозможно.\nМодем занят \n"_cp;
    else
        text << keySymbol(1) << " Отправить запрос \n"_cp;

    text << "Статус теста:\n"_cp;
    // State 0 means no test has run, and the answers would say nothing, so one message replaces
    // all three rows.
    if (const int state = static_cast<int>(schedule->getTestState()); state == 0) {
        text << " Тест получения\n данных от сервера\n не проводился\n"_cp;
    } else {
        // The timetable row is worded from the state code, the other two from answer codes. State
        // 5 with answers 254 and 251 shows the timetable and the driver as passed and the
        // composition as still being received.
        const std::array<std::int32_t, 3> answers = data->getTestAnswers();
        text << "Расп.:  "_cp << testResultText(state, false) << "Машин.: "_cp << testResultText(answers[0], true)
             << "Состав: "_cp << testResultText(answers[1], true);
    }
    return text.str();
}

bool CAsoupTestScr::MsgKey(UserInterface& ui, Key key) {
    groundlink::InDevice* in = modemIn();
    groundlink::OutDevice* out = modemOut();
    if (key != Key::Digit1 || in == nullptr || out == nullptr) return CUITextWindow::MsgKey(ui, key);
    // The busy flag is the one of the last paint, so the popup agrees with what the screen shows.
    // The pending flag, in contrast, is read anew, because a second test request must not follow
    // one that is already out.
    if (_busy) {
        notify("Неудача"_cp, "Модем занят поиском данных!"_cp);
    } else if (_pending = out->isTestRequested(); _pending) {
        notify("Неудача"_cp, "Снять запрос теста нельзя"_cp);
    } else if (_ready) {
        // The modem may have started work since the last paint, so its state is asked again
        // immediately before sending.
        if (in->hasModemState(kTestBit)) {
            notify("Неудача"_cp, "Модем занят поиском данных!"_cp);
        } else {
            out->setTestRequest(true);
            // The flag is read back from the device and not assumed, so it reflects what the
            // device holds.
            _pending = out->isTestRequested();
            notify("Внимание"_cp, "Запрос Теста Отправлен"_cp);
        }
    } else if (!canRequest(*in)) {
        notify("Неудача"_cp, reasonForPopup(*in));
    } else {
        // Reached when the last paint still found a reason against sending but the modem can take
        // requests now. Nothing is sent; the next paint refreshes _ready, and the key can then be
        // pressed again.
        notify("Неудача"_cp, "Запрос Теста Не отправлен"_cp);
    }
    return CUITextWindow::MsgKey(ui, key);
}

// ---- the composition ----

CAsoupTrainUpdateScr::CAsoupTrainUpdateScr(std::string_view title, std::uint8_t mask)
    : CGroundDataWindow(title, "Поезд"_cp, mask) {}

std::string CAsoupTrainUpdateScr::getText() {
    groundlink::OutDevice* out = modemOut();
    const groundlink::SimData* data = groundlink::SimData::instance();
    if (out == nullptr || data == nullptr) {
        // Cleared because MsgKey() tests this flag for digit 4. A value left from an earlier paint
        // would keep that digit active behind the "no dispatcher" text, where it is not offered.
        _updateNeeded = false;
        return noDispatcherText();
    }

    const std::array<std::uint8_t, 5> flags = dataFlags(*out);
    std::ostringstream text = textStream();
    text << "Состав поездаN"_cp << std::setw(6) << data->getTrainNumberText() << "\n";
    const auto received = [](bool flag) { return cp(flag ? ".Да"_cp : "Нет"_cp); };
    text << keySymbol(1) << " Осн.параметры.."_cp << std::setw(3) << received(flags[kFlagTrainInfo] != 0) << "\n";
    if (flags[kFlagTrainInfo] != 0) text << timeText(data->getInfoTime()) << "\n";
    text << keySymbol(2) << " Загруз. вагон.."_cp << std::setw(3) << received(flags[kFlagCoaches] != 0) << "\n";
    if (flags[kFlagCoaches] != 0) text << timeText(data->getCoachesTime()) << "\n";
    // A slave gets no rows for digits 3 and 4. MsgKey() repeats the slave test for digit 3, so
    // hiding the row and blocking the key must be changed together.
    if (!rt::isSlave()) {
        const bool autoLoad = controller::isTrainAutoLoad();
        // The line names what digit 3 does.
        text << keySymbol(3) << (autoLoad ? " Автообновлен:Выкл\n"_cp : " Автообновление:Вкл\n"_cp);
        _updateNeeded = needsUpdate(controller::getTrainDataState());
        // The need for an update is remembered even with automatic loading off, but digit 4 is
        // offered when both conditions hold. MsgKey() checks the same pair.
        if (autoLoad && _updateNeeded) text << keySymbol(4) << " Обновите состав...\n"_cp;
    }
    return text.str();
}

bool CAsoupTrainUpdateScr::MsgKey(UserInterface& ui, Key key) {
    const bool slave = rt::isSlave();
    // Behind "Автодиспетчера нет" the digits still open the views, which say so themselves, but switch nothing.
    const bool linked = modemOut() != nullptr && groundlink::SimData::instance() != nullptr;
    // The record views open regardless of role, link and reception state. The digits that switch
    // or update something carry their own conditions in the branches below.
    if (key == Key::Digit1 || key == Key::Digit2)
        setPendingKey(key);
    else if (key == Key::Digit3 && !slave && linked)
        switchTrainAutoLoad(true);
    else if (key == Key::Digit4 && controller::isTrainAutoLoad() && _updateNeeded)
        setPendingKey(key);
    return CUITextWindow::MsgKey(ui, key);
}

// ---- the confirmation ----

CAsoupTrainConfirmScr::CAsoupTrainConfirmScr(std::string_view title, std::uint8_t mask, bool master)
    : CGroundDataWindow(title, "Подтверждение загузки поезда"_cp, mask), _inMasterMenu(master) {}

// Three states share the "update the composition" title: waiting, cancelled and restored. A state
// not listed leaves the previous title in place.
void CAsoupTrainConfirmScr::refreshTitle() {
    _state = controller::getTrainDataState();
    switch (_state) {
        case kWaitsLoad:
            setTitle("СИМ:обновитЗагруз"_cp);
            break;
        case kWaitsConfirmation:
        case kCancelled:
        case kRestored:
            setTitle("СИМ:обновитеСост"_cp);
            break;
        case kTaken:
            setTitle("СИМ:состав принят"_cp);
            break;
        case kLoadTaken:
            setTitle("СИМ:загруз.принят"_cp);
            break;
        case kNothingReceived:
            setTitle("СИМ: состава нет"_cp);
            break;
        default:
            break;
    }
}

std::string CAsoupTrainConfirmScr::getText() {
    // The editing flag makes the announcement a one-time step: the first paint sets it and informs
    // the listeners, and later paints skip the block. Leaving with Back clears it again; without
    // that, the next opening would not be announced.
    if (!controller::isTrainEditing()) {
        controller::setTrainEditing(true);
        groundlink::informListeners(kConfirmationOpened);
    }
    // The state is read again here because _footer() and MsgKey() rely on _state, and it may have
    // changed since the title was refreshed.
    _state = controller::getTrainDataState();
    if (_state == kNothingReceived) return cp("СИМ:\n Состав не получен"_cp);
    _updateNeeded = needsUpdate(_state);
    const bool master = rt::isMaster();
    if (_state == kTaken) return _takenText(master);
    std::string text = _receivedText(master);
    // An empty text means that no record is waiting. The footer is left out as well, so no digits
    // are offered without figures to decide on.
    if (text.empty()) return text;
    return text + _footer(master);
}

// Other trains show one set of figures. A master shows pairs, its own part from single() before
// the slash and the joined train from main() after it: 12 and 48 coaches read "12/48".
std::string CAsoupTrainConfirmScr::_takenText(bool master) const {
    const CTrain& train = integrator::train::main();
    std::ostringstream text = textStream();
    if (!master) {
        text << "Состав принят:\n"_cp;
        text << "Вагонов:"_cp << std::setw(4) << train.getCoachCount() << "\n";
        text << "Длина:"_cp << std::setw(6) << train.getUslVagonCount() << " усл.в.\n"_cp;
        text << "Масса:"_cp << std::setw(6) << train.consistWeight() * 0.001 << " т\n"_cp;
        text << "Оси:"_cp << std::setw(8) << train.getAxes() << "\n";
        text << "Ваг. без торм:"_cp << std::setw(3) << train.getVansBrakeOut() << "\n";
        text << "Тип:   "_cp << std::setw(4) << loadKindText(train.trainType());
        return text.str();
    }
    const CTrain& own = integrator::train::single();
    text << "Состав ведущего и РТ\nпринят:\n"_cp;
    // std::left stays in force until changed, unlike setw. Each row therefore returns to
    // std::right, otherwise the first figure of the next row would be padded on the wrong side.
    text << "Вагонов:"_cp << std::setw(3) << own.getCoachCount() << "/" << std::left << std::setw(3)
         << train.getCoachCount() << std::right << "\n";
    text << "Длина:"_cp << std::setw(5) << own.getUslVagonCount() << "/" << std::left << std::setw(3)
         << train.getUslVagonCount() << std::right << "усл.в."_cp
         << "\n";
    text << "Масса:"_cp << std::setw(5) << tonnes(own.consistWeight()) << "/" << std::left << std::setw(4)
         << tonnes(train.consistWeight()) << std::right << "т"_cp
         << "\n";
    text << "Осей:"_cp << std::setw(6) << own.getAxes() << "/" << std::left << std::setw(4) << train.getAxes()
         << std::right << "\n";
    text << "Ваг.без торм.:"_cp << std::setw(2) << own.getVansBrakeOut() << "/" << std::left << std::setw(3)
         << train.getVansBrakeOut() << std::right << "\n";
    text << "Тип:   "_cp << std::setw(4) << loadKindText(own.trainType()) << "/" << loadKindText(train.trainType());
    return text.str();
}

std::string CAsoupTrainConfirmScr::_receivedText(bool master) const {
    groundlink::TrainSim& store = groundlink::TrainSim::instance();
    const bool coachesPending = store.isCoachesUpdatePending();
    if (!coachesPending && !store.isInfoUpdatePending()) return {};

    // The received figures: the coach loading when it waits, else the general record.
    struct Received {
        // The braced assignments below fill this by position, so the order of the fields must not
        // change without changing both of them.
        int wagons = 0;
        int length = 0;  // conditional wagons
        int mass = 0;    // t
        int axles = 0;
        int kind = 0;
    } received;
    // When both records wait, the coach loading wins and the general record is not consulted. Its
    // length is rounded to whole conditional wagons, so 56.5 becomes 57.
    if (coachesPending) {
        const groundlink::TrainSimCoaches coaches = store.getCoaches();
        received = {coaches.Total_coaches, static_cast<int>(std::floor(coaches.Total_length + 0.5)),
                    coaches.Total_loading, coaches.Total_axes, coaches.Train_type};
    } else {
        // One conditional wagon is 14 m here.
        const groundlink::TrainSimInfo info = store.getInfo();
        received = {info.Coach, static_cast<int>(std::floor(info.Length / 14.0 + 0.5)), info.Weight, info.Axes, 0};
    }

    const CTrain& train = integrator::train::main();
    std::ostringstream text = textStream();
    text << (master ? "Состав РТ    N"_cp : "Состав поезда"_cp);
    if (const groundlink::SimData* data = groundlink::SimData::instance())
        text << std::setw(6) << data->getTrainNumberText() << "\n";
    text << "    Введено/Получено\n"_cp;
    // Aligns both figures against the slash, the entered one to the right and the received one to
    // the left. The mass row with 3200 entered and 3150 received reads "Масса: 3200/3150 т".
    const auto pair = [&text](std::string_view label, int width, int entered, int leftWidth, int got,
                              std::string_view unit) {
        text << label << std::setw(width) << entered << "/" << std::left << std::setw(leftWidth) << got << std::right
             << unit;
    };
    pair("Вагонов:"_cp, 3, train.getCoachCount(), 3, received.wagons, "\n");
    pair("Длина:"_cp, 5, train.getUslVagonCount(), 3, received.length, "усл.в.\n"_cp);
    // The entered weight is held in kilograms and the received mass in tonnes, so the entered one
    // is converted before the two are set side by side.
    pair("Масса:"_cp, 5, tonnes(train.consistWeight()), 5, received.mass, "т\n"_cp);
    pair("Осей:"_cp, 6, train.getAxes(), 3, received.axles, "\n");
    if (coachesPending)
        text << "Тип:   "_cp << std::setw(4) << loadKindText(train.trainType()) << "/" << loadKindText(received.kind)
             << "\n";
    return text.str();
}

// Names the digits that MsgKey() will act on, so the two must be changed together. The loading
// states come first, as they do not depend on _updateNeeded. After them, automatic loading decides
// between the reject/accept pair and the offer to switch it on.
std::string CAsoupTrainConfirmScr::_footer(bool master) const {
    if (_state == kLoadTaken) return cp("Загрузка ваг.принята"_cp);
    if (_state == kWaitsLoad) return keySymbol(3) + cp(" Принять загрузку"_cp);
    if (!_updateNeeded) return {};
    if (controller::isTrainAutoLoad())
        return keySymbol(1) + cp("Отклонить "_cp) + keySymbol(2) + cp(master ? "Далее... "_cp : "Принять "_cp);
    return keySymbol(3) + cp(" Автообновл.:Вкл."_cp);
}

// Returns the key with which MsgKey() carries on. Back closes the visit through the same branch as
// a real Back key, while Digit2 leaves editing active, either for the master's next step or
// because the train refused the record.
Key CAsoupTrainConfirmScr::_accept(bool master) {
    // On the master's "Состав РТ" menu this opens the correction of the master's part.
    setPendingKey(Key::Digit2);
    // For a master nothing is loaded into the train at this point. The state is set to "waits for
    // confirmation", and the returned digit leads on to the correction of its own part.
    if (master) {
        controller::setTrainDataState(kWaitsConfirmation);
        return Key::Digit2;
    }
    if (!integrator::train::main().loadWholeTrainSim()) {
        // A record that the train refuses is not taken over: the state and the train stay as they are.
        LogSimWriter::write(" !!!REFUSED Update train!!! \n");
        logs::get(logs::Sim) << logs::Warn << "the received composition was refused by the train" << std::endl;
        return Key::Digit2;
    }
    // The speed limits and the braking curves must follow the new train.
    applyTrainChanges(0);
    // The state changes to "taken" after the load has succeeded and the dependent data has been
    // renewed. Set any earlier, it would make getText() present the train's figures as accepted
    // before they were.
    controller::setTrainDataState(kTaken);
    notify("Внимание!"_cp, "Обновл.состава принято"_cp);
    LogSimWriter::write(" !!!CONFIRM Update train!!! \n");
    return Key::Back;
}

// Records the refusal in two places, the controller's state and the status of the record store,
// and leaves the train untouched. The returned Back then makes MsgKey() end the visit.
Key CAsoupTrainConfirmScr::_reject() {
    controller::setTrainDataState(kCancelled);
    groundlink::TrainSim::instance().saveStatus(groundlink::TrainSim::SC_CANCELLED);
    notify("Внимание!"_cp, "Обновл.состава отменено"_cp);
    LogSimWriter::write(" !!!CANCEL Update train!!! \n");
    return Key::Back;
}

// Works in two stages. The first may replace the key by the result of _accept() or _reject(), and
// the second examines the key as it then stands. When a record is accepted, digit 2 becomes Back,
// so editing ends and the "left" event is raised in the same call.
bool CAsoupTrainConfirmScr::MsgKey(UserInterface& ui, Key key) {
    const bool master = rt::isMaster();
    const bool slave = rt::isSlave();
    groundlink::TrainSim& store = groundlink::TrainSim::instance();
    const bool pending = store.isCoachesUpdatePending() || store.isInfoUpdatePending();
    const bool autoLoad = controller::isTrainAutoLoad();
    // All three conditions must hold, matching the footer that offers digits 1 and 2. Otherwise
    // both digits pass on unchanged and no decision is made.
    if (pending && _updateNeeded && autoLoad) {
        if (key == Key::Digit2)
            key = _accept(master);
        else if (key == Key::Digit1)
            key = _reject();
    }
    if (!slave && key == Key::Digit3) {
        // A waiting coach loading is taken over with automatic loading on or off. Without one,
        // digit 3 can just switch automatic loading on, and that only while it is off and an
        // update is needed.
        if (!autoLoad) {
            if (_state == kWaitsLoad)
                groundlink::informListeners(kTakeOverLoading);
            else if (_updateNeeded)
                switchTrainAutoLoad(true);
        } else if (_state == kWaitsLoad) {
            groundlink::informListeners(kTakeOverLoading);
        }
    } else if (key == Key::Back) {
        // The flag is cleared before the listeners hear of the closing, so a listener that asks
        // isTrainEditing() during the event already gets the new value.
        controller::setTrainEditing(false);
        groundlink::informListeners(kConfirmationLeft);
    }
    // The base class receives the replaced key, so an accepted or rejected composition reaches it
    // as Back and not as the digit pressed.
    return CUITextWindow::MsgKey(ui, key);
}

}  // namespace ui
