#include "ui/canbus/tovu_menu.h"

#include <memory>

#include "drivers/cartridge/cu200_monitor.h"
#include "drivers/layer/display_commands.h"
#include "drivers/layer/module_registry.h"
#include "facades/ui.h"
#include "kernel/util/cp1251.h"
#include "ui/core/keys.h"
#include "ui/core/user_interface.h"

namespace ui {

namespace {

constexpr std::uint8_t kMenuMask = 64;
constexpr std::uint8_t kItemMask = 128;
constexpr int kPopupLife = 3;  // s
constexpr std::int32_t kRollbitsCommand = 1;

struct SectionListenerPlace {
    std::unique_ptr<CSectionListener> listener;
};

SectionListenerPlace& sectionListener() {
    static SectionListenerPlace place;
    return place;
}

void sendRollbits(int value) {
    driver::SendCommand(driver::KsCommand::createTestCmd(kRollbitsCommand, value));
}

}  // namespace

CTovuDataScr::CTovuDataScr(std::string_view title, std::string module, std::string key, std::uint16_t id)
    : CUITextWindow(title, {}, true, kItemMask, id), _module(std::move(module)), _key(std::move(key)) {}

std::string CTovuDataScr::getText() {
    return driver::moduleInfo(_module, _key);
}

CVarViewScr::CVarViewScr(std::string_view title, std::string module, std::string key, std::uint16_t id)
    : CTovuDataScr(title, std::move(module), std::move(key), id) {}

bool CVarViewScr::MsgKey(UserInterface& ui, Key key) {
    if (key == Key::Function) {
        sendRollbits(_firstToggle ? 251 : 252);
        _firstToggle = !_firstToggle;
        return true;
    }
    if (key == Key::Digit0) {
        sendRollbits(0);
        _lastDigit = 10;
    } else if (isDigit(key)) {
        _lastDigit = static_cast<std::uint8_t>(digitOf(key));
        sendRollbits(_lastDigit);
    } else if (key == Key::Enter) {
        sendRollbits(255);
    } else if (key == Key::List) {
        sendRollbits(200 + _lastDigit);
    }
    return CTovuDataScr::MsgKey(ui, key);
}

void CSectionListener::evDriverEvent(std::string name, std::string value) {
    if (name != "section") return;
    std::string section = std::string("не определена"_cp);
    if (value != "undef") {
        // The number is the cartridge unit's, whatever the event says.
        driver::CCu200DataReader* reader = driver::CCu200DataReader::instance();
        section = std::to_string(reader != nullptr ? reader->getSectNumber() : 0);
    }
    messageBox(std::string("Изменилась секция:"_cp), std::string("секция:"_cp) + section, kPopupLife, 0, 0, 0);
}

void removeSectionListener() {
    if (CSectionListener* listener = sectionListener().listener.get()) driver::removeListener(listener);
}

void createTovuMenu(CUIScreen& parent) {
    if (!sectionListener().listener) {
        sectionListener().listener = std::make_unique<CSectionListener>();
        driver::registerListener(sectionListener().listener.get());
    }
    auto* menu = parent.addChild(std::make_unique<CUIMenu>(std::string("ТОВУ"_cp), 0, kMenuMask));
    menu->addChild(std::make_unique<CTovuDataScr>(std::string("БР   200"_cp), "cu200", "", 13));
    menu->addChild(std::make_unique<CTovuDataScr>(std::string("БДУ Диаг"_cp), "BduIn", "diag"));
    menu->addChild(std::make_unique<CTovuDataScr>(std::string("БДУ   Вх"_cp), "BduIn", "in"));
    menu->addChild(std::make_unique<CTovuDataScr>(std::string("БДУ  Вых"_cp), "BduOut", ""));
    menu->addChild(std::make_unique<CVarViewScr>(std::string("Диагн. ключей"_cp), "BduOut", "rollbits", 14));
    menu->addChild(std::make_unique<CTovuDataScr>(std::string("БАВ давления"_cp), "raw BAV pressure", ""));
}

}  // namespace ui
