#pragma once
/// The text stream of the sensor screens: fixed "C"-locale output, and the mark of a value whose unit is missing.
#include <locale>
#include <sstream>
#include <string_view>

#include "kernel/util/cp1251.h"

namespace ui::sensor_text {

/// What a line shows in place of a value that its unit, not configured, cannot give.
inline constexpr std::string_view kMissing = "???";

/// A stream with the classic locale: a double goes out with six significant digits until a screen sets otherwise.
inline std::ostringstream stream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

}  // namespace ui::sensor_text
