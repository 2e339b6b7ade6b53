#include "ui/route/coord_screens.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "facades/controller.h"
#include "facades/groundlink.h"
#include "facades/sensors.h"
#include "kernel/logs/lost_lines.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/settings/paths.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/text.h"
#include "sensors/dps/dps_sensor.h"
#include "storage/current/route_db.h"
#include "storage/queries/route_queries.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/core/user_interface.h"
#include "ui/route/objects_screens.h"

namespace ui {

namespace {

constexpr double kMaxJumpInAuto = 500.0;  // m
constexpr int kPopupLife = 3;             // paints
constexpr std::uint8_t kServiceBit = 0x20;
constexpr std::uint16_t kEnglish = 9;
constexpr double kSignalSearchOffset = 1.0;  // m

// Events of the train-data event server.
constexpr int kStationChange = 34;
constexpr int kKmPkChange = 35;

void confirmed() {
    messageBoxLang("Подтверждение"_cp, 46, "Координата изменена"_cp, 47, kPopupLife, 0, 0, 0);
}

bool externalCoordinate() {
    return sensors::theDpsSensor().isExternalXUsed();
}

void logCorrection(double x, double d, bool fromGps) {
    std::ostringstream line;
    line << std::left << std::setw(9) << clockText(os::dayTime()) << '\t' << std::setw(9) << kmPkText(x) << '\t'
         << std::setw(8) << util::speedToString(sensors::dps::v(), 4, 1) << '\t' << "setCoordinate"
         << (fromGps ? "GPS" : "   ") << "\t\t" << std::right << std::setw(6) << util::round(d) << '\n';
    const std::string path = kernel::getPath(kernel::kPathLogs) + "coord_c.log";
    logs::appendToLog(path, line.str());
}

/// The names of the stations around x, "prev:next".
std::string sectionTitle(double x) {
    return util::stripBlanks(storage::stations::findNearestBackword(x).name) + ":" +
           util::stripBlanks(storage::stations::findNearestForward(x).name);
}

}  // namespace

bool setCoordinateChecked(double x, bool inform, bool fromGps) {
    const double d = x - sensors::dps::x();
    if (std::abs(d) > kMaxJumpInAuto && controller::isAuto()) {
        messageBoxLang("Внимание"_cp, 43, "Коорд. далеко, откл. автоведение!"_cp, 44, kPopupLife, 0, 0, 0);
        return false;
    }
    kernel::setCoord(x, inform);
    if ((UserInterface::getMode() & kServiceBit) != 0) logCorrection(x, d, fromGps);
    return true;
}

bool changeCoordinateFromGps(double x) {
    return setCoordinateChecked(x, false, true);
}

SignalCoordinates nearestSignalCoordinate() {
    SignalCoordinates c;
    c.now = sensors::dps::x();
    c.next = storage::svetofor::findNearestForward(c.now + kSignalSearchOffset);
    c.prev = storage::svetofor::findNearestBackword(c.now - kSignalSearchOffset);
    c.hasNext = isSignal(c.next);
    c.hasPrev = isSignal(c.prev);
    const double dF = c.hasNext ? std::abs(c.next - c.now) : INFINITY;
    const double dB = c.hasPrev ? std::abs(c.now - c.prev) : INFINITY;
    c.proposed = c.now;
    if (dF > 0 && dF < dB)
        c.proposed = c.now + dF;
    else if (dB > 0 && dB < dF)
        c.proposed = c.now - dB;
    return c;
}

// ---- by kilometre and picket ----

CCoordSectionMenu::CCoordSectionMenu(std::string_view title) : CUIMenu(title) {}

void CCoordSectionMenu::add(double x) {
    _coordinates.push_back(static_cast<double>(util::round(x)));
    addChild(std::make_unique<CUIScreen>(sectionTitle(x), static_cast<std::uint16_t>(_coordinates.size() - 1)));
}

void CCoordSectionMenu::empty() {
    deleteChildren();
    _coordinates.clear();
    setCursor(0, 0);
}

bool CCoordSectionMenu::MsgKey(UserInterface& ui, Key key) {
    const bool choosing = key == Key::Enter || key == Key::Enter2 || (isDigit(key) && key != Key::Digit0);
    if (choosing && items().empty()) return true;
    return CUIMenu::MsgKey(ui, key);
}

void CCoordSectionMenu::accept() {
    const CUIScreen* selected = getSelected();
    if (selected == nullptr || selected->getId() >= _coordinates.size()) return;
    if (setCoordinateChecked(_coordinates[selected->getId()], true, false)) confirmed();
}

CCoordCorrectionDlg::CCoordCorrectionDlg(std::string_view title) : CUILangValueDialog(title, kTitleId, 0, {}) {}

CCoordCorrectionDlg::~CCoordCorrectionDlg() {
    setChild(nullptr, false);
}

void CCoordCorrectionDlg::_dropSections() {
    setChild(nullptr, false);
    if (_sections) _sections->empty();
}

void CCoordCorrectionDlg::open() {
    const storage::CKmPiket here = storage::findKmPiket(sensors::dps::x());
    _dropSections();
    clearValues();
    setValue(std::make_unique<CUIIntValue>(1, here.getKm(), 0, 9999));
    setValue(std::make_unique<CUIIntValue>(2, here.getPk(), 1, 10));
}

std::string CCoordCorrectionDlg::getText() {
    if (externalCoordinate()) return std::string("ручная коррекция\nзапрещена\n"_cp);
    if (lang::getLanguage() == kEnglish)
        return "coordinate:         \n                    \n   @1 km  @2 pk     \n" + std::string(20, ' ');
    return std::string("координата:         \n                    \n   @1 км  @2 пк     \n"_cp) + std::string(20, ' ');
}

void CCoordCorrectionDlg::accept() {
    storage::CKmPiket kp;
    kp.setKm(getIntValue(1));
    kp.setPk(getIntValue(2));
    const storage::ContPartList parts = storage::FindContPartDescrsByKmPiket(kp);
    if (parts.empty()) {
        messageBoxLang("Ошибка"_cp, 48, "Координата не существует"_cp, 49, kPopupLife, 0, 0, 0);
        return;
    }
    if (parts.size() == 1) {
        if (setCoordinateChecked(storage::FindCoordByKmPiket(kp, parts[0]), true, false)) {
            confirmed();
            groundlink::informListeners(kKmPkChange);
        }
        return;
    }
    _dropSections();
    if (!_sections) _sections = std::make_unique<CCoordSectionMenu>("Выберите перегон:"_cp);
    for (const storage::SContPartDescr* part : parts.parts()) _sections->add(storage::FindCoordByKmPiket(kp, part));
    setChild(_sections.get(), true);
    _sections->setChild(getParent(), false);
}

// ---- by station ----

CStationCoordMenu::CStationCoordMenu(std::string_view title) : CUILangMenu(title, kTitleId) {}

void CStationCoordMenu::execute() {
    deleteChildren();
    setCursor(0, 0);
    std::uint16_t id = 0;
    for (const storage::stations::elem& s : storage::stations::getList())
        addChild(std::make_unique<CUIScreen>(util::stripBlanks(s.name), id++));
}

void CStationCoordMenu::paint() {
    if (!externalCoordinate()) {
        CUILangMenu::paint();
        return;
    }
    clear();
    resetAttributes();
    writeRow(0, "ручная коррекция"_cp);
    writeRow(1, "запрещена"_cp);
}

bool CStationCoordMenu::MsgKey(UserInterface& ui, Key key) {
    const bool choosing = key == Key::Enter || key == Key::Enter2 || (isDigit(key) && key != Key::Digit0);
    if (choosing && items().empty()) return true;  // no station: the key changes nothing
    return CUILangMenu::MsgKey(ui, key);
}

void CStationCoordMenu::accept() {
    const CUIScreen* selected = getSelected();
    if (selected == nullptr) return;
    const std::vector<storage::stations::elem> list = storage::stations::getVector();
    if (selected->getId() >= list.size()) return;
    if (setCoordinateChecked(list[selected->getId()].x, true, false)) {
        confirmed();
        groundlink::informListeners(kStationChange);
    }
}

// ---- by the nearest signal ----

CCoordViewScr::CCoordViewScr(std::string_view title) : CUITextWindow(title, {}) {}

std::string CCoordViewScr::getText() {
    const SignalCoordinates c = nearestSignalCoordinate();
    auto d = [&c](double x) { return util::round(x - c.now); };
    std::ostringstream out;
    out << std::left << std::setw(6) << kmPkText(c.now) << "\tкоорд.сейчас"_cp
        << " \n";
    out << std::setw(6) << kmPkText(c.proposed) << "\tкоорд.новая"_cp
        << " \n";
    out << "Дистанция: \t"_cp << d(c.proposed) << "м"_cp
        << " \n";
    out << '\xA0' << " Сменить коорд. \n"_cp;
    out << '\xA1' << " светофор пред.:"_cp
        << " \n";
    out << kmPkText(c.prev) << "\t\t\t\t\t" << d(c.prev) << "м"_cp
        << " \n";
    out << '\xA2' << " светофор след.:"_cp
        << " \n";
    out << kmPkText(c.next) << "\t\t\t\t\t " << d(c.next) << "м"_cp;
    return out.str();
}

bool CCoordViewScr::MsgKey(UserInterface& ui, Key key) {
    const double now = sensors::dps::x();
    if (key == Key::Enter || key == Key::Digit0) {
        const SignalCoordinates c = nearestSignalCoordinate();
        if (c.hasNext || c.hasPrev) setCoordinateChecked(c.proposed, true, false);
    } else if (key == Key::Digit1) {
        // A missing signal is no place to move the train to.
        const double prev = storage::svetofor::findNearestBackword(now + kSignalSearchOffset);
        if (isSignal(prev)) setCoordinateChecked(prev, true, false);
    } else if (key == Key::Digit2) {
        const double next = storage::svetofor::findNearestForward(now - kSignalSearchOffset);
        if (isSignal(next)) setCoordinateChecked(next, true, false);
    }
    return CUITextWindow::MsgKey(ui, key);
}

}  // namespace ui
