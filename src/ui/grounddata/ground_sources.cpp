/*
 * Gives the ground-data screens their access to the modem and their common wordings. The modem's
 * two sides are looked up at each call, so a screen tests the pointer for null and uses it within
 * one paint or key press instead of keeping it. A code without a wording yields an empty string,
 * which a screen can append without a test.
 */
#include "ui/grounddata/ground_sources.h"

#include "groundlink/modem/lork_io_device.h"
#include "kernel/time/calendar.h"
#include "kernel/util/cp1251.h"
#include "ui/core/screen.h"

namespace ui::grounddata {

std::ostringstream textStream() {
    std::ostringstream text;
    // Keeps a global locale from grouping digits, which could turn 12000 into 12,000.
    text.imbue(std::locale::classic());
    return text;
}

// The result can be joined with + to a std::string such as std::to_string() returns.
std::string cp(std::string_view text) {
    return std::string(text);
}

std::string timeText(const datetime::STimeStamp& stamp) {
    std::ostringstream text = textStream();
    os::dateTimeToString(text, stamp);
    return text.str();
}

// The registration's sides are read afresh each time: the modem may be withdrawn at shut-down.
groundlink::InDevice* modemIn() {
    return driver::LorkIODevice::in();
}
groundlink::OutDevice* modemOut() {
    return driver::LorkIODevice::out();
}

std::string noDispatcherText() {
    return std::string("Автодиспетчера нет\n"_cp);
}

std::string keySymbol(int digit) {
    return std::string(1, static_cast<char>(kDigitGlyph0 + digit));
}

std::string yesNo(bool yes) {
    return std::string(yes ? "Да"_cp : "Нет"_cp);
}

std::string trainStateText(int state) {
    switch (state) {
        case 1:
            return std::string("Ожид.обновл.загрузки"_cp);
        case 2:
            return std::string("Ожид.подтвержд.состава"_cp);
        case 3:
            return std::string("Обновление отменено"_cp);
        case 4:
            return std::string("Состав принят"_cp);
        case 5:
            return std::string("Загрузка принята"_cp);
        case 7:
            return std::string("Состав совпадает\n с веденными парам."_cp);
        case 8:
            return std::string("Автообновл.по синхр"_cp);
        default:
            return {};
    }
}

std::string loadKindText(int kind) {
    switch (kind) {
        case 0:
            return std::string("груж"_cp);
        case 1:
            return std::string("прж"_cp);
        case 2:
            return std::string("пржЦ"_cp);
        default:
            return {};
    }
}

// State 3, a cancelled update, counts as well, so a refused composition still reads as needing
// confirmation.
bool needsUpdate(int trainDataState) {
    return trainDataState == 2 || trainDataState == 3 || trainDataState == 9;
}

std::string notReadyText(groundlink::InDevice& in) {
    return in.modemStatusText();
}

bool canRequest(groundlink::InDevice& in) {
    // Only there to satisfy the call; the returned bool alone decides.
    std::uint8_t code = 0;
    return in.modemStatusCode(code);
}

}  // namespace ui::grounddata
