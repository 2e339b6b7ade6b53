#pragma once
/// Two systems on one simulated clock, as kelvo-sim runs them: each in a process of its own, started and watched by
/// the process that kelvo-sim began as (the supervisor), which takes no part in the simulation. Needs the
/// simulated-time archive.
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "host/runner.h"
#include "host/script.h"

namespace host {

/// The other system through the simulated clock's pair (platform/simulation.h). Used by the script player's thread.
class SimulatedPeer final : public Peer {
public:
    explicit SimulatedPeer(bool first) : _first(first) {}
    bool isFirst() override { return _first; }
    void sendNote(const std::string& note) override;
    std::optional<std::string> takeNote() override;
    bool isGone() override;
    /// A cut, a loss rate and a delay of one link add up; `clear` ends all three.
    std::optional<std::string> setLinkFault(const LinkCommand& command) override;
    std::optional<std::string> cable(int ownPort, int peerPort) override;

private:
    struct Fault {
        bool cut = false;
        double lossPercent = 0.0;
        double delay = 0.0;
        double corruptPercent = 0.0, duplicatePercent = 0.0, reorderPercent = 0.0;
    };
    bool _first;
    std::map<std::pair<LinkCommand::Kind, int>, Fault> _faults;
};

/// How a member ended, as the supervisor saw it.
struct MemberEnd {
    std::string name;
    int status = 0;  ///< the exit status, or 128 + the signal that ended it
    bool signalled = false;
};

/// Starts two members, each in a process of its own on one simulated clock, and waits for both. `member` is the
/// body of each (0, then 1) after it has joined the pair; what it returns is its exit status. Ctrl-C (SIGINT,
/// SIGTERM) is passed on to both; a member that ends is told to the other, which runs on alone.
/// @throws std::runtime_error when the processes cannot be started
std::pair<MemberEnd, MemberEnd> runTwoSystems(const std::string& firstName, const std::string& secondName,
                                              const std::function<int(int member)>& member);

}  // namespace host
