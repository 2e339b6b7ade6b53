#pragma once
/// The single path of pneumatic brake commands to the brake unit. Every source (automatic driving, the driver's
/// screen and the pre-trip test, the emergency actions, distributed traction) hands its command here; the
/// controller's thread issues the latest one to the brake device, or on a distributed-traction master to the other
/// locomotives. It follows the device's state reports (running position, braking, lap, release), times the lap and the
/// over-charge window after a release, keeps the charging pressure of the equalising reservoir and the release times,
/// and tells whether an automatic brake application may be made now. It listens to the brake valve, the EPK and the
/// tail brake unit.
///
/// Threads: its own ("PneumoBrakeController", woken by commands, reports, charging-pressure updates and `stop`);
/// the senders of commands; the device's thread (`onBduState`); the sensors' threads (events); any reader.
/// `_commandLock` guards the command, its source and `_newCommand`, and is held while a command is issued;
/// `_stateLock` guards the state, the lap and over-charge times and the held reports; `_pzarLock` the charging
/// pressures. Order: command lock before state lock and before pzar lock. A report never runs under the command lock:
/// one that a device makes from inside the issue (the emulated unit does) is held and told once the lock is released,
/// since the pre-trip test it goes on to takes its own lock, under which it sets commands; a report from the device's
/// thread that comes while reports are held is told after them. The event stamps and flags are atomic.
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "facades/condevs.h"
#include "facades/sensors.h"
#include "kelvo/api.h"
#include "kernel/process/process.h"
#include "kernel/sync/critical_section.h"
#include "kernel/sync/event.h"

namespace brake {

/// The controller's states, values kept.
enum PNEUMO_BRAKE_STATES : std::int32_t {
    POEZDNOE = 0,           ///< running position: brakes released and charged
    TORMOZHENIE = 1,        ///< braking: brake-line pressure being reduced
    PEREKRYSHA = 2,         ///< lap: pressure held
    OTPUSK = 3,             ///< release in progress
    OZHIDANIE_OTPUSKA = 4,  ///< a name only; never entered here
    OZHIDANIE_M = 5,        ///< a name only; never entered here
};
/// "ПОЕЗДНОЕ", "ТОРМОЖЕНИЕ", ...; code page 1251.
std::string pneumoStateName(PNEUMO_BRAKE_STATES state);

/// Who sends a pneumatic brake command, values kept.
enum PneumoSource : int {
    SourceAutoDrive = 0,  ///< the brake director under automatic driving
    SourceManual = 1,     ///< the driver's brake screen, the pre-trip test, the director's manual release
    SourceSaut = 2,       ///< sent by no part of this system
    SourceEmergency = 3,  ///< the controller's emergency and stopping actions, an emergency from another locomotive
    SourceRt = 4,         ///< distributed-traction remote braking
};
/// The source's text for log lines ("автоведение", ...); a source outside 0..4 as its number.
std::string pbcSourceAsString(int source);

class PneumoBrakeController : public LoopProcess, public sensors::ISensorListener {
public:
    static constexpr double kRecentBrakeReport = 30.0;   // s: a release this soon after braking over-charges
    static constexpr double kQuietForPzar = 180.0;       // s without disturbance before the charging pressure is taken
    static constexpr double kEventQuietBonus = 10.0;     // s: EPK and tail-unit events count this much less
    static constexpr double kPzarMin = 470000.0;         // Pa, lowest equalising-reservoir pressure taken
    static constexpr double kPzarMax = 600000.0;         // Pa, highest taken
    static constexpr double kPzarDefault = 520000.0;     // Pa, before the first update
    static constexpr double kUrTmWindow = 40000.0;       // Pa: a brake line further below the reservoir is not charged
    static constexpr double kRecentZavyshenie = 40.0;    // s
    static constexpr double kNoZavyshenieStart = 999.0;  // s, the answer outside the running position

    PneumoBrakeController();
    ~PneumoBrakeController() override;

    /// Registers with the brake-valve sensor, the discrete inputs and the tail unit, takes the charging pressure and
    /// the valve's position, and starts the thread.
    void start();
    /// Undoes the registrations, stops the thread and joins it.
    void stop();

    /// Stores the command as the latest; the thread issues it. An unissued command is overwritten, whatever its source.
    void setCommand(const condevs::PneumoCmd& command, int source);
    /// A state report of the brake device. @param valid  its first two flag bytes are clear
    void onBduState(const condevs::IPneumoBrk::State& report, bool valid);

