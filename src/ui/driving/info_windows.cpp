/*
 * Builds the texts of the read-only information windows from getters, the settings and the
 * received timetable file, as labelled lines in code page 1251. Window classes hand the caption
 * and the mode mask to the base window in their constructors and deliver the body through
 * getText(), which gathers its values anew at each call; only the version text is composed once
 * and kept. The grid and timing texts are free functions that receive a key instead. The factories
 * at the end create three of the windows from a screen's title.
 */
#include "ui/driving/info_windows.h"

#include <sstream>

#include "facades/groundlink.h"
#include "kernel/diagnostics/exec_time.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/paths.h"
#include "kernel/time/calendar.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "kernel/version.h"
#include "platform/files.h"
#include "sensors/positioning/gps_correction.h"
#include "storage/current/route_db.h"
#include "storage/loading/database.h"
#include "storage/loading/timetable.h"
#include "ui/cabdisplay/fig_suppl.h"
#include "ui/core/display.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

constexpr std::uint8_t kExtendedOnly = 64;
constexpr double kMillisecondsPerSecond = 1000.0;

// Gives the concatenations below a std::string to start from, because a string_view has no
// operator+ with a string before C++26.
std::string str(std::string_view text) {
    return std::string(text);
}

/// The radio timetable's schedule, train and route numbers; -1 for each one not read. The file opens with its
/// version tag and the time it was received, which come before the numbers.
std::array<int, 3> radioTimetableNumbers() {
    // Numbers that are not reached keep -1, so a file holding 12, 345 and then a non-number yields
    // {12, 345, -1}.
    std::array<int, 3> numbers{-1, -1, -1};
    const auto content = platform::fs::readFile(kernel::getPath(kernel::kPathData) + "SchedEos.dat");
    if (!content) return numbers;
    std::istringstream in(*content);
    std::string tag;
    datetime::STimeStamp received;
    // The order of the conditions is the order of the file: each extraction moves the stream on,
    // and a wrong tag stops before the rest is interpreted. The time is read only to get past it.
    if (!(in >> tag) || tag != groundlink::kSchedEosVersion || !os::readDateTime(in, received)) return numbers;
    for (int& number : numbers) {
        // Read into a temporary, since a failed extraction can store 0 in its target and would
        // overwrite the -1 that means "not read".
        int read = 0;
        if (!(in >> read)) break;
        number = read;
    }
    return numbers;
}

}  // namespace

CTripInfoScr::CTripInfoScr(std::string_view title) : CUITextWindow(title, "Инфо. по поездке"_cp, true, kExtendedOnly) {}

std::string CTripInfoScr::getText() {
    const data_loader::TimetableState timetable = data_loader::timetableState();
    // The default -2 differs from the -1 used for numbers missing in the radio file, so the two
    // cases can be told apart on the screen.
    const int settingsTrain = kernel::mainSettings().getInt("Trail", "TrainNumber", -2);
    std::string text = str("Текущие параметры:\n"_cp);
    text += str("Поезд N "_cp) + util::toString(timetable.trainNumber) + "(" + util::toString(settingsTrain) + ")\n";
    text += str("Маршрут N "_cp) + util::toString(timetable.routeId) + "\n";
    if (timetable.source == data_loader::FromDatabase)
        text += str("Расп. из БД\n"_cp);
    else
        text += str("Расп.N "_cp) + util::toString(timetable.scheduleId) + str(" из модема\n"_cp);
    text += str("Дан.из SchedEos.dat \n"_cp);
    // The names bind by position, so they must follow the order in which the file stores the
    // numbers.
    const auto [schedule, train, route] = radioTimetableNumbers();
    text += str("Р.N"_cp) + util::toString(schedule) + str(" П."_cp) + util::toString(train) + str(" М."_cp) +
            util::toString(route);
    return text;
}

CGpsInfoScr::CGpsInfoScr(std::string_view title) : CUITextWindow(title, "Инфо. по GPS"_cp, true, kExtendedOnly) {}

std::string CGpsInfoScr::getText() {
    const gpscorr::InfoTexts texts = gpscorr::infoTexts();
    // Before the first fix only the zero count is shown; the other texts are left out.
    if (texts.fixCount == 0) return "In GPS: " + util::toString(texts.fixCount) + "\n";
    return texts.position + texts.nextPoint + texts.lastCorrection + texts.interval + texts.result;
}

CDbInfoScr::CDbInfoScr(std::string_view title) : CUITextWindow(title, "Инфо. по базе"_cp, true, kDriverMode) {}

