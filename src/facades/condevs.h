#pragma once
/// What the lower subsystems ask of the control-device layer: the pneumatic brake device interface with its command,
/// state and position types (the unit drivers implement the devices), the traction controller position, the
/// connection of the control devices and its listeners, and the state of the traction device. Each query reads under
/// the owning object's lock; any thread may call. Those marked KELVO_API are exported to the host as well.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "facades/integrator.h"
#include "facades/sensors.h"
#include "kelvo/api.h"
#include "kernel/util/xv.h"

namespace condevs {

/// State code of a pneumatic brake device.
enum class PneumoBrkState : std::int32_t {
    Unknown = 0,  ///< no state known
    Braking = 1,  ///< brake-line pressure being reduced
    Lap = 2,      ///< pressure held
    Release = 3,
    Running = 4,  ///< brakes released, line charged
};

/// A command to the pneumatic brake device.
struct KELVO_API PneumoCmd {
    /// Kinds of command with their stored values.
    enum Kind : std::int32_t {
        None = 0,
        Step = 1,       ///< braking step with the controller's bookkeeping and sound
        Release = 2,    ///< release with the controller's sound
        TextOnly3 = 3,  ///< carries a text only; no device acts on it
        TextOnly4 = 4,
        QuietStep = 5,  ///< braking step without bookkeeping and sound (tests, service screen)
        Lap = 6,
        QuietRelease = 7,  ///< release without sound (tests, service screen)
        Running = 8,
    };
    std::int32_t kind = None;
    double value = 0.0;  ///< Pa for the kinds that carry a pressure (0 or less: without a pressure)

    /// The text of the command for screens: the kind's language text, for a step or a release followed by the
    /// pressure in atm; "неопр." for a kind that is none of 1 to 8.
    std::string asString() const;
};
/// Writes the transliterated text of the command (for log lines).
KELVO_API std::ostream& operator<<(std::ostream& out, const PneumoCmd& command);

/// The pneumatic brake position as route records keep it; 5 by default.
class KELVO_API pbpos {
public:
    enum type : std::int32_t { Default = 5 };
    pbpos();
    explicit pbpos(type value);
    type value() const;

private:
    type _value = Default;
};
/// Brake positions are equal where their values are.
KELVO_API bool operator==(pbpos a, pbpos b);
KELVO_API bool operator!=(pbpos a, pbpos b);

/// The source of a driving action in a recorded or planned run.
enum class TActivitySrc : std::int32_t {
    None = 0,
    TractionPosition = 1,
    PneumaticBrake = 2,
    ElectricBrake = 3,
};

/// A pneumatic brake device: the brake unit, the train emulator's device, or the null device. Each guards its own
/// data.
class KELVO_API IPneumoBrk {
public:
    /// The extended state of a device.
    struct State {
        PneumoBrkState state = PneumoBrkState::Unknown;
        std::uint8_t flag1 = 0;  ///< a report with flag1 or flag2 set is not valid
        std::uint8_t flag2 = 0;
        std::uint8_t flag3 = 0;

        /// "!", "#", "~" for the flags that are set, then the state's language text (seven blanks for no state).
        std::string asString() const;
    };

    virtual ~IPneumoBrk();
    virtual PneumoBrkState state() = 0;
    virtual State stateEX() = 0;
    /// The resulting position of the brake control: the driver's valve or the one the unit's state stands for.
    virtual sensors::kkm::Position resultingPos() = 0;
    /// Where the resulting position comes from: 0 unknown, 1 the driver's brake valve, 2 the brake unit.
    virtual int resultingPosSource() = 0;
    virtual void operate(const PneumoCmd& command) = 0;
    /// Passes the charging pressure, Pa.
    virtual void setPzar(double pressure) = 0;
    /// The last command given to `operate`.
    virtual PneumoCmd getCurrentCommand() = 0;
};

/// Writes the transliterated text of a state record (for log lines).
KELVO_API std::ostream& operator<<(std::ostream& out, const IPneumoBrk::State& state);
/// The short text of a resulting-position source: "?", "Р" (the driver's valve), "А", "Б"; others as a number.
KELVO_API std::string resultingPosSourceText(int source);

/// The position of a traction controller: the driver's or the automatic one, with its field-weakening step, the
/// engine connection that the position selects and a traction force. A plain value.
///
/// Positions are numbered from 0; the working positions, which select an engine connection, are listed in one table
/// (on this locomotive it holds the single position 0). An engine connection `ec` counts from 1 into that table; 0 is
/// none and -1 undefined. An engine connection outside 1 .. `maxEc()` throws kernel::Error.
class KELVO_API tpos {
public:
    // Defined in the library, where hosts read them.
    static const unsigned cWorkPos1;  ///< 0
    static const unsigned cWorkPos2;  ///< 0
    static const unsigned cWorkPos3;  ///< 0
    static const int workPosAmount;   ///< 1
    static const unsigned maxShunt;   ///< 0, the highest field-weakening step

