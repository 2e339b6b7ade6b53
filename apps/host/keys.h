#pragma once
/// The names by which scripts and messages call the driver's keys. No state; any thread.
#include <optional>
#include <span>
#include <string_view>

#include "facades/ui.h"

namespace host {

struct KeyName {
    std::string_view name;
    ui::Key key;
};

/// Every key a host may press, in code order: "start", "f1", "enter", "back", "list", "six", "up", "down",
/// "back2", "enter2", "0" to "9", "frame", "rt", "up2", "down2".
std::span<const KeyName> keyNames();

/// The key of a name, compared without regard to case; nothing for an unknown name.
std::optional<ui::Key> keyByName(std::string_view name);
/// The name of a key; "?" for a code without one.
std::string_view nameOfKey(ui::Key key);

}  // namespace host
