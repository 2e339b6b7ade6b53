/*
 * Runs two member processes on one simulated clock and gives the script player in a member its way
 * to the other. The supervisor creates the pair, forks both members, passes signals on and reaps
 * them, telling the pair of each end. SimulatedPeer hands notes, faults and cables to the
 * simulation layer. It holds only the fault state of each link, because a script changes one fault
 * at a time while the layer takes them all together.
 */
#include "host/sim_pair.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/simulation.h"

namespace host {
namespace {

namespace sim = platform::sim;

// Process ids for the signal handler, hence the type. 0 marks a member not running and must be
// skipped: kill with 0 would signal the whole process group.
volatile std::sig_atomic_t gMembers[2] = {0, 0};

extern "C" void passSignalOn(int signal) {
    for (const auto pid : gMembers)
        if (pid > 0) ::kill(static_cast<pid_t>(pid), signal);
}

}  // namespace

void SimulatedPeer::sendNote(const std::string& note) {
    sim::sendNote(note);
}

std::optional<std::string> SimulatedPeer::takeNote() {
    return sim::takeNote();
}

bool SimulatedPeer::isGone() {
    return sim::peerGone();
}

std::optional<std::string> SimulatedPeer::setLinkFault(const LinkCommand& command) {
    // The first command for a link creates a fault-free entry. Port 0 has an entry of its own, so
    // clearing it leaves the entries of single ports as they are.
    Fault& fault = _faults[{command.kind, command.port}];
    switch (command.fault) {
        case LinkCommand::Fault::Cut:
            fault.cut = true;
            break;
        case LinkCommand::Fault::Clear:
            fault = {};
            break;
        case LinkCommand::Fault::Loss:
            fault.lossPercent = command.value;
            break;
        case LinkCommand::Fault::Delay:
            fault.delay = command.value;
            break;
        case LinkCommand::Fault::Corrupt:
            fault.corruptPercent = command.value;
            break;
        case LinkCommand::Fault::Duplicate:
            fault.duplicatePercent = command.value;
            break;
        case LinkCommand::Fault::Reorder:
            fault.reorderPercent = command.value;
            break;
    }
    // The whole state goes out each time: a loss of 10 followed by a delay of 2 sends both.
    sim::setLinkFault(command.kind == LinkCommand::Kind::Udp ? sim::LinkKind::Udp : sim::LinkKind::Serial, command.port,
                      {fault.cut, fault.lossPercent, fault.delay, fault.corruptPercent, fault.duplicatePercent,
                       fault.reorderPercent});
    return std::nullopt;
}

std::optional<std::string> SimulatedPeer::cable(int ownPort, int peerPort) {
    sim::cableToPeer(ownPort, peerPort);
    return std::nullopt;
}

std::pair<MemberEnd, MemberEnd> runTwoSystems(const std::string& firstName, const std::string& secondName,
                                              const std::function<int(int member)>& member) {
    // Created before the forks so that both members inherit the descriptor.
    const int pairFd = sim::createPair(firstName, secondName);
    const pid_t supervisor = ::getpid();
    std::fflush(nullptr);  // nothing buffered is written twice
    pid_t pids[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        pids[i] = ::fork();
        if (pids[i] < 0) {
            if (i == 1) ::kill(pids[0], SIGKILL);
            throw std::runtime_error("cannot start the second process of two systems");
        }
        if (pids[i] == 0) {
            // A member never outlives its supervisor: it would wait for a turn that never comes.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Had the supervisor died before prctl took effect, no death signal would come; the
            // changed parent id shows it.
            if (::getppid() != supervisor) std::_Exit(EXIT_FAILURE);
            sim::joinPair(pairFd, i);
            const int status = member(i);
            std::fflush(nullptr);
            std::exit(status);  // leaves the pair, then the static objects go
        }
        gMembers[i] = pids[i];
    }
    // Set after both forks, so the members do not inherit this handler.
    std::signal(SIGINT, passSignalOn);
    std::signal(SIGTERM, passSignalOn);
    MemberEnd ends[2] = {{firstName}, {secondName}};
    for (int left = 2; left > 0;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR) continue;
            break;
        }
        const int i = pid == pids[0] ? 0 : pid == pids[1] ? 1 : -1;
        if (i < 0) continue;
        // Once reaped, the number may be given to another process, which a later Ctrl-C must not
        // reach.
        gMembers[i] = 0;
        sim::memberEnded(pairFd, i);
        ends[i].signalled = WIFSIGNALED(status);
        // A member ended by SIGKILL (9) gives 137.
        ends[i].status = ends[i].signalled ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        --left;
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    ::close(pairFd);
    return {ends[0], ends[1]};
}

}  // namespace host
