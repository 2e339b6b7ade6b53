/*
 * Turns what the ground sent into the short texts of the read-only screens. A getText() first
 * fetches its sources and returns the no-dispatcher text when one it needs is null. The train,
 * wagon, driver and limits views then test a flag, an id or a count that tells whether anything
 * came, and only after that format the numbers. Columns are laid out with setw, which holds for
 * one output only, while alignment and precision stay set on the stream. The wagon view's page is
 * the only state that lasts from one paint to the next.
 */
#include "ui/grounddata/ground_data_views.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <sstream>

#include "controller/settings/controller_settings.h"
#include "facades/rt.h"
#include "kernel/time/calendar.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/text.h"
#include "ui/grounddata/ground_sources.h"

namespace ui {

using namespace grounddata;

namespace {

constexpr double kDegreesPerRadian = 57.29577951326093;
/// Conditional wagons per metre of the general record: one conditional wagon is 13.92 m here.
constexpr double kWagonsPerMetre = 0.07183908045977011;
/// The driver's name is shown in lines of this many characters, at most three of them.
constexpr std::size_t kNameLine = 18;
// The blanks after the name are reckoned from this width; it is one less than the 54 characters
// that three full name lines hold.
constexpr std::size_t kNameField = 53;
/// The ahead-busy values that mean "not known".
constexpr std::uint8_t kNoSpeed = 255;

/// A value of the general record: its number, or "---" while it is unset.
std::string value(std::int32_t v) {
    // Only -1 counts as unset, so a real 0 is printed as 0.
    return v == -1 ? std::string("---") : std::to_string(v);
}

/// The output side's flag of a received general train record.
bool trainInfoReceived(groundlink::OutDevice& out) {
    // Zeroed first, so that an entry the call leaves untouched reads as not received.
    std::array<std::uint8_t, 5> flags{};
    out.getRequestIds(flags);
    return flags[2] != 0;
}

// The three texts are padded to the same twelve characters, so the speeds printed after them line
// up. Another kind gives an empty text, and its speed moves to the start of the line.
std::string limitKindText(std::uint32_t kind) {
    switch (kind) {
        case 0:
            return cp("гружен.ваг. "_cp);
        case 1:
            return cp("порожн.ваг. "_cp);
        case 2:
            return cp("порожн.цист."_cp);
        default:
            return {};
    }
}

}  // namespace

// ---- the main parameters ----

CAsoupTrainScr::CAsoupTrainScr(std::string_view title, std::uint8_t mask)
    : CGroundDataWindow(title, "Данные о поезде"_cp, mask) {}

std::string CAsoupTrainScr::getText() {
    groundlink::OutDevice* out = modemOut();
    const groundlink::SimData* data = groundlink::SimData::instance();
    if (out == nullptr || data == nullptr) return noDispatcherText();
    // The flag decides, not the fields: a received record with unset fields shows dashes, one that
    // never came gets this sentence.
    if (!trainInfoReceived(*out)) return cp("Основные параметры\nне передавались\n"_cp);

    const groundlink::TrainSimInfo info = data->getInfo();
    // The unset mark must bypass the conversion: -1 times 0.0718 truncates to 0 and would be shown
    // as a real length. Otherwise the fraction is dropped, so 1000 m give 71.8 and are shown as
    // 71.
    const std::int32_t wagons =
        info.Length == -1 ? -1 : static_cast<std::int32_t>(static_cast<double>(info.Length) * kWagonsPerMetre);
    std::ostringstream text = textStream();
    text << "Вагонов: "_cp << std::setw(5) << value(info.Coach) << "\n";
    text << "Ваг.без торм.:"_cp << std::setw(3) << value(info.CoachWithoutBrakes) << "\n";
    text << "Длина:"_cp << std::setw(8) << value(wagons) << "усл.в.\n"_cp;
    text << "Масса:"_cp << std::setw(8) << value(info.Weight) << " т"_cp
         << "\n";
    text << "Осей: "_cp << std::setw(8) << value(info.Axes) << "\n";
    text << "Vмакс.(км/ч):"_cp << std::setw(3) << value(info.Vmax) << "\n";
    if (!rt::isSlave()) text << trainStateText(controller::getTrainDataState());
    return text.str();
}

// ---- the per-wagon loading ----

CAsoupCoachesScr::CAsoupCoachesScr(std::string_view title, std::uint8_t mask)
    : CGroundDataWindow(title, "Данные о составе"_cp, mask) {}

std::string CAsoupCoachesScr::wagonDescription(int type) {
    // Entry t - 1 describes type t; the first ends in a Cyrillic "ос.", the others in a Latin "oc.", as the ground
    // side's tables have them.
    static const std::array<std::string, 15> descriptions{
        cp(" пасс-кий 4 ос."_cp), cp(" крытый   4 oc."_cp), cp(" думпкар  4 oc."_cp), cp(" пл-форма 4 oc."_cp),
        cp(" цистерна 4 oc."_cp), cp(" п/вагон  4 oc."_cp), cp(" цистерна 8 oc."_cp), cp(" рефвагон 4 oc."_cp),
        cp(" хоппер   4 oc."_cp), cp(" пл-форма 6 oc."_cp), cp(" цистерна 6 oc."_cp), cp(" рефвагон 6 oc."_cp),
        cp(" п/вагон  6 oc."_cp), cp(" рефвагон 8 oc."_cp), cp(" п/вагон  8 oc."_cp),
    };
    // Types count from 1 and the array from 0, so the range is tested before the subtraction: type
    // 1 reads entry 0, type 15 reads entry 14, and 0 or 16 gives the blanks.
    if (type < 1 || type > static_cast<int>(descriptions.size())) return "  ";
    return descriptions[static_cast<std::size_t>(type - 1)];
}

std::string CAsoupCoachesScr::getText() {
    groundlink::OutDevice* out = modemOut();
    const groundlink::SimData* data = groundlink::SimData::instance();
    if (out == nullptr || data == nullptr) return noDispatcherText();

    // A coach list without coaches is acknowledged but not stored: no record is held, and the store's mark tells
    // it from a composition that never came.
    const groundlink::TrainSimCoaches r = data->getCoaches();
    if (r.id == 0) {
        std::array<std::uint8_t, 5> received{};
        out->getRequestIds(received);
        // The enumeration value is one above its place in the array, hence the subtraction.
        const bool coachesReceived = received[static_cast<int>(groundlink::RequestIdKind::Train) - 1] != 0;
        if (coachesReceived && data->isEmptyCompositionReported()) return cp("В составеВагонов нет\n"_cp);
        return cp("Повагонная загрузка \n не передавалась\n"_cp);
    }
    if (r.Total_coaches == 0) return cp("Вагонов нет \n"_cp);

    std::ostringstream text = textStream();
    text << "Вагоны... \n"_cp;
    // Headings for the three list pages; their columns must be kept in step with the widths used
    // in the loop below.
    switch (_page) {
        case Page::Lengths:
            text << "Длина    Вес\nN  усл.в.   тонн\n"_cp;
            break;
        case Page::Descriptions:
            text << "N Описание вагонов:\n"_cp;
            break;
        case Page::Types:
            text << "    Тип     Тип\nN   ОЗЕМБ   АСОУП\n"_cp;
            break;
        case Page::Summary:
            break;
    }
    // The summary returns from inside this branch, so the loop below runs for the list pages only
    // and its default case can only mean the type codes.
    if (_page == Page::Summary) {
        // Counted from the list itself, not taken from Total_coaches.
        text << "Вагонов: "_cp << std::setw(6) << r.coaches.size() << "\n";
        text << "Длина:"_cp << std::setw(9) << static_cast<int>(r.Total_length) << "усл.в."_cp
             << "\n";
        text << "Масса:"_cp << std::setw(9) << r.Total_loading << " т"_cp
             << "\n";
        text << "Осей: "_cp << std::setw(9) << r.Total_axes << "\n";
        text << "Вагонов прж:"_cp << std::setw(3) << r.Total_empty << "\n";
        text << "Тип состава:"_cp << std::setw(4) << loadKindText(r.Train_type) << "\n";
        text << trainStateText(controller::getTrainDataState());
        return text.str();
    }
    for (std::size_t i = 0; i < r.coaches.size(); ++i) {
        const groundlink::TrainSimCoach& c = r.coaches[i];
        text << std::setw(3) << i + 1;
        switch (_page) {
            case Page::Lengths:
                // Without std::fixed the precision counts significant digits, not decimals: a
                // floating 13.92 is printed as 13.9 and 1.234 as 1.23.
                text << std::setw(6) << std::setprecision(3) << c.L << std::setw(6) << c.W << (c.E ? "прж"_cp : " "_cp)
                     << "\n";
                break;
            case Page::Descriptions:
                text << wagonDescription(c.ozemb) << "\n";
                break;
            default:
                text << std::setw(4) << c.ozemb << std::setw(9) << c.asoup << "\n";
                break;
        }
    }
    return text.str();
}

bool CAsoupCoachesScr::MsgKey(UserInterface& ui, Key key) {
    // The page values must stay consecutive, because the step is a plain addition: 1, 2, 3, 4,
    // then back to 1. A new screen starts at the summary, so the first press shows the lengths.
    // The key goes on to the base window afterwards in either case.
    if (key == Key::Enter)
        _page = _page == Page::Summary ? Page::Lengths : static_cast<Page>(static_cast<int>(_page) + 1);
    return CUITextWindow::MsgKey(ui, key);
}

// ---- the driver ----

CAsoupDriverScr::CAsoupDriverScr(std::string_view title, std::uint8_t mask)
    : CGroundDataWindow(title, "Данные о машинисте"_cp, mask) {}

std::string CAsoupDriverScr::getText() {
    // This view needs the stored data only, so it does not ask for the modem's output side.
    const groundlink::SimData* data = groundlink::SimData::instance();
    if (data == nullptr) return noDispatcherText();
    const groundlink::SimDriverInfo driver = data->getDriverInfo();
    if (driver.id == 0) return cp("Информация о \nмашинисте\nне передавалась \n"_cp);

    std::ostringstream text = textStream();
    text << "Табель N "_cp << driver.tableNumber << "\n"
         << "ФИО:  \n"_cp;
    // A name of 40 bytes gives lines of 18, 18 and 4; a longer one is cut after 54. Lines break at
    // a fixed byte, not at a space.
    const std::string_view name = driver.nameText();
    // Without a name the text ends here, so the time of the record is left out as well.
    if (name.empty()) {
        text << " Нет данных"_cp
             << "\n";
        return text.str();
    }
    // Bytes, not characters of the source: the name is code page 1251.
    for (std::size_t from = 0; from < name.size() && from < 3 * kNameLine; from += kNameLine)
        text << name.substr(from, kNameLine) << "\n";
    // Blanks make up what the name lacks to the field width: 13 for a name of 40 bytes. std::min
    // keeps the unsigned subtraction from wrapping round for a name longer than the field, which
    // gets an empty line.
    text << std::string(kNameField - std::min(name.size(), kNameField), ' ') << "\n";
    text << timeText(data->getDriverTime()) << "\n";
    return text.str();
}

// ---- the limits ----

CAsoupLimitsScr::CAsoupLimitsScr(std::string_view title, std::uint8_t mask)
    : CGroundDataWindow(title, "Данные об ограничениях"_cp, mask) {}

std::string CAsoupLimitsScr::getText() {
    const groundlink::SimData* data = groundlink::SimData::instance();
    if (data == nullptr) return noDispatcherText();
    const groundlink::SimLimits limits = data->getLimits();
    if (limits.count == 0) return cp("Ограничения\n не передавались \n"_cp);

    std::ostringstream text = textStream();
    // The count is shown as it came, even where the list below holds fewer entries.
    text << "Ограничений: "_cp << limits.count << "\n";
    // Keeps the index inside the entry array whatever count came: one above kCapacity lists
    // kCapacity entries, a negative one lists none.
    const int count = std::clamp(limits.count, 0, groundlink::SimLimits::kCapacity);
    for (int i = 0; i < count; ++i) {
        const groundlink::SimLimitEntry& e = limits.entries[static_cast<std::size_t>(i)];
        // A blank entry is skipped but keeps its number: with the second one blank the list goes
        // 1, 3.
        if (e.kmBegin == 0 && e.pkBegin == 0 && e.kmEnd == 0 && e.pkEnd == 0) continue;
        // std::left stays on the stream, so it also aligns the end kilometre, and std::right must
        // restore the default for the speed and for the next entry. A first entry from 120.5 to
        // 121.3 gives "1  120.5 -121  .3 ". int{} makes a byte print as a number, not as a
        // character.
        text << i + 1 << std::setw(5) << e.kmBegin << "." << std::left << std::setw(2) << int{e.pkBegin} << "-"
             << std::setw(5) << e.kmEnd << "." << std::setw(2) << int{e.pkEnd} << std::right << "\n";
        text << limitKindText(e.trainKind) << std::setw(3) << int{e.speed} << " км/ч\n"_cp;
    }
    return text.str();
}

// ---- the GPS position ----

CGpsDataScr::CGpsDataScr(std::string_view title, std::uint8_t mask)
    : CGroundDataWindow(title, "GPS. данные"_cp, mask) {}

std::string CGpsDataScr::getText() {
    groundlink::InDevice* in = modemIn();
    if (in == nullptr) return noDispatcherText();
    groundlink::GpsPosition p;
    // The result is only shown as yes or no; the coordinates are printed in both cases.
    const bool valid = in->getGpsPosition(&p);

    // A raw value of 100000000 is 1 rad by kGpsUnit, hence about 57.29578 degrees.
    const auto degrees = [](double raw) {
        return util::floatToString(raw * kGpsUnit * kDegreesPerRadian, 9, 7, false);
    };
    const auto radians = [](double raw) {
        return util::alignText(util::floatToString(raw * kGpsUnit, 9, 8, false), 10, util::Align::Left);
    };
    std::ostringstream text = textStream();
    text << "GPS действител.: "_cp << yesNo(valid) << "\n";
    text << "В градусах:"_cp
         << "\n";
    text << "Ш: "_cp << degrees(p.latitude) << "\n";
    text << "Д: "_cp << degrees(p.longitude) << "\n";
    text << "В радианах:"_cp
         << "\n";
    text << "Ш: "_cp << radians(p.latitude) << " рад"_cp
         << "\n";
    text << "Д: "_cp << radians(p.longitude) << " рад"_cp
         << "\n";
    return text.str();
}

// ---- the train ahead ----

CTrainAheadScr::CTrainAheadScr(std::string_view title, std::uint8_t mask)
    : CGroundDataWindow(title, "Впер. идущ. поезд"_cp, mask) {}

std::string CTrainAheadScr::getText() {
    groundlink::InDevice* in = modemIn();
    if (in == nullptr) return noDispatcherText();
    // Stands as the shown speed if the call below sets none.
    double speed = 0.0;
    in->getGpsSpeed(speed);
    const std::uint32_t coordinate = in->aheadBusyDistance();
    const std::uint16_t length = in->aheadBusyWord();
    const std::uint8_t aheadSpeed = in->aheadBusyByte();
    // Stands for a coordinate or length of 0 and for a speed of 255. An ahead speed of 0 is a
    // value of its own and is printed as 0.
    const std::string unknown = cp("не известна"_cp);

    std::ostringstream text = textStream();
    text << "Текущая скорость: "_cp
         << "\n"
         << util::floatToString(speed, 6, 1, true) << "\n";
    text << "Координата: "_cp
         << "\n"
         << (coordinate == 0 ? unknown : std::to_string(coordinate)) << "\n";
    text << "Длина занятого"_cp
         << "\n"
         << "участка: "_cp
         << "\n"
         << (length == 0 ? unknown : std::to_string(length) + cp(" м"_cp)) << "\n";
    text << "Скорость: "_cp << (aheadSpeed == kNoSpeed ? unknown : std::to_string(aheadSpeed) + cp(" км/ч"_cp)) << "\n";
    return text.str();
}

}  // namespace ui