    static int maxPos();  ///< the highest working position
    static int maxEc();   ///< the number of working positions
    static int maxFr();   ///< the highest field-weakening step

    /// Position 0 without force, marked as a running position.
    tpos();
    /// The position numbered p, without force or step.
    explicit tpos(int p);
    /// The working position of an engine connection with a field-weakening step.
    tpos(int ec, int fr);
    /// The working position of an engine connection with a force, N (not limited).
    tpos(int ec, double force);

    static tpos posBySerialNum(int p);  ///< the position numbered p
    static tpos createMaxPos();         ///< the highest engine connection without a step
    static tpos createUndefPos();
    static tpos skipOp();  ///< the position -1: skip the operation
    /// The position of an engine connection.
    static int findPosByEc(int ec);
    /// The engine connection of a working position; 0 when p is none.
    static int findEcByPos(int p);
    /// The engine connection kind of a position: 0 for position 0, -1 otherwise.
    static int findEnumEcByPos(int p);

    int fr() const;
    int pos() const;
    int ec() const;
    double force() const;  ///< N

    bool isFree() const;
    bool isWorkPos() const;
    bool isHodPos() const;  ///< a working or a running position
    bool isSkipOp() const;  ///< below 0
    bool isMaxFr() const;
    bool isMaxPos() const;    ///< the highest position without a step
    bool isUndefPos() const;  ///< below 0 or above the highest position
    bool isValid() const;
    /// The position's number counting the field-weakening steps after the highest position.
    int serialNum() const;
    /// The position plus its step; 254 for an undefined position.
    int serialNumAlt() const;

    void setpos(int p);
    /// Only for an engine connection up to `maxEc()`; 0 or below throws.
    void setwpos(int ec);
    void setfr(int f);
    /// @param force  N, limited to 0 .. 600 kN
    void setforce(double force);
    void incPos();
    void decPos();
    void incPos2Hod();
    void decPos2Hod();
    void incFr();  ///< throws kernel::Error "tpos::incPos" where no step can be added
    void decFr();  ///< throws kernel::Error "tpos::decPos" where no step can be taken off
    void switchUp(bool toHod, bool withFr);
    void switchDown(bool toHod, bool withFr);

