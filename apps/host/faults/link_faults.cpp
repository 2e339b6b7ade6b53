#include "host/faults/link_faults.h"

#include <cstdlib>
#include <fmt/format.h>
#include <sstream>

#include "facades/rt.h"
#include "kernel/util/cp1251.h"
#include "platform/simulation.h"
#include "rt/communicators/communicator.h"
#include "rt/communicators/slave_communicator.h"

namespace host::faults {
namespace {

/// Program s after a fault of the link between two systems until the report says that the other is not heard again.
constexpr double kLinkSettle = 60.0;
/// What the driving screen says when the partner has been unheard for longer than the link's alarm time.
constexpr const char* kLinkLost = "Нет связи!";

/// Datagrams of the link between two systems changed, twice or out of order: the other's link refuses them.
bool isDatagramFault(const Fault& f) {
    return f.kind == Kind::LinkCorrupt || f.kind == Kind::LinkDuplicate || f.kind == Kind::LinkReorder;
}

/// What the simulated link did so far to what this system sent, of the kind of the fault.
std::uint64_t datagramsFaulted(const Fault& f) {
    const auto counts = platform::sim::linkFaultCounts();
    return f.kind == Kind::LinkCorrupt     ? counts.changed
           : f.kind == Kind::LinkDuplicate ? counts.duplicated
                                           : counts.heldBack;
}

/// The sum of the counters of what the links between two systems refused on their way in ("[вх]ош.": a wrong
/// counter, version, address or sum).
int linkRefusals() {
    rt::CRTCommunicator* communicator = rt::communicator();
    if (communicator == nullptr) return 0;
    int sum = 0;
    const std::string refused(std::string_view("[вх]ош"_cp));
    for (const int channel : {1, 2}) {
        std::ostringstream text;
        communicator->channelLink(channel).counters().print(text);
        std::istringstream lines(text.str());
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with(refused))
                if (const auto at = line.rfind(": "); at != std::string::npos) sum += std::atoi(line.c_str() + at + 2);
    }
    return sum;
}

/// The slave's releases of its traction for a master unheard or not answering; 0 on any other role.
int slaveReleases() {
    return rt::isSlave() ? rt::CRTSlaveCommunicator::instance().releases() : 0;
}

/// Those of them for a master not answering.
int unansweredReleases() {
    return rt::isSlave() ? rt::CRTSlaveCommunicator::instance().unansweredReleases() : 0;
}

/// ", the slave's traction released N times (M of them unanswered)" for the releases since the counts given.
std::string releasesSince(int released, int unanswered) {
    released = slaveReleases() - released;
    unanswered = unansweredReleases() - unanswered;
    if (released <= 0) return {};
    return fmt::format(", the slave's traction released {} times ({} of them unanswered)", released, unanswered);
}

/// What the simulated pair's link does to what this system sends in the fault.
LinkCommand layOf(const Fault& f) {
    switch (f.kind) {
        case Kind::LinkCut:
            return {LinkCommand::Kind::Udp, 0, LinkCommand::Fault::Cut, 0.0};
        case Kind::LinkLoss:
            return {LinkCommand::Kind::Udp, 0, LinkCommand::Fault::Loss, f.lossPercent};
        case Kind::LinkCorrupt:
            return {LinkCommand::Kind::Udp, 0, LinkCommand::Fault::Corrupt, f.lossPercent};
        case Kind::LinkDuplicate:
            return {LinkCommand::Kind::Udp, 0, LinkCommand::Fault::Duplicate, f.lossPercent};
        case Kind::LinkReorder:
            return {LinkCommand::Kind::Udp, 0, LinkCommand::Fault::Reorder, f.lossPercent};
        default:
            return {LinkCommand::Kind::Udp, 0, LinkCommand::Fault::Delay, f.delay};
    }
}

}  // namespace

