#pragma once
/// What the driving screen shows of automatic driving, read from its rows for a host's English status line: whether
/// automatic driving is on (the first of the state marks), the limit in force (the "о:" row) and the target speed
/// (the "р:" row). The library's exports give none of these three. No state; any thread.
#include <array>
#include <optional>
#include <string>

#include "host/screen_text.h"

namespace host {

struct DrivingScreenView {
    bool automatic = false;
    std::optional<std::string> limit;   ///< km/h as the row gives it ("40", "(60)"); none where it shows none
    std::optional<std::string> target;  ///< km/h as the row gives it; none where it shows none
};

/// The view of the driving screen; nothing when the rows are not the driving screen's (a menu, a dialog).
std::optional<DrivingScreenView> readDrivingScreen(const std::array<std::string, kScreenRows>& rows);

}  // namespace host