    /// "XXX" undefined; a working position: connection name and step ("?0"); "0", "#<pos>" or "#undef" otherwise.
    std::string asString(bool unused = false) const;
    /// As `asString`, with "выб" for position 0.
    std::string asStringT2() const;
    /// The row form: "0.", "W:<ec>:<fr>." or "P:<pos>.".
    std::string asString_row() const;
    /// The `asString` text in a new zero-terminated character array, which the caller frees with `delete[]`.
    char* asString_libsafe() const;
    /// Reads one position in the row form: "0", "P:<pos>", "W:<ec>:<fr>"; "B" leaves the position; an empty token
    /// gives the undefined position and any other the default one.
    void read_row(std::istream& in);

private:
    std::int16_t _fr = 0;
    double _force = 0.0;
    std::int32_t _ec = 0;
    std::int8_t _pos = 0;
    bool _work = false;
    bool _hod = true;
};
KELVO_API std::ostream& operator<<(std::ostream& out, const tpos& position);
/// Positions compare by `pos`, then by `fr`; `!=`, `<=` and `>` follow from `==` and `<`.
KELVO_API bool operator==(const tpos& a, const tpos& b);
KELVO_API bool operator!=(const tpos& a, const tpos& b);
KELVO_API bool operator<(const tpos& a, const tpos& b);
KELVO_API bool operator<=(const tpos& a, const tpos& b);
KELVO_API bool operator>(const tpos& a, const tpos& b);
/// With an int, `pos` is compared with it.
KELVO_API bool operator==(const tpos& a, int p);
KELVO_API bool operator<(const tpos& a, int p);
KELVO_API bool operator<=(const tpos& a, int p);

/// Told when the control devices connect or disconnect, in the thread that noticed it.
class KELVO_API IConnectListener {
public:
    virtual void onConnect(bool connected) = 0;

protected:
    virtual ~IConnectListener();
};

/// The control devices answer (in emulation the emulator's flag); true when the check is switched off.
KELVO_API bool isconnected();
/// Appends a listener unless it is registered already.
KELVO_API void addConnectListener(IConnectListener* listener);
/// Once this returns the listener is never called again, also not by a notification running in another thread.
KELVO_API void removeConnectListener(IConnectListener* listener);
/// Tells every connection listener, in registration order, in the calling thread.
KELVO_API void notifyConnectListeners(bool connected);

namespace pneumoBdu {
KELVO_API PneumoBrkState state();  ///< of the device in use
KELVO_API IPneumoBrk::State stateEX();
KELVO_API sensors::kkm::Position resultingPos();
KELVO_API PneumoCmd getCurrentCommand();
/// Carries out a command on the device in use.
KELVO_API void operate(const PneumoCmd& command);
/// Passes the charging pressure, Pa, to the device in use.
KELVO_API void setPzar(double pressure);
/// The device in use, chosen at each call: the emulator's while emulation is on, else the one last given, else the
/// null device (running position, valve "Поездное"; a command only prints "!!! Try brake without brake device").
KELVO_API IPneumoBrk* getDevice();
/// Gives the brake unit's device to the layer (the driver layer, when it builds the unit); null gives the null
/// device back. The device must outlive every call.
KELVO_API void setDevice(IPneumoBrk* device);
}  // namespace pneumoBdu

namespace traction {
/// Hands the traction device a task. @param v  m/s  @param maxForce  N  @param op  field-weakening stage, 0 for the
/// regulator's choice  @param maxI  A. v = 0 or maxForce = 0 withdraws traction.
KELVO_API void operate(double v, double maxForce, int op, double maxI);
KELVO_API void activate();
KELVO_API void deactivate();
/// Opens a command request to the locomotive control system. @return true when it was accepted
bool requestControl();
/// Withdraws the task.
KELVO_API void Reset();
/// `Reset`. @return true
KELVO_API bool sbros();
/// Coasting with the scheme kept: the task (0, 0, 0, 1200 A).
KELVO_API void setVibeg();
/// Copies the device's status record (always zero bytes) into the caller's 3 bytes. @return record
KELVO_API std::uint8_t* getStatusRecord(std::uint8_t* record);
/// The value the pre-trip test stored in the device.
KELVO_API int getBrdState();
/// One diagnostic line: mode, real and maximum force, stage. @return text, which receives it
KELVO_API std::string& statusString(std::string& text);
/// "выбег", "сила…кН" or "ск. …км/ч", "вых.подг.", "выход". @return text, which receives it
KELVO_API std::string& stateString(std::string& text);
/// Traction may be applied now: automatic driving is on, and on a distributed-traction slave the master drives
/// automatically with the brake device in its running position, elsewhere the brake director is not braking.
bool isAllowed();
KELVO_API bool isFree();            ///< the traction device applies no force
KELVO_API bool isActive();          ///< the traction device is activated for automatic control
KELVO_API bool isTractionScheme();  ///< the power circuit is assembled for traction
KELVO_API int GetOp();              ///< the field-weakening stage set on the device
KELVO_API double GetFMax();         ///< N, the device's maximum traction force
KELVO_API double GetUBau();         ///< the device's control value
/// The device's state for the displays ("ВЫБ", the position, "->"); the argument is not used. @return text, which
/// receives it
KELVO_API std::string& asString(std::string& text, int argument);
/// The traction force regulator's "LogFlags" setting; 0 without a regulator. Bit 0 journals file operations.
int regulatorLogFlags();
}  // namespace traction

/// Tells the wheel-slip guard whether the wheels spin.
void setWheelspin(bool spinning);

namespace traction {
/// Always the traction controller position 0. @return position, which receives it
KELVO_API tpos& getPos(tpos& position);
}  // namespace traction

}  // namespace condevs

