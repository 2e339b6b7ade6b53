#pragma once
/// What automatic driving reads of the rest of the system and what it commands there: the locomotive and its
/// control system, the inputs, the train's motion, the route, the traction and brake parts, distributed traction and
/// virtual coupling, the driver's popups and sounds, and the registrations of the controllers as listeners. The
/// controller core, both controller processes and the pre-trip test reach everything outside through one
/// `Neighbours`, so that a test can give them a locomotive of its own; `neighbours()` is the system's, which asks the
/// owners (each under its own lock). Any thread may call.
#include <cstdint>
#include <string>
#include <string_view>

#include "facades/brake.h"
#include "facades/condevs.h"
#include "facades/drivers.h"
#include "facades/sensors.h"
#include "facades/ui.h"
#include "integrator/motion/probeg_records.h"
#include "integrator/motion/rule_forecast.h"
#include "storage/limits/vlims.h"
#include "storage/queries/route_queries.h"

namespace controller {

class Neighbours {
public:
    virtual ~Neighbours() = default;

    // The locomotive and its control system.
    /// The locomotive section in use: 1 or 2 (1 with the train emulator), -1 when undefined.
    virtual int section();
    bool isSectionDefined() { return section() > 0; }
    /// The control devices answer (always, when their check is switched off).
    virtual bool isConnected();
    /// The locomotive control equipment answers.
    virtual bool isEquipmentConnected();
    /// The brake unit reports a failure (the third flag of its extended state).
    virtual bool isPneumoBrakeFailure();
    virtual bool isBduOk();
    virtual bool isAutoRegulationOn();
    virtual int controllerPosition();  ///< the driver's controller position 1..5
    virtual std::uint8_t tdOffMask();
    virtual std::uint8_t vipOffMask();
    virtual bool isZeroSpeedSet();
    virtual bool isMaxCurrentSet();
    virtual int direction();           ///< 0 neutral
    virtual int electroBrakeScheme();  ///< 0 off, 1 regenerative, 2 regenerative-rheostatic, 3 rheostatic
    virtual bool isEmulatorActive();
    /// The emulated brake unit's position (a `condevs::PneumoBrkState` value); 0 without an emulator.
    virtual int emulatedBrakePosition();
    /// A tail brake unit exists.
    virtual bool hasTailUnit();

    // The command exchange with the locomotive control system.
    virtual int startRequest();
    virtual void stopRequest();
    virtual int setCurrentTraction(double current, int second, double third, int fourth);
    /// The result of the last request: 0 done, 1 pending, other values an error.
    virtual int requestResult();
    /// The pre-trip test flags of the brake unit data, the locomotive control state and the brake controller.
    virtual void setTestMode(bool on);

    // Inputs and measurements.
    virtual bool isSI();
    virtual bool isMaxTraction();
    virtual bool isZeroSpeed();
    virtual bool isGV();
    virtual bool isTM();
    virtual bool isMachinistIntervention();
    virtual sensors::kkm::Position brakeValvePosition();
    virtual sensors::alsn::Light light();
    virtual double x();  ///< m
    virtual double v();  ///< m/s
    virtual bool isStopped();
    virtual double pers();     ///< Pa, the equalising reservoir
    virtual double plin();     ///< Pa, the own section's brake line
    virtual double iMax();     ///< A, the largest motor current
    virtual double iarmMin();  ///< A, the smallest armature current
    /// Sets the speed sensor's wheel (42 cogs), the coordinate again (telling its listeners) and the traction
    /// characteristics' wheel. @param diameter  m
    virtual void setWheel(double diameter);

    // The train and the route.
    virtual bool isRouteLoaded();
    virtual double trainLength();  ///< m, the own train
    virtual bool isWeightAbove500t();
    virtual storage::nsections::elem nearestNeutralSection(double x);
    virtual storage::stations::elem nearestStationBehind(double x);
    /// Sets the passed time of the station at x. @param dayTime  s of the day
    virtual bool markStationPassed(double x, double dayTime);
    virtual std::string kmPiketText(double x);

