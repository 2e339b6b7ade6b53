#pragma once
/// A simulated locomotive on the test gateways, as the system meets the real one on its CAN links: the locomotive
/// control system with its traction and regenerative-braking circuits, the brake unit with its input and output
/// modules, the two pressure units, the registration unit with its cartridge, the cab display and keyboard unit on
/// the system's own link, and the KLUB-U safety device on the second link. It moves by a small train physics of its
/// own (TrainPhysics, AirBrake): the system's commands drive it and what it measures goes back as the equipment
/// sends it, so a fault in a unit driver shows as a train that does not do what it was told.
///
/// Every record is packed and read here from the wire layouts, not with the system's code. Identifiers are those of
/// the demo installation's CAN plan (docs/cob_ids.md), which the equipment is configured to.
///
/// Threads: the locomotive's task steps the physics and sends the cyclic records every 0.1 s; the gateways' tasks
/// hand it the system's frames; tests call the controls and read the observations from their own thread. `_lock`
/// guards all the state; frames are built under it and sent after it is released.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/process/task.h"
#include "kernel/sync/mutex.h"
#include "rig/can_gateway.h"
#include "rig/sdo_peer.h"
#include "rig/train_physics.h"

namespace rig {

/// Identifiers of the equipment's objects on the system's own link and on the KLUB-U link.
namespace cob {
// Sent by the equipment.
constexpr std::uint32_t kCartridge1 = 0x190;
constexpr std::uint32_t kCartridgeClock = 0x192;  ///< "time1": the registration unit's clock, BCD
constexpr std::uint32_t kBduInputs = 0x194;
constexpr std::uint32_t kBduDiagnostic = 0x195;
constexpr std::uint32_t kPressureUnit1 = 0x196;
constexpr std::uint32_t kPressureUnit2 = 0x197;
constexpr std::uint32_t kKeyboard1 = 0x198;
constexpr std::uint32_t kBrakeUnitData1 = 0x1AE;
constexpr std::uint32_t kMotorCurrents = 0x1B0;  ///< + k for motors 2k+1, 2k+2, k = 0..7
constexpr std::uint32_t kMotorVoltages = 0x1B8;  ///< + k for motors 4k+1 .. 4k+4, k = 0..3
constexpr std::uint32_t kSpeed = 0x1BC;
constexpr std::uint32_t kForces = 0x1E1;
constexpr std::uint32_t kState = 0x1E2;
constexpr std::uint32_t kSignals = 0x1E3;
constexpr std::uint32_t kSoundState1 = 0x1E4;
constexpr std::uint32_t kAnswer = 0x1E8;
// Sent by the system.
constexpr std::uint32_t kLineFrames = 0x399;
constexpr std::uint32_t kSetCartridgeClock = 0x39A;  ///< "settime1": sets the registration unit's clock, BCD
constexpr std::uint32_t kDigitalOutputs = 0x39B;
constexpr std::uint32_t kRelayOutput = 0x39C;
constexpr std::uint32_t kMacroCommand = 0x39D;
constexpr std::uint32_t kDisplay = 0x39E;
constexpr std::uint32_t kSound1 = 0x39F;
constexpr std::uint32_t kCommand = 0x3A1;
// The KLUB-U link.
constexpr std::uint32_t kMcoStateA = 0x190;
constexpr std::uint32_t kIpdStateA = 0x192;
constexpr std::uint32_t kIpdDate = 0x193;
constexpr std::uint32_t kAltLong = 0x194;
constexpr std::uint32_t kSysData = 0x196;
constexpr std::uint32_t kSysDataQuery = 0x390;
}  // namespace cob

/// What the KLUB-U shows from a coordinate of the locomotive's own on: the cab-signal code (4 green, 3 yellow,
/// 2 red-yellow, 1 red) and the allowed speed.
struct Aspect {
    double from = 0.0;  ///< m
    int code = 4;
    int allowedKmh = 100;
};

/// The direction of the track from a coordinate of the locomotive's own on: degrees, 0 north, 90 east.
struct Heading {
    double from = 0.0;  ///< m
    double degrees = 0.0;
};

/// Where the track lies on the ground, for the KLUB-U's satellite position: straight legs from the origin.
struct GroundTrack {
    double latitude = 56.10;  ///< degrees, at coordinate 0
    double longitude = 47.30;
    std::vector<Heading> headings{Heading{}};  ///< by rising coordinate
};

struct LocomotiveSettings {
    TrainParameters train;
    double startX = 0.0;  ///< m, where the locomotive stands at the start
    GroundTrack track;
    std::vector<Aspect> aspects{Aspect{}};  ///< by rising coordinate
    std::uint32_t locoNumber = 12345;
    std::uint16_t locoType = 0x0107;
    double schemeAssembly = 2.0;  ///< s from the first regenerative-braking set-point to the assembled circuit
    bool sendsSync = true;        ///< the locomotive's buses make their own SYNC (the system's "syncsrv" off)
};

class SimulatedLocomotive {
public:
    struct Heard {
        double time;  ///< program seconds of arrival
        std::vector<std::uint8_t> data;
    };