std::string CDbInfoScr::getText() {
    // The type is checked first, so the description fields are read as a date and an identifier
    // only for a data base of type Data.
    if (storage::getDatabaseId().type() != storage::DatabaseId::Data)
        return str("\nОшибка отображения\nинформации о БД"_cp);
    // The identifier, then day, month and year − 2000 of the database.
    const std::array<std::int32_t, 5> identity = data_loader::descriptions();
    // Already counted from 2000, so only a leading zero is added below 10: day 5, month 3, year 7
    // gives "5.3.07". Day and month are not padded.
    const std::int32_t year = identity[3];
    return str("\nДата базы: "_cp) + util::toString(identity[1]) + "." + util::toString(identity[2]) + "." +
           (year < 10 ? "0" : "") + util::toString(year) + "\n" + str("ID базы:   "_cp) + util::toString(identity[0]) +
           "\n";
}

CVersionInfoScr::CVersionInfoScr(std::string_view title)
    : CUITextWindow(title, "Инфо. по версии"_cp, true, kExtendedOnly) {
    const kernel::CVersion& version = kernel::theVersion;
    // __DATE__ and __TIME__ are fixed when this source file is compiled, so a rebuild that leaves
    // it untouched keeps the old date.
    _version = std::string(__DATE__) + " " + __TIME__ + "\n";
    _version +=
        "_DU5D " + util::format("%d.%d.%d.%d", version.major, version.minor, version.build, version.revision) + "\n";
    if (!version.prefix.empty()) _version += str("имя:"_cp) + str(version.prefix) + "\n";
    if (!version.suffix.empty()) _version += str("сборка:"_cp) + str(version.suffix) + "\n";
    _version += str("ЕDUROVA\n"_cp);
    _version += str("СИМ ЛОРК РТ \n"_cp);
}

CDisplayTestScr::CDisplayTestScr(std::string_view title, std::uint8_t mask) : CUITextWindow(title, {}, false, mask) {}

std::string CDisplayTestScr::getText() {
    // Column pairs matched to the 20-byte line below: its four glyphs occupy columns 8 to 11, and
    // the X blocks begin at 0 and 16. Change the line and these pairs together.
    constexpr std::array<std::pair<int, int>, 3> kBlinking = {{{0, 5}, {8, 12}, {15, 20}}};
    for (int row = 0; row < kRows; ++row)
        for (const auto& [from, to] : kBlinking) markRow(row, from, to);
    // The spaces after the last \xA1 also end the escape; a hexadecimal digit there would be taken
    // as part of it.
    const std::string line = "XXXX  | \xA1\xA2\xA2\xA1 |  XXXX";
    std::string text;
    // The line break goes before every row but the first, so the text ends without an empty extra
    // row.
    for (int row = 0; row < kRows; ++row) text += (row > 0 ? "\n" : "") + line;
    return text;
}

// The key is ignored; the parameter gives this function the same signature as execTimeText().
std::string coordGridText(Key) {
    std::string text;
    for (const GuiVora_FigSuppl::GridMark& mark : GuiVora_FigSuppl::instance().getGridMarks()) {
        if (!text.empty()) text += "\n";
        // The casts make the arguments match the format's specifiers. A mark with first false, km
        // 123, pk 7, not decreasing and distance 850 gives "b  123.07 +   850".
        text +=
            util::format("%c %4u.%.2u %c %5d", mark.first ? 's' : 'b', static_cast<unsigned>(mark.km),
                         static_cast<unsigned>(mark.pk), mark.decreasing ? '-' : '+', static_cast<int>(mark.distance));
    }
    return text;
}

std::string execTimeText(Key key) {
    ExecTmCntrLst& counters = ExecTmCntrLst::instance();
    // Resetting comes before the snapshot, so the paint that handles this key already works from
    // the reset counters.
    if (key == Key::List) counters.resetAll();
    std::vector<ExecTmCntr::Values> values;
    // The values are taken in one call and formatted from the local vector, so formatting does not
    // go back to the live counters.
    counters.snapshot(values);
    const auto ms = [](double seconds) { return util::floatToString(seconds * kMillisecondsPerSecond, 4, 0, false); };
    std::string text = str(" выз сред мин. макс\n"_cp);
    for (const ExecTmCntr::Values& counter : values) {
        // Two lines per counter: the name with the last duration, then the calls, average, minimum
        // and maximum in the order of the heading.
        text += counter.name + ": " + ms(counter.last) + "\n";
        text += " " + util::floatToString(counter.calls, 3, 0, false) + " " + ms(counter.average()) + " " +
                ms(counter.minimum) + " " + ms(counter.maximum) + "\n";
    }
    return text;
}

namespace entry {
std::unique_ptr<CUIScreen> dbInfoScr(const ScreenSpec& spec) {
    return std::make_unique<CDbInfoScr>(spec.title);
}
std::unique_ptr<CUIScreen> versionInfoScr(const ScreenSpec& spec) {
    return std::make_unique<CVersionInfoScr>(spec.title);
}
std::unique_ptr<CUIScreen> tripInfoScr(const ScreenSpec& spec) {
    return std::make_unique<CTripInfoScr>(spec.title);
}
}  // namespace entry

}  // namespace ui
