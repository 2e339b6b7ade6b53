#include "ui/canbus/canopen_menu.h"

#include <memory>

#include "drivers/layer/driver_facade.h"
#include "facades/ui.h"
#include "kernel/logs/log_stream.h"
#include "kernel/util/cp1251.h"
#include "ui/canbus/od_tools.h"
#include "ui/core/items.h"
#include "ui/core/lang.h"

namespace ui {

namespace {

constexpr std::uint8_t kMenuMask = 64;
constexpr std::uint8_t kItemMask = 128;
constexpr std::uint8_t kStatisticsBit = 32;

/// The driver's text of a view with the given flags.
std::string info(canopen::ICanopen& node, int view, int level, bool reset) {
    std::string text;
    node.getInfo(text, view, level, reset);
    return text;
}

/// Traffic and errors: extended in the service modes, cleared by key 5, followed by the reset hint and logged.
std::string statisticsText(canopen::ICanopen& node, int view, Key key) {
    const int extended = (getMode() & kStatisticsBit) != 0 ? 1 : 0;
    std::string text = info(node, view, extended, key == Key::List);
    text += lang::getString(6001) + std::string(" - сброс статистики"_cp);
    if (logs::isEnabled(logs::Can, logs::Info))
        logs::get(logs::Can) << logs::Info << node.getName() << std::endl << logs::Info << text << std::endl;
    return text;
}

using TextFunction = std::string (*)(canopen::ICanopen&, Key);

void addList(CUIScreen& menu, std::string_view title, TextFunction function, canopen::ICanopen& node) {
    menu.addChild(std::make_unique<CUIFuncWindow>(
        title, [function, &node](Key key) { return function(node, key); }, 0, kItemMask));
}

}  // namespace

std::string canopenTrafficText(canopen::ICanopen& node, Key key) {
    return statisticsText(node, 2, key);
}
std::string canopenErrorsText(canopen::ICanopen& node, Key key) {
    return statisticsText(node, 3, key);
}
std::string canopenTpdoText(canopen::ICanopen& node, Key) {
    return info(node, 4, 0, false);
}
std::string canopenRpdoText(canopen::ICanopen& node, Key) {
    return info(node, 5, 0, false);
}
std::string canopenUserTpdoText(canopen::ICanopen& node, Key) {
    return info(node, 6, 0, false);
}
std::string canopenUserRpdoText(canopen::ICanopen& node, Key) {
    return info(node, 7, 0, false);
}
std::string canopenNodesText(canopen::ICanopen& node, Key) {
    return info(node, 8, 0, false);
}
std::string canopenNodeIdsText(canopen::ICanopen& node, Key key) {
    if (key != Key::None) return {};
    return info(node, 9, 0, false);
}

void createCanOpenMenu(CUIScreen& parent, std::string_view title, canopen::ICanopen& node) {
    auto* menu = parent.addChild(std::make_unique<CUIMenu>(title, 0, kMenuMask));
    addList(*menu, "trafic", canopenTrafficText, node);
    addList(*menu, "canerrs", canopenErrorsText, node);
    if (&node == driver::getCanNode()) {
        menu->addChild(std::make_unique<CSdoTransferScr>("sdo", kItemMask));
        menu->addChild(std::make_unique<CObjDictScr>("dict", kItemMask));
    }
    addList(*menu, "nodes", canopenNodesText, node);
    addList(*menu, "nodeids", canopenNodeIdsText, node);
    addList(*menu, "tpdo ", canopenTpdoText, node);
    addList(*menu, "tpdo usr", canopenUserTpdoText, node);
    addList(*menu, "rpdo ", canopenRpdoText, node);
    addList(*menu, "rpdo usr", canopenUserRpdoText, node);
}

}  // namespace ui
