#pragma once
/// The language in which a host is told what to press and what to expect: plain lines, one command each.
///
///     # a comment; blank lines are skipped
///     key NAME...                  press keys in this order (names: `keyNames`)
///     wait SECONDS                 let program time pass
///     expect "TEXT" [SECONDS]      TEXT appears on a row of the screen within the time (default 5 s)
///     expect gone "TEXT" [SECONDS] TEXT is on no row of the screen within the time (default 5 s)
///     expect sound CODE [SECONDS]  the sound message CODE plays within the time (default 5 s); sounds count from
///                                  just after the one that the last `expect sound` found, so that a sound that
///                                  came while keys were pressed is not missed and none is found twice
///     expect no sound CODE         the sound message CODE has not played since then
///     expect line "FILE" "TEXT" [SECONDS]
///                                  a line of FILE (a path from the working directory, code page 1251 as the
///                                  system writes), blanks around it aside, reads TEXT within the time (default 5 s)
///     devices off|on               disconnects or connects the emulated control devices
///     until x|v|f >|< VALUE [SECONDS]
///                                  the coordinate (m), the speed (km/h) or the traction force (kN) passes VALUE
///                                  within the time (default one hour)
///     arrive [SECONDS]             the train stands at the route's last station within the time (default one
///                                  hour): below 1 km/h, with no station ahead but the last within 1500 m;
///                                  never without a route
///     screen                       print the screen
///     walk                         the service engineer's walk of the menu on the screen, depth first
///                                  (host/menu_walk.h): every screen opened, looked at and left with the back key;
///                                  fails with every screen that shows a fault or keeps the back key
///     tail silent|answer           the train's tail unit (kelvo-sim --tail-unit) falls silent or answers again
///     expect tail closed|service|emergency [SECONDS]
///                                  the tail unit's own brake valve stands so within the time (default 5 s)
///
/// Where two systems run on one clock, a line may start with the name of the system it is for ("master: key
/// enter"); a line without one is for both. The lines are played in order: each waits until the systems of the line
/// before have played it. Two commands act on the link between the two:
///
///     link udp|serial [PORT] cut|clear|loss PERCENT|delay SECONDS
///                                  what the named system (without a name: each) sends to the other on UDP
///                                  destination PORT, or on its serial port PORT, is cut, passes again, is lost
///                                  with the chance PERCENT, or arrives SECONDS late; without PORT for every port of
///                                  the kind that has no fault of its own
///     cable PORT [PEERPORT]        a null-modem cable from serial port PORT of the named system (without a name:
///                                  the first) to PEERPORT (default PORT) of the other
///
/// A script with a `ground` line runs one system with the simulated ground data modem and its ground server on the
/// system's own CAN link (host/ground_link.h), set up before the system starts:
///
///     ground timetable NUMBER ESR ARRIVAL DEPARTURE [ESR ARRIVAL DEPARTURE]...
///                                  the server sends timetable NUMBER: each station's railway code and its times,
///                                  HH:MM or - for none; the arrival list, then the departure list
///     ground burst timetable NUMBER ESR ARRIVAL DEPARTURE [ESR ARRIVAL DEPARTURE]...
///                                  the same lists in one burst: the modem carries them back to back at the bus's
///                                  pace, each frame after a speed report whose speed counts the burst's frames
///     ground composition ID TRAIN COUNT CODE TONNES CARS AXLES
///                                  the server sends a composition of COUNT like coaches (kind code, weight, length
///                                  in conventional cars, axles) for train TRAIN as list ID; its general record sums
///                                  them
///     expect ground KIND [BYTE=VALUE]... [SECONDS]
///                                  the server has received a message of KIND ("ARRVL_A") whose bytes (0 to 7)
///                                  hold the values, since the start or within the time (default 5 s)
///
/// Times are program seconds. Texts are UTF-8, as the script file is; inside quotes `\"` is a quote and `\\` a
/// backslash. Parsing holds no state; any thread.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "facades/ui.h"

