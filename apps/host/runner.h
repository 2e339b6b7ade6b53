#pragma once
/// Plays a script against a cab: presses its keys, lets program time pass and checks its expectations. Runs in the
/// calling thread, which waits in program time through `Cab::advance`.
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "host/cab.h"
#include "host/script.h"

namespace host {

/// Program time between two looks at the screen or the train while a command waits, s.
constexpr double kPollStep = 0.1;
/// Program time given to each key. The user interface looks at its mailbox at least every 0.5 s and a newer key
/// replaces one not yet taken, so a key must not follow the last one sooner; nothing in the library tells when a key
/// was taken. s
constexpr double kKeySettle = 0.6;

/// A train stands below this speed, m/s (1 km/h).
constexpr double kStandstill = 1.0 / 3.6;
/// How far a station may lie ahead of a train that stands there, for the timetable of the summary: a long train
/// stops with its head beyond the station's stop point or short of it. m
constexpr double kStationReach = 1500.0;
/// How far from the last station's coordinate the head of a train that has arrived there stands, unless it ran on
/// towards the buffer stops of a line that ends behind the station. m
constexpr double kArrivalReach = 150.0;

/// The other system where two run on one clock, as the script player sees it: the notes by which the two players
/// keep to the script's order, and the link between the two systems.
class Peer {
public:
    /// Whether this system is the first of the two (the one that an unnamed `cable` line starts from).
    virtual bool isFirst() = 0;
    virtual void sendNote(const std::string& note) = 0;
    virtual std::optional<std::string> takeNote() = 0;
    /// The other system has ended or failed.
    virtual bool isGone() = 0;
    /// What this system sends to the other. @return why it cannot be set here, or nothing
    virtual std::optional<std::string> setLinkFault(const LinkCommand& command) = 0;
    /// @return why there can be no cable here, or nothing
    virtual std::optional<std::string> cable(int ownPort, int peerPort) = 0;

protected:
    ~Peer() = default;
};

/// The ground server of the simulated ground data modem, as the script player sees it.
class GroundPeer {
public:
    virtual void sendTimetable(const GroundTimetableCommand& command) = 0;
    virtual void sendComposition(const GroundCompositionCommand& command) = 0;
    /// Whether the server has received a message as the command asks.
    virtual bool hasReceived(const GroundExpectCommand& command) = 0;
    /// What the server has received of a kind, for a failure: the count and the last one.
    virtual std::string receivedText(const std::string& kind) = 0;

protected:
    ~GroundPeer() = default;
};

/// The first expectation that did not hold.
struct RunFailure {
    ScriptLine line;
    std::string reason;
};

class ScriptRunner {
public:
    /// @param onTick  called after every step of program time; returning false stops the run (as on Ctrl-C)
    /// @param out     where `screen` prints
    ScriptRunner(Cab& cab, std::function<bool()> onTick, std::ostream& out);

    /// Plays the lines with the other of two systems: this one plays the lines for it by name and those without,
    /// and waits for the other's, stepping on as when it waits for an expectation.
    void pairWith(Peer& peer, std::string ownName);
    /// Plays the `ground` lines against this server (of the simulated ground modem on the system's own link).
    void withGroundServer(GroundPeer& server) { _ground = &server; }
    /// While `held` returns true the waits of the lines do not count their time: the driver is busy with what a
    /// fault left (the way back to automatic driving, a pre-trip test run again) and gives the line that time on top.
    void holdWaitsWhile(std::function<bool()> held) { _held = std::move(held); }
    /// `since` gives the program time from which a wait under way counts its time anew, or nothing: after a fault
    /// has undone what the driver waited for (automatic driving off and on again), the line gives the new start
    /// its whole time.
    void restartWaitsFrom(std::function<std::optional<double>()> since) { _restartedAt = std::move(since); }

    /// Plays every line in order and stops at the first that fails. @return the failure, or nothing when every
    /// expectation held (or the run was stopped: see `wasStopped` and `peerEnd`)
    std::optional<RunFailure> run(const Script& script);
    bool wasStopped() const { return _stopped; }
    /// Why the other system ended the run: it failed at a line, it was stopped or it ended; empty otherwise.
    const std::string& peerEnd() const { return _peerEnd; }
    /// The line being played, or null between runs (for progress displays).
    const ScriptLine* currentLine() const { return _current; }

private:
    /// The other system has ended (it says why in `_peerEnd`).
    bool _peerLeft();
    /// Stopped, or ended by the other system.
    bool _halted() const { return _stopped || !_peerEnd.empty(); }
    /// Lets `seconds` pass in steps. @return false when stopped
    bool _pass(double seconds);
    /// Steps until the condition holds or the time is over. @return whether it held
    bool _awaitUntil(double timeout, const std::function<bool()>& condition);
    std::optional<std::string> _play(const ScriptLine& line);
    // The lines that wait for what they expect. @return why it failed, or nothing
    std::optional<std::string> _expect(const ExpectCommand& c);
    std::optional<std::string> _expectSound(const SoundCommand& c);
    std::optional<std::string> _until(const UntilCommand& c);
    std::optional<std::string> _arrive(const ArriveCommand& c);
    std::optional<std::string> _tailValve(const TailValveCommand& c);
    std::optional<std::string> _groundExpect(const GroundExpectCommand& c);
    /// Whether this system, or the other, plays the line.
    bool _playsHere(const ScriptLine& line) const;
    bool _playsThere(const ScriptLine& line) const;
    /// Steps until the other system has played the line. @return false when the run ends there
    bool _awaitPeer(const ScriptLine& line);
    /// Walks the menu on the screen (`walk`). @return every fault found, or nothing
    std::optional<std::string> _walkMenus();
    /// m, the coordinate of the route's last station; none without a route or stations.
    std::optional<double> _lastStation();
    /// The train's head stands within reach of the last station or at the buffer stops behind it.
    bool _atLastStation();
    /// Where the train is against the last station, for a failed arrival.
    std::string _whereFromLastStation();
    /// For a wait that failed: ": the train stalled on a climb of ..." where it stands under automatic driving
    /// with traction on a climb, with the gradient and the metre; empty otherwise.
    std::string _stall();

    Cab& _cab;
    std::function<bool()> _onTick;
    std::ostream& _out;
    bool _stopped = false;
    /// The sounds before this index of `Cab::sounds` are behind the last one that `expect sound` found.
    std::size_t _soundsSeen = 0;
    const ScriptLine* _current = nullptr;
    Peer* _peer = nullptr;
    std::string _name;
    std::string _peerEnd;
    GroundPeer* _ground = nullptr;
    std::function<bool()> _held;
    std::function<std::optional<double>()> _restartedAt;
};

/// Prints the screen in a frame, one row a line.
void printScreen(std::ostream& out, const std::array<std::string, kScreenRows>& rows);

}  // namespace host
