#pragma once
/// What the lower subsystems ask of the on-board unit drivers: the emulation mode and the train emulator's
/// coordinate, the active locomotive section, and the values of the locomotive control system (VORA) and the KLUB-U
/// that the sensors read. Each reader copies its value under the owning object's lock; any thread may call. Without
/// the unit (not configured, not yet built) the readers answer as a unit that has reported nothing.
#include <array>
#include <cstdint>
#include <string>

namespace TrainEmu {
/// The global emulation mode: unit drivers and control parts use the train emulator in place of the equipment.
bool isActive();
/// Sets the emulated train's coordinate, m (the kernel calls it after every coordinate jump).
void setX(double x);
}  // namespace TrainEmu

namespace driver {

/// The driver's character screen image as the host reads it: the characters row by row (row 0 first, code page
/// 1251), then one display attribute byte per cell in the same order (0x2A marks a blinking cell).
template <int Columns, int Rows>
struct Screen {
    static constexpr int kColumns = Columns;
    static constexpr int kRows = Rows;
    static constexpr int kCells = Columns * Rows;
    std::array<std::uint8_t, kCells> text;
    std::array<std::uint8_t, kCells> attributes;
};
/// The screen of the cab: 20 columns, 8 rows, 320 bytes.
using CabScreen = Screen<20, 8>;

/// The active locomotive section: 1 or 2 (1 while the train emulator runs), 0 when unknown.
int getActiveSection();
/// Sets the flag that the controller's timetable strategy reads when the route's departure from the first station
/// had to be set to 1 s.
void setScheduleDepartureFlag(std::uint8_t flag);
/// The KLUB-U's speed in whole km/h. @return false when there is no KLUB-U or its speed is not valid
bool klubSpeedKmh(std::uint16_t& kmh);

namespace vora {
/// The six bytes of the command exchange's last answer; byte 4 is the cab-section flag (0 first, 1 second section).
std::array<std::uint8_t, 6> answerData();

/// The speed object of the locomotive control system exists (the unit is configured).
bool hasSpeed();
double speed();         ///< m/s
double distance();      ///< m, integrated by the trapezoid rule
double acceleration();  ///< m/s², mean of the last three differences; 0 while the speed is 0

// The state object of the locomotive control system.
int controllerPosition();  ///< the driver's controller position 1..5
int electroBrakeScheme();  ///< 0 off, 1 regenerative, 2 regenerative-rheostatic, 3 rheostatic
bool isAutoRegulationOn();
std::uint8_t tdOffMask();       ///< one bit per switched-off traction motor
double armatureCurrentLimit();  ///< A
bool isFieldWeakening();
bool isFieldCurrentLimited();
std::uint8_t vipOffMask();  ///< four bits: converters whose pulses are removed
bool isBuAuto();
bool isZeroSpeedSet();    ///< the zero-speed set-point flag
bool isMaxTractionSet();  ///< the maximum-traction flag
int stateValue();         ///< the two-bit state value: 1 or 2, 0 when neither bit is set

// The command exchange with the locomotive control system, as the force regulators print it.
int exchangeState();  ///< 0 to 4
int lastExchError();  ///< the last error kept by the exchange's error handler
int curExchError();   ///< 0 none, 1 to 8 errors
int requestState();   ///< status of the last command request; 0 in emulation
}  // namespace vora

}  // namespace driver

// What the system process and the host interface ask of the unit drivers: the driver layer's start, the train
// emulator's life and host accessors, the screen image the host reads, the tail brake unit, and the SYNC of the
// driver layer's CANopen node.
namespace TrainEmu {
/// Sets or clears the emulator's activity (true also connects it to the control-device layer).
bool activate(bool on);
/// Initialises every emulated device, resets the emulator, starts its process and applies the stand flag.
void init();
/// Registers the emulator as a listener of the own train and gives it the train's present mass.
void followOwnTrain();
/// Stops and joins the emulator's thread; the emulator itself stays for the parts that still hold its device.
void shutdown();
/// The emulator's own activity: it integrates the train's motion (false before it is built).
bool isEmulatorRunning();

// The host's accessors of the emulator (created on first use).
double getX();  ///< m
double getV();  ///< m/s
void setV(double v);
double getUcat();  ///< V
void setUcat(double volts);
/// @param traction N, the force of its traction part  @param others N, the sum of its two other parts
void getPartsForces(double& traction, double& others);
}  // namespace TrainEmu

