#pragma once
/// The CANopen menu of one CANopen driver: its bus traffic and errors, its PDO lists, the nodes it has seen and their
/// serial numbers, and, for the driver layer's own driver, the dictionary and SDO tools. Every list is a function
/// window whose text the driver builds at each paint (and at each key, so that key 5 clears the statistics).
#include <string>
#include <string_view>

#include "canopen/node/icanopen.h"
#include "ui/core/keys.h"
#include "ui/core/screen.h"

namespace ui {

/// Appends the menu (mask 64) with its eight lists, and "sdo" and "dict" when `node` is the driver layer's driver.
void createCanOpenMenu(CUIScreen& parent, std::string_view title, canopen::ICanopen& node);

// The texts of the lists; `key` is Key::None when painting, else the key just pressed.
std::string canopenTrafficText(canopen::ICanopen& node, Key key);
std::string canopenErrorsText(canopen::ICanopen& node, Key key);
std::string canopenNodesText(canopen::ICanopen& node, Key key);
/// Reads each node's serial number by SDO, so only when painting: a key gives an empty text at once.
std::string canopenNodeIdsText(canopen::ICanopen& node, Key key);
std::string canopenTpdoText(canopen::ICanopen& node, Key key);
std::string canopenRpdoText(canopen::ICanopen& node, Key key);
std::string canopenUserTpdoText(canopen::ICanopen& node, Key key);
std::string canopenUserRpdoText(canopen::ICanopen& node, Key key);

}  // namespace ui
