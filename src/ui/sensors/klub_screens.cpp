// "КЛУБ-У": the safety device's general data, the driver's message statistics, a debug step of one message counter
// and the automatic-stop valve bits of its state message. Without a KLUB-U link there is no driver object: every
// value then reads "???" and the debug step does nothing.
#include <cstdint>

#include "drivers/klub/klub_in.h"
#include "kernel/time/calendar.h"
#include "kernel/util/number_text.h"
#include "sensors/sensors.h"
#include "ui/core/items.h"
#include "ui/core/lang.h"
#include "ui/sensors/lang_func_window.h"
#include "ui/sensors/screen_text.h"
#include "ui/sensors/sensor_screens.h"

namespace ui {

namespace {

using sensor_text::kMissing;

// Language strings of the pages.
constexpr std::uint32_t kMenuTitle = 110;
constexpr std::uint32_t kGeneralTitle = 111;
constexpr std::int32_t kCabSignalLabel = 112;
constexpr std::int32_t kStatisticsHeading = 113;
constexpr std::int32_t kSpeedUnit = 80;
constexpr std::int32_t kDateLabel = 5003;
constexpr std::int32_t kTimeLabel = 5004;
constexpr std::int32_t kLongitudeLabel = 5005;
constexpr std::int32_t kLatitudeLabel = 5006;
constexpr std::int32_t kPermittedLabel = 5007;

// Bits for the mask argument of the menu items below. 0x20 is also the bit that the "ДПС" screen
// tests in the interface mode before it writes its long part.
constexpr std::uint8_t kServiceOnly = 0x20;
constexpr std::uint8_t kExtended = 0x40;

/// Raw coordinates are 1e-8 rad.
constexpr double kCoordinateScale = 100000000.0;

// Shortens the lookup of a language string, so that the output chains below stay readable.
std::string L(std::int32_t id) {
    return lang::getString(id);
}

/// A speed in whole km/h and its unit, or "???" when the driver has none.
std::string speedValue(bool valid, double v) {
    // The number is ignored when valid is false, so a caller may pass its untouched starting
    // value. kMissing is a view and has to become a std::string, because both branches of the
    // conditional must yield one type.
    return valid ? util::speedToString(v, 3, 0) + ' ' + L(kSpeedUnit) : std::string(kMissing);
}

std::string coordinate(std::int32_t raw) {
    // Dividing by a double keeps the fraction that an integer division would cut off. A raw
    // 104719755 becomes 1.04719755 rad, about 60 degrees; the eight decimals show the last raw
    // digit. A negative raw value keeps its sign.
    return util::floatToString(raw / kCoordinateScale, 9, 8, false).append("рад"_cp);
}

/// The first text whose bit is set in the byte, else the last text.
std::string_view bitText(std::uint8_t byte, std::initializer_list<std::pair<std::uint8_t, std::string_view>> bits,
                         std::string_view none) {
    // The order of the pairs is their priority: once a bit matches, later ones are not looked at.
    // The returned view owns nothing, so the texts passed in must outlive its use.
    for (const auto& [bit, text] : bits)
        if ((byte & bit) != 0) return text;
    return none;
}

}  // namespace

std::string klubDataText(Key) {
    driver::KLUBuIn* klub = driver::KLUBuIn::instance();
    std::ostringstream out = sensor_text::stream();
    out << "КЛУБ-У:"_cp << '\n';

    double v = 0.0;
    double permitted = 0.0;
    // The null test must stay on the left: && then skips the getter when there is no driver. In
    // that case v keeps its 0.0 and speedValue does not read it.
    const bool speedValid = klub != nullptr && klub->getSpeed(&v);
    const bool permittedValid = klub != nullptr && klub->getAllowedSpeed(&permitted);
    out << "V: " << speedValue(speedValid, v) << ' ' << L(kPermittedLabel) << ": "
        << speedValue(permittedValid, permitted) << '\n';

    double target = 0.0;
    double distance = 0.0;
    const bool targetValid = klub != nullptr && klub->getTargetSpeed(&target);
    const bool distanceValid = klub != nullptr && klub->getTargetDistance(&distance);
    // The parentheses are needed, since << binds tighter than ?: and would otherwise take the bare
    // flag as its operand.
    out << "Vtarg: " << speedValue(targetValid, target) << ' '
        << "dist: " << (distanceValid ? util::floatToString(distance, 4, 0, false) + " m" : std::string(kMissing))
        << '\n';

    // The present time is only a starting value. It is not shown unless getDate has answered true;
    // otherwise both the date and the time line carry the mark.
    datetime::CSDateTime date = datetime::CSDateTime::now();
    if (klub != nullptr && klub->getDate(&date))
        out << L(kDateLabel) << ": " << os::dateToString(date.day) << '\n'
            << L(kTimeLabel) << ": " << os::timeToString(date.milliseconds) << '\n';
    else
        out << L(kDateLabel) << ": " << kMissing << '\n' << L(kTimeLabel) << ": " << kMissing << '\n';

    // This query is true for bad data, the reverse of the getters above, so the null test joins it
    // with ||. One flag covers both coordinates: they appear together or are both marked.
    if (klub == nullptr || klub->isCoordinatesInvalid())
        out << L(kLatitudeLabel) << ": " << kMissing << '\n' << L(kLongitudeLabel) << ": " << kMissing << '\n';
    else
        out << L(kLatitudeLabel) << ": " << coordinate(klub->getLatitude()) << '\n'
            << L(kLongitudeLabel) << ": " << coordinate(klub->getLongitude()) << '\n';

    out << L(kCabSignalLabel) << ": "
        << (klub ? sensors::alsn::lightAsText(klub->getAlsnLight()) : std::string(kMissing));
    return out.str();
}

std::string klubStatisticsText(Key) {
    std::ostringstream out = sensor_text::stream();
    out << L(kStatisticsHeading) << '\n';
    // The driver is looked up at each paint, and its statistics object writes straight into the
    // stream, so the stream's locale applies to its numbers too.
    if (driver::KLUBuIn* klub = driver::KLUBuIn::instance())
        klub->statistics().print(out);
    else
        out << kMissing;
    return out.str();
}

std::string klubEpkText(Key) {
    driver::KLUBuIn* klub = driver::KLUBuIn::instance();
    std::ostringstream out = sensor_text::stream();
    // Writes one labelled line. The text function is called only after the null test, so it can
    // index the record without a check of its own. The auto parameter lets each line pass its own
    // lambda.
    const auto line = [&](std::string_view label, auto text) {
        out << label;
        if (klub != nullptr)
            out << text(klub->readMcoStateA());
        else
            out << kMissing;
        out << '\n';
    };
    using Record = driver::KLUBuIn::Record8;
    // Two bits share this line and 0x40 is tested first: a byte 0 of 0xC0 gives "да", 0x80 gives
    // "каб2" and 0x00 gives "нет".
    line("Ключ:    "_cp, [](const Record& b) { return bitText(b[0], {{0x40, "да"_cp}, {0x80, "каб2"_cp}}, "нет"_cp); });
    line("Контр:   "_cp, [](const Record& b) { return bitText(b[0], {{0x20, "ноль"_cp}}, "тяга"_cp); });
    // This line and the next two read byte 5 with separate masks. A value of 0x30 gives "нет"
    // here, then "под током" and "вкл"; with 0xC0 this line shows "РБ", as 0x80 comes first.
    line("РБ:      "_cp, [](const Record& b) { return bitText(b[5], {{0x80, "РБ"_cp}, {0x40, "РБС"_cp}}, "нет"_cp); });
    line("ЭПК:     "_cp, [](const Record& b) { return bitText(b[5], {{0x20, "под током"_cp}}, "без тока"_cp); });
    line("Предв:   "_cp, [](const Record& b) { return bitText(b[5], {{0x10, "вкл"_cp}}, "выкл"_cp); });
    // This state comes from the locomotive's own sensor, not from the KLUB-U record, so it is
    // shown even without a driver and can be compared with the "ЭПК" line above.
    out << "Датч ЭПК:"_cp << (sensors::misc::isEPK() ? "вкл"_cp : "выкл"_cp) << '\n';
    return out.str();
}

// Fills the menu completely before handing it over: std::move leaves the local pointer empty, so a
// new item has to be added above the last call.
void CKlubMenu(CUIScreen& parent) {
    auto menu = std::make_unique<CUILangMenu>("КЛУБ-У"_cp, kMenuTitle);
    menu->addChild(std::make_unique<CUILangFuncWindow>("Общие данные"_cp, kGeneralTitle, klubDataText));
    menu->addChild(std::make_unique<CUIFuncWindow>("KLUB statistics", klubStatisticsText, 0, kServiceOnly));
    menu->addChild(std::make_unique<CUIAction>(
        "debug message inc",
        [](int, std::int32_t) {
            // The action looks the driver up when it is run, not when the menu is built, so it
            // holds no pointer that could go stale.
            if (driver::KLUBuIn* klub = driver::KLUBuIn::instance()) klub->countNextMessage();
            return 0;
        },
        0, kServiceOnly));
    menu->addChild(std::make_unique<CUIFuncWindow>("ЭПК"_cp, klubEpkText, 0, kExtended));
    parent.addChild(std::move(menu));
}

}  // namespace ui
