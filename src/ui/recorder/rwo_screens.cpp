#include "ui/recorder/rwo_screens.h"

#include <array>
#include <charconv>
#include <cmath>

#include "controller/settings/controller_settings.h"
#include "facades/drivers.h"
#include "facades/sensors.h"
#include "kernel/logs/log_registry.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"
#include "platform/thread.h"
#include "sensors/sensors.h"
#include "ui/core/keys.h"
#include "ui/core/user_interface.h"
#include "ui/menus/menu_table.h"

namespace ui {

namespace {

using recorder::RwoKind;
using State = CRWOMainScreen::State;

constexpr std::uint8_t kSurveyMenuMask = 0x20;
constexpr std::uint8_t kSurveyMask = 0x80;
constexpr int kPopupLife = 3;        // paints
constexpr double kRecentTime = 5.0;  // s: an object just written is named this long
constexpr double kBlinkTime = 1.0;   // s: and marked with "*" this long
constexpr double kMetresPerMm = 0.001;
constexpr std::size_t kPostDigits = 4;
constexpr std::uint16_t kField = 1;

/// km/h of the speed limit that the digits 0 ... 7 enter; 0 and 7 both give 90.
constexpr std::array<std::uint16_t, 8> kLimitOfDigit = {90, 25, 40, 50, 60, 70, 80, 90};

/// The last `kPostDigits` characters.
std::string lastDigits(std::string text) {
    if (text.size() > kPostDigits) text.erase(0, text.size() - kPostDigits);
    return text;
}

/// The survey's coordinate entry has no function beyond its line: it always reads "выкл".
bool coordinateInputState(bool) {
    return false;
}

void logKeyFailure(std::string_view where) {
    logs::get(logs::App) << logs::Error << where << std::endl;
}

}  // namespace

std::int32_t leadingNumber(std::string_view text) {
    std::size_t at = text.find_first_not_of(" \t\n\r\f\v");
    if (at == std::string_view::npos) return 0;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (error != std::errc()) return 0;
    return static_cast<std::int32_t>(negative ? -value : value);
}

// ---- the registration screen ----

CRWOMainScreen::CRWOMainScreen(std::string_view title, recorder::CRWORecorder& survey)
    : CUITextWindow(title, "", true, kSurveyMask), _survey(survey), _stateTime(os::time()) {}

void CRWOMainScreen::_setState(State state) {
    _state = state;
    _stateTime = os::time();
}

bool CRWOMainScreen::MsgKey(UserInterface& ui, Key key) {
    try {
        _handle(key);
    } catch (...) {
        platform::rethrowIfCancelled();
        logKeyFailure("CRWOMainScreen::MsgKey error!");
    }
    // Only "F" goes on to the standard processing, which leaves the screen; the registration goes on.
    if (key == Key::Back) return CUITextWindow::MsgKey(ui, key);
    return true;
}

void CRWOMainScreen::_handle(Key key) {
    if (key == Key::Enter) {
        if (_survey.isRegistering()) {
            if (!_exitPending) {
                _exitPending = true;
                return;
            }
            _survey.stopRegistration();
            _setState(State::Waiting);
            _exitPending = false;
            return;
        }
        _exitPending = false;
        // A file that cannot be opened takes the registration back and tells the driver so.
        _setState(_survey.startRegistration() ? State::Station : State::Waiting);
        return;
    }
    if (_exitPending) {
        _exitPending = false;  // any other key cancels the question
        return;
    }
    if (!_survey.isRegistering()) return;
    if (_state == State::PostEntry && isDown(key)) {
        _acceptPost();
        return;
    }
    if (_state == State::PostEntry || _state == State::LimitEntry || _state == State::EntrySignalLimit) {
        _entryKey(key);
        return;
    }
    _objectKey(key);
}

void CRWOMainScreen::_acceptPost() {
    const std::int32_t n = leadingNumber(_number);
    _ascending = n >= _lastPost;
    _lastPost = n;
    _survey.setValue(static_cast<std::uint16_t>(n));
    _survey.writeObject(RwoKind::KilometrePost);  // at the coordinate of the entry's start
    _setState(State::Waiting);
}

void CRWOMainScreen::_objectKey(Key key) {
    const double x = sensors::dps::x();
    if (isUp(key)) {
        _survey.setCoordinate(x);
        _limitCoordinate = x;
        _setState(State::LimitEntry);
    } else if (isDown(key)) {
        _survey.setValue(_survey.nextMarkNumber());
        _survey.writeObjectHere(RwoKind::Mark);
        _setState(State::Mark);
    } else if (key == Key::Back2) {
        _survey.setCoordinate(x);
        _setState(State::EntrySignalLimit);
        _survey.writeObject(RwoKind::EntrySignal);
        _limitCoordinate = x;
    } else if (key == Key::Enter2) {
        _survey.writeObjectHere(RwoKind::Station);
        _survey.markStation();
        _setState(State::Station);
    } else if (key == Key::Digit0) {
        _survey.setCoordinate(x);
        // The next post is predicted from the direction the numbers ran.
        std::int32_t predicted = 0;
        if (_lastPost != 0) predicted = _ascending ? _lastPost + 1 : _lastPost - 1;
        _number = lastDigits("0000" + std::to_string(std::max(predicted, 0)));
        _setState(State::PostEntry);
    } else if (key == Key::Digit2) {
        if (!_measuring) {
            _measuring = true;
            _measureStart = x;
        } else {
            _measuring = false;
            _survey.setValue(static_cast<std::uint16_t>(util::toInt<std::int64_t>(x - _measureStart)));
            _survey.writeObjectHere(RwoKind::NeutralSection);
        }
        _setState(State::NeutralSection);
    } else if (isDigit(key)) {
        // Digits 1 and 3 ... 9 are the object kinds of the same numbers, shown in the state one above.
        const int digit = digitOf(key);
        _survey.writeObjectHere(static_cast<RwoKind>(digit));
        _setState(static_cast<State>(digit + 1));
    }
}

void CRWOMainScreen::_entryKey(Key key) {
    if (_state == State::PostEntry) {
        if (const auto c = keyToChar(key)) _number = lastDigits(_number + *c);
        return;
    }
    // A speed limit: every key ends the entry; one that is not a limit digit leaves the value 0.
    if (isDigit(key) && digitOf(key) < static_cast<int>(kLimitOfDigit.size()))
        _survey.setValue(kLimitOfDigit[digitOf(key)]);
    _shownLimit = _survey.getValue();
    _survey.setCoordinate(_limitCoordinate);
    _survey.writeObject(RwoKind::SpeedLimit);
    _setState(State::LimitWritten);
}

std::string CRWOMainScreen::getStateText() {
    const double elapsed = os::timeSince(_stateTime);
    const bool recent = elapsed < kRecentTime;
    std::string text = std::string("ожидание ввода:"_cp) + std::to_string(util::toInt<std::int64_t>(elapsed)) + "\n";
    auto whenRecent = [&](std::string_view line) {
        if (recent) text = line;
    };
    if (_exitPending) {
        text = "выход ??"_cp;
    } else {
        switch (_state) {
            case State::Waiting:
                text = "ожидание ввода\n"_cp;
                break;
            case State::PostEntry:
                text = "КМ. СТОЛБ \n"_cp;
                break;
            case State::Switch:
                whenRecent("СТРЕЛКА \n"_cp);
                break;
            case State::NeutralSection:
                if (recent || _measuring)
                    text = std::string("НЕЙТРАЛЬНАЯ ВСТАВКА \n"_cp) +
                           std::string(_measuring ? "Начало!\n"_cp : "Конец!\n"_cp);
                break;
            case State::Uksps:
                whenRecent("УКСПС \n"_cp);
                break;
            case State::BrakeTestPlace:
                whenRecent("ПРОБА ТОРМОЗОВ \n"_cp);
                break;
            case State::Signal:
                whenRecent("СВЕТОФОР \n"_cp);
                break;
            case State::CurrentDivider:
                whenRecent("ТОКОРАЗДЕЛ \n"_cp);
                break;
            case State::Ponab:
                whenRecent("ПОНАБ \n"_cp);
                break;
            case State::LevelCrossing:
                whenRecent("ПЕРЕЕЗД \n"_cp);
                break;
            case State::Bridge:
                whenRecent("МОСТ \n"_cp);
                break;
            case State::Station:
                whenRecent("СТАНЦИЯ \n"_cp);
                break;
            case State::Mark:
                // The number of the mark just written.
                whenRecent(std::string("МЕТКА ("_cp) +
                           std::to_string(static_cast<std::uint16_t>(_survey.markCount() - 1)) + ")\n");
                break;
            case State::LimitEntry:
                text = "ОГР СКОР. = ? \n"_cp;
                break;
            case State::EntrySignalLimit:
                whenRecent("ВХ. СВЕТОФОР: \nОГРАНИЧЕНИЕ? \n"_cp);
                break;
            case State::LimitWritten:
                whenRecent(std::string("ОГР. СКОР. = "_cp) + std::to_string(_shownLimit) + "\n");
                break;
        }
    }
    if (elapsed < kBlinkTime) text.insert(0, "*");
    return text;
}

std::string CRWOMainScreen::getText() {
    std::string text(std::string("Регистрация: "_cp));
    if (!_survey.isRegistering()) return text + std::string("выкл"_cp) + "\n";
    text += std::string("вкл"_cp) + "\n";
    text += std::string("скор.,(км/ч):"_cp) + util::speedToString(sensors::dps::v(), 4, 2) + "\n";
    // Whole metres, then down to tens toward zero.
    const std::int64_t metres = util::toInt<std::int64_t>(std::floor(_survey.distanceFromStation() + 0.5));
    text += std::string("координ.,(м):"_cp) + std::to_string(metres / 10 * 10) + "\n";
    text += getStateText();
    if (_state == State::PostEntry) text += std::string("номер> "_cp) + _number;
    return text;
}

// ---- the deletion of the file ----

CDelFileScr::CDelFileScr(std::string_view title, recorder::CRWORecorder& survey)
    : CUITextWindow(title, "", true, kSurveyMask), _survey(survey) {}

std::string CDelFileScr::getText() {
    const std::string tabs(8, '\t');
    return std::string("УДАЛИТЬ ФАЙЛ?"_cp) + tabs + "\n" + std::string("[ М ] - ДА"_cp) + tabs + "\n" +
           std::string("[ F ] - ОТМЕНА"_cp) + tabs + "\n";
}

bool CDelFileScr::MsgKey(UserInterface& ui, Key key) {
    try {
        if (key == Key::Enter) {
            if (_survey.deleteFile())
                ui.messageBox("Подтверждение"_cp, "Файл удален!"_cp, kPopupLife, 0, 0, 0);
            else
                ui.messageBox("Ошибка"_cp, "Файл ненайден!"_cp, kPopupLife, 0, 0, 0);
        }
    } catch (...) {
        platform::rethrowIfCancelled();
        logKeyFailure("CDelFileScr::MsgKey error!");
    }
    return CUITextWindow::MsgKey(ui, key);
}

// ---- the dialogs ----

CTripNameScr::CTripNameScr(std::string_view title, recorder::CRWORecorder& survey)
    : CUIMultyValueDialog(title, 0, "ИМЯ ПОЕЗДКИ: @1^6   \n"_cp, kSurveyMask), _survey(survey) {}

void CTripNameScr::open() {
    setValue(std::make_unique<CUIIntValue>(kField, leadingNumber(_survey.getTripName()), 0, 999999));
}

void CTripNameScr::accept() {
    // Kept as the number: a name for the fifth day of a month loses its leading zero.
    _survey.setTripName(std::to_string(getIntValue(kField)));
    ui::messageBox("Хорошо"_cp, "параметры изменены"_cp, kPopupLife, 0, 0, 0);
}

CBandageScr::CBandageScr(std::string_view title)
    : CUIMultyValueDialog(title, 0, "Настройка ДПС:    \n  бандаж: @1^4 мм "_cp, kSurveyMask) {}

void CBandageScr::open() {
    const int mm = util::toInt<int>(std::round(sensors::dps::rim() / kMetresPerMm));
    setValue(std::make_unique<CUIIntValue>(kField, mm, kMinMm, kMaxMm));
}

void CBandageScr::accept() {
    const double rim = getIntValue(kField) * kMetresPerMm;
    // A new length per pulse must not move the coordinate.
    const double x = sensors::dps::x();
    sensors::dps::init(rim, kSensorCogs);
    sensors::dps::setX(x, true);
    // The diameter of the section in use, so that it is the one loaded at the next start.
    controller::setBandageDiameter(driver::getActiveSection() == 2 ? 2 : 1, rim);
    controller::writeBandages();
    kernel::saveSettingsDelayed();
    ui::messageBox("Хорошо"_cp, "параметры изменены"_cp, kPopupLife, 0, 0, 0);
}

// ---- the menu ----

namespace {

template <class Screen>
ScreenFactory surveyScreen() {
    return [](const ScreenSpec& spec) -> std::unique_ptr<CUIScreen> { return std::make_unique<Screen>(spec.title); };
}

}  // namespace

void createRwoMenu(CUIScreen& parent, std::string_view title) {
    const auto fillParameters = [](CUIScreen& parameters) {
        addRows(parameters, {
                                {.spec = {"ИМЯ ПОЕЗДКИ"_cp, 0, kSurveyMask}, .make = surveyScreen<CTripNameScr>()},
                                {.spec = {"БАНДАЖ"_cp, 0, kSurveyMask}, .make = surveyScreen<CBandageScr>()},
                                {.spec = {"ВВОД КООРДИНАТ"_cp, 0, kSurveyMask},
                                 .make = menu(),
                                 .fill =
                                     [](CUIScreen& input) {
                                         addRows(input,
                                                 {{.spec = {"СОСТОЯНИЕ"_cp, 0, kSurveyMask},
                                                   .make = switchLine(coordinateInputState, "вкл"_cp, "выкл"_cp)}});
                                     }},
                            });
    };
    addRows(parent, {{.spec = {title, 0, kSurveyMenuMask}, .make = menu(), .fill = [fillParameters](CUIScreen& survey) {
                          addRows(
                              survey,
                              {
                                  {.spec = {"ПАРАМЕТРЫ"_cp, 0, kSurveyMask}, .make = menu(), .fill = fillParameters},
                                  {.spec = {"РЕГИСТРАЦИЯ"_cp, 0, kSurveyMask}, .make = surveyScreen<CRWOMainScreen>()},
                                  {.spec = {"УД.ФАЙЛА"_cp, 0, kSurveyMask}, .make = surveyScreen<CDelFileScr>()},
                              });
                      }}});
}

}  // namespace ui
