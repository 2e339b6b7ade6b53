#pragma once
/// The whole system in this process with the simulated ground data modem and its ground server on the system's own
/// CAN link: on the stand, which still drives the train, the home's "driver.ini" puts the own link on the modem's
/// gateway, the node making its own SYNC; on the simulated locomotive the modem is one more node on the locomotive's
/// main link. Either way the route's stations get the table codes by which the ground's railway codes find them. For
/// kelvo-sim's ground-link trips and the tests of the ground link; made before the system starts, gone after it
/// stops.
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "host/runner.h"
#include "host/timetable.h"
#include "rig/can_gateway.h"
#include "rig/ground_modem.h"
#include "rig/ground_server.h"

namespace host {

/// Makes an installation's home reach the ground modem: every station's table code the railway code × 100 (the
/// ground names a station by its six-digit railway code, the route database by its table code), with the database's
/// check value of the station table made anew; on the stand (`ownGateway`) also the own CAN link over TCP to the
/// modem's gateway, the stand kept. On the locomotive its "driver.ini" already puts the main link on its gateway.
void installGroundLink(const std::filesystem::path& dataDir, bool ownGateway = true);

class GroundLinkRig final : public GroundPeer {
public:
    /// The modem on its gateway, started, the gateway's port given to the system.
    GroundLinkRig();
    /// The modem on another rig's gateway (the simulated locomotive's main link), started.
    explicit GroundLinkRig(rig::CanGateway& bus);

    void sendTimetable(const GroundTimetableCommand& command) override;
    void sendComposition(const GroundCompositionCommand& command) override;
    bool hasReceived(const GroundExpectCommand& command) override;
    std::string receivedText(const std::string& kind) override;

private:
    std::optional<rig::CanGateway> _ownBus;  ///< on the stand: the modem's own gateway

public:
    rig::CanGateway& bus;
    rig::GroundServer server;
    rig::GroundModem modem{bus, server};
};

/// What the ground server received, for a run's summary: the count of each kind, and the arrival reports in order
/// (the railway code and the time of day that each carries; the repeats of one report folded), then each station that
/// the train reached without a report, and why where the system's rule tells it.
void printGroundServer(std::ostream& out, const rig::GroundServer& server, const std::vector<StationVisit>& visits);

}  // namespace host
