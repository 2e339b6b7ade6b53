#pragma once
/// The whole system in this process with the simulated ground data modem and its ground server on the system's own
/// CAN link, the stand still driving the train: the home's "driver.ini" puts the own link on the modem's gateway,
/// the node making its own SYNC, and the route's stations get the table codes by which the ground's railway codes
/// find them. For kelvo-sim's ground-link trips and the tests of the ground link; made before the system starts,
/// gone after it stops.
#include <filesystem>
#include <ostream>

#include "host/runner.h"
#include "rig/can_gateway.h"
#include "rig/ground_modem.h"
#include "rig/ground_server.h"

namespace host {

/// Makes an installation's home reach the ground modem: the own CAN link over TCP to its gateway, the stand kept,
/// and every station's table code the railway code × 100 (the ground names a station by its six-digit railway code,
/// the route database by its table code), with the database's check value of the station table made anew.
void installGroundLink(const std::filesystem::path& dataDir);

class GroundLinkRig final : public GroundPeer {
public:
    /// The modem on its gateway, started, the gateway's port given to the system.
    GroundLinkRig();

    void sendTimetable(const GroundTimetableCommand& command) override;
    void sendComposition(const GroundCompositionCommand& command) override;
    bool hasReceived(const GroundExpectCommand& command) override;
    std::string receivedText(const std::string& kind) override;

    rig::CanGateway bus;
    rig::GroundServer server;
    rig::GroundModem modem{bus, server};
};

/// What the ground server received, for a run's summary: the count of each kind, and the arrival reports in order
/// (the railway code and the time of day that each carries; the repeats of one report folded).
void printGroundServer(std::ostream& out, const rig::GroundServer& server);

}  // namespace host
