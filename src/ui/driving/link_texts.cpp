// The state texts of the distributed-traction connection and of the radio link to the partner locomotive.
#include <string>

#include "facades/rt.h"
#include "kernel/util/cp1251.h"
#include "ui/driving/main_screen.h"

namespace ui {

std::string CMainScreen::connectionStateText() {
    switch (rt::syncroState()) {
        case 0:
            return std::string("связи нет"_cp);
        case 1: {
            const std::string first = rt::firstLocoAddress();
            return first.empty() ? std::string("уст.связи"_cp) : first;
        }
        case 2:
            return {};
        case 3:
            return std::string("совп.адр."_cp);
        case 4:
            return std::string("несовм.тип"_cp);
        default:
            return "??????";
    }
}

std::string CMainScreen::radioLinkStateText() {
    if (std::string state = connectionStateText(); !state.empty()) return state;
    return rt::isConnected() ? std::string() : std::string("связи нет"_cp);
}

}  // namespace ui
