/*
 * Latches the first broken invariant, so later calls leave the report alone, and looks for a text
 * within single screen rows, never across two.
 */
#include "host/faults/trip_state.h"

#include <fmt/format.h>

namespace host::faults {

void TripState::breaks(std::string_view name, const std::string& text) {
    if (broken) return;
    broken = true;
    report.line(fmt::format("broken {}: {}", name, text));
    report.screen(cab.screen());
}

bool TripState::shows(std::string_view text) const {
    for (const auto& row : cab.screen())
        if (row.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace host::faults