    PNEUMO_BRAKE_STATES getState() const;
    bool hasNewCommand() const;
    condevs::PneumoCmd getCommand() const;
    int getSource() const;
    /// A braking step was issued here and its release has not been seen yet.
    bool isStepCommandSent() const { return _stepCommandSent.load(); }
    /// Running position and no over-charge window open.
    bool isFree() const;
    /// Free, the brake valve at no data or "Поездное", the tail unit quiet and the EPK off.
    bool isAutoBrakeAllowed() const;
    bool isKkmKnown() const { return _kkmPosition.load() != sensors::kkm::NoData; }
    /// While on, every device report also goes to the pre-trip test.
    void setBrdForwarding(bool on) { _brdForwarding.store(on); }
    /// Back to the running position with no command.
    void reset();

    /// The brake-line alarm and the device's state, with the commanded pressure while it brakes or releases.
    std::string bduStateText() const;
    /// Six lines for the service screen: pressures, the device's command and state, own state, command, source.
    std::string statusText() const;

    // Charging pressure.
    /// Pa. @throws kernel::Error "invalid pzarSrc" for a source other than 0 and 1 (unless the pressures are emulated)
    double getPzar() const;
    /// Takes the equalising-reservoir pressure as charging pressure when that may be done now; in every case the
    /// device is given the charging pressure afterwards.
    void updatePzar();
    /// Automatic braking allowed, quiet for 180 s and the equalising reservoir within 4.7 .. 6.0 atm.
    bool canUpdatePzar() const;
    /// s since the last disturbance: over-charge end, brake-valve movement (while its position is known), and EPK or
    /// tail-unit events less 10 s. Negative while an over-charge window is open.
    double getQuietTime() const;
    int getPzarSrc() const;
    void setPzarSrc(int source);
    void setExternalPzar(double pressure);
    /// Pa, how far the brake line lay below the equalising reservoir at the last update; not below 0.
    double getUrTm() const;

    // Lap and release times, s, from the present consist and brake settings.
    static double getPerekrTimeByConsist();
    static double getMinPerekrTime();
    static double getMaxPerekrTime();
    static double getZavyshenieTime();
    static double getRazradkaTime();
    static double getFullOtpuskTime();
    static double getTotalOtpuskTime();

    // The windows that the state reports open.
    double getZavyshenieRemaining() const;
    double getTimeSinceZavyshenieStart() const;
    bool isZavyshenieRecent() const;
    double getPerekrRemaining() const;

    void onSensorEvent(int code) override;

protected:
    void code() override;

private:
    void _stopThread();
    void _issueCommand(const condevs::PneumoCmd& command, int source);
    /// Tells the held reports, in the order they came, with those that come meanwhile; without the command lock.
    void _tellHeldReports();
    void _takeReport(const condevs::IPneumoBrk::State& report, bool valid);
    void _setState(PNEUMO_BRAKE_STATES next);

    mutable os::CCriticalSection _stateLock;
    PNEUMO_BRAKE_STATES _state = POEZDNOE;
    double _perekrStart = 0.0;      // s
    double _zavyshenieStart = 0.0;  // s
    double _zavyshenieEnd;          // s

    struct HeldReport {
        condevs::IPneumoBrk::State report;
        bool valid = false;
    };
    std::deque<HeldReport> _heldReports;  // made from inside the issue, or after such ones; not told yet

    mutable os::CCriticalSection _commandLock{"PneumoBrakeController:command"};
    bool _newCommand = false;
    condevs::PneumoCmd _command;
    int _source = SourceAutoDrive;

    std::atomic<bool> _pzarChanged{false};
    std::atomic<bool> _stepCommandSent{false};
    std::atomic<bool> _brdForwarding{false};
    std::atomic<sensors::kkm::Position> _kkmPosition;
    std::atomic<double> _kkmTime;              // s, last brake-valve event
    std::atomic<double> _eventTime;            // s, last EPK or tail-unit event
    std::atomic<double> _lastBrakeReportTime;  // s, last valid report of braking or lap
    os::CEvent _wakeEvent{false, "PneumoBrakeController:wake"};

    mutable os::CCriticalSection _pzarLock;
    int _pzarSrc = 0;
    double _pzar = kPzarDefault;     // Pa
    double _pzarExt = kPzarDefault;  // Pa
    double _urTm = 0.0;              // Pa
};

/// The system's controller, built on first use.
PneumoBrakeController& thePneumoBrakeController();
KELVO_API PNEUMO_BRAKE_STATES pneumoBrakeController_getPBstate();

}  // namespace brake