namespace driver {
/// Builds the CAN buses and units from "driver.ini", then starts them. Either may throw a text or anything else.
void initDrivers();
void startDrivers();

/// Sets the TCP port of a CAN-over-TCP channel 0..3 (defaults 21943 to 21946) for the buses built afterwards. Any
/// other index throws the text "Unknown tcpcan interface index".
void setCanTcpPort(int index, std::uint16_t port);

/// Creates the lock "ScreenMutex" of the screen image; the host calls it once.
void createScreenMutex();
/// A copy of the screen image taken under its lock; 320 blanks before the first frame.
CabScreen getScreenBuffer();

/// The driver layer's CANopen node exists.
bool hasCanNode();
/// Waits for the next SYNC that the node receives. @param seconds  program seconds, negative without limit
/// @return whether a SYNC came (false at once without a node)
bool waitSync(double seconds);

namespace bhv {
/// Reads section "BHV" into the tail-unit configuration.
void readSettings();
/// A tail brake unit device exists.
bool exists();
/// The unit answers; false without a unit.
bool isOnline();
double pressure();         ///< Pa, the tail unit's brake-line pressure; 0 without a unit
std::string stateMark();   ///< the unit's state mark; empty without a unit
std::string flagsText();   ///< the unit's flags; empty without a unit
int cycleCounter();        ///< the unit's cycle counter; 0 without a unit
double chargeLevel();      ///< Pa, the unit's charge-pressure level; 0 without a unit
double chargeTolerance();  ///< Pa, the unit's charge-pressure tolerance; 0 without a unit
/// Removes the device.
void switchOff();
/// At shut-down: ends a running before-departure test and removes the device.
void shutdown();
/// Loads the stored result of the before-departure test, before the device starts.
void loadBeforeRunResult();
/// Starts the device of the type and address stored in section "BHV" when the type was read there, else the
/// configured type.
void startConfigured();
/// Takes the last device type of section "BHV" as the restored type.
void restoreLastType();
/// Stores the tail-unit configuration (0 none, 1 train with the tail unit, 7 tail unit on the test stand) and
/// writes section "BHV".
void saveConfig(int configuration);
// The tail unit's readings; without a unit it is not online, has no answers and no text.
bool isAnswerFresh();        ///< its last answer came after the last request
bool isSecondAnswerFresh();  ///< a unit of the second kind answered its second request
bool isActive();             ///< the unit counts as active (each kind has its own rule)
bool hasStatusFlag();        ///< either of the two status flags of the unit's last answer is set
bool thirdStatus();          ///< the unit's third status query
/// The setting "LastCtrlEn" of section "BHV": braking with the tail unit; on at start.
bool isLastCtrlEnabled();
/// Starts the tail-unit device of a type (7 the emulator on the test stand), replacing none.
void startByType(int type);
/// The type of the present device (its configuration value); 0 without a device.
int deviceType();
/// Gives the present device the running-position command ("Поездное"); nothing without a device.
void setRunningPosition();
// Service flags of the tail-unit driver and its screens, not stored: the reference pressure of a brake step is
// 5.0 atm instead of the measured one (off at start); every status request is a full one (off); the driver sends
// the running position by itself after a braking (on); the brake valve's emergency position brakes with the tail
// unit too (on).
bool isFixedChargePressure();
void setFixedChargePressure(bool on);
bool isConstStatusRequest();
void setConstStatusRequest(bool on);
bool isAutoRunningPosition();
void setAutoRunningPosition(bool on);
bool isEmergencyEnabled();
void setEmergencyEnabled(bool on);
}  // namespace bhv
/// The KLUB-U reports that it is updating its GPS data; false without a KLUB-U.
bool isKlubGpsUpdating();
}  // namespace driver

// What the control-device layer and braking control ask of the unit drivers: the connection of the control devices,
// the command request of the locomotive control system, the emulator's brake device and the tail brake unit.
namespace condevs {
class IPneumoBrk;
struct PneumoCmd;
}  // namespace condevs
namespace sensors {
class ISensorListener;
}

namespace TrainEmu {
/// The emulator's pneumatic brake device; null without an emulator.
condevs::IPneumoBrk* pneumoBrk();
/// Sets the emulator's connection flag (the control-device layer then tells its listeners).
void setConnectFlag(bool connected);
/// The emulator's connection flag; false without an emulator.
bool isConnectFlag();
}  // namespace TrainEmu

