#include "sensors/sensors.h"

#include <atomic>

#include "facades/ui.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/base/motor_index.h"

namespace sensors {

namespace {
std::atomic<bool> gEmulation{false};
std::atomic<bool> gUsePartnerSpeed{true};

// The emulated defaults: a standing train with charged brakes under a green light.
constexpr double kEmulatedBrakeLine = 520000.0;   // Pa
constexpr double kEmulatedContactLine = 24000.0;  // V
constexpr double kStopped = 1.0 / 3.6;            // m/s
constexpr double kDefaultRim = 1.248;             // m
constexpr int kDefaultCogs = 42;
}  // namespace

bool isEmulation() {
    return gEmulation.load();
}

void setEmulation(bool on) {
    gEmulation.store(on);
    pressure::setEmulation(on);
    current::setEmulation(on);
    voltage::setEmulation(on);
    dps::setEmulation(on);
    alsn::setEmulation(on);
    misc::setEmulation(on);
    kkm::setEmulation(on);
}

void addListener(ISensorListener* listener) {
    theVoltageSensor().addListener(listener);
    theDpsSensor().addListener(listener);
    theAlsnSensor().addListener(listener);
    theMiscSensor().addListener(listener);
}

void removeListener(ISensorListener* listener) {
    theVoltageSensor().removeListener(listener);
    theDpsSensor().removeListener(listener);
    theAlsnSensor().removeListener(listener);
    theMiscSensor().removeListener(listener);
}

namespace current {
bool setEmulation(bool on) {
    theCurrentSensor().setEmulation(on);
    return theCurrentSensor().isEmulation();
}
double IMax() {
    return theCurrentSensor().IMax();
}
double IarmMax() {
    return theCurrentSensor().IarmMax();
}
double IarmMin() {
    return theCurrentSensor().IarmMin();
}
double IarmMean() {
    return theCurrentSensor().IarmMean();
}
double IfldMax() {
    return theCurrentSensor().IfldMax();
}
double Ifld(consts::TSection section) {
    return theCurrentSensor().Ifld(section, 1);
}
double Ifld() {
    return theCurrentSensor().Ifld(consts::OwnSection, 1);
}
double Iarm(consts::TSection section, int motor) {
    return theCurrentSensor().Iarm(section, motor);
}
double Ilin() {
    return theCurrentSensor().Ilin();
}
double IarmOfIndex(int k) {
    return theCurrentSensor().IarmOfIndex(k);
}
void emuSetIarm(double value, consts::TSection section, int motor) {
    theCurrentSensor().emuSetIarm(value, section, motor);
}
void emuSetIfld(double value, consts::TSection section) {
    theCurrentSensor().emuSetIfld(value, section, 1);
}
void emuSetIarmAll(double value) {
    for (const consts::TSection section : {consts::OwnSection, consts::OtherSection})
        for (const int motor : {1, 2}) theCurrentSensor().emuSetIarm(value, section, motor);
}
void setIarm(double value, unsigned char section, unsigned char motor) {
    theCurrentSensor().setIarm(value, section, motor);
}
void setIfld(double value, unsigned char section, unsigned char motor) {
    theCurrentSensor().setIfld(value, section, motor);
}
void emuSetIlin(double value) {
    theCurrentSensor().emuSetIlin(value);
}
bool isLowCurrentForScheme() {
    return theCurrentSensor().isLowCurrentForScheme();
}
int electricSchemeCurrentState() {
    return theCurrentSensor().electricSchemeCurrentState();
}
int motorsPerSection() {
    return kMotorsPerSection;
}
}  // namespace current

namespace traction {
double FCurTraction() {
    return theCurrentSensor().tractionForce();
}
}  // namespace traction

namespace recup {
double FCurRecupCalc() {
    return theCurrentSensor().recupForceCalc();
}
double FCurRecup() {
    return theCurrentSensor().recupForce();
}
}  // namespace recup

namespace voltage {
bool isEmulation() {
    return theVoltageSensor().isEmulation();
}
bool setEmulation(bool on) {
    VoltageSensor& sensor = theVoltageSensor();
    sensor.setEmulation(on);
    // Acts only while on: switching off leaves the last emulated voltage until a driver writes one.
    sensor.emuSetUcat(on ? kEmulatedContactLine : 0.0);
    return sensor.isEmulation();
}
void addListener(ISensorListener* listener) {
    theVoltageSensor().addListener(listener);
}
void removeListener(ISensorListener* listener) {
    theVoltageSensor().removeListener(listener);
}
double Ucat() {
    return theVoltageSensor().Ucat();
}
void emuSetUcat(double value) {
    theVoltageSensor().emuSetUcat(value);
}
double Ubat() {
    return theVoltageSensor().Ubat();
}
double UbatOf(int battery) {
    return theVoltageSensor().UbatOf(battery);
}
void emuSetUbat(double value, int battery) {
    theVoltageSensor().emuSetUbat(value, battery);
}
void emuSetUbatAll(double value) {
    theVoltageSensor().emuSetUbatAll(value);
}
double Ueng(consts::TSection section, int motor) {
    return theVoltageSensor().Ueng(section, motor);
}
void emuSetUeng(double value, int section, int motor) {
    theVoltageSensor().emuSetUeng(value, section, motor);
}
double auxValue1() {
    return theVoltageSensor().auxValue1();
}
double auxValue2() {
    return theVoltageSensor().auxValue2();
}
}  // namespace voltage

namespace pressure {
bool isEmulation() {
    return thePressureSensor().isEmulation();
}
bool setEmulation(bool on) {
    PressureSensor& sensor = thePressureSensor();
    sensor.setEmulation(on);
    if (on) sensor.emuSetPlin(kEmulatedBrakeLine, consts::OwnSection);
    return sensor.isEmulation();
}
double Pers() {
    return thePressureSensor().Pers();
}
double Pmrs() {
    return thePressureSensor().Pmrs();
}
double Plin(consts::TSection section) {
    return thePressureSensor().Plin(section);
}
double Pcyl(consts::TSection section) {
    return thePressureSensor().Pcyl(section);
}
void emuSetPers(double value) {
    thePressureSensor().emuSetPers(value);
}
void emuSetPmrs(double value) {
    thePressureSensor().emuSetPmrs(value);
}
void emuSetPlin(double value, consts::TSection section) {
    thePressureSensor().emuSetPlin(value, section);
}
void emuSetPcyl(double value, consts::TSection section) {
    thePressureSensor().emuSetPcyl(value, section);
}
bool isPlinDropping() {
    return thePressureSensor().isPlinDropping();
}
bool isPmrsDropping() {
    return thePressureSensor().isPmrsDropping();
}
}  // namespace pressure

namespace dps {
void initDefault() {
    init(kDefaultRim, kDefaultCogs);
}
void init(double rim, int cogs) {
    theDpsSensor().init(rim, cogs);
}
double rim() {
    return theDpsSensor().rim();
}
int cogs() {
    return theDpsSensor().cogs();
}
void addListener(ISensorListener* listener) {
    theDpsSensor().addListener(listener);
}
void removeListener(ISensorListener* listener) {
    theDpsSensor().removeListener(listener);
}
double x() {
    return theDpsSensor().x();
}
void setX(double x, bool inform) {
    theDpsSensor().setX(x, inform);
}
double v() {
    const double own = theDpsSensor().vSensor();
    const bool rtOff = neighbours().isRtOff();
    return drivingSpeed(rtOff, gUsePartnerSpeed.load(), own, rtOff ? 0.0 : neighbours().rtPartnerSpeed());
}
bool isStopped() {
    return theDpsSensor().vSensor() < kStopped;
}
double a() {
    return theDpsSensor().a();
}
double v_direct() {
    return theDpsSensor().v_direct();
}
double v_mean() {
    return theDpsSensor().v_mean();
}
double v_aprox() {
    return theDpsSensor().v_aprox();
}
double a_direct() {
    return theDpsSensor().a_direct();
}
double a_mean() {
    return theDpsSensor().a_mean();
}
double a_aprox() {
    return theDpsSensor().a_aprox();
}
double reservedValue() {
    return 0.0;
}
double valueOfMotor(int section, int motor) {
    if (section < 0 || section > 255 || motor < 0 || motor > 255) return -1.0;
    return theDpsSensor().valueOfMotor(static_cast<unsigned char>(section), static_cast<unsigned char>(motor));
}
double valueOfIndex(int index) {
    return theDpsSensor().valueOfIndex(index);
}
void emuSet(double x, double v, double a) {
    theDpsSensor().emuUpdate(x, v, a, false);
}
bool setEmulation(bool on) {
    return theDpsSensor().switchEmulation(on);
}
DpsSample sample() {
    return {x(), v(), os::time()};
}
void setUsePartnerSpeed(bool on) {
    gUsePartnerSpeed.store(on);
}
bool usePartnerSpeed() {
    return gUsePartnerSpeed.load();
}
void resetRoute() {
    theDpsSensor().resetExternalWatch();
}
void resetExternalWatch() {
    theDpsSensor().resetExternalWatch();
}
void setExternalXEn(bool on) {
    theDpsSensor().setExternalXEn(on);
}
void markRestored() {
    theDpsSensor().allowExternalJump();
}
}  // namespace dps

namespace alsn {
bool isEmulation() {
    return theAlsnSensor().isEmulation();
}
bool setEmulation(bool on) {
    AlsnSensor& sensor = theAlsnSensor();
    sensor.setEmulation(on);
    sensor.emuSetLight(Green);
    return sensor.isEmulation();
}
void addListener(ISensorListener* listener) {
    theAlsnSensor().addListener(listener);
}
void removeListener(ISensorListener* listener) {
    theAlsnSensor().removeListener(listener);
}
Light light() {
    // The EKS controller reads the same sensor.
    return kernel::isEksController() ? eks::light() : theAlsnSensor().light();
}
Light light_previous() {
    return theAlsnSensor().previousLight();
}
void forgetPrevious() {
    theAlsnSensor().forgetPrevious();
}
void setPreviousYellow() {
    theAlsnSensor().setPreviousYellow();
}
void emuSetLight(Light l) {
    theAlsnSensor().emuSetLight(l);
}
char lightChar() {
    return lightToChar(light());
}

bool isPermissiveLight(Light l) {
    return isPermissiveBefore(l, l == White ? neighbours().signalTypeAhead(neighbours().x() + 1.0) : Block);
}

bool isPermissiveBefore(Light l, int signalType) {
    // White lets the train on only towards a signal of semi-automatic block.
    return l == Green || (l == White && isPABSvetofor(signalType));
}

std::string lightStatusString() {
    return lightStatusString(neighbours().isYellowMainTrackMode(), neighbours().isYellowFlashMode(), light());
}

std::string lightStatusString(bool yellowMainTrack, bool yellowFlash, Light l) {
    std::string text;
    if (yellowMainTrack) text += "Г"_cp;
    if (yellowFlash) text += "М"_cp;
    return text + lightAsString(l);
}

char lightToChar(Light l) {
    switch (l) {
        case NoCode:
            return '?';
        case White:
            return "б"_cp[0];
        case RedYellow:
            return "к"_cp[0];
        case Yellow:
            return "ж"_cp[0];
        case Green:
            return "з"_cp[0];
        case Red:
            return 'r';
    }
    return 'X';
}

std::string lightAsString(Light l) {
    switch (l) {
        case NoCode:
            return "???";
        case White:
            return std::string("бел"_cp);
        case RedYellow:
            return std::string("кж"_cp);
        case Yellow:
            return std::string("желт"_cp);
        case Green:
            return std::string("зел"_cp);
        case Red:
            return std::string("красн"_cp);
    }
    return "X";
}

std::string lightAsLongString(Light l) {
    switch (l) {
        case NoCode:
            return "???";
        case White:
            return std::string("белый"_cp);
        case RedYellow:
            return std::string("КЖ"_cp);
        case Yellow:
            return std::string("желтый"_cp);
        case Green:
            return std::string("зел"_cp);
        case Red:
            return std::string("КРАСНЫЙ"_cp);
    }
    return "X";
}

std::string lightAsText(Light l) {
    switch (l) {
        case NoCode:
            return "???";
        case White:
            return lang::getString(36);
        case RedYellow:
            return lang::getString(34);
        case Yellow:
            return lang::getString(35);
        case Green:
            return lang::getString(33);
        case Red:
            return lang::getString(37);
    }
    return "X";
}

int lightToCode(Light l) {
    constexpr int kCodes[] = {0, 1, 3, 4, 4, 2};
    const int value = static_cast<int>(l);
    return value >= 0 && value <= 5 ? kCodes[value] : value;
}

int codeToLight(int code) {
    constexpr int kLights[] = {0, 1, 5, 2, 3, 5};
    return code >= 0 && code <= 5 ? kLights[code] : code;
}

std::string signalTypeAsString(int type) {
    static constexpr std::string_view kNames[] = {
        "проходной"_cp,         "входной"_cp,
        "входной без корр."_cp, "проходной без корр."_cp,
        "выходной"_cp,          "выходной без корр."_cp,
        "выходной нач.ПАБ"_cp,  "вых.нач.ПАБ без корр."_cp,
        "входной конец ПАБ"_cp, "вх. кнц ПАБ без корр."_cp,
        "проходной с ПАБ"_cp,   "прох. с ПАБ без корр."_cp,
        "фиктивный"_cp,
    };
    if (type < 0 || type >= static_cast<int>(std::size(kNames))) return "X";
    return std::string(kNames[type]);
}

bool isVhodnoy(int type) {
    return type == Entry || type == EntryNoCorrection || type == EntrySemiAutoEnd ||
           type == EntrySemiAutoEndNoCorrection;
}
bool isVyhodnoy(int type) {
    return type == Exit || type == ExitNoCorrection || type == ExitSemiAutoStart ||
           type == ExitSemiAutoStartNoCorrection;
}
bool isPABSvetofor(int type) {
    return type == EntrySemiAutoEnd || type == BlockSemiAuto || type == BlockSemiAutoNoCorrection;
}
bool isPABEnd(int type) {
    return type == EntrySemiAutoEnd || type == EntrySemiAutoEndNoCorrection;
}
}  // namespace alsn

namespace kkm {
bool isEmulation() {
    return theKkmSensor().isEmulation();
}
bool setEmulation(bool on) {
    KkmSensor& sensor = theKkmSensor();
    sensor.setEmulation(on);
    sensor.emuSetPosition(Running);
    return sensor.isEmulation();
}
Position position() {
    return theKkmSensor().position();
}
Position position_previous() {
    return theKkmSensor().previousPosition();
}
void forgetPrevious() {
    theKkmSensor().forgetPrevious();
}
void emuSetPosition(Position p) {
    theKkmSensor().emuSetPosition(p);
}
std::string positionString() {
    return positionAsString(position());
}
std::string positionGroupString() {
    return positionGroupAsString(position());
}
}  // namespace kkm

namespace misc {
void setEmulation(bool on) {
    theMiscSensor().setEmulation(on);
}
bool isEmulation() {
    return theMiscSensor().isEmulation();
}
void addListener(ISensorListener* listener) {
    theMiscSensor().addListener(listener);
}
void removeListener(ISensorListener* listener) {
    theMiscSensor().removeListener(listener);
}
bool isExtrimBraking() {
    return theMiscSensor().isExtrimBraking();
}
bool isEPK() {
    return theMiscSensor().isEPK();
}
bool isWheelspin() {
    return theMiscSensor().isWheelspin();
}
bool isTM() {
    return theMiscSensor().isTM();
}
bool isBduSignal() {
    return theMiscSensor().isBduSignal();
}
bool isSautSignal() {
    return theMiscSensor().isSautSignal();
}
bool isCorrectionImpuls() {
    return theMiscSensor().isCorrectionImpuls();
}
bool isMachinistIntervention() {
    return theMiscSensor().isMachinistIntervention();
}

namespace {
/// Calls a setter of the discrete-input sensor while it is in emulation.
template <class Setter>
void whenEmulated(Setter&& setter) {
    if (theMiscSensor().isEmulation()) setter(theMiscSensor());
}
}  // namespace

void emuSetExtrimBraking(bool on) {
    whenEmulated([on](MiscSensor& s) { s.setExtrimBraking(on); });
}
void emuSetEPK(bool on) {
    whenEmulated([on](MiscSensor& s) { s.setEPK(on); });
}
void emuSetWheelspin(bool on) {
    whenEmulated([on](MiscSensor& s) { s.setWheelspin(on); });
}
void emuSetTM(bool on) {
    whenEmulated([on](MiscSensor& s) { s.setBrakeActuation(on); });
}
void emuSetBduSignal(bool on) {
    whenEmulated([on](MiscSensor& s) { s.setBduSignal(on); });
}
void emuSetSautSignal(bool on) {
    whenEmulated([on](MiscSensor& s) { s.setSautSignal(on); });
}
void emuSetCorrectionImpuls(bool on) {
    theMiscSensor().emuSetCorrectionImpuls(on);
}
void emuSetMachinistIntervention(bool on) {
    whenEmulated([on](MiscSensor& s) { s.setMachinistIntervention(on); });
}
#define KELVO_INPUT_READER(name, emulated, ignored) \
    bool is##name() {                               \
        return theMiscSensor().is##name();          \
    }
KELVO_PLAIN_INPUTS(KELVO_INPUT_READER)
#undef KELVO_INPUT_READER
void emuSetGV(bool on) {
    theMiscSensor().emuSet(MiscSensor::PlainInput::GV, on);
}
bool constTrue() {
    return true;
}
}  // namespace misc

}  // namespace sensors