    /// The units on the locomotive's links that a fault can silence or slow down.
    enum class Unit : std::uint8_t {
        ControlSystem,  ///< its records and its answers to the system's commands
        BrakeUnit,      ///< the input module, the unit's state and its diagnostic answers
        PressureUnits,  ///< both
        Klub,           ///< every record of the KLUB-U link and its answers
        Cartridge,      ///< the registration unit: the cartridge's state, the heartbeat and the SDO answers
        CabUnit,        ///< the keyboard and the sound state
    };
    static constexpr std::size_t kUnits = 6;

    /// Detailed KKM codes of the driver's brake valve as the brake unit's input module reports them (index 0).
    enum class BrakeValve : std::uint8_t { Running = 33, LapWithFeed = 36, Service = 52, Emergency = 20 };

    /// @param klub  the gateway of the KLUB-U link, or null for a locomotive without one
    SimulatedLocomotive(CanGateway& main, CanGateway* klub, LocomotiveSettings settings = {});
    ~SimulatedLocomotive();
    SimulatedLocomotive(const SimulatedLocomotive&) = delete;
    SimulatedLocomotive& operator=(const SimulatedLocomotive&) = delete;

    /// Starts sending; before it the locomotive only answers.
    void start();

    // Controls, as the driver or a fault would change the locomotive.
    void setControllerPosition(int position);  ///< 1..5; 4 is the automatic position
    void setBrakeValve(BrakeValve valve);
    void setRelaysClosed(bool closed);
    /// The control system stops sending and answering, as on a broken link; its circuits keep their state.
    void setControlSystemSilent(bool silent) { setSilent(Unit::ControlSystem, silent); }
    /// The unit stops sending and answering, as on a broken link; what it controls keeps its state.
    void setSilent(Unit unit, bool silent);
    /// What the unit sends, its answers too, goes on the bus `seconds` late (whole cycles of 0.1 s); 0: at once. The
    /// registration unit's SDO answers come late with its records.
    void setLate(Unit unit, double seconds);
    /// Sets the KLUB-U's clock, which runs on from there. @param ahead  ms ahead of the calendar; negative: behind
    void setKlubClockAhead(std::int64_t ahead);
    /// Sets the registration unit's clock as the system's "settime1" would. @param ahead  ms ahead of the calendar
    void setCartridgeClockAhead(std::int64_t ahead);
    void holdSpeed(double v);  ///< m/s; negative frees the train
    /// The brake line's pressure at the tail while a tail unit vents it, Pa; none while it does not (AirBrake).
    void setTailVent(std::optional<double> tailLine);
    /// s from the first regenerative-braking set-point to the assembled circuit; infinite: it never assembles.
    void setSchemeAssembly(double seconds);
    /// The control system's state record reports the wheels spinning.
    void setWheelspin(bool spinning);
    /// The control system's state record reports the main breaker's signal.
    void setMainBreakerSignal(bool on);
    /// A key of the cab keyboard of section 1, as the unit codes it (e.g. ':' enter, 'p'..'}' digits).
    void pressKey(char key);
    /// The registration unit (node 1), for a test that gives its cartridge other contents.
    SdoServerNode& registrationUnit() { return _registrationUnit; }

    // Observations.
    double x() const;                    ///< m, the locomotive's own coordinate
    double v() const;                    ///< m/s
    double armatureCurrent() const;      ///< A per motor, measured
    double regenerativeCurrent() const;  ///< A per motor, measured
    int scheme() const;                  ///< 2 traction, 3 regenerative braking
    bool isAutomatic() const;            ///< the control system takes the system's set-points
    double tractionSetPoint() const;     ///< A, last taken
    AirBrake airBrake() const;
    TrainPhysics physics() const;
    /// The frames of one identifier that the system sent on the main link, with their times.
    std::vector<Heard> heard(std::uint32_t id) const;
    /// The frames that the system sent on the main link from the `next`-th on, with their identifiers; `next` then
    /// counts every frame heard so far.
    std::vector<std::pair<std::uint32_t, Heard>> heardSince(std::size_t& next) const;
    /// The cab display as the unit shows it: 8 rows of 20 characters, code page 1251.
    std::string screen() const;
    bool screenShows(std::string_view text) const { return screen().find(text) != std::string::npos; }
    int screensShown() const;  ///< screens completed on the display so far
    /// The SDO requests that the registration unit has heard so far.
    std::size_t registrationRequests() const { return _registrationUnit.heard().size(); }
    /// Sound numbers asked of the cab unit, in order.
    std::vector<int> sounds() const;
    bool relayOutputOn() const;

private:
    class Ticker final : public Task {
    public:
        explicit Ticker(SimulatedLocomotive& loco) : Task(0, "SimulatedLocomotive"), _loco(loco) {}

