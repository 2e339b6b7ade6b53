// The controller's braking settings (section "ControllerBrake"): the pressure steps and times of pneumatic service
// braking, the limits of electric braking and the switches of each braking means.
#include "controller/settings/brake_settings.h"

#include <atomic>
#include <cmath>
#include <string_view>

#include "facades/controller.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/kernel_values.h"
#include "storage/limits/vlims.h"

namespace controller {
namespace {

constexpr std::string_view kSection = "ControllerBrake";

// These values hold until `readBrakeSettings` runs, and some differ from its defaults: pneumatic
// braking starts off here, yet a file without the key turns it on.
struct Switches {
    std::atomic<double> elBrIarmMax{970.0};  // A
    std::atomic<bool> pneumatic{false};
    std::atomic<bool> electro{true};        // the driver's choice, as stored
    // One bit for each `ElectroHolder`: 1 for the neutral section, 2 for the brake test, 3 when
    // both hold.
    std::atomic<unsigned> electroHolds{0};  // the holders that keep it off for now
    std::atomic<bool> manualElectro{true};
    std::atomic<bool> podkat{false};
    std::atomic<bool> combo{true};
    std::atomic<bool> programSkidUsage{false};
    std::atomic<bool> brkChk{true};
    std::atomic<bool> brkChkCheckedOut{false};
    std::atomic<bool> manualExtStep{false};
    // Never read from the file: the driver layer switches it on while it builds the units.
    std::atomic<bool> pmrs{true};
};

// A static inside a function is built on first use, so code running during start-up can call this
// whatever the initialisation order of the files.
Switches& sw() {
    static Switches switches;
    return switches;
}

kernel::LockedValue<BrakeSettings>& steps() {
    static kernel::LockedValue<BrakeSettings> settings;
    return settings;
}

// Both bounds are included. A value that is not a number fails the comparison and so counts as out
// of range.
bool inRange(double value, double low, double high) {
    return value >= low && value <= high;
}

}  // namespace

// Returns a copy of the whole record, so a caller sees steps and times that belong together, but
// later changes do not reach a copy already taken.
BrakeSettings brakeSettings() {
    return steps().get();
}

void setBrakeSettings(const BrakeSettings& settings) {
    steps().set(settings);
}

void readBrakeSettings() {
    const CIniFile& ini = kernel::mainSettings();
    BrakeSettings b = steps().get();
    // The two steps fall back on the values in force, the other pressures and times on fixed
    // defaults. Reading again from a file without these keys keeps the steps but resets the rest.
    b.firstStep = ini.getDouble(kSection, "PT_VL_firstStep", b.firstStep);
    b.secondStep = ini.getDouble(kSection, "PT_VL_secondStep", b.secondStep);
    b.razradka = ini.getDouble(kSection, "PT_VL_razradka", 40000.0);
    b.lastCoachReleaseTime = ini.getDouble(kSection, "PT_VL_lastcoachotpusktime", 60.0);
    b.minLapTime = ini.getDouble(kSection, "PT_VL_minPerekrTime", 5.0);
    b.releaseDeltaSpeed = ini.getDouble(kSection, "PT_VL_deltaSpeed", 3.0);
    b.releaseForceCoef = ini.getDouble(kSection, "PT_VL_koefFotpusk", 1.0);
    b.secondStep2 = ini.getDouble(kSection, "PT_VL_secondStep2", 55000.0);
    b.electroForceLimit = ini.getDouble(kSection, "REOSTAT_forceLimit", 500000.0);
    b.electroDeltaSpeed = ini.getDouble(kSection, "REOSTAT_deltaSpeed", 3.0);
    b.electroPneumoTime = ini.getDouble(kSection, "REOSTAT_PTTime", 10.0);
    Switches& s = sw();
    constexpr double kElBrIarmMaxDefault = 900.0;  // A
    const double iarmMax = ini.getDouble(kSection, "EL_BR_IarmMax", kElBrIarmMaxDefault);
    // A limit that is not a number would reach the electric brake's regulator as such.
    s.elBrIarmMax = std::isfinite(iarmMax) ? iarmMax : kElBrIarmMaxDefault;
    s.pneumatic = ini.getBool(kSection, "enabled_pneumatic", true);
    s.electro = ini.getBool(kSection, "enabled_electro", true);
    s.manualElectro = ini.getBool(kSection, "enabled_manual_electro", true);
    s.podkat = ini.getBool(kSection, "enabled_Podkat", false);
    s.combo = ini.getBool(kSection, "enabled_combo", true);
    s.programSkidUsage = ini.getBool(kSection, "g_bProgramSkidUsage", false);
    s.brkChk = ini.getBool(kSection, "enabled_BrkChk", false);
    s.brkChkCheckedOut = ini.getBool(kSection, "BrkChk_checked_out", false);
    s.manualExtStep = ini.getBool(kSection, "enabled_manual_ext_step", false);

    // A step outside its range takes the default and not the nearest bound: 30000 Pa becomes 70000
    // Pa, while 40000 Pa is kept.
    if (!inRange(b.firstStep, kFirstStepMin, kFirstStepMax)) b.firstStep = kFirstStepDefault;
    if (!inRange(b.secondStep, kSecondStepMin, kSecondStepMax)) b.secondStep = kSecondStepDefault;
    // The record is put in force only after both checks, so a reader cannot pick up an
    // out-of-range step from the file in between.
    steps().set(b);
}

// Copies the values in force into the settings table under the keys that `readBrakeSettings` uses,
// then requests one save for them all.
void writeBrakeSettings() {
    CIniFile& ini = kernel::mainSettings();
    const BrakeSettings b = steps().get();
    const Switches& s = sw();
    ini.setDouble(kSection, "PT_VL_firstStep", b.firstStep);
    ini.setDouble(kSection, "PT_VL_secondStep", b.secondStep);
    ini.setDouble(kSection, "PT_VL_razradka", b.razradka);
    ini.setDouble(kSection, "PT_VL_lastcoachotpusktime", b.lastCoachReleaseTime);
    ini.setDouble(kSection, "PT_VL_minPerekrTime", b.minLapTime);
    ini.setDouble(kSection, "PT_VL_deltaSpeed", b.releaseDeltaSpeed);
    ini.setDouble(kSection, "PT_VL_koefFotpusk", b.releaseForceCoef);
    ini.setDouble(kSection, "PT_VL_secondStep2", b.secondStep2);
    ini.setDouble(kSection, "REOSTAT_forceLimit", b.electroForceLimit);
    ini.setDouble(kSection, "REOSTAT_deltaSpeed", b.electroDeltaSpeed);
    ini.setDouble(kSection, "REOSTAT_PTTime", b.electroPneumoTime);
    ini.setDouble(kSection, "EL_BR_IarmMax", s.elBrIarmMax);
    ini.setBool(kSection, "enabled_pneumatic", s.pneumatic);
    // The stored choice is written and not the result of `isEnabledElectro`, so a temporary hold
    // never ends up in the file.
    ini.setBool(kSection, "enabled_electro", s.electro);
    ini.setBool(kSection, "enabled_combo", s.combo);
    ini.setBool(kSection, "enabled_manual_electro", s.manualElectro);
    // Written for the service screens of other installations; never read back.
    ini.setBool(kSection, "enabled_pmrs", s.pmrs);
    ini.setBool(kSection, "g_bProgramSkidUsage", s.programSkidUsage);
    ini.setBool(kSection, "enabled_BrkChk", s.brkChk);
    ini.setBool(kSection, "BrkChk_checked_out", s.brkChkCheckedOut);
    ini.setBool(kSection, "enabled_Podkat", s.podkat);
    ini.setBool(kSection, "enabled_manual_ext_step", s.manualExtStep);
    kernel::saveSettingsDelayed();
}

// A slave always brakes pneumatically; electric braking is the master's alone to decide under distributed traction.
bool isEnabledPneumatic() {
    // On a slave the answer is true even with the switch off.
    return sw().pneumatic || rt::isSlave();
}
bool isEnabledElectro() {
    // Three conditions must agree: the driver's choice is on, nobody holds the brake off and
    // distributed traction is off.
    return sw().electro && sw().electroHolds == 0 && rt::isOff();
}
bool isEnabledBraking() {
    // Looks at the stored electric choice, without holds or distributed traction. With pneumatic
    // off, electric on and a brake test holding, this is true while `isEnabledElectro` is false.
    return isEnabledPneumatic() || sw().electro;
}
bool isEnabledCombo() {
    return sw().combo;
}
bool isEnabledPodkat() {
    return sw().podkat;
}
bool isEnabledPmrs() {
    return sw().pmrs;
}
bool isEnabledBrkChk() {
    return sw().brkChk;
}
bool isEnabledManualElectro() {
    return sw().manualElectro;
}
bool isProgramSkidUsage() {
    return sw().programSkidUsage;
}
bool isBrkChkCheckedOut() {
    return sw().brkChkCheckedOut;
}
bool isEnabledManualExtStep() {
    return sw().manualExtStep;
}
double getEL_BR_IarmMax() {
    return sw().elBrIarmMax;
}

void setEnabledPneumatic(bool on) {
    sw().pneumatic = on;
}
void setEnabledBrkChk(bool on) {
    sw().brkChk = on;
}
void setEnabledPodkat(bool on) {
    sw().podkat = on;
}
void setEnabledCombo(bool on) {
    sw().combo = on;
}
void setEnabledManualElectro(bool on) {
    sw().manualElectro = on;
}
void setEnabledManualExtStep(bool on) {
    sw().manualExtStep = on;
}

void set_enabled_electro(bool on) {
    // Stored before the recomputation, so that the new curves are worked out with the new choice
    // in force.
    sw().electro = on;
    logs::get(logs::Ebrake) << logs::Info << "set_enabled_electro " << (on ? "On" : "Of") << std::endl;
    storage::recalcIntegratorCurves(false, 0.0, 0.0);
}

void holdElectroOff(ElectroHolder holder, bool hold) {
    const unsigned bit = static_cast<unsigned>(holder);
    // The atomic operation returns the mask as it was just before this call, and `after` is
    // derived from that instead of a second read. With two threads changing holds at once, each
    // still judges its own transition.
    const unsigned before = hold ? sw().electroHolds.fetch_or(bit) : sw().electroHolds.fetch_and(~bit);
    const unsigned after = hold ? (before | bit) : (before & ~bit);
    // Only the first hold and the last release count. If the neutral section holds (1) and the
    // brake test joins (3), nothing happens; nor does it when the neutral section lets go (2). The
    // brake test's release (0) is the one that is logged.
    if ((before == 0) == (after == 0)) return;
    logs::get(logs::Ebrake) << logs::Info << "electro brake " << (hold ? "held off" : "released") << std::endl;
    // If the driver has electric braking off, a hold alters nothing in force and the curves stay
    // as they are.
    if (sw().electro) storage::recalcIntegratorCurves(false, 0.0, 0.0);
}

// Changes the value in memory only; unlike `setEL_BR_IarmMax` it requests no save.
void set_enabled_pmrs(bool on) {
    sw().pmrs = on;
    logs::get(logs::Drv) << logs::Debug << "set_enabled_pmrs: set value= " << on << std::endl;
}

void setEL_BR_IarmMax(double i) {
    // Equal values end here, so a current that comes back unchanged causes neither a file write
    // nor another exchange with the partner.
    if (!std::isfinite(i) || i == sw().elBrIarmMax.load()) return;
    sw().elBrIarmMax = i;
    kernel::mainSettings().setDouble(kSection, "EL_BR_IarmMax", i);
    kernel::saveSettingsDelayed();
    // By now the new limit is already stored, so the exchange cannot pick up the old one. Under
    // virtual coupling both calls are made, on a slave outside it just the first.
    if (rt::isSlave() || virtrt::virtrtmode()) links::syncIUstElBrAsI();
    if (virtrt::virtrtmode()) virtrt::syncElBrUst();
}

}  // namespace controller
