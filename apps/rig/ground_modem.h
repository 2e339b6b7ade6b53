#pragma once
/// The locomotive's ground data modem as a node on the system's own CAN link: it reports its link and data states
/// every second, with its software version and, once it has a fix, its satellite position; it hands every message
/// that the system sends to the ground (its transmit objects) to the ground server, and carries the server's messages
/// to the system in its own objects, one every `kFramePeriod`. A burst of the server's goes back to back at the bus's
/// pace instead, one frame every `kBurstPeriod`, each after a speed report ("SVLTR_TRAVEL") whose speed counts the
/// burst's frames (1 km/h before the first): the speed that the system holds when it takes a frame tells whether its
/// receive path kept pace. Identifiers are those of the demo installation's CAN plan (docs/cob_ids.md): the modem
/// sends on 1EAh + kind, the system on 3C7h-3D1h. Every payload is 8 bytes.
///
/// Threads: the modem's task sends; the gateway's task hands it the system's frames; tests set its state from their
/// own thread. `_lock` guards the state; frames are sent after it is released. The burst in progress is the task's
/// own.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>

#include "kernel/process/task.h"
#include "kernel/sync/mutex.h"
#include "rig/can_gateway.h"
#include "rig/ground_server.h"

namespace rig {

/// The modem's link bits and data states as "DISP_SCHED_COMM_STATES_A" carries them.
struct GroundModemStates {
    static constexpr std::uint8_t kServer = 0x01, kBaseStation = 0x02, kSimCard = 0x04;
    static constexpr std::uint8_t kSearching = 6;  ///< a data state: the modem is fetching the kind's data
    std::uint8_t link = kServer | kBaseStation | kSimCard;
    std::uint8_t schedule = 0;
    std::uint8_t driver = 0;
    std::uint8_t limits = 0;
    std::uint8_t gsmQuality = 25;
    std::uint8_t train = 0;
};

class GroundModem final : public SimulatedNode {
public:
    static constexpr std::uint32_t kFirstObject = 0x1EA;  ///< the CAN identifier of kind 0
    static constexpr double kStatePeriod = 1.0;           ///< s between two state reports
    static constexpr double kFramePeriod = 0.05;          ///< s between two messages of the server
    static constexpr double kBurstPeriod = 0.001;         ///< s between two frames of a burst: about a frame's time

    /// Attaches to the bus; nothing is sent before `start`.
    GroundModem(CanGateway& bus, GroundServer& server);
    ~GroundModem() override;
    GroundModem(const GroundModem&) = delete;
    GroundModem& operator=(const GroundModem&) = delete;

    void start();
    /// A modem that is off sends nothing and hears nothing; the server's messages wait.
    void setSilent(bool silent);
    void setStates(const GroundModemStates& states);
    GroundModemStates states() const;
    /// The version it reports, or none (it then sends no version).
    void setVersion(std::optional<std::array<std::uint8_t, 4>> version);
    /// The satellite position as the modem reports it: latitude (signed) and the longitude word, whose bit 31 marks
    /// a position not valid; none: no fix, no position sent.
    void setLocation(std::optional<std::pair<std::int32_t, std::uint32_t>> location);

    void onFrame(const BusFrame& frame, CanGateway& bus) override;

private:
    class Ticker final : public Task {
    public:
        explicit Ticker(GroundModem& modem) : Task(0, "GroundModem"), _modem(modem) {}

    private:
        void body() override;
        GroundModem& _modem;
    };

    /// One period of the modem: the server's next message (or the burst it begins), and the reports when they are due.
    void _tick();
    /// The next frame of the burst in progress, after its speed report.
    void _burstStep();
    bool _isBursting() const;
    static BusFrame _frame(GroundKind kind, GroundBytes data);

    CanGateway& _bus;
    GroundServer& _server;
    mutable os::CMutex _lock{"GroundModem"};
    bool _silent = false;
    GroundModemStates _states;
    std::optional<std::array<std::uint8_t, 4>> _version{{5, 8, 0, 0}};
    std::optional<std::pair<std::int32_t, std::uint32_t>> _location;
    double _lastReport = -1.0e9;     ///< program s
    std::deque<GroundFrame> _burst;  ///< the burst in progress: the task's own
    unsigned _burstFrames = 0;
    Ticker _ticker{*this};
};

}  // namespace rig
