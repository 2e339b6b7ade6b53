/*
 * Plays a script line by line against the cab. `run` hands each line to `_play`, which picks the
 * handler of its command; handlers let program time pass through `_pass` and `_awaitUntil`, and
 * these ask the tick callback and the other system after each step whether to go on. A handler
 * returns the text of a failure or nothing, and nothing also when the run was halted, so `run`
 * asks `_halted()` after each line. With a second system the two runners keep in step by notes
 * that carry line numbers, so both must play the same script.
 */
#include "host/runner.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <limits>

#include "host/menu_walk.h"

namespace host {
namespace {

constexpr double kMsToKmh = 3.6;
// The notes between the players of two systems: a line played ("done N"), a line failed ("fail N"), the run stopped.
constexpr const char* kDoneNote = "done";
constexpr const char* kFailNote = "fail";
constexpr const char* kStopNote = "stop";
constexpr double kNPerKN = 1000.0;

/// Whether a line of the file (code page 1251, as the system writes its files), blanks and line ends around it
/// aside, reads the text (UTF-8). A file that cannot be read has no such line.
bool fileHasLine(const std::string& path, const std::string& text) {
    // Opened anew on each call, so a wait that polls this sees lines written since. Binary mode
    // leaves the carriage return in the line, and the trimming below takes it off.
    std::ifstream file(path, std::ios::binary);
    std::string raw;
    while (std::getline(file, raw)) {
        const std::string line = textToUtf8(raw);
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        const auto last = line.find_last_not_of(" \t\r");
        // The trimmed line must equal the text, not merely hold it. In "  OK 5\r" `first` is 2 and
        // `last` is 5, so the 4 characters "OK 5" are compared. Blank lines are skipped above, so
        // an empty text matches nothing.
        if (line.compare(first, last - first + 1, text) == 0) return true;
    }
    return false;
}

// Joins several lambdas into one object whose call operators overload each other, so that
// `std::visit` picks the one for the command's type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

ScriptRunner::ScriptRunner(Cab& cab, std::function<bool()> onTick, std::ostream& out)
    : _cab(cab), _onTick(std::move(onTick)), _out(out) {}

// Keeps the address only, so the peer must outlive the runs. The name is what the script's lines
// are compared with.
void ScriptRunner::pairWith(Peer& peer, std::string ownName) {
    _peer = &peer;
    _name = std::move(ownName);
}

bool ScriptRunner::_playsHere(const ScriptLine& line) const {
    // Both ends of a cable must know of it.
    return !_peer || line.system.empty() || line.system == _name || std::holds_alternative<CableCommand>(line.command);
}

// For a system named A, a line for A plays here only, a line for B there only, and a line without
// a system or with a cable on both. A line without a system gets there because its empty name
// differs from A.
bool ScriptRunner::_playsThere(const ScriptLine& line) const {
    return _peer && (line.system != _name || std::holds_alternative<CableCommand>(line.command));
}

// Returns no failure when the script was played to its end, but also when the run was stopped or
// the other system ended, so a caller cannot take an empty result for a full run.
std::optional<RunFailure> ScriptRunner::run(const Script& script) {
    _stopped = false;
    _soundsSeen = 0;
    _peerEnd.clear();
    for (const auto& line : script.lines) {
        _current = &line;
        std::optional<std::string> failure;
        if (_playsHere(line)) failure = _play(line);
        // Asked before the failure is looked at, so whatever a handler returned from a halted line
        // is dropped. The peer is told only of a stop on this side; if it ended by itself there is
        // nobody to tell.
        if (_halted()) {
            if (_stopped && _peer) _peer->sendNote(kStopNote);
            break;
        }
        // Sent before the failure is returned and before the peer's own note is awaited. If both
        // systems waited first, a line played by both would hold them for good.
        if (_peer && _playsHere(line))
            _peer->sendNote(fmt::format("{} {}", failure ? kFailNote : kDoneNote, line.number));
        if (failure) {
            _current = nullptr;
            return RunFailure{line, *failure};
        }
        // Keeps this system from running ahead of a line that the other still plays.
        if (_playsThere(line) && !_awaitPeer(line)) break;
    }
    _current = nullptr;
    return std::nullopt;
}

// Has no timeout of its own: the wait ends with the note for this line, a stop, or the end of the
// other system.
bool ScriptRunner::_awaitPeer(const ScriptLine& line) {
    for (;;) {
        // Returns at the matching note and leaves later ones waiting, because the peer may already
        // have played further lines that are its own. They are wanted at those lines.
        while (const auto note = _peer->takeNote()) {
            if (*note == kStopNote) {
                _peerEnd = "the other system was stopped";
                return false;
            }
            const auto blank = note->find(' ');
            // In "done 12" the blank is at 4 and the number after it is 12. Notes for other lines
            // are dropped.
            if (blank == std::string::npos || std::stoi(note->substr(blank + 1)) != line.number) continue;
            if (note->compare(0, blank, kFailNote) != 0) return true;
            _peerEnd = fmt::format("the other system failed at line {}", line.number);
            return false;
        }
        // Asked once the notes are used up, so that a system which finished the line and then
        // ended still counts as having played it.
        if (_peer->isGone()) {
            _peerEnd = fmt::format("the other system ended at line {}", line.number);
            return false;
        }
        // Program time goes on for this cab while it waits.
        _cab.advance(kPollStep);
        if (!_onTick()) {
            _stopped = true;
            _peer->sendNote(kStopNote);
            return false;
        }
    }
}

// The first reason found is kept: once `_peerEnd` is set it is returned as true without being
// written again.
bool ScriptRunner::_peerLeft() {
    // The other system may end while this one plays a line of its own.
    if (!_peer || !_peerEnd.empty() || !_peer->isGone()) return !_peerEnd.empty();
    _peerEnd = fmt::format("the other system ended at line {}", _current != nullptr ? _current->number : 0);
    return true;
}

bool ScriptRunner::_pass(double seconds) {
    const double end = _cab.time() + seconds;
    while (true) {
        const double left = end - _cab.time();
        if (left <= 0.0) return true;
        // The last step is cut to what is left, so the wait does not run a whole poll step past
        // its end. Time is read from the cab on each round, and not summed up from the steps.
        _cab.advance(std::min(left, kPollStep));
        if (!_onTick()) {
            _stopped = true;
            return false;
        }
        if (_peerLeft()) return false;
    }
}

// The condition is asked before the clock, so a timeout of 0 still tests it once, and a condition
// met in the last step counts. False means either too late or halted; callers tell the two apart
// with `_halted()`.
bool ScriptRunner::_awaitUntil(double timeout, const std::function<bool()>& condition) {
    double end = _cab.time() + timeout;
    while (!condition()) {
        if (_cab.time() >= end) return false;
        _cab.advance(kPollStep);
        // Each reading of the clock costs program time: the held step is taken as one of the poll's.
        if (_held && _held()) end += kPollStep;
        // A restart gives the full timeout again from its own moment, and `max` keeps it from
        // shortening the wait. With 30 s from 100 the end is 130; a restart at 120 moves it to
        // 150, one at 90 would give 120 and changes nothing.
        if (_restartedAt)
            if (const auto since = _restartedAt()) end = std::max(end, *since + timeout);
        if (!_onTick()) {
            _stopped = true;
            return false;
        }
        if (_peerLeft()) return false;
    }
    return true;
}

namespace {
constexpr const char* kNoGroundModem =
    "the ground server needs the ground modem, which runs with a script of kelvo-sim";
}  // namespace

std::optional<std::string> ScriptRunner::_play(const ScriptLine& line) {
    const Command& command = line.command;
    // There is no handler for "anything else", so a new kind of command does not compile until it
    // is given one here.
    return std::visit(
        Overloaded{
            [&](const KeyCommand& c) -> std::optional<std::string> {
                // Time passes after each key, before the next is posted. When the run is halted
                // the remaining keys are not sent.
                for (const auto key : c.keys) {
                    _cab.postKey(key);
                    if (!_pass(kKeySettle)) break;
                }
                return std::nullopt;
            },
            [&](const WaitCommand& c) -> std::optional<std::string> {
                // The result can be ignored: `run` finds out about a halt by itself.
                _pass(c.seconds);
                return std::nullopt;
            },
            [&](const ExpectCommand& c) { return _expect(c); },
            [&](const SoundCommand& c) { return _expectSound(c); },
            [&](const LineCommand& c) -> std::optional<std::string> {
                if (_awaitUntil(c.timeout, [&] { return fileHasLine(c.file, c.text); }) || _halted())
                    return std::nullopt;
                return fmt::format("no line of {} read \"{}\" within {:g} s", c.file, c.text, c.timeout);
            },
            [&](const DevicesCommand& c) -> std::optional<std::string> {
                _cab.connectDevices(c.connect);
                return std::nullopt;
            },
            [&](const UntilCommand& c) { return _until(c); },
            [&](const ArriveCommand& c) { return _arrive(c); },
            [&](const ScreenCommand&) -> std::optional<std::string> {
                printScreen(_out, _cab.screen());
                return std::nullopt;
            },
            [&](const WalkCommand&) -> std::optional<std::string> { return _walkMenus(); },
            [&](const TailCommand& c) -> std::optional<std::string> { return _cab.setTailUnitAnswering(c.answering); },
            [&](const TailValveCommand& c) { return _tailValve(c); },
            [&](const LinkCommand& c) -> std::optional<std::string> {
                if (!_peer) return "the link between two systems needs two systems";
                return _peer->setLinkFault(c);
            },
            [&](const GroundTimetableCommand& c) -> std::optional<std::string> {
                if (!_ground) return kNoGroundModem;
                _ground->sendTimetable(c);
                return std::nullopt;
            },
            [&](const GroundCompositionCommand& c) -> std::optional<std::string> {
                if (!_ground) return kNoGroundModem;
                _ground->sendComposition(c);
                return std::nullopt;
            },
            [&](const GroundExpectCommand& c) { return _groundExpect(c); },
            [&](const CableCommand& c) -> std::optional<std::string> {
                if (!_peer) return "a cable between two systems needs two systems";
                // The line's system (the first without one) is where the cable starts.
                const bool starts = line.system.empty() ? _peer->isFirst() : line.system == _name;
                // Each end names its own port first. With port P and peer port Q, the system where
                // the cable starts passes (P, Q) and the other one (Q, P), so both describe the
                // same cable.
                return _peer->cable(starts ? c.port : c.peerPort, starts ? c.peerPort : c.port);
            },
        },
        command);
}

std::optional<std::string> ScriptRunner::_expect(const ExpectCommand& c) {
    const auto shown = [&] {
        // The screen is read afresh at each poll, and the text must lie within one row; a text
        // broken over two rows is not found.
        const auto rows = _cab.screen();
        return std::ranges::any_of(rows, [&](const auto& row) { return row.find(c.text) != row.npos; });
    };
    // Succeeds at once when the text is not on the screen, even if it was never shown.
    if (c.gone) {
        if (_awaitUntil(c.timeout, [&] { return !shown(); }) || _halted()) return std::nullopt;
        return fmt::format("\"{}\" was still shown after {:g} s", c.text, c.timeout);
    }
    if (_awaitUntil(c.timeout, shown) || _halted()) return std::nullopt;
    return fmt::format("\"{}\" did not appear within {:g} s", c.text, c.timeout);
}

std::optional<std::string> ScriptRunner::_expectSound(const SoundCommand& c) {
    const auto find = [&] {
        const auto sounds = _cab.sounds();
        // The search begins after the last sound that an earlier line matched. `min` keeps the
        // start within the list if it is shorter than that mark.
        const auto from = sounds.begin() + static_cast<std::ptrdiff_t>(std::min(_soundsSeen, sounds.size()));
        const auto it = std::find(from, sounds.end(), c.code);
        return it == sounds.end() ? std::nullopt : std::optional(static_cast<std::size_t>(it - sounds.begin()));
    };
    // Judged at this moment without waiting, over the sounds since the last one matched, and the
    // mark stays where it is.
    if (c.absent) {
        if (!find()) return std::nullopt;
        return fmt::format("sound {} played", c.code);
    }
    std::optional<std::size_t> found;
    if (_awaitUntil(c.timeout, [&] { return (found = find()).has_value(); })) {
        // With sounds 5, 7, 5, a first line expecting 5 takes index 0 and sets the mark to 1; a
        // second takes index 2 and sets it to 3. The 7 passed over then no longer counts for a
        // later line.
        _soundsSeen = *found + 1;
        return std::nullopt;
    }
    if (_halted()) return std::nullopt;
    return fmt::format("sound {} did not play within {:g} s", c.code, c.timeout);
}

std::optional<std::string> ScriptRunner::_until(const UntilCommand& c) {
    struct Watched {
        const char* name;
        const char* unit;
    };
    const auto [name, unit] = c.quantity == UntilCommand::Quantity::Speed      ? Watched{"v", "km/h"}
                              : c.quantity == UntilCommand::Quantity::Traction ? Watched{"f", "kN"}
                                                                               : Watched{"x", "m"};
    // Gives the quantity in the unit of the script and the message: km/h from m/s, kN from N, and
    // the coordinate in metres as it is.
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
        // Both comparisons are strict, so a speed of exactly 40 is not above 40. That is why the
        // message says "at or below".
        return c.comparison == UntilCommand::Comparison::Above ? value() > c.value : value() < c.value;
    };
    if (_awaitUntil(c.timeout, reached) || _halted()) return std::nullopt;
    return fmt::format("{} stayed {} {:g} for {:g} s (it is {:.1f} {}){}", name,
                       c.comparison == UntilCommand::Comparison::Above ? "at or below" : "at or above", c.value,
                       c.timeout, value(), unit, _stall());
}

std::optional<std::string> ScriptRunner::_arrive(const ArriveCommand& c) {
    // Both halves must hold in the same poll, so a train running through the last station has not
    // arrived.
    if (_awaitUntil(c.timeout, [&] { return _cab.v() < kStandstill && _atLastStation(); }) || _halted())
        return std::nullopt;
    return fmt::format(
        "the train did not stand at the last station within {:g} s: {} (x {:.0f} m, v {:.1f} "
        "km/h){}",
        c.timeout, _whereFromLastStation(), _cab.x(), _cab.v() * kMsToKmh, _stall());
}

std::optional<std::string> ScriptRunner::_tailValve(const TailValveCommand& c) {
    // An empty value means that there is no unit, so the line fails at once instead of waiting out
    // its timeout.
    if (!_cab.tailUnitValve()) return "the train has no tail unit";
    if (_awaitUntil(c.timeout, [&] { return _cab.tailUnitValve() == static_cast<int>(c.valve); }) || _halted())
        return std::nullopt;
    return fmt::format("the tail unit's valve stood at {} instead of {} after {:g} s", *_cab.tailUnitValve(),
                       static_cast<int>(c.valve), c.timeout);
}

std::optional<std::string> ScriptRunner::_groundExpect(const GroundExpectCommand& c) {
    if (!_ground) return kNoGroundModem;
    if (_awaitUntil(c.timeout, [&] { return _ground->hasReceived(c); }) || _halted()) return std::nullopt;
    return fmt::format("no {} as asked reached the ground server within {:g} s ({})", c.kind, c.timeout,
                       _ground->receivedText(c.kind));
}

std::optional<std::string> ScriptRunner::_walkMenus() {
    // The walk's time goes through `_pass`, so a stop or the end of the other system ends the walk
    // as it does any other line.
    MenuWalk walk(_cab, [&](double seconds) { return _pass(seconds); });
    // Read before the walk, which changes what is on the screen.
    const std::string from = _cab.menuTitle();
    if (!walk.run()) return "the screen shows no menu to walk (or this host cannot see the menus)";
    if (_halted()) return std::nullopt;
    _out << fmt::format("walked {} screens in {} menus from \"{}\"\n", walk.opened(), walk.menus(), from);
    _out.flush();
    if (walk.faults().empty()) return std::nullopt;
    std::string told = fmt::format("{} screens show a fault:", walk.faults().size());
    // With 12 faults the message counts 12, lists the first ten and ends in "...".
    for (std::size_t i = 0; i < walk.faults().size() && i < MenuWalk::kMostFaultsTold; ++i)
        told += "\n" + walk.faults()[i];
    if (walk.faults().size() > MenuWalk::kMostFaultsTold) told += "\n...";
    return told;
}

std::optional<double> ScriptRunner::_lastStation() {
    // `lowest()` is the most negative double; `min()` is the smallest positive one and would leave
    // out stations at negative coordinates. The loop below asks again from 1 m past each station:
    // with stations at 500 and 4200 it asks from 501, then from 4201, finds none and keeps 4200.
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
    // Holds only behind the station: with the station at 4200 and the buffers at 4350, a train at
    // 4300 has arrived. Without buffers ahead only the reach around the station counts.
    return buffers && x > *last && x <= *buffers;
}

std::string ScriptRunner::_whereFromLastStation() {
    const auto last = _lastStation();
    if (!last) return "the route has no station";
    // Negative before the station: at 4100 with the station at 4200 it is -100, told as "100 m
    // short of it".
    const double d = _cab.x() - *last;
    const char* state = _cab.v() < kStandstill ? "stands" : "runs";
    if (d < 0.0) return fmt::format("it {} {:.0f} m short of it", state, -d);
    return fmt::format("it {} {:.0f} m beyond it", state, d);
}

std::string ScriptRunner::_stall() {
    // An explanation is given only for a train that stands under automatic driving with traction
    // applied, and below only on a known climb. Otherwise the text is empty and the caller's
    // message ends without it.
    if (_cab.v() >= kStandstill || !_cab.automatic() || _cab.traction() <= 0.0) return {};
    const double x = _cab.x();
    const auto grade = _cab.gradeAt(x);
    if (!grade || *grade <= 0.0) return {};
    constexpr double kGravity = 9.80665;  // m/s²
    constexpr double kPerMille = 1e-3;
    constexpr double kKgPerTonne = 1000.0;
    const double mass = _cab.trainMass();
    std::string held;
    // The pull of the slope is mass times gravity times grade: 1000 t on 10 ‰ is 1,000,000 ×
    // 9.80665 × 0.010 N, told as 98 kN. Without a known mass this part is left out.
    if (mass > 0.0)
        held = fmt::format(" against the {:.0f} kN with which the climb alone holds its {:.0f} t back",
                           mass * kGravity * *grade * kPerMille / kNPerKN, mass / kKgPerTonne);
    return fmt::format(
        ": the train stalled on a climb of {:.1f} ‰ at {:.0f} m, standing under automatic driving "
        "with {:.0f} kN of traction{}",
        *grade, x, _cab.traction() / kNPerKN, held);
}

// Rows are written as they are, without padding, so the frame closes evenly only if each is
// `kScreenColumns` wide.
void printScreen(std::ostream& out, const std::array<std::string, kScreenRows>& rows) {
    const std::string edge = "+" + std::string(kScreenColumns, '-') + "+\n";
    out << edge;
    for (const auto& row : rows) out << '|' << row << "|\n";
    out << edge;
    out.flush();
}

}  // namespace host