    // Traction.
    virtual void tractionOperate(double speed, double forceLimit, int op, double currentLimit);
    virtual void tractionReset();
    virtual void tractionCoast();
    virtual bool isTractionFree();
    virtual void setPretripTractionVerdict(int verdict);
    /// Starts automatic control by the traction process and the wheel-slip guard.
    virtual void startTraction();
    /// Stops the traction process (without limit for a slave's shut-down), then the wheel-slip guard.
    virtual void stopTraction(bool shutdown);

    // Braking.
    /// The electric brake's and the braking director's threads.
    virtual void startBraking();
    virtual void stopBraking();
    virtual void resetBraking(bool keep);
    virtual bool isBrakingActivity();
    virtual void startPneumoController();
    virtual void pneumoCommand(condevs::PneumoCmd::Kind kind, double value, int source);
    virtual double pzar();  ///< Pa, the charging pressure
    virtual void updatePzar();
    virtual bool isOwnBraking();

    // Distributed traction and virtual coupling.
    virtual bool isRtMaster();
    virtual bool isRtSlave();
    virtual bool isRtOff();
    virtual void commandForce(double force, double speed);
    virtual void sendUrgent();
    /// The route comparison with the slave: 0 not yet, 1 different, 2 equal.
    virtual int rtRouteStatus();
    virtual int channelLinkStatus(int channel);
    virtual bool hasRemoteSulCause();
    virtual int remoteSulCause();
    virtual bool isRemoteAutoDrive();
    virtual void onShuntingModeOff();
    virtual bool isFollower();
    /// The route comparison with the train ahead: 0 not yet, 1 different, 2 equal.
    virtual int forwardRouteStatus();
    virtual ui::Sound causeSound(int cause);

    // The driver.
    virtual void message(std::string_view caption, std::string_view text, int a, int b, int c, int d);
    virtual void play(ui::Sound sound);
    virtual int userMode();
    /// The cab display frame manager's mode field: 0 in shunting mode, 8 otherwise.
    virtual void setFrameMode(int mode);
    /// Raises the ground-link modem input's request when the modem exists.
    virtual void raiseModemRequest();
    virtual void requestControllerRecord();
    virtual void clearTailUnitTest();

    // The controller that serves the locomotive's role (the pre-trip test's caller).
    virtual bool isAuto();
    virtual bool isShuntingMode();
    virtual void setShuntingMode(bool on);
    virtual void setManualTraction(bool on);
    /// A passed pre-trip test makes the present cartridge the ready one.
    virtual void rememberReadyCartridge();

    // The neutral-section monitor's near-section flag.
    virtual bool isMonitorNearSection();