namespace condevs_idrv {
/// Sets the train emulator's connection flag and tells every connection listener.
void emu_setconnect(bool connected);
}  // namespace condevs_idrv

namespace tractor {

/// The kinds of traction command with their stored values; 4 is not a kind.
enum TComandKind : std::int32_t {
    undef = 0,        ///< no command defined
    nooper = 1,       ///< no operation: the logic ignores it
    sbros = 2,        ///< take the traction off
    razgon = 3,       ///< accelerate to the route's maximum velocity
    stabilisate = 5,  ///< keep the given speed
};

/// What automatic driving asks of the traction process. A small polymorphic value, copied by value; the
/// controller's actions derive from it. Exported whole: a host makes one for `kelvo::getCommandStringEng`, and its
/// virtual table and type are the library's (the destructor, out of line, is the key function).
struct KELVO_API CComand {
    /// The speed becomes 0 for every kind but `razgon` (the route's maximum velocity) and `stabilisate` (as given).
    /// @param kind   a `TComandKind`; hosts pass it as a plain number
    /// @param speed  m/s
    CComand(int kind = nooper, double speed = 0.0);
    virtual ~CComand();
    CComand(const CComand& other);
    CComand& operator=(const CComand&) = default;

    TComandKind kind;
    double speed;  ///< m/s
};

/// The English text of a command: "undef", "nooper", "sbros", "razgon", "stabilisate" and the speed in whole km/h
/// with " km/h"; "INFINITEVALUE" for a value that is no kind.
std::string getCommandStringEng(const CComand& command);
/// Writes the English text.
std::ostream& operator<<(std::ostream& out, const CComand& command);

/// The acceleration the train model expects now, m/s².
double getTheorAccel();

// The traction process "cnlocal" and its command logic. Any thread may call; the process's slot lock and the logic's
// roll-up lock guard what they read and write.
/// Starts the traction process (or resumes it) with "no operation" as its command.
void start();
/// The same as `stop`, but a parked process is first let go on (when the slave controller is destroyed).
void shutdown();
/// Posts a command to the traction process; only the latest one counts. @return false (the command is dropped)
/// while the control devices are not connected
bool sendCommand(CComand command);
CComand getCurrentCommand();
/// The roll-up text of the logic while the slot holds a stabilisation in roll-up mode; else empty.
std::string getCommandString();
/// s, the forecast time to take the traction off: 0 while the device is free, else UBau × 0.1 + 2.
double getTractionOffTime();
/// m/s, the speed that the logic aims at for the command.
double getTargetVelocity(CComand command);
/// m/s, the speed to hand to the traction device for v here: on a slave never above its own limit less 2 km/h.
double getHeldSpeed(double v);
/// A roll-up target is set and the train has not passed it.
bool isPodkatActive();
si::xv getPodkat();
/// Sets the roll-up target (distributed traction on the slave). @param x  m  @param v  m/s
bool setPodkat(double x, double v);
/// The Russian text of a command (for kind 5 by the user mode and the speed limit at the train).
std::string getCommandStringRus(const CComand& command);
}  // namespace tractor

// What the system process and the host interface ask of traction control.
namespace condevs {
/// The control-device layer's start-up call: nothing to do.
KELVO_API void init();
/// Nothing to do at shut-down (the traction device's process is stopped by `shutdown`).
KELVO_API void close();
/// Starts the traction device's process "Engine2ZI5D".
KELVO_API void start();
/// Stops and joins the traction device's process and unregisters its driver listener; before the emulator, the
/// integrator and the route it calls are freed.
void shutdown();
/// Has the traction force regulator read section "reg_traction" when it exists.
void readTractionRegulatorSettings();
}  // namespace condevs

namespace tractor {
/// The text of the traction process's last command. @param plain  without the force of a stabilisation
std::string getLastOperDescr(bool plain);
/// Parks the traction process "cnlocal", coasts, wakes the process and joins it (the controller's stop).
void stop();
}  // namespace tractor
