/*
 * Turns a cause code into its log name or its driver text; both lookups go through `row`, which
 * picks an entry of the constant array or the fallback. An entry's position is its code, so the
 * rows must keep the order of SulCause.
 */
#include "controller/core/cause_table.h"

#include <array>

#include "kernel/util/cp1251.h"

namespace controller {

namespace {

// Holds no code, so a row inserted in the middle shifts the meaning of those after it. Surplus
// rows fail to compile, but missing ones would leave empty texts at the end.
struct Row {
    std::string_view name;
    std::string_view text;
};

// Names as the logs have always shown them: rows 0 and 11 to 26 carry the prefix "cause_", the others do not.
constexpr std::array<Row, kCauseCount> kCauses{{
    {"cause_NotPresent", "нет причин для отключения автоведения"_cp},
    {"Ufall", "падение конт. сети"_cp},
    {"GV", "срабатывание ГВ"_cp},
    {"VIP", "срабатывание ВИП"_cp},
    {"VUV", "срабатывание ВУВ"_cp},
    {"TM", "срабатывание ТМ"_cp},
    {"TM-low", "низкое давление ТМ"_cp},
    {"Tractor", "вмеш. машиниста"_cp},
    {"KKM", "срабатывание ККМ"_cp},
    {"CircuitsClearing", "отключение цепей"_cp},
    {"noALSN", "не работает АЛСН"_cp},
    {"cause_ShuntingMode", "маневровый режим"_cp},
    {"cause_VodadurarProhibition", "запрет автоведения"_cp},
    {"cause_IncorrectRoute", "не соотв. маршруты"_cp},
    {"cause_SlaveNotVodadurar", "вед. не в автовед."_cp},
    {"cause_SyncNotFinished", "идет синхронизация"_cp},
    {"GenProtect", "общ. сигнал защит"_cp},
    {"OB", "отказ оборудования"_cp},
    {"cause_speedCtrl", "установите задатчик скорости в 0"_cp},
    {"cause_tractionCtrl", "установите контроллер в максимум"_cp},
    {"LocoNotReady", "лок. не готов к АВ"_cp},
    {"cause_cartrigeOff", "отсутствует картридж"_cp},
    {"cause_SafetyDev", "вмеш. приб. безопаст."_cp},
    {"cause_notInitalized", "задайте маршрут"_cp},
    {"cause_DpManualProhibition", "запрет режима"_cp},
    {"cause_PneumoBrkFailure", "сбой пневм. тормоза"_cp},
    {"cause_DisabledAxle", "отключен двигатель"_cp},
}};

constexpr Row kUnknown{"unknown", "неизвестная причина"_cp};

const Row& row(int code) {
    // The range is tested before the cast, which would turn -1 into a huge index. Code 26 reaches
    // the last row, 27 the fallback.
    return code >= 0 && code < kCauseCount ? kCauses[static_cast<std::size_t>(code)] : kUnknown;
}

}  // namespace

std::string_view causeName(int code) {
    return row(code).name;
}
std::string_view causeText(int code) {
    return row(code).text;
}

}  // namespace controller