namespace host {

constexpr double kDefaultExpectTimeout = 5.0;    // s
constexpr double kDefaultUntilTimeout = 3600.0;  // s

struct KeyCommand {
    std::vector<ui::Key> keys;
};
struct WaitCommand {
    double seconds;
};
struct ExpectCommand {
    std::string text;   ///< UTF-8
    double timeout;     ///< s
    bool gone = false;  ///< `expect gone`: the text must leave the screen
};
struct SoundCommand {
    std::uint16_t code;
    bool absent;     ///< `expect no sound`: it must not have played
    double timeout;  ///< s
};
struct LineCommand {
    std::string file;  ///< UTF-8, from the working directory
    std::string text;  ///< UTF-8
    double timeout;    ///< s
};
struct DevicesCommand {
    bool connect;
};
struct UntilCommand {
    enum class Quantity { Coordinate, Speed, Traction };
    enum class Comparison { Above, Below };
    Quantity quantity;
    Comparison comparison;
    double value;    ///< m for the coordinate, km/h for the speed, kN for the traction force
    double timeout;  ///< s
};
struct ArriveCommand {
    double timeout;  ///< s
};
struct ScreenCommand {};
struct WalkCommand {};
struct LinkCommand {
    enum class Kind { Udp, Serial };
    enum class Fault { Cut, Clear, Loss, Delay, Corrupt, Duplicate, Reorder };
    Kind kind;
    int port;  ///< 0: every port of the kind
    Fault fault;
    double value;  ///< per cent for a loss, a change, a duplicate or a datagram held back; s for a delay
};
struct TailCommand {
    bool answering;
};
struct TailValveCommand {
    /// The valve's positions as the unit reports them.
    enum Valve : int { Closed = 0, Service = 2, Emergency = 3 };
    Valve valve;
    double timeout;  ///< s
};
struct CableCommand {
    int port;
    int peerPort;
};

/// One station of a timetable from the ground: hours and minutes, 88 for none.
struct GroundStopLine {
    std::uint32_t esr;
    std::uint8_t arrivalHours, arrivalMinutes, departureHours, departureMinutes;
};
struct GroundTimetableCommand {
    std::uint8_t number;
    std::vector<GroundStopLine> stops;
    bool burst;  ///< both lists in one burst at the bus's pace, each frame after a speed report
};
struct GroundCompositionCommand {
    std::uint8_t id;
    std::uint16_t train;
    std::uint8_t count;
    std::uint16_t code;
    std::uint8_t tonnes;
    double cars;
    std::uint8_t axles;
};
struct GroundExpectCommand {
    std::string kind;
    std::vector<std::pair<int, std::uint8_t>> bytes;  ///< index and value
    double timeout;                                   ///< s
};

using Command =
    std::variant<KeyCommand, WaitCommand, ExpectCommand, SoundCommand, LineCommand, DevicesCommand, UntilCommand,
                 ArriveCommand, ScreenCommand, WalkCommand, LinkCommand, CableCommand, GroundTimetableCommand,
                 GroundCompositionCommand, GroundExpectCommand, TailCommand, TailValveCommand>;

/// One command with the place it came from, for messages.
struct ScriptLine {
    int number;          ///< 1-based line number in the file
    std::string text;    ///< the line as written, without its line end
    std::string system;  ///< the system it is for; empty: every system
    Command command;
};

struct Script {
    std::string name;  ///< the file name, for messages
    std::vector<ScriptLine> lines;
};

/// A line that is not a command of the language. `what()` reads "NAME:LINE: reason".
class ScriptError : public std::runtime_error {
public:
    ScriptError(const std::string& name, int line, const std::string& reason);
    int line() const { return _line; }

private:
    int _line;
};

/// Checks that every named system is one of `systems` and that the link commands have two systems to act on.
/// @throws ScriptError at the first line that does not fit
void checkSystems(const Script& script, const std::vector<std::string>& systems);

/// Whether the script talks to the ground server, so that its run needs the ground modem.
bool needsGroundModem(const Script& script);

/// Parses a whole script. Accepts LF and CR LF line ends. @throws ScriptError at the first bad line
Script parseScript(std::string_view text, const std::string& name);
/// Reads and parses a script file. @throws ScriptError also when the file cannot be read (line 0)
Script readScript(const std::string& path);

}  // namespace host
