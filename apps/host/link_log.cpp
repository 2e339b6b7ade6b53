#include "host/link_log.h"

#include <cmath>
#include <fmt/format.h>

namespace host {

void LinkLog::Gap::add(double time, const std::optional<double>& gap) {
    // The partner's position unknown (its route not yet compared) gives no gap.
    if (!gap || !std::isfinite(*gap)) return;
    if (!seen || *gap < leastGap) {
        leastGap = *gap;
        leastTime = time;
    }
    if (!seen) {
        firstGap = *gap;
        firstTime = time;
    }
    lastGap = *gap;
    lastTime = time;
    seen = true;
}

void LinkLog::add(double time, const LinkState& state) {
    if (state.workMode != _workMode) {
        _workMode = state.workMode;
        _workModeChanges.push_back(time);
    }
    const std::string last = _routeLoad.empty() ? std::string() : _routeLoad.back().text;
    if (state.routeLoad != last) _routeLoad.push_back({time, state.routeLoad});
    _ahead.add(time, state.gapAhead);
    _behind.add(time, state.gapBehind);
}

bool LinkLog::empty() const {
    return _workModeChanges.empty() && _routeLoad.empty() && !_ahead.seen && !_behind.seen;
}

void LinkLog::print(std::ostream& out) const {
    for (std::size_t i = 0; i < _workModeChanges.size(); ++i)
        out << fmt::format("work mode of the connection {} program time {:.1f} s\n", i % 2 == 0 ? "from" : "left at",
                           _workModeChanges[i]);
    if (!_routeLoad.empty()) {
        std::string line = "route load:";
        for (std::size_t i = 0; i < _routeLoad.size(); ++i) {
            const auto& [time, text] = _routeLoad[i];
            line += fmt::format("{} {} at {:.1f} s", i == 0 ? "" : ",", text.empty() ? "ended" : text, time);
        }
        out << line << '\n';
    }
    const auto gap = [&](const Gap& g, const char* which) {
        if (!g.seen) return;
        out << fmt::format(
            "gap to the train {} (while its data were recent, {:.1f} s to {:.1f} s): {:.0f} m at first, {:.0f} m at "
            "last, {:.0f} m the least at {:.1f} s\n",
            which, g.firstTime, g.lastTime, g.firstGap, g.lastGap, g.leastGap, g.leastTime);
    };
    gap(_ahead, "ahead");
    gap(_behind, "behind");
}

}  // namespace host