    private:
        void body() override;
        SimulatedLocomotive& _loco;
    };

    /// The locomotive's place on one of the buses: the main link's node is everything but the KLUB-U.
    class Node final : public SimulatedNode {
    public:
        using Take = void (SimulatedLocomotive::*)(const BusFrame&);
        Node(SimulatedLocomotive& loco, Take take) : _loco(loco), _take(take) {}
        void onFrame(const BusFrame& frame, CanGateway&) override { (_loco.*_take)(frame); }

    private:
        SimulatedLocomotive& _loco;
        Take _take;
    };

    template <class F>
    auto _withLock(F&& f) const {
        os::Lock lock(_lock);
        return f();
    }

    /// A frame of a unit, and where it goes.
    struct Outgoing {
        Unit unit;
        CanGateway* bus;
        BusFrame frame;
        const SimulatedNode* from = nullptr;  ///< the node that sends it; none: the locomotive's node on its bus
    };
    struct Delayed {
        double due;  ///< program s
        Outgoing out;
    };

    /// One step of everything, and the cyclic records. @param dt  s of program time the step stands for
    void _tick(double dt);
    /// Under `_lock`: what a unit sends goes to `now` (the caller sends it after the lock), later, or nowhere.
    void _route(Outgoing out, std::vector<Outgoing>& now);
    /// Sends, without `_lock`.
    void _send(const std::vector<Outgoing>& frames);
    void _fromSystem(const BusFrame& frame);
    void _fromSystemOnKlub(const BusFrame& frame);
    /// The control system's answer to a command record, or none while it is silent.
    std::optional<BusFrame> _answerCommand(const std::vector<std::uint8_t>& command);
    /// An SDO answer of the registration unit, which comes late with the unit's records.
    void _answerAsRegistrationUnit(const BusFrame& answer);
    void _takeMacroCommand(const std::vector<std::uint8_t>& record);
    void _takeDisplayFrame(const std::vector<std::uint8_t>& frame);
    void _stepCircuits(double dt);

    void _controlSystemRecords(std::vector<BusFrame>& out) const;
    void _pressureRecords(std::vector<BusFrame>& out) const;
    void _brakeUnitRecords(std::vector<BusFrame>& out) const;
    void _klubRecords(std::vector<BusFrame>& out, bool withDate);
    /// The registration unit's clock: the calendar, moved by what the system last set.
    BusFrame _cartridgeClockRecord() const;
    void _setCartridgeClock(const std::vector<std::uint8_t>& record);
    const Aspect& _aspect() const;
    /// Walks the ground track up to the locomotive's coordinate. @return latitude and longitude, rad
    std::pair<double, double> _groundPosition();

    CanGateway& _main;
    CanGateway* _klub;
    LocomotiveSettings _settings;
    mutable os::CMutex _lock{"SimulatedLocomotive"};

    TrainPhysics _physics;
    AirBrake _brake;
    std::uint64_t _ticks = 0;
    double _walked = 0.0;     ///< m of the ground track walked so far
    double _latitude = 0.0;   ///< rad, at _walked
    double _longitude = 0.0;  ///< rad

    // The control system.
    int _position = 4;
    std::array<bool, kUnits> _silent{};
    std::array<double, kUnits> _late{};  ///< s
    std::deque<Delayed> _delayed;        ///< by due time
    bool _wheelspin = false;
    bool _mainBreaker = false;
    bool _automatic = false;
    std::uint8_t _answerSequence = 0;
    int _scheme = 2;
    double _schemeRequested = -1.0;  ///< program time of the regenerative set-point that began the assembly; < 0 none
    double _tractionSetPoint = 0.0;
    double _regenerativeSetPoint = 0.0;
    double _fieldSetPoint = 0.0;
    int _operation = 0;
    double _armature = 0.0;
    double _regenerative = 0.0;
    double _field = 0.0;

    // The brake unit.
    BrakeValve _valve = BrakeValve::Running;
    bool _relaysClosed = true;
    bool _relayOutput = true;
    std::vector<std::uint8_t> _lastMacro;  ///< the record of strobe 0 that waits for its strobe 1

    // The registration unit.
    std::int64_t _cartridgeClockAhead = 0;  ///< ms by which its clock stands ahead of the calendar

    // The KLUB-U.
    std::int64_t _klubClockAhead = 0;  ///< ms by which its clock stands ahead of the calendar

    // The cab unit.
    std::string _display = std::string(160, ' ');
    std::string _building = std::string(160, ' ');
    int _screens = 0;
    std::vector<int> _sounds;

    std::vector<std::pair<std::uint32_t, Heard>> _heard;

    SdoServerNode _registrationUnit{1};
    Node _mainNode{*this, &SimulatedLocomotive::_fromSystem};
    Node _klubNode{*this, &SimulatedLocomotive::_fromSystemOnKlub};
    Ticker _ticker{*this};
};

}  // namespace rig