    // What the driving logic and its strategies read and command besides the above.
    // Sensors.
    virtual bool isStoppedSensor();  ///< the speed sensor's standstill (below 1 km/h)
    virtual double iarmMean();       ///< A
    virtual int electricSchemeState();
    virtual double ucat();  ///< V
    virtual std::string lightStatusText();
    // The route.
    virtual bool isRouteConstructed();
    virtual double dataLength();      ///< m, the route data
    virtual double dataLengthPost();  ///< m, the trailing part of the route data
    virtual storage::svetofor::elem signalAhead(double x);
    virtual storage::brkchk::elem brakeTestPlace(double x);
    virtual storage::stations::elem stationAhead(double x);
    virtual storage::stations::elem stopAhead(double x);
    virtual storage::vlims::elem limitAfter(double x);  ///< the next speed limit after x, capped
    virtual double ponabAhead(double x);                ///< m, 0 when none
    virtual double pereezdAhead(double x);              ///< m, 0 when none
    virtual double maxVLim();                           ///< m/s, the configured maximum speed
    virtual double trainInUseLength();  ///< m, the distributed-traction train when master, else the own train
    virtual void recalcCurves();
    virtual double departureFromFirstStation();  ///< s of the day
    virtual void setDepartureFromFirstStation(double dayTime);
    virtual bool isTripStarted();
    virtual void setTripStarted(bool on);
    // The motion model.
    virtual double velLims(double x);
    virtual double velLimBrake(double x);
    virtual double velLimVybeg(double x);
    virtual double velLimBrakeWithoutOperating(double x);
    virtual int velLimBrakeType(double x);
    virtual bool isVybegNull(double x);
    virtual bool isBrakeGorizont(double x);
    virtual std::string vybegTypeText(double x, double v);
    virtual double traceBrakeCurve(double x, double v);
    virtual double traceVybegCurve(double x);
    virtual si::xv minVel(double x);
    virtual si::xv minVelLimBrakePoint(double x, double length);
    virtual double pitfall();       ///< m/s
    virtual double coordEpsilon();  ///< m, the curve step
    virtual double calcedFrom();    ///< m
    virtual double calcedLength();  ///< m
    virtual bool isNotClimb(double x, double length);
    virtual double uklon(double x);
    virtual double fractureLookAhead(double v);
    virtual int maxProfileFractureAhead(double x, double length);
    virtual double weightClassVelMargin();  ///< m/s
    virtual integrator::ProbegResult probeg(const integrator::ProbegTask& task,
                                            const integrator::ProbegForceSource& force,
                                            const integrator::ProbegLimitations& limits);
    virtual integrator::ProbegAutoResult probegAuto(double x, double v, double target, double vTarget, double dt,
                                                    bool signalsMode, double vCoast);
    // Traction.
    virtual tractor::CComand currentTractionCommand();
    virtual void sendTractionCommand(const tractor::CComand& command);
    virtual bool isPodkatActive();
    virtual si::xv podkat();
    virtual double tractionReleaseTime();  ///< s
    virtual double commandTargetSpeed(const tractor::CComand& command);
    virtual std::string commandText(const tractor::CComand& command);
    virtual std::string currentCommandText();
    virtual double tractionFMax();     ///< N
    virtual double tractionUBAUMax();  ///< A
    virtual bool isRecupSchemeOn();
    // Braking.
    virtual bool isDirectorBraking();
    virtual void directorOperate(const brake::command& command);
    virtual double directorTargetSpeed();      ///< m/s
    virtual std::string directorTargetText();  ///< the target line of the main screen while braking
    virtual bool isValidBrakeVelocity(double v);
    virtual int pneumoBrakeState();
    // Distributed traction, virtual coupling and the ground.
    virtual void syncCoord();
    virtual bool isForwardTrainInfoActual();
    virtual bool isForwardTrainEmergency();
    virtual bool isForwardTrainKkmRunning();
    virtual double forwardTrainDist();     ///< m
    virtual double forwardTrainV();        ///< m/s
    virtual double forwardTrainTargetV();  ///< m/s
    virtual void sendEventCode(int code);
    virtual void groundEvent(int event);
    virtual bool hasModem();
    virtual void reportStationPassed(std::uint16_t scheduleId, int esrCode);
    virtual int tryToLoadSchedule(const std::string& station);
    virtual int trainNumber();
    // The driver's settings on the screens.
    virtual double brakeCurveMargin();  ///< m/s, 0 when not set
    virtual double followerTimeGap();   ///< s
    // The controller itself.
    virtual bool isExtrimBraking();
    virtual void extrimBraking();
    virtual void switchOff(bool keepTraction);
    /// Holds the electric brake off (or lets it go) for one of the strategies.
    virtual void holdElectroOff(int holder, bool hold);
    virtual bool isPoUdaleniju();
    virtual bool needPretripTest();
    virtual bool isBrkTestModeActive();

    // Registrations.
    virtual void addListeners(sensors::ISensorListener* sensor, condevs::IConnectListener* connect,
                              driver::IDriverListener* driver);
    virtual void removeListeners(sensors::ISensorListener* sensor, condevs::IConnectListener* connect,
                                 driver::IDriverListener* driver);
};

/// The system's neighbours.
Neighbours& neighbours();

}  // namespace controller
