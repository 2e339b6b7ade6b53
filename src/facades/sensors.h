#pragma once
/// What the lower subsystems ask of the sensors: the train's coordinate and speed, the cab signal, pressures,
/// currents and voltages, the emulation flag, the sensor listeners and the GPS fix. Each function forwards to one
/// sensor singleton, which guards its value with its own lock; any thread may call. Listeners are called in the
/// thread that changed the value. Those marked KELVO_API are exported to the host as well.
#include <cstdint>
#include <string>

#include "kelvo/api.h"

namespace consts {
/// A section of the locomotive.
enum TSection : std::int32_t {
    OwnSection = 0,
    OtherSection = 1,
};
}  // namespace consts

namespace sensors {

/// What a sensor tells its listeners.
enum class SensorEvent : std::int32_t {
    CabSignalChanged = 1,
    CoordinateSet = 2,
    ContactLineVoltageSet = 3,
    BrakeLineFallStarted = 4,
    MainReservoirFallStarted = 5,
    BrakeLineFallEnded = 6,
    MainReservoirFallEnded = 7,
    EmergencyBraking = 8,
    SautSignalSet = 9,
    SautSignalReset = 10,
    BrakesActuated = 12,
    EpkSet = 16,
    DriverIntervention = 17,
    BrakeValveMoved = 18,
    TailUnitStateChanged = 19,
};

/// Told of every event of the sensors it is registered with. Not owned by the sensors.
class ISensorListener {
public:
    /// @param code a `SensorEvent` value
    virtual void onSensorEvent(int code) = 0;

protected:
    ~ISensorListener() = default;
};

/// The global emulation flag: every sensor takes its values from the emulator.
bool isEmulation();
/// Registers with the voltage, speed, cab-signal and discrete-input sensors (once each).
void addListener(ISensorListener* listener);
void removeListener(ISensorListener* listener);

namespace dps {
KELVO_API double x();  ///< the train's coordinate, m
/// Sets the train's coordinate, m; with `inform` the speed sensor's listeners are told. Refused while an external
/// coordinate source is in use.
KELVO_API void setX(double x, bool inform);
/// The train's speed, m/s (under distributed traction the larger of the own and the partner's, when so switched).
KELVO_API double v();
/// The speed sensor reads below 1 km/h.
bool isStopped();
KELVO_API double a();  ///< acceleration, m/s²
double rim();          ///< wheel rim diameter of the speed sensor, m
int cogs();            ///< cogs of the speed sensor's wheel
/// After a new route: the speed sensor forgets its last distance and marks the reset.
void resetRoute();
/// Before the external coordinate source is switched: warn again on its loss and forget its last coordinate.
void resetExternalWatch();
/// Switches the external coordinate source on or off.
void setExternalXEn(bool on);
}  // namespace dps

namespace alsn {
/// The cab-signal lights with their stored codes.
enum Light : std::int32_t {
    NoCode = 0,  ///< no code (unknown)
    White = 1,
    RedYellow = 2,
    Yellow = 3,
    Green = 4,
    Red = 5,
};

/// The types of the route's signals.
enum Type_Svetofor : std::int32_t {
    Block = 0,                          ///< "проходной"
    Entry = 1,                          ///< "входной"
    EntryNoCorrection = 2,              ///< "входной без корр."
    BlockNoCorrection = 3,              ///< "проходной без корр."
    Exit = 4,                           ///< "выходной"
    ExitNoCorrection = 5,               ///< "выходной без корр."
    ExitSemiAutoStart = 6,              ///< "выходной нач.ПАБ"
    ExitSemiAutoStartNoCorrection = 7,  ///< "вых.нач.ПАБ без корр."
    EntrySemiAutoEnd = 8,               ///< "входной конец ПАБ"
    EntrySemiAutoEndNoCorrection = 9,   ///< "вх. кнц ПАБ без корр."
    BlockSemiAuto = 10,                 ///< "проходной с ПАБ"
    BlockSemiAutoNoCorrection = 11,     ///< "прох. с ПАБ без корр."
    Fictitious = 12,                    ///< "фиктивный"
};

KELVO_API Light light();  ///< the present cab-signal light
bool isPermissiveLight(Light light);
/// The short name of a light ("бел", "кж", "желт", "зел", "красн"; "???" for no code), code page 1251.
std::string lightAsString(Light light);
}  // namespace alsn

namespace kkm {
/// The positions of the driver's brake valve.
enum Position : std::int32_t {
    NoData = 0,
    Release = 1,             ///< "Отпуск"
    Running = 2,             ///< "Поездное"
    Lap = 3,                 ///< "Перекрыша"
    LapWithFeed = 4,         ///< "Перекр.с пит."
    Service = 5,             ///< "Служебное"
    ServiceSlowRelease = 6,  ///< "Служ.с замед."
    Emergency = 7,           ///< "Экстренное"
};
KELVO_API Position position();
}  // namespace kkm

namespace pressure {
KELVO_API double Pers();                          ///< equalising reservoir, Pa
KELVO_API double Plin(consts::TSection section);  ///< brake line of a section, Pa
KELVO_API double Pcyl(consts::TSection section);  ///< brake cylinder of a section, Pa
}  // namespace pressure

namespace current {
KELVO_API double IMax();     ///< the greatest motor current, A
KELVO_API double IarmMax();  ///< the greatest armature current, A
}  // namespace current

namespace voltage {
KELVO_API double Ucat();                                     ///< contact-line voltage, V
KELVO_API double Ueng(consts::TSection section, int motor);  ///< voltage of a traction motor, V
}  // namespace voltage

namespace traction {
KELVO_API double FCurTraction();  ///< the present traction force from the motor currents, N
}
namespace recup {
KELVO_API double FCurRecup();  ///< the present electric-brake force from the motor currents, N
}

namespace gps {
/// The last GPS record.
struct Fix {
    bool valid = false;
    double latitude = 0.0;   ///< rad
    double longitude = 0.0;  ///< rad
};
Fix data();
/// Switches the GPS coordinate correction on or off and stores the setting.
void setCorrectionOn(bool on);
}  // namespace gps

}  // namespace sensors

namespace gpscorr {
/// Rebuilds the GPS reference points from the current route's correction points.
void init();
}  // namespace gpscorr

// What the system process and the open-system records ask of the sensors.
namespace sensors {
/// Switches every sensor's emulation on or off.
void setEmulation(bool on);
namespace dps {
/// The default wheel: rim 1.248 m, 42 cogs.
void initDefault();
/// Marks the coordinate as restored after a restart; the next coordinate setting clears the mark.
void markRestored();
}  // namespace dps
namespace current {
double Iarm(consts::TSection section, int motor);  ///< armature current of a motor 1..4, A
double Ifld(consts::TSection section);             ///< field current, A
}  // namespace current
}  // namespace sensors

namespace gpscorr {
/// Reads the GPS correction settings.
void readSettings();
}  // namespace gpscorr
