#include "host/runner.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <limits>

namespace host {
namespace {

constexpr double kMsToKmh = 3.6;
constexpr double kNPerKN = 1000.0;

/// Whether a line of the file (code page 1251, as the system writes its files), blanks and line ends around it
/// aside, reads the text (UTF-8). A file that cannot be read has no such line.
bool fileHasLine(const std::string& path, const std::string& text) {
    std::ifstream file(path, std::ios::binary);
    std::string raw;
    while (std::getline(file, raw)) {
        const std::string line = textToUtf8(raw);
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        const auto last = line.find_last_not_of(" \t\r");
        if (line.compare(first, last - first + 1, text) == 0) return true;
    }
    return false;
}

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
    _soundsSeen = 0;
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
            [&](const SoundCommand& c) -> std::optional<std::string> {
                const auto find = [&] {
                    const auto sounds = _cab.sounds();
                    const auto from =
                        sounds.begin() + static_cast<std::ptrdiff_t>(std::min(_soundsSeen, sounds.size()));
                    const auto it = std::find(from, sounds.end(), c.code);
                    return it == sounds.end() ? std::nullopt
                                              : std::optional(static_cast<std::size_t>(it - sounds.begin()));
                };
                if (c.absent) {
                    if (!find()) return std::nullopt;
                    return fmt::format("sound {} played", c.code);
                }
                std::optional<std::size_t> found;
                if (_awaitUntil(c.timeout, [&] { return (found = find()).has_value(); })) {
                    _soundsSeen = *found + 1;
                    return std::nullopt;
                }
                if (_stopped) return std::nullopt;
                return fmt::format("sound {} did not play within {:g} s", c.code, c.timeout);
            },
            [&](const LineCommand& c) -> std::optional<std::string> {
                if (_awaitUntil(c.timeout, [&] { return fileHasLine(c.file, c.text); }) || _stopped)
                    return std::nullopt;
                return fmt::format("no line of {} read \"{}\" within {:g} s", c.file, c.text, c.timeout);
            },
            [&](const DevicesCommand& c) -> std::optional<std::string> {
                _cab.connectDevices(c.connect);
                return std::nullopt;
            },
            [&](const UntilCommand& c) -> std::optional<std::string> {
                struct Watched {
                    const char* name;
                    const char* unit;
                };
                const auto [name, unit] = c.quantity == UntilCommand::Quantity::Speed      ? Watched{"v", "km/h"}
                                          : c.quantity == UntilCommand::Quantity::Traction ? Watched{"f", "kN"}
                                                                                           : Watched{"x", "m"};
                const auto value = [&] {
                    switch (c.quantity) {
                        case UntilCommand::Quantity::Speed:
                            return _cab.v() * kMsToKmh;
                        case UntilCommand::Quantity::Traction:
                            return _cab.traction() / kNPerKN;
                        case UntilCommand::Quantity::Coordinate:
                            break;
                    }
                    return _cab.x();
                };
                const auto reached = [&] {
                    return c.comparison == UntilCommand::Comparison::Above ? value() > c.value : value() < c.value;
                };
                if (_awaitUntil(c.timeout, reached) || _stopped) return std::nullopt;
                return fmt::format("{} stayed {} {:g} for {:g} s (it is {:.1f} {})", name,
                                   c.comparison == UntilCommand::Comparison::Above ? "at or below" : "at or above",
                                   c.value, c.timeout, value(), unit);
            },
            [&](const ArriveCommand& c) -> std::optional<std::string> {
                if (_awaitUntil(c.timeout, [&] { return _cab.v() < kStandstill && _atLastStation(); }) || _stopped)
                    return std::nullopt;
                return fmt::format(
                    "the train did not stand at the last station within {:g} s: {} (x {:.0f} m, v {:.1f} "
                    "km/h)",
                    c.timeout, _whereFromLastStation(), _cab.x(), _cab.v() * kMsToKmh);
            },
            [&](const ScreenCommand&) -> std::optional<std::string> {
                printScreen(_out, _cab.screen());
                return std::nullopt;
            },
        },
        command);
}

std::optional<double> ScriptRunner::_lastStation() {
    auto station = _cab.stationAhead(std::numeric_limits<double>::lowest());
    if (!station) return std::nullopt;
    while (const auto next = _cab.stationAhead(*station + 1.0)) station = next;
    return station;
}

bool ScriptRunner::_atLastStation() {
    // Without a route, or with one without stations, there is no last station to stand at.
    const auto last = _lastStation();
    if (!last) return false;
    const double x = _cab.x();
    if (std::abs(x - *last) <= kArrivalReach) return true;
    // Beyond the station the train may run on up to the buffer stops of a line that ends behind it.
    const auto buffers = _cab.stopLimitAhead(*last);
    return buffers && x > *last && x <= *buffers;
}

std::string ScriptRunner::_whereFromLastStation() {
    const auto last = _lastStation();
    if (!last) return "the route has no station";
    const double d = _cab.x() - *last;
    const char* state = _cab.v() < kStandstill ? "stands" : "runs";
    if (d < 0.0) return fmt::format("it {} {:.0f} m short of it", state, -d);
    return fmt::format("it {} {:.0f} m beyond it", state, d);
}

void printScreen(std::ostream& out, const std::array<std::string, kScreenRows>& rows) {
    const std::string edge = "+" + std::string(kScreenColumns, '-') + "+\n";
    out << edge;
    for (const auto& row : rows) out << '|' << row << "|\n";
    out << edge;
    out.flush();
}

}  // namespace host
