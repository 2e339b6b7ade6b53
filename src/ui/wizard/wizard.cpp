#include "ui/wizard/wizard.h"

#include <algorithm>
#include <atomic>
#include <sstream>
#include <vector>

#include "facades/drivers.h"
#include "facades/rt.h"
#include "facades/storage.h"
#include "facades/system.h"
#include "facades/virtrt.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/time/calendar.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/text.h"
#include "kernel/version.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/loading/database.h"
#include "storage/loading/route_list.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/core/ui_process.h"
#include "ui/driving/main_screen.h"
#include "ui/menus/entries.h"
#include "ui/wizard/stor_loader.h"

namespace ui {

namespace {

// Language ids of the wizard's titles and texts.
constexpr std::uint32_t kStartTitleId = 114;
constexpr std::uint32_t kModeTitleId = 115;
constexpr std::uint32_t kRouteTitleId = 117;
constexpr std::uint32_t kSectionTitleId = 118;
constexpr std::uint32_t kTrainNumberId = 119;
constexpr std::uint32_t kAllRoutesId = 127;
constexpr std::uint32_t kGpsTitleId = 128;
constexpr std::int32_t kGpsWaitTextId = 6003;
constexpr std::int32_t kGpsMissingTextId = 5008;
constexpr std::int32_t kTrainNumberTextId = 5002;

constexpr int kNotFoundLife = 7;  // paints
constexpr int kTimeFieldWidth = 9;
constexpr std::uint32_t kForeignRoute = 0xFE;     ///< the restart record's mark of a route not from the database
constexpr std::uint32_t kSwapFileSection = 1;     ///< with it, the foreign route is the swap file
constexpr std::string_view kSwapFile = "wd.swp";  ///< the route that could not be read again from its source
constexpr double kRestoreSlice = 1.0;             // s, between two signs of life of the waiting task
constexpr int kRestoreColumn = 0;
constexpr int kRestoreRow = 7;
constexpr int kWaitRow = 3;
constexpr int kSpinnerStep = 2;      // paints per glyph of the activity spinner
constexpr int kBannerHeadLines = 5;  // through the line that names the system
constexpr int kBannerNameLine = 1;   // the system's name
constexpr int kBannerKindLine = 4;   // what it is
constexpr int kUnlimitedRows = 1 << 16;
constexpr std::string_view kDamagedHeading = "ПОВРЕЖДЕНЫ ФАЙЛЫ:"_cp;
constexpr std::string_view kRestoredCaption = "Восстановлено"_cp;
constexpr int kRestoredLife = 60;  // paints

logs::CLogStream& log() {
    return logs::get(logs::App);
}

std::atomic<bool> theRestoring{false};

std::unique_ptr<WizardTree>& theTree() {
    static std::unique_ptr<WizardTree> tree;
    return tree;
}

/// "hh:mm:ss" of seconds of the day.
std::string clockText(std::int32_t seconds) {
    const std::int32_t s = ((seconds % 86400) + 86400) % 86400;
    return util::format("%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
}

/// "hh:mm" of seconds of the day.
std::string hoursMinutes(std::int32_t seconds) {
    const std::int32_t s = ((seconds % 86400) + 86400) % 86400;
    return util::format("%02d:%02d", s / 3600, s / 60 % 60);
}

std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

/// A notice laid over the display while the restoration runs; gone when the notice is.
class Notice {
public:
    Notice(int row, std::string_view text)
        : _handle(CDisplay::instance().addAdornment(std::make_unique<CAdornment>(kRestoreColumn, row, text, true))) {
        CDisplay::instance().refresh();
        os::delay(0.0);
    }
    ~Notice() { CDisplay::instance().removeAdornment(_handle); }
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

private:
    int _handle;
};

/// The route of the restart record's numbers; source kind 0 when there is none.
storage::RouteListItem routeOfRecord(std::uint32_t rid, std::uint32_t wid) {
    storage::RouteListItem item;
    if (rid == 0 || wid == 0) return item;
    if (rid == kForeignRoute) {
        if (wid != kSwapFileSection) return item;
        item.source = storage::RouteListItem::RouteFile;
        item.text = kernel::getPath(kernel::kPathData) + std::string(kSwapFile);
        return item;
    }
    item.source = storage::RouteListItem::Database;
    item.first = rid;
    item.second = wid;
    return item;
}

/// The list of routes, empty when the database holds none.
storage::RouteList routeList(bool all) {
    bool near = false;
    try {
        return storage::getRouteList(near, all);
    } catch (const kernel::Error&) {
        return {};
    }
}

/// The record cannot vouch for its coordinate: its writes may have failed for a long while before the restart (a
/// full disk keeps the last record that went through). The driver sees the place taken, as kilometre and picket as
/// the driving screen's header and the posts along the line give it, and the time of day the record was written
/// beside the present one, and can correct the coordinate before he starts.
void showRestoredCoordinate(const antizavison::Record& record) {
    const auto written = static_cast<std::int32_t>(record.t);
    const auto now = static_cast<std::int32_t>(os::dayTime());
    // Two rows of the popup: the coordinate with the record's time, and the present time. The record holds no date:
    // a time later than the clock's is a clock set back or a record of an earlier day, and the row says the present
    // is earlier, in its 20 columns.
    const bool later = written > now;
    const std::string present = later ? clockText(now).substr(0, 5) + std::string(" раньше!"_cp) : clockText(now);
    const std::string place = storage::formatKmPiket(storage::FindKmPiketByCoord(record.x));
    const std::string text = std::string("к:"_cp) + place + std::string(", от "_cp) + clockText(written).substr(0, 5) +
                             "&" + std::string("сейчас "_cp) + present;
    log() << "(loadwizard): restored x " << record.x << " m (km " << place << ") from the record of "
          << clockText(written) << ", now " << clockText(now) << (later ? ": the record is later than the clock" : "")
          << std::endl;
    // Held on the screen for its whole life: a popup of the start (a section reported) would otherwise replace it at
    // once.
    UserInterface::notice(kRestoredCaption, text, kRestoredLife);
}

std::vector<std::string> bannerLines() {
    std::vector<std::string> lines;
    std::istringstream in(kernel::startBanner());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

/// The banner's lines that name the system and its version; the rest gives way to the notice of damaged files. Where
/// more files are damaged than the rows below them hold, only the lines of the system's name and of what it is stay.
std::string bannerHead(bool compact) {
    const std::vector<std::string> lines = bannerLines();
    std::string head;
    for (int i = 0; i < kBannerHeadLines && i < static_cast<int>(lines.size()); ++i) {
        if (compact && i != kBannerNameLine && i != kBannerKindLine) continue;
        head += (head.empty() ? "" : "\n") + lines[static_cast<std::size_t>(i)];
    }
    return head;
}

std::string shortName(const kernel::DamagedFile& d) {
    const std::size_t slash = d.file.find_last_of("\\/");
    return slash == std::string::npos ? d.file : d.file.substr(slash + 1);
}

/// A damaged file's rows on the screen: its name and what was taken instead on one, or, where they do not fit it
/// together, what was taken on a row of its own below the name, so that no word is cut.
std::vector<std::string> damagedFileRows(const kernel::DamagedFile& d) {
    const std::string name = shortName(d);
    const std::string taken = ":" + d.shown;
    const auto columns = static_cast<std::size_t>(kColumns);
    if (name.size() + taken.size() <= columns) return {name + taken};
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < name.size(); at += columns) rows.push_back(name.substr(at, columns));
    rows.push_back(taken.substr(0, columns));
    return rows;
}

std::size_t damagedFilesRows(const std::vector<kernel::DamagedFile>& damaged) {
    std::size_t rows = 0;
    for (const kernel::DamagedFile& d : damaged) rows += damagedFileRows(d).size();
    return rows;
}

/// The start files that could not be used whole and what the system took instead, each in its rows under a heading,
/// in at most `rows` rows below it; empty when all were whole. Where they do not all fit, the last row names the rest
/// without what was taken instead, and counts those for which even their names find no room. The driver must know
/// before he starts on defaults.
std::string damagedFilesNotice(const std::vector<kernel::DamagedFile>& damaged, int rows) {
    if (damaged.empty()) return {};
    std::string text = "\n" + std::string(kDamagedHeading);
    const auto room = static_cast<std::size_t>(rows);
    const std::size_t wholeRows = damagedFilesRows(damaged) <= room ? room : room - 1;  // the last for the rest
    std::size_t whole = 0;
    for (std::size_t used = 0; whole < damaged.size(); ++whole) {
        const std::vector<std::string> entry = damagedFileRows(damaged[whole]);
        if (used + entry.size() > wholeRows) break;
        for (const std::string& row : entry) text += "\n" + row;
        used += entry.size();
    }
    if (whole == damaged.size()) return text;
    std::string rest;
    std::size_t named = whole;
    for (; named < damaged.size(); ++named) {
        const std::string more = (rest.empty() ? "" : " ") + shortName(damaged[named]);
        const std::size_t left = damaged.size() - named - 1;  // the names that would still be missing
        const std::size_t count = left == 0 ? 0 : (" +" + std::to_string(left)).size();
        if (rest.size() + more.size() + count > static_cast<std::size_t>(kColumns)) break;
        rest += more;
    }
    if (named < damaged.size()) rest += (rest.empty() ? "+" : " +") + std::to_string(damaged.size() - named);
    return text + "\n" + rest;
}

std::string damagedFilesNotice() {
    return damagedFilesNotice(kernel::damagedFiles(), kUnlimitedRows);
}

/// The start screen without a timetable: the banner, or its head with the notice of damaged files within the rows.
std::string startText() {
    const auto damaged = kernel::damagedFiles();
    if (damaged.empty()) return kernel::startBanner();
    const int headingRows = 1;
    const bool compact = damagedFilesRows(damaged) > static_cast<std::size_t>(kRows - kBannerHeadLines - headingRows);
    const int headRows = compact ? 2 : kBannerHeadLines;
    return bannerHead(compact) + damagedFilesNotice(damaged, kRows - headRows - headingRows);
}

UserInterface* runningUi() {
    const auto task = UIProcess::running();
    return task ? &task->ui() : nullptr;
}

}  // namespace

// ---- start screen ----

CUIWizardStartScreen::CUIWizardStartScreen() : CUILangTextWindow("Инициализация"_cp, kStartTitleId) {
    groundlink::addListener(this);
}

CUIWizardStartScreen::~CUIWizardStartScreen() {
    groundlink::removeListener(this);
}

void CUIWizardStartScreen::onSimEvent(int event) {
    if (event == groundlink::kScheduleReceived) setSchedule(groundlink::getSchedule());
}

void CUIWizardStartScreen::setSchedule(std::vector<groundlink::ScheduleEntry> schedule) {
    os::Lock lock(_scheduleLock);
    _schedule = std::move(schedule);
    _selected = std::min(_selected, static_cast<int>(_schedule.size()) + 1);
    _scrollOffset = 0;
}

std::string CUIWizardStartScreen::_nameField(const std::string& name, bool selected) const {
    if (!selected || name.size() <= kNameWidth) return padded(name.substr(0, kNameWidth), kNameWidth);
    return padded(name.substr(std::min(_scrollOffset, name.size())).substr(0, kNameWidth), kNameWidth);
}

std::string CUIWizardStartScreen::_timesField(const groundlink::ScheduleEntry& e) const {
    if (_variant == 0) return hoursMinutes(e.arrival) + "-" + hoursMinutes(e.departure);
    // The other variant: the departure to the second and the stop's length in minutes.
    const std::int32_t dwell = std::max(e.departure - e.arrival, 0) / 60;
    return os::timeToString(static_cast<std::uint32_t>(((e.departure % 86400) + 86400) % 86400) * 1000U) + "-" +
           std::to_string(std::min(dwell, 999));
}

std::string CUIWizardStartScreen::getText() {
    const std::string notice = damagedFilesNotice();
    os::Lock lock(_scheduleLock);
    if (_schedule.empty()) return startText();
    std::string text;
    if (kernel::isEksController()) {
        const auto ms = static_cast<std::uint32_t>(os::dayTime() * 1000.0);
        text = std::string("Расписание| "_cp) + padded(os::timeToString(ms), kTimeFieldWidth);
    } else {
        const auto ms = static_cast<std::uint32_t>(os::dayTime() * 1000.0);
        text = std::string("Расписание|"_cp) + padded(os::timeToString(ms), kTimeFieldWidth);
    }
    // The notice comes before the stations: after a long timetable it would lie below the screen's last row.
    text += notice;
    for (std::size_t i = 0; i < _schedule.size(); ++i) {
        const bool selected = static_cast<int>(i) + 1 == _selected;
        text += "\n" + _nameField(_schedule[i].station, selected) + "|" + _timesField(_schedule[i]);
    }
    return text;
}

void CUIWizardStartScreen::paint() {
    CUILangTextWindow::paint();
    resetAttributes();
    os::Lock lock(_scheduleLock);
    const int lines = static_cast<int>(_schedule.size());
    if (_selected < 1 || _selected > lines) return;
    const auto noticeLines = static_cast<int>(std::ranges::count(damagedFilesNotice(), '\n'));
    const int row = _selected + noticeLines - scrollLine();
    if (row >= 0 && row < kRows) markRow(row, 0, kNameWidth);
    const std::string& name = _schedule[static_cast<std::size_t>(_selected - 1)].station;
    if (name.size() <= kNameWidth) return;
    _scrollPhase = !_scrollPhase;
    if (!_scrollPhase) return;
    if (++_scrollOffset >= name.size()) _scrollOffset = 0;
}

void CUIWizardStartScreen::_select(int line) {
    // A received timetable also moves the selection, from the ground link's thread.
    os::Lock lock(_scheduleLock);
    _selected = line;
    _scrollOffset = 0;
}

bool CUIWizardStartScreen::MsgKey(UserInterface& ui, Key key) {
    bool present = false;
    int lines = 0;
    int selected = 0;
    {
        os::Lock lock(_scheduleLock);
        present = !_schedule.empty();
        lines = static_cast<int>(_schedule.size());
        selected = _selected;
    }
    switch (key) {
        case Key::Back:
            if (!wizard::restore()) return CUILangTextWindow::MsgKey(ui, Key::Enter);
            break;
        case Key::List:
        case Key::Back2:
        case Key::Enter2:
            if (present) _variant = 1 - _variant;
            return true;
        case Key::Up:
        case Key::Up2:
            if (selected != 0) _select(selected - 1);
            break;
        case Key::Down:
        case Key::Down2:
            if (selected <= lines) _select(selected + 1);
            break;
        default:
            break;
    }
    return CUILangTextWindow::MsgKey(ui, key);
}

// ---- mode choice ----

CUIWizardModeItem::CUIWizardModeItem(std::string_view title, std::uint32_t langId, std::uint16_t id)
    : CUIScreen(title, id, kDriverMode), _langId(langId) {}

std::string CUIWizardModeItem::getTitle() {
    return lang::textOr(_langId, storedTitle());
}

CUIWizardModeDialog::CUIWizardModeDialog() : CUILangMenu("Выберите режим"_cp, kModeTitleId) {}

void CUIWizardModeDialog::open() {
    deleteChildren();
    struct Mode {
        WizardMode id;
        std::string_view text;
        std::uint32_t langId;
        const char* switchFile;  ///< the mode is offered only with it; null: always
    };
    static const Mode kModes[] = {
        {WizardMode::Single, "одиночный"_cp, 121, nullptr},
        {WizardMode::Master, "ведущий"_cp, 122, nullptr},
        {WizardMode::Slave, "ведомый"_cp, 123, nullptr},
        {WizardMode::TailUnit, "поезд с БХВ СУТП"_cp, 124, "bhv"},
        {WizardMode::VirtualMaster, "вирт.ведущий"_cp, 131, "virtrt"},
        {WizardMode::VirtualSlave, "вирт.ведомый"_cp, 132, "virtrt"},
    };
    for (const Mode& m : kModes) {
        if (m.switchFile != nullptr && !kernel::isIniPresent(m.switchFile)) continue;
        addChild(std::make_unique<CUIWizardModeItem>(m.text, m.langId, static_cast<std::uint16_t>(m.id)));
    }
}

void CUIWizardModeDialog::accept() {
    if (CUIScreen* selected = getSelected()) wizard::applyMode(selected->getId());
}

// ---- GPS check ----

CGpsCheckScr::CGpsCheckScr() : CGpsCheckScr("Проверка наличия GPS"_cp, kGpsTitleId) {}
CGpsCheckScr::CGpsCheckScr(std::string_view title, std::uint32_t langId) : CUILangTextWindow(title, langId) {}

namespace {
bool databaseNeedsGps() {
    return storage::getDatabaseId().type() == 1;
}
bool gpsUsable() {
    return !databaseNeedsGps() || sensors::gps::data().valid;
}
}  // namespace

bool CGpsCheckScr::passesFocus() const {
    return kernel::isIniPresent("stand") || gpsUsable();
}

std::string CGpsCheckScr::getText() {
    std::string text = lang::getString(kGpsWaitTextId);
    if (driver::isKlubGpsUpdating())
        text +=
            std::string("Обновление\nGPS данных"_cp) + std::string(1, CMainScreen::spinnerGlyph(kSpinnerStep)) + "\n\n";
    else
        text += lang::getString(kGpsMissingTextId);
    text += " Открыть список\n"_cp;
    text += "всех маршрутов...\n"_cp;
    return text;
}

void CGpsCheckScr::paint() {
    CUILangTextWindow::paint();
    if (!gpsUsable()) {
        _usableSince = 0.0;
        return;
    }
    if (_usableSince == 0.0) {
        _usableSince = std::max(os::time(), 1e-9);
        return;
    }
    if (os::timeSince(_usableSince) > kSettleTime)
        if (UserInterface* ui = runningUi()) ui->defaultKey(this, Key::Enter);
}

// ---- route choice ----

CUIWizardRouteItem::CUIWizardRouteItem(std::string_view title, storage::RouteListItem item, CUIScreen* opens)
    : CUIScreen(title, 0, kDriverMode), _item(std::move(item)), _opens(opens) {}

CRouteChoiceMenu::CRouteChoiceMenu(std::string_view title, std::uint32_t langId) : CUILangMenu(title, langId) {}

void CRouteChoiceMenu::_restoreChild() {
    if (!_inserted) return;
    setChild(_savedChild, false);
    _savedChild = nullptr;
    _inserted = false;
}

void CRouteChoiceMenu::open() {
    _restoreChild();
    deleteChildren();
    fillEntries();
}

void CRouteChoiceMenu::accept() {
    _restoreChild();
    CUIScreen* selected = getSelected();
    if (selected == nullptr) return;
    CUIScreen* opens = dynamic_cast<CUIWizardPlechoDialog*>(selected);
    const auto* entry = dynamic_cast<CUIWizardRouteItem*>(selected);
    if (opens == nullptr && entry != nullptr) opens = entry->opens();
    if (opens != nullptr) {
        // The entry's screen goes between this menu and the step after it.
        _savedChild = getChild();
        _inserted = true;
        opens->setChild(getChild(), false);
        setChild(opens, true);
        return;
    }
    if (entry != nullptr) StorLoader::instance().load(entry->item(), true);
}

void CRouteChoiceMenu::addRoutes(const storage::RouteList& routes) {
    for (const auto& [text, item] : routes) {
        const std::string title = lang::toDisplayLanguage(text);
        if (item.source == storage::RouteListItem::Database && item.second == storage::kNoWorkDivision)
            addChild(std::make_unique<CUIWizardPlechoDialog>(title, item));
        else
            addChild(std::make_unique<CUIWizardRouteItem>(title, item));
    }
}

CUIWizardPlechoDialog::CUIWizardPlechoDialog(std::string_view title, storage::RouteListItem route)
    : CUILangMenu(title, 0), _route(std::move(route)) {}

void CUIWizardPlechoDialog::paint() {
    CUILangMenu::paint();
    // As a line of its menu it shows the route's name; as a screen, the title of the section choice.
    writeRow(0, padded(lang::textOr(kSectionTitleId, "Выберите плечо"_cp) + ": ", kColumns));
}

void CUIWizardPlechoDialog::open() {
    deleteChildren();
    for (const storage::WdDescription& section : storage::getWdDescriptions(static_cast<int>(_route.first))) {
        storage::RouteListItem item = _route;
        item.second = static_cast<std::uint32_t>(section.id);
        addChild(std::make_unique<CUIWizardRouteItem>(lang::toDisplayLanguage(section.text), item));
    }
}

void CUIWizardPlechoDialog::accept() {
    const auto* selected = dynamic_cast<CUIWizardRouteItem*>(getSelected());
    if (selected == nullptr) return;
    storage::RouteListItem item = _route;
    item.second = static_cast<std::uint16_t>(selected->item().second);
    wizard::setRestoring(false);
    StorLoader::instance().load(item, true);
}

CUIWizardTrainNumberDialog::CUIWizardTrainNumberDialog()
    : CUILangValueDialog("по номеру поезда"_cp, kTrainNumberId, 0, {}),
      _sections(std::make_unique<CUIWizardPlechoDialog>("", storage::RouteListItem{})) {}

void CUIWizardTrainNumberDialog::open() {
    setMaskText(lang::getString(kTrainNumberTextId) + "\n     \t\t\t\t\t\t\t\n     \t\t\t\t\t\t\t\n  @1^5 ");
    setValue(std::make_unique<CUIIntValue>(1, 0, 0, kMaxTrainNumber));
    // The step after this dialog, as the route choice linked it; the section choice leads there too.
    if (getChild() != _sections.get() && getChild() != getParent()) _next = getChild();
}

void CUIWizardTrainNumberDialog::accept() {
    const int number = getIntValue(1);
    if (number >= 0) {
        kernel::mainSettings().setInt("Trail", "TrainNumber", number);
        kernel::saveSettingsDelayed();
    }
    const auto& table = data_loader::schedBindings();
    const auto found =
        std::find_if(table.begin(), table.end(), [number](const auto& row) { return row.RaceId == number; });
    if (found == table.end()) {
        UserInterface::message("Номер не найден"_cp, " Повторите ввод или выберите участок"_cp, kNotFoundLife, 1, 0, 0);
        // Forward from here leads back to the route choice.
        setChild(getParent(), false);
        return;
    }
    if (getChild() != _sections.get()) {
        _sections->setChild(_next, false);
        setChild(_sections.get(), true);
    }
    // Each accepted number names its own route, also when the section choice was linked already.
    storage::RouteListItem route;
    route.source = storage::RouteListItem::Database;
    route.first = static_cast<std::uint32_t>(found->RouteId);
    route.second = storage::kNoWorkDivision;
    _sections->setRoute(route);
}

CUIWizardRouteDialog::CUIWizardRouteDialog() : CRouteChoiceMenu("Выберите маршрут"_cp, kRouteTitleId) {}

void CUIWizardRouteDialog::fillEntries() {
    addRoutes(routeList(true));
}

CRouteChoiceMenuRt::CRouteChoiceMenuRt() : CRouteChoiceMenuRt("Выберите маршрут"_cp, kRouteTitleId) {}
CRouteChoiceMenuRt::CRouteChoiceMenuRt(std::string_view title, std::uint32_t langId)
    : CRouteChoiceMenu(title, langId),
      _trainNumber(std::make_unique<CUIWizardTrainNumberDialog>()),
      _allRoutes(std::make_unique<CUIWizardRouteDialog>()) {}

void CRouteChoiceMenuRt::fillEntries() {
    if (data_loader::schedBindings().size() > 0)
        addChild(std::make_unique<CUIWizardRouteItem>(lang::textOr(kTrainNumberId, "по номеру поезда"_cp),
                                                      storage::RouteListItem{}, _trainNumber.get()));
    const storage::RouteList routes = routeList(false);
    if (!routes.empty())
        addChild(std::make_unique<CUIWizardRouteItem>(lang::textOr(kAllRoutesId, "Все маршруты..."_cp),
                                                      storage::RouteListItem{}, _allRoutes.get()));
    storage::RouteListItem master;
    std::string masterName;
    if (rt::isSlave() && rt::masterRoute(master, masterName))
        addChild(
            std::make_unique<CUIWizardRouteItem>(std::string("ведущ:"_cp) + util::stripBlanks(masterName), master));
    addRoutes(routes);
    if (storage::getDatabaseId().type() == 2) {
        storage::RouteListItem none;
        none.source = storage::RouteListItem::NotChosen;
        addChild(std::make_unique<CUIWizardRouteItem>("без выбора маршр."_cp, none));
    }
}

CNewRouteGpsCheck::CNewRouteGpsCheck(std::string_view title, std::uint32_t langId, CUIScreen* home)
    : CGpsCheckScr(title, langId), _routes(std::make_unique<CRouteChoiceMenuRt>(title, langId)) {
    setChild(_routes.get(), true);
    _routes->setChild(home, false);
}

// ---- the tree ----

std::unique_ptr<WizardTree> buildWizard() {
    auto tree = std::make_unique<WizardTree>();
    tree->start = std::make_unique<CUIWizardStartScreen>();
    tree->mode = std::make_unique<CUIWizardModeDialog>();
    tree->gps = std::make_unique<CGpsCheckScr>();
    tree->routes = std::make_unique<CRouteChoiceMenuRt>();
    tree->gps->setChild(tree->routes.get(), true);
    tree->start->setChild(tree->mode.get(), true);
    tree->mode->setChild(tree->gps.get(), true);
    return tree;
}

void createWizard() {
    const auto task = UIProcess::running();
    if (!task) return;
    auto tree = buildWizard();
    os::Lock lock(task->sync());
    task->ui().setScreenTree(tree->start.get());
    task->ui().selectLevel(0);
    // The earlier tree goes only once nothing points into it.
    theTree().swap(tree);
}

bool isRouteLoaderStarted() {
    return StorLoader::instance().wasStarted();
}

bool isRouteLoaderBusy() {
    return StorLoader::instance().isBusy();
}

namespace wizard {

os::CEvent& completion() {
    return StorLoader::instance().finishedEvent();
}

void clearResult() {
    setRestoring(false);
}

bool result() {
    return StorLoader::instance().isFinished();
}

void setRestoring(bool on) {
    theRestoring.store(on);
}

bool isRestoring() {
    return theRestoring.load();
}

os::CEvent& storageCreated() {
    static os::CEvent event(false, "semaUIStorCreatComplete");
    return event;
}

void signalStorageCreated() {
    storageCreated().set();
}

void applyMode(std::uint16_t id) {
    if (id < 1 || id > 7 || id == 5) return;
    const auto mode = static_cast<WizardMode>(id);
    int role = 1;
    if (mode == WizardMode::Master) role = 2;
    if (mode == WizardMode::Slave) role = 3;
    const int tailUnit = mode == WizardMode::TailUnit ? 1 : 0;
    int virtualMode = 0;
    if (mode == WizardMode::VirtualMaster) virtualMode = 1;
    if (mode == WizardMode::VirtualSlave) virtualMode = 2;

    driver::bhv::switchOff();
    rt::restoreMode(role, false);
    CIniFile& settings = kernel::mainSettings();
    if (settings.getInt("RT", "Mode", 0) != role) {
        settings.setInt("RT", "Mode", role);
        kernel::saveSettingsDelayed();
        if (UserInterface* ui = runningUi()) ui->clearScreens();
        createMainMenu();
    }
    constexpr int kTailUnitOnStand = 7;
    driver::bhv::saveConfig(tailUnit != 0 && kernel::isIniPresent("stand") ? kTailUnitOnStand : tailUnit);
    if (settings.getInt("VirtRT", "Mode", 0) != virtualMode) {
        settings.setInt("VirtRT", "Mode", virtualMode);
        kernel::saveSettingsDelayed();
    }
    if (kernel::isIniPresent("virtrt") && virtualMode != 0) virtrt::restoreMode(virtualMode);
}

bool restore() {
    {
        Notice notice(kRestoreRow, "восстановление (1).."_cp);
        log() << "(loadwizard): ok" << std::endl;
    }
    const antizavison::Record record = antizavison::readRecord();
    const storage::RouteListItem item = routeOfRecord(record.rid, record.wid);
    if (item.source == storage::RouteListItem::None) return false;

    {
        Notice notice(kRestoreRow, "восстановление (2).."_cp);
        CIniFile& settings = kernel::mainSettings();
        rt::restoreMode(rt::knownMode(settings.getInt("RT", "Mode", 0)), true);
        if (kernel::isIniPresent("virtrt"))
            if (const int virtualMode = settings.getInt("VirtRT", "Mode", 0); virtualMode != 0)
                virtrt::restoreMode(virtualMode);

        setRestoring(true);
        StorLoader& loader = StorLoader::instance();
        if (!loader.load(item, false)) return false;
        log() << "(loadwizard): waiting load proc finish..." << std::endl;
        // The user-interface task waits here: it keeps its watchdog quiet, and a cancel ends the wait as well.
        while (!loader.isFinished() && !loader.isCanceled()) {
            (void)loader.finishedEvent().waitFor(kRestoreSlice);
            if (const auto task = UIProcess::running()) task->resetWatchdog();
        }
        if (loader.isCanceled() || !loader.succeeded()) {
            log() << "(loadwizard): waiting load proc finish: FAILED" << std::endl;
            return false;
        }
        log() << "(loadwizard): waiting load proc finish: OK" << std::endl;

        antizavison::setRouteId(record.rid, record.wid);
        if (item.source == storage::RouteListItem::Database) {
            kernel::setCoord(record.x, true);
            showRestoredCoordinate(record);
        }
        sensors::dps::markRestored();
    }
    os::delay(0.0);
    log() << "(loadwizard): compleating wizard..." << std::endl;
    signalStorageCreated();
    log() << "(loadwizard): compleating wizard OK" << std::endl;

    Notice wait(kWaitRow, "  Подождите...        "_cp);
    // The start sequence starts the restored unit with its number and channel once the wizard is done.
    if (kernel::isIniPresent("bhv")) driver::bhv::restoreLastType();
    return true;
}

}  // namespace wizard

}  // namespace ui

namespace ui::entry {
std::unique_ptr<CUIScreen> newRouteGpsCheck(const ScreenSpec& spec) {
    const UserInterface* ui = buildingInterface();
    return std::make_unique<CNewRouteGpsCheck>(spec.title, spec.langId, ui != nullptr ? ui->getHomeScreen() : nullptr);
}
}  // namespace ui::entry
