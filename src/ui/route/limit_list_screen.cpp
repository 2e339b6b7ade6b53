/*
 * Builds the text of a speed limit window by running the list function it was given, dropping
 * limits too close to the maximum velocity and formatting two lines for each one left. The query
 * runs anew at every getText, and an empty function gives an empty list.
 */
#include "ui/route/limit_list_screen.h"

#include <iomanip>
#include <sstream>

#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "storage/queries/route_queries.h"

namespace ui {

namespace {

constexpr double kListedBelowMax = 1.0 / 3.6;  // m/s: limits closer to the maximum velocity are not listed

std::string_view kindText(int kind) {
    switch (kind) {
        case 0:
            return "общ"_cp;
        case 1:
            return "прж"_cp;
        case 2:
            return "прж цист."_cp;
        default:
            return "???";
    }
}

}  // namespace

CDynVlimListScr::CDynVlimListScr(ListFunction list, std::string_view title, std::uint32_t langId, std::uint8_t mask)
    : CUILangTextWindow(title, langId, "список ограничений:"_cp, true, mask), _list(std::move(list)) {}

std::string CDynVlimListScr::getText() {
    _text.clear();
    const std::vector<storage::vlims::elem> limits = _list ? _list() : std::vector<storage::vlims::elem>{};
    const double vmax = storage::vlims::getMaxVLim();
    std::ostringstream out;
    for (const storage::vlims::elem& limit : limits) {
        // The negated comparison also skips a velocity that is not a number. With a maximum of 80
        // km/h, a limit of 78 is listed and one of 79.5 is not.
        if (!(vmax - kListedBelowMax > limit.vel)) continue;
        out << ' ' << std::left << std::setw(7) << storage::findKmPiket(limit.begin).Format() << ':' << std::setw(7)
            << storage::findKmPiket(limit.end).Format() << '=' << util::toString(limit.vel * 3.6) << '\n';
        out << std::right << std::setw(15) << ' ' << kindText(limit.type) << '\n';
    }
    _text = out.str();
    return _text;
}

}  // namespace ui
