#pragma once
/// The `sensors::` functions: what the rest of the system reads and sets of the sensors, grouped by kind. Most
/// forward to one sensor singleton, which guards its value with its own lock; any thread may call. A setter named
/// emuSet... acts only while its sensor is in emulation. Listeners are called in the thread that changed the value.
/// Those marked KELVO_API are exported to the host as well.
#include <string>

#include "facades/sensors.h"
#include "kelvo/api.h"
#include "sensors/dps/dps_sensor.h"
#include "sensors/electric/current_sensor.h"
#include "sensors/electric/traction_device_info.h"
#include "sensors/electric/voltage_sensor.h"
#include "sensors/inputs/eks_listeners.h"
#include "sensors/inputs/misc_sensor.h"
#include "sensors/pneumatic/kkm_sensor.h"
#include "sensors/pneumatic/pressure_sensor.h"
#include "sensors/saut/saut_sensor.h"
#include "sensors/signal/alsn_sensor.h"

namespace sensors {

/// Switches every sensor into or out of emulation, with the emulated defaults of a standing, charged train under
/// a green light: brake line 520000 Pa, contact line 24000 V, green, brake valve "Поездное".
void setEmulation(bool on);

namespace current {
bool setEmulation(bool on);
KELVO_API double IarmMin();
KELVO_API double IarmMean();
KELVO_API double IfldMax();
double Ifld(consts::TSection section);  ///< A, motor 1 of the section
double Ifld();                          ///< A, motor 1 of the own section
double Iarm(consts::TSection section, int motor);
KELVO_API double Ilin();
double IarmOfIndex(int k);
void emuSetIarm(double value, consts::TSection section, int motor);
void emuSetIfld(double value, consts::TSection section);  ///< motor 1
/// Motors 1 and 2 of both sections.
void emuSetIarmAll(double value);
void setIarm(double value, unsigned char section, unsigned char motor);
void setIfld(double value, unsigned char section, unsigned char motor);
void emuSetIlin(double value);
bool isLowCurrentForScheme();
int electricSchemeCurrentState();
int motorsPerSection();
}  // namespace current

namespace recup {
KELVO_API double FCurRecupCalc();
}

namespace voltage {
bool isEmulation();
/// With the emulated contact-line voltage 24000 V when on, 0 when off.
bool setEmulation(bool on);
void addListener(ISensorListener* listener);
void removeListener(ISensorListener* listener);
void emuSetUcat(double value);
KELVO_API double Ubat();
double UbatOf(int battery);
void emuSetUbat(double value, int battery);
void emuSetUbatAll(double value);
void emuSetUeng(double value, int section, int motor);
double auxValue1();
double auxValue2();
}  // namespace voltage

namespace pressure {
bool isEmulation();
/// With the emulated brake line at 520000 Pa when on.
bool setEmulation(bool on);
KELVO_API double Pmrs();
void emuSetPers(double value);
void emuSetPmrs(double value);
void emuSetPlin(double value, consts::TSection section);
void emuSetPcyl(double value, consts::TSection section);
bool isPlinDropping();
bool isPmrsDropping();
}  // namespace pressure

namespace dps {
void initDefault();  ///< rim 1.248 m, 42 cogs
void init(double rim, int cogs);
void addListener(ISensorListener* listener);
void removeListener(ISensorListener* listener);
KELVO_API double v_direct();
KELVO_API double v_mean();
KELVO_API double v_aprox();
KELVO_API double a_direct();
KELVO_API double a_mean();
KELVO_API double a_aprox();
double reservedValue();  ///< 0
double valueOfMotor(int section, int motor);
double valueOfIndex(int index);
/// The emulator's state: x in m, v in m/s, a in m/s²; in emulation only.
void emuSet(double x, double v, double a);
/// Switches the speed sensor's emulation (the coordinate stays), with speed and acceleration 0. @return the flag
bool setEmulation(bool on);
DpsSample sample();
/// The driver's switch "Скорость РТ": under distributed traction the partner's speed counts too. On at start.
void setUsePartnerSpeed(bool on);
bool usePartnerSpeed();
/// Jumps to the nearest signal within 500 m. @return true when the jump was not refused
KELVO_API bool jumpToNearestTrafficLight();
/// The coordinate correction by impulse. @return false when the jump was refused
KELVO_API bool coordCorrectionImpuls();
}  // namespace dps

namespace alsn {
bool isEmulation();
/// With the emulated light green.
bool setEmulation(bool on);
void addListener(ISensorListener* listener);
void removeListener(ISensorListener* listener);
KELVO_API Light light_previous();
void forgetPrevious();
void setPreviousYellow();
KELVO_API void emuSetLight(Light light);
char lightChar();
/// Whether a light lets the train on towards a signal of the given type: green always, white only towards a
/// signal of semi-automatic block.
bool isPermissiveBefore(Light light, int signalType);
/// "Г" in the yellow-main-track mode, "М" in the flashing-yellow mode, then the light's short name.
std::string lightStatusString();
std::string lightStatusString(bool yellowMainTrack, bool yellowFlash, Light light);
char lightToChar(Light light);
std::string lightAsLongString(Light light);
std::string lightAsText(Light light);
/// The light code of the distributed-traction messages (green goes as yellow, a peer's convention).
int lightToCode(Light light);
int codeToLight(int code);
std::string signalTypeAsString(int type);
bool isVhodnoy(int type);      ///< an entry signal
bool isVyhodnoy(int type);     ///< an exit signal
bool isPABSvetofor(int type);  ///< a signal of semi-automatic block
bool isPABEnd(int type);       ///< the end of semi-automatic block
}  // namespace alsn

namespace kkm {
bool isEmulation();
/// With the emulated position "Поездное".
bool setEmulation(bool on);
KELVO_API Position position_previous();
void forgetPrevious();
KELVO_API void emuSetPosition(Position p);
std::string positionString();
std::string positionGroupString();
}  // namespace kkm

namespace misc {
void setEmulation(bool on);
bool isEmulation();
void addListener(ISensorListener* listener);
void removeListener(ISensorListener* listener);
KELVO_API bool isExtrimBraking();
KELVO_API bool isEPK();
KELVO_API bool isWheelspin();
bool isTM();
bool isBduSignal();
bool isSautSignal();
bool isCorrectionImpuls();
bool isMachinistIntervention();
KELVO_API void emuSetExtrimBraking(bool on);
KELVO_API void emuSetEPK(bool on);
KELVO_API void emuSetWheelspin(bool on);
void emuSetTM(bool on);
void emuSetBduSignal(bool on);
void emuSetSautSignal(bool on);
void emuSetCorrectionImpuls(bool on);
void emuSetMachinistIntervention(bool on);
#define KELVO_INPUT_READER(name, emulated, ignored) bool is##name();
KELVO_PLAIN_INPUTS(KELVO_INPUT_READER)
#undef KELVO_INPUT_READER
void emuSetGV(bool on);
bool constTrue();
}  // namespace misc

}  // namespace sensors