namespace driver {
/// The control devices answer: the emulator's connection flag while it is active, else the locomotive-control
/// unit's relay flag; false without the unit.
bool isConnected();

/// Told of the unit drivers' events, in the thread of the driver that raises them; none arrive while the train
/// emulator is active. Not owned by the drivers.
class IDriverListener {
public:
    /// A named value of the driver layer changed ("section" with the section number or "undef").
    virtual void evDriverEvent(std::string /*name*/, std::string /*value*/) {}
    /// A critical event: 3 the control devices report no connection, 5 brake valve, 6 brakes actuated, 7 brake unit
    /// key, 8 main-switch signal (with every state message while it lasts), 12 active section changed.
    virtual void evDriverCriticalError(int code, std::string text) = 0;
    /// A switch-off cause of the locomotive control system.
    virtual void evDriverOffCause(int /*cause*/) {}

protected:
    ~IDriverListener() = default;
};
/// Appends a listener unless it is listed already.
void registerListener(IDriverListener* listener);
/// Once this returns the listener is never called again.
void removeListener(IDriverListener* listener);

namespace vora {
/// Sets the traction command: an armature-current set-point with a field-weakening stage (a running recuperation
/// command is stopped first). @param current  A
/// @return 0 stored, 1 busy, 2 an exchange error is pending, 3 the unit takes no automatic control, 4 a set-point
/// above 0 while the brake unit is not in its running position; always 0 while the emulator runs
int setTraction(double current, std::uint8_t stage);
/// The recuperation scheme state of the command exchange: 0 off, 1 assembled, 2 assembled and regulating.
int recupSchemeState();
/// Sets the recuperation command: armature and field currents, A, and a speed (km/h when `kmh`, else m/s).
/// @return 0 accepted; 1, 2 or 3 when the exchange cannot take a command now
int setCurrentRecuperation(double armature, double speed, double field, bool kmh);
/// Opens a command request. @return 0 accepted; 1 busy, 2 exchange error, 3 the unit takes no automatic control
int startRequest();
/// Ends the command request. @return 0 accepted (also without the exchange), else the exchange's refusal
int stopRequest();
/// A command request is open (always while the emulator is active).
bool isRequestOpen();
}  // namespace vora
namespace bhv {
bool isBraking();    ///< the tail unit reports a braking of its own
int commandState();  ///< the tail unit's present command state; 0 none
/// The tail unit raises `TailUnitStateChanged` to its listeners when its braking state changes.
bool addListener(sensors::ISensorListener* listener);
void removeListener(sensors::ISensorListener* listener);
/// Hands a pneumatic brake command to the tail unit, which carries it out when it may and logs its refusal else.
void command(const condevs::PneumoCmd& command);
/// Tells the tail unit that the charging pressure was updated.
void updateChargingPressure();
}  // namespace bhv
}  // namespace driver

// What the higher subsystems that keep objects on the driver layer's main CAN link give it: each such object is a
// part of the layer, which builds it in its place in the layer's order and treats it in each phase of its start and
// shut-down. All phases run on the system process's thread.
namespace canopen {
class ICanopen;
}
namespace driver {
class ModuleRegistry;

class LayerPart {
public:
    virtual ~LayerPart() = default;
    /// Binds the user PDOs (checking their sizes against the dictionary) and subscribes to the RPDOs; some parts
    /// start their own process here.
    virtual void init() {}
    /// Adds the part's module descriptors to the service screens' registry.
    virtual void addModules(ModuleRegistry&) {}
    /// Hands the object to its instance setter, so that the rest of the system reaches it.
    virtual void publish() {}
    /// Starts a process that runs from the build step on; called once every part is published, so that no unit
    /// thread meets an instance that is not there yet.
    virtual void run() {}
    /// Starts what runs once the link runs.
    virtual void enable() {}
    /// At shut-down: stops and joins the part's threads and withdraws its instance; the link still exists.
    virtual void stop() {}
};

/// The layer is built: its units exist and are reachable. Screens and sounds reach the cab unit only then.
bool isReady();
/// Asks a start of the layer that waits for the main link's first SYNC to give up.
void requestStop();
/// Stops the threads of every part, then the links; the layer is no longer ready. The objects stay until the program
/// ends, so that a thread still using one meets a stopped unit.
void stopDrivers();
/// Whether the route database screens skip the route choice by GPS and the radio timetable (never set).
bool configFlag();
/// Sets or reads the flag of the departure from the first station of the timetable.
void setDepartedFirstStation(bool departed);
bool isDepartedFirstStation();

}  // namespace driver

// What the automatic driving controller and its pre-trip test ask of the unit drivers: the traction command and the
// state of the locomotive control system, the test flags of the units, the BDU key and the
// tail unit's before-departure test.
namespace driver {
namespace vora {
int direction();         ///< the reported direction, 0 neutral (1 with the emulator)
bool isMaxCurrentSet();  ///< the maximum-current flag (true with the emulator)
/// Sets the four traction values of the command exchange. @return 0 taken, 1 busy, 2 exchange error, 3 no request
/// open, 4 a positive current refused while the brake device is not in the running position
int setCurrentTraction(double current, int second, double third, int fourth);
/// While set, each received state of the locomotive control system is handed to the pre-trip test.
void setTestMode(bool on);
}  // namespace vora
namespace brd {
/// Sets the brake unit data object's pre-trip test flag.
void setTestMode(bool on);
}  // namespace brd
namespace equipMon {
bool isBduOk();  ///< the BDU key is sound (true until found faulty)
}  // namespace equipMon
namespace bhv {
/// Clears the results of the tail unit's before-departure test and saves them.
void clearBeforeRunResults();
}  // namespace bhv
}  // namespace driver
