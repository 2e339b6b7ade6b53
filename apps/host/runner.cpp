#include "host/runner.h"

#include <algorithm>
#include <fmt/format.h>

namespace host {
namespace {

constexpr double kMsToKmh = 3.6;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

ScriptRunner::ScriptRunner(Cab& cab, std::function<bool()> onTick, std::ostream& out)
    : _cab(cab), _onTick(std::move(onTick)), _out(out) {}

std::optional<RunFailure> ScriptRunner::run(const Script& script) {
    _stopped = false;
    for (const auto& line : script.lines) {
        _current = &line;
        auto failure = _play(line.command);
        if (_stopped) break;
        if (failure) {
            _current = nullptr;
            return RunFailure{line, *failure};
        }
    }
    _current = nullptr;
    return std::nullopt;
}

bool ScriptRunner::_pass(double seconds) {
    const double end = _cab.time() + seconds;
    while (true) {
        const double left = end - _cab.time();
        if (left <= 0.0) return true;
        _cab.advance(std::min(left, kPollStep));
        if (!_onTick()) {
            _stopped = true;
            return false;
        }
    }
}

bool ScriptRunner::_awaitUntil(double timeout, const std::function<bool()>& condition) {
    const double end = _cab.time() + timeout;
    while (!condition()) {
        if (_cab.time() >= end) return false;
        _cab.advance(kPollStep);
        if (!_onTick()) {
            _stopped = true;
            return false;
        }
    }
    return true;
}

std::optional<std::string> ScriptRunner::_play(const Command& command) {
    return std::visit(
        Overloaded{
            [&](const KeyCommand& c) -> std::optional<std::string> {
                for (const auto key : c.keys) {
                    _cab.postKey(key);
                    if (!_pass(kKeySettle)) break;
                }
                return std::nullopt;
            },
            [&](const WaitCommand& c) -> std::optional<std::string> {
                _pass(c.seconds);
                return std::nullopt;
            },
            [&](const ExpectCommand& c) -> std::optional<std::string> {
                const auto shown = [&] {
                    const auto rows = _cab.screen();
                    return std::ranges::any_of(rows, [&](const auto& row) { return row.find(c.text) != row.npos; });
                };
                if (_awaitUntil(c.timeout, shown) || _stopped) return std::nullopt;
                return fmt::format("\"{}\" did not appear within {:g} s", c.text, c.timeout);
            },
            [&](const UntilCommand& c) -> std::optional<std::string> {
                const bool speed = c.quantity == UntilCommand::Quantity::Speed;
                const auto value = [&] { return speed ? _cab.v() * kMsToKmh : _cab.x(); };
                const auto reached = [&] {
                    return c.comparison == UntilCommand::Comparison::Above ? value() > c.value : value() < c.value;
                };
                if (_awaitUntil(c.timeout, reached) || _stopped) return std::nullopt;
                return fmt::format("{} stayed {} {:g} for {:g} s (it is {:.1f} {})", speed ? "v" : "x",
                                   c.comparison == UntilCommand::Comparison::Above ? "at or below" : "at or above",
                                   c.value, c.timeout, value(), speed ? "km/h" : "m");
            },
            [&](const ArriveCommand& c) -> std::optional<std::string> {
                const auto arrived = [&] {
                    if (_cab.v() >= kStandstill) return false;
                    const double x = _cab.x();
                    const auto next = _cab.stationAhead(x);
                    return !next || (*next - x <= kStationReach && !_cab.stationAhead(*next + 1.0));
                };
                if (_awaitUntil(c.timeout, arrived) || _stopped) return std::nullopt;
                return fmt::format(
                    "the train did not stand at the last station within {:g} s (x {:.0f} m, v {:.1f} "
                    "km/h)",
                    c.timeout, _cab.x(), _cab.v() * kMsToKmh);
            },
            [&](const ScreenCommand&) -> std::optional<std::string> {
                printScreen(_out, _cab.screen());
                return std::nullopt;
            },
        },
        command);
}

void printScreen(std::ostream& out, const std::array<std::string, kScreenRows>& rows) {
    const std::string edge = "+" + std::string(kScreenColumns, '-') + "+\n";
    out << edge;
    for (const auto& row : rows) out << '|' << row << "|\n";
    out << edge;
    out.flush();
}

}  // namespace host
