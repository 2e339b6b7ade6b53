/*
 * Builds the texts and menus that show the partner train of a virtual coupling, and holds the
 * follower's time gap. Two tables of getters, one for the train ahead and one for the train
 * behind, feed the same three text functions, so both partners are laid out alike. The role of
 * this train at the time the diagnostic menu is built picks the table. The delay dialog reads the
 * shared gap when it opens and writes it back when it is accepted, while other code reaches the
 * gap through a getter and a setter.
 */
#include "ui/coupling/coupling_screens.h"

#include <atomic>
#include <cmath>
#include <fmt/format.h>
#include <functional>
#include <string_view>

#include "condevs/text/si_text.h"
#include "facades/storage.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"
#include "sensors/pneumatic/kkm_sensor.h"
#include "ui/core/dialog.h"
#include "ui/core/items.h"
#include "ui/core/user_interface.h"
#include "ui/core/values.h"
#include "ui/driving/main_screen.h"
#include "ui/menus/entries.h"
#include "virtrt/coupling/coupling.h"

namespace ui {

namespace {

constexpr double kKmh = 1.0 / 3.6;  // m/s
constexpr std::size_t kLightWidth = 7;
constexpr double kDefaultGap = 60.0;  // s
constexpr int kMaxGap = 600;          // s
constexpr std::uint8_t kPartnerWindows = 0x80;
constexpr std::uint8_t kDelayDialogMode = 0x40;  // the user modes in which the delay can be set

std::atomic<double> g_followerTimeGap{kDefaultGap};

/// The getters of one partner: the train ahead or the train behind.
struct Partner {
    // Plain function pointers keep the tables constexpr and let each text be written once for both
    // partners. The values are fetched at every call, so a text may mix readings from slightly
    // different moments.
    bool (*actual)();
    rt::RtRouteStatus (*route)();
    double (*x)();
    double (*dist)();
    double (*lastKnownDist)();
    double (*v)();
    double (*a)();
    sensors::alsn::Light (*light)();
    double (*maxVLim)();
    double (*targetV)();
    double (*f)();
    int (*ctrlMode)();
    sensors::kkm::Position (*kkmPos)();
    double (*brakeStep)();
    bool (*extreme)();
    virtrt::DynVlims (*dynVlims)();
    double (*iUstStart)();
    double (*iUst)();
    double (*iUstMax)();
    double (*fMax)();
    double (*ptStep)();
    double (*ptNextStep)();
    double (*ptMinLapTime)();
    double (*ptReleaseTime)();
    double (*iUstRecup)();
    double (*fRecup)();
    double (*vTolerance)();
    double (*ptTime)();
};

// The entries are matched to the fields by position. Most fields share the type double (*)(), so
// two swapped entries would still compile and show one value under the label of another; a new
// field needs its entry at the same place in both tables.
constexpr Partner kAhead{
    virtrt::isForwardTrainInfoActual,
    virtrt::isForwardTrainRouteCorrect,
    virtrt::forwardTrainX,
    virtrt::forwardTrainDist,
    virtrt::forwardTrainLastKnownDist,
    virtrt::forwardTrainV,
    virtrt::forwardTrainA,
    virtrt::forwardTrainAlsnLight,
    virtrt::forwardTrainMaxVLim,
    virtrt::forwardTrainTargetV,
    virtrt::forwardTrainF,
    virtrt::forwardTrainCtrlMode,
    virtrt::forwardTrainKkmPos,
    virtrt::forwardTrainBrakeStep,
    virtrt::isForwardTrainExtrimBraking,
    virtrt::forwardTrainDynVlims,
    virtrt::forwardTrainIUstStart,
    virtrt::forwardTrainIUst,
    virtrt::forwardTrainIUstMax,
    virtrt::forwardTrainFMax,
    virtrt::forwardTrainPtStep,
    virtrt::forwardTrainPtNextStep,
    virtrt::forwardTrainPtMinLapTime,
    virtrt::forwardTrainPtReleaseTime,
    virtrt::forwardTrainIUstRecup,
    virtrt::forwardTrainFRecup,
    virtrt::forwardTrainVTolerance,
    virtrt::forwardTrainPtTime,
};

constexpr Partner kBehind{
    virtrt::isBackwordTrainInfoActual,
    virtrt::isBackwordTrainRouteCorrect,
    virtrt::backwordTrainX,
    virtrt::backwordTrainDist,
    virtrt::backwordTrainLastKnownDist,
    virtrt::backwordTrainV,
    virtrt::backwordTrainA,
    virtrt::backwordTrainAlsnLight,
    virtrt::backwordTrainMaxVLim,
    virtrt::backwordTrainTargetV,
    virtrt::backwordTrainF,
    virtrt::backwordTrainCtrlMode,
    virtrt::backwordTrainKkmPos,
    virtrt::backwordTrainBrakeStep,
    virtrt::isBackwordTrainExtrimBraking,
    virtrt::backwordTrainDynVlims,
    virtrt::backwordTrainIUstStart,
    virtrt::backwordTrainIUst,
    virtrt::backwordTrainIUstMax,
    virtrt::backwordTrainFMax,
    virtrt::backwordTrainPtStep,
    virtrt::backwordTrainPtNextStep,
    virtrt::backwordTrainPtMinLapTime,
    virtrt::backwordTrainPtReleaseTime,
    virtrt::backwordTrainIUstRecup,
    virtrt::backwordTrainFRecup,
    virtrt::backwordTrainVTolerance,
    virtrt::backwordTrainPtTime,
};

long long rounded(double value) {
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
    return util::toInt<long long>(std::floor(value + 0.5));
}

/// A length in whole metres, right-aligned, with its sign; dashes when it is not a finite number.
std::string metres(double value, int width) {
    if (!std::isfinite(value)) return std::string(static_cast<std::size_t>(width), '-');
    return fmt::format("{:{}d}", rounded(value), width);
}

std::string stateText(const Partner& p) {
    std::string text = CMainScreen::stateMarks() + " " + CMainScreen::connectionStateText() + "\n";
    // Without current information from the partner the text ends here, so that no outdated motion
    // or brake values are shown as if they were live.
    if (!p.actual()) return text + std::string("НЕТ СВЯЗИ"_cp);
    // Position and distance are shown only when the two routes agree. Each branch adds exactly two
    // lines, so the speed, light and force lines below stay on the same rows whatever the route
    // state.
    switch (p.route()) {
        case rt::RtRouteStatus::Equal: {
            const double x = p.x();
            text += "x:";
            // The kilometre post is looked up only for a finite coordinate. The dashes fill the
            // same 17 columns as the 7 of the number, the 2 before the post, its 7 and the closing
            // bracket.
            if (std::isfinite(x))
                text += metres(x, 7) + fmt::format(" ({:>7s})", storage::formatKmPiket(storage::FindKmPiketByCoord(x)));
            else
                text += " ------ (----.--)";
            text += "\ndist:" + metres(p.dist(), 5) + " (" + metres(p.lastKnownDist(), 5) + ")\n";
            break;
        }
        case rt::RtRouteStatus::Differs:
            text += std::string("несоответствие\n  маршрута\n"_cp);
            break;
        default:
            text += std::string("синхронизация\n  маршрута\n"_cp);
            break;
    }
    text += "v:" + util::speedToString(p.v(), 4, 1, false) + "  a:" + util::floatToString(p.a(), 5, 2, false) + "\n";
    std::string light = "[" + sensors::alsn::lightAsString(p.light()) + "]";
    // Pads the bracketed light so that the limits after it keep their columns; resize also cuts,
    // so a name of more than five characters would lose its closing bracket.
    light.resize(kLightWidth, ' ');
    text += light + " " + std::string("о:"_cp) + util::speedToString(p.maxVLim(), 2, 0, false) + std::string(" з:"_cp) +
            util::speedToString(p.targetV(), 2, 0, false) + "\n";
    text += "F:" + si::asString_kN(p.f(), 5, 0, false) + "  " + virtrt::ctrlModeName(p.ctrlMode()) + "\n";
    text += sensors::kkm::positionAsText(p.kkmPos()) + " " + si::asString_atm(p.brakeStep(), 4, 1, false);
    if (p.extreme()) text += std::string(" !ЭКСТР!"_cp);
    return text;
}

std::string dynVlimsText(const Partner& p) {
    std::string text(std::string("Ограничения:\n"_cp));
    // The list is returned by value and lives until the loop ends. Each line gives begin, end and
    // speed, with 11.1 m/s becoming 39.96 and then 40 km/h; an empty list leaves the heading
    // alone.
    for (const auto& limit : p.dynVlims())
        text += fmt::format("{}.{}-{}.{}*{}\n", limit.beginKm, limit.beginPk, limit.endKm, limit.endPk,
                            rounded(limit.v / kKmh));
    return text;
}

std::string ustavkiText(const Partner& p) {
    // Forces are divided from N to kN and pressures from Pa to bar, so a step of 50000 Pa shows as
    // 0.50.
    constexpr double kKilo = 1000.0, kBar = 100000.0;
    const struct {
        std::string_view label;
        double value;
        int width, precision;
        std::string_view unit;
    } rows[] = {
        {"старт    :"_cp, p.iUstStart(), 4, 0, "А\n"_cp},
        {"езда     :"_cp, p.iUst(), 4, 0, "А\n"_cp},
        {"макс     :"_cp, p.iUstMax(), 4, 0, "А\n"_cp},
        {"макс.сила:"_cp, p.fMax() / kKilo, 4, 0, "кН\n"_cp},
        {"ступень  :"_cp, p.ptStep() / kBar, 4, 2, "бар\n"_cp},
        {"след.ступ:"_cp, p.ptNextStep() / kBar, 4, 2, "бар\n"_cp},
        {"мин.перек:"_cp, p.ptMinLapTime(), 1, 0, "с\n"_cp},
        {"отпуск т.:"_cp, p.ptReleaseTime(), 3, 0, "с\n"_cp},
        {"уст.рекуп:"_cp, p.iUstRecup(), 4, 0, "А\n"_cp},
        {"сила рек.:"_cp, p.fRecup() / kKilo, 4, 0, "кН\n"_cp},
        {"погрешн. :"_cp, p.vTolerance() / kKmh, 2, 0, "км/ч\n"_cp},
        {"время ПТ :"_cp, p.ptTime(), 2, 0, "с\n"_cp},
    };
    std::string text;
    for (const auto& row : rows)
        text += std::string(row.label) + util::floatToString(row.value, row.width, row.precision, false) +
                std::string(row.unit);
    return text;
}

std::unique_ptr<CUIScreen> partnerMenu(std::string_view title, const Partner& partner) {
    auto menu = std::make_unique<CUIMenu>(title, 0, kPartnerWindows);
    // The window keeps a reference to the partner table and a copy of the function pointer. The
    // table must therefore outlive the menu, as the two constexpr tables do; a temporary Partner
    // passed in would leave the window with a dangling reference.
    const auto window = [&partner](std::string_view windowTitle, std::string (*text)(const Partner&)) {
        return std::make_unique<CUIFuncWindow>(
            windowTitle, [&partner, text](Key) { return text(partner); }, 0, kPartnerWindows);
    };
    menu->addChild(window("Тек.параметры"_cp, stateText));
    menu->addChild(window("Врем.ограничения"_cp, dynVlimsText));
    menu->addChild(window("Уставки"_cp, ustavkiText));
    return menu;
}

}  // namespace

CSlaveDelayDlg::CSlaveDelayDlg(std::string_view title, std::string_view text, std::uint16_t id, std::uint8_t mask)
    : CUIMultyValueDialog(title, id, text, mask) {}

bool CSlaveDelayDlg::settable() {
    // Asked afresh on each call, since the user mode can change while the dialog is open. Without
    // a user-interface task the mode is 0 and the answer is no.
    return (UserInterface::getMode() & kDelayDialogMode) != 0;
}

void CSlaveDelayDlg::open() {
    if (!virtrt::virtrtmode()) return;
    // Clearing comes before the mode check, so that a field left from an earlier opening does not
    // survive into a mode that may not set the delay.
    clearValues();
    if (!settable()) {
        setMaskText("");
        return;
    }
    setMaskText("\nЗадерж.ведомого:\n        @1^3 с\n"_cp);
    // A new field is made at each opening and so starts from the gap in force. The limit of 600
    // gives it three digits, and the initial 60 s appears as 060.
    setValue(std::make_unique<CUIIntValue>(kDelay, static_cast<int>(rounded(g_followerTimeGap.load())), 0, kMaxGap));
}

void CSlaveDelayDlg::accept() {
    if (!virtrt::virtrtmode()) return;
    // The mode guards only the write; the confirmation below is sent either way while coupling is
    // on.
    if (settable()) g_followerTimeGap = getIntValue(kDelay);
    UserInterface::message("Подтверждение"_cp, "Настройки изменены"_cp, kConfirmLife, 0, 0, 0);
}

std::string forwardTrainStateText() {
    return stateText(kAhead);
}
std::string backwordTrainStateText() {
    return stateText(kBehind);
}
std::string forwardTrainDynVlimsText() {
    return dynVlimsText(kAhead);
}
std::string backwordTrainDynVlimsText() {
    return dynVlimsText(kBehind);
}
std::string forwardTrainUstavkiText() {
    return ustavkiText(kAhead);
}
std::string backwordTrainUstavkiText() {
    return ustavkiText(kBehind);
}

double followerTimeGap() {
    return g_followerTimeGap;
}

void setFollowerTimeGap(double seconds) {
    // Stored as given: 0 ... 600 s is the range of the dialog's field, not of this setter. A
    // fraction is kept too, so 45.6 stays in force until the dialog, which shows it as 046, is
    // accepted and writes 46.
    g_followerTimeGap = seconds;
}

}  // namespace ui

namespace ui::entry {

std::unique_ptr<CUIScreen> virtCouplingDiagMenu(const ScreenSpec& spec) {
    auto menu = std::make_unique<CUIMenu>(spec.title, 0, spec.mask);
    // The role is read once, while the menu is built, so a later change of role shows only in a
    // newly built menu. A train that is neither follower nor leader gets a menu without entries.
    if (virtrt::virtrtslave())
        menu->addChild(partnerMenu("Впередиидущий"_cp, kAhead));
    else if (virtrt::virtrtmaster())
        menu->addChild(partnerMenu("Следующий"_cp, kBehind));
    return menu;
}

std::unique_ptr<CUIScreen> slaveDelayDlg(const ScreenSpec& spec) {
    // The mask of the screen specification replaces the constructor's default kServiceOnly.
    return std::make_unique<CSlaveDelayDlg>(spec.title, "", 0, spec.mask);
}

}  // namespace ui::entry
