#pragma once
/// The train record that a composition screen edits, and what follows every edit of it. A screen carries the mode
/// number its menu gave it: 0 the own train (single locomotive or slave), 1 the coupled train of the master's
/// distributed-traction menu, 2 the master's own part while a received composition is corrected.
/// User-interface task; the train takes its own lock.
#include <string>
#include <string_view>

class CTrain;

namespace ui {

/// The own train for modes 0 and 2, the coupled (main) train for any other.
CTrain& selectTrain(int mode);
/// Queues the save of the train that the mode edits, rebuilds the speed limits and recomputes the curves.
void applyTrainChanges(int mode);

/// The popup of the train and trip screens: caption and text, life 3.
void notify(std::string_view caption, std::string_view text);

/// The pieces of a screen text one after the other.
template <class... Parts>
std::string join(const Parts&... parts) {
    std::string text;
    (text.append(std::string_view(parts)), ...);
    return text;
}

}  // namespace ui