struct LinkFaults::UnderWay {
    Fault fault;
    double start, end;              ///< program s
    bool laid;                      ///< on what this system sends
    std::optional<double> unheard;  ///< s into the fault when this system first missed the other
    bool alarmed = false;           ///< the driving screen said the link was lost
    bool over = false;
    int refusedBefore = 0;                 ///< of datagrams changed, twice or out of order: `linkRefusals` at its start
    std::uint64_t sentBefore = 0;          ///< ... and what the fault did to what this system sent, at its start
    int releasedBefore = slaveReleases();  ///< the slave's traction releases at its start
    int unansweredBefore = unansweredReleases();
};

LinkFaults::LinkFaults(TripState& trip) : _trip(trip) {}

LinkFaults::~LinkFaults() = default;

bool laysTheLinkFault(const PairMember* member, const Fault& fault, bool telling) {
    if (!member) return false;
    switch (fault.sender) {
        case Sender::Both:
            return !telling || member->first;
        case Sender::First:
            return member->first;
        case Sender::Second:
            return !member->first;
    }
    return false;
}

void LinkFaults::inject(const Fault& f, const TraceSample& /*s*/, double now) {
    if (!_trip.member) return;
    _underWay.push_back({f, now, now + f.duration, laysTheLinkFault(_trip.member, f, false), std::nullopt, false, false,
                         isDatagramFault(f) ? linkRefusals() : 0, isDatagramFault(f) ? datagramsFaulted(f) : 0});
    if (_underWay.back().laid) _lay();
}

void LinkFaults::_lay() {
    _trip.member->peer->setLinkFault({LinkCommand::Kind::Udp, 0, LinkCommand::Fault::Clear, 0.0});
    for (const auto& l : _underWay)
        if (l.laid && !l.over) _trip.member->peer->setLinkFault(layOf(l.fault));
}

/// Each fault ends at its time; this system tells what it heard of the other through it.
void LinkFaults::watch(const TraceSample& s) {
    const double t = s.t;
    bool changed = false;
    for (auto it = _underWay.begin(); it != _underWay.end();) {
        UnderWay& l = *it;
        if (!l.over) {
            if (!rt::isConnected() && !l.unheard) l.unheard = t - l.start;
            if (_trip.shows(kLinkLost)) l.alarmed = true;
            if (t >= l.end) {
                l.over = true;
                changed = changed || l.laid;
            }
            ++it;
            continue;
        }
        const bool heard = rt::isConnected();
        if (!heard && t < l.end + kLinkSettle) {
            ++it;
            continue;
        }
        _trip.report.line(fmt::format("seen {}: {}", describe(l.fault), _seen(l, heard, t)));
        it = _underWay.erase(it);
    }
    if (changed) _lay();
}

std::string LinkFaults::_seen(const UnderWay& l, bool heard, double t) const {
    std::string text = l.unheard ? fmt::format("the other unheard from {:.1f} s into it", *l.unheard)
                                 : std::string("the other heard all through it");
    if (l.alarmed) text += fmt::format(", \"{}\" shown", kLinkLost);
    if (l.unheard)
        text += heard ? fmt::format(", heard again {:.1f} s after it", t - l.end)
                      : fmt::format(", not heard again in {:.0f} s", kLinkSettle);
    if (isDatagramFault(l.fault) && l.laid)
        text += fmt::format(", {} of what it sent {}", datagramsFaulted(l.fault) - l.sentBefore,
                            l.fault.kind == Kind::LinkCorrupt     ? "changed"
                            : l.fault.kind == Kind::LinkDuplicate ? "sent twice"
                                                                  : "held back");
    if (isDatagramFault(l.fault)) text += fmt::format(", {} of what came refused", linkRefusals() - l.refusedBefore);
    return text + releasesSince(l.releasedBefore, l.unansweredBefore);
}

void LinkFaults::reportReleases() {
    if (const std::string released = releasesSince(0, 0); !released.empty())
        _trip.report.line("seen in the trip" + released);
}

}  // namespace host::faults
