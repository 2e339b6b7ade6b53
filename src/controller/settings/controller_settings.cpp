// The controller's settings: the keys of the main settings file that automatic driving and the equipment around it
// read at start-up, the setters that change them at run time and the writer that puts them back.
#include "controller/settings/controller_settings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <string_view>

#include "condevs/params/named_params.h"
#include "facades/controller.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/system.h"
#include "facades/virtrt.h"
#include "integrator/train/train.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/paths.h"
#include "storage/limits/vlims.h"
#include "storage/names/route_names.h"

namespace controller {
namespace {

constexpr std::string_view kController = "controller";
constexpr std::string_view kDriver = "driver";
constexpr std::string_view kRt = "RT";
constexpr std::string_view kVirtrt = "Virtrt";
constexpr std::string_view kComm = "Comm";
constexpr std::string_view kBandages = "bandages";

// Speeds are km/h in the file and m/s in memory: reading divides by this factor, writing
// multiplies.
constexpr double kKmhPerMs = 3.6;
constexpr double kMetresPerMm = 0.001;
// Used when the key is missing or its value is not positive; it becomes 1.24 m in the train model.
constexpr int kDefaultBandage = 1240;  // mm
constexpr int kDefaultSections = 3;
constexpr int kMaxFraction = 3;
constexpr std::string_view kLogicDirect = "logic_direct";
constexpr std::string_view kLogicInverse = "logic_inverse";

// Each value is atomic by itself, which lets threads read settings without a lock. Nothing ties
// two values together: a pair read one after the other may stem from different moments.
template <class T>
using Value = std::atomic<T>;

// The initial values serve until `readSettings` runs. After that they matter only for keys read
// with the present value as fallback, such as `CheckLowTM` or `IUst`. Other keys have their own
// default in `readSettings`: without a file entry `sandPeriod` goes from 4.0 to 2.0 and
// `amountLocoSections` from 2 to 3.
struct Settings {
    Value<bool> checkWheelspin{true};
    Value<bool> checkLowTM{true};
    Value<bool> checkUKK{true};
    Value<bool> checkMashinistInterrupt{true};
    Value<bool> logicDirect{true};
    Value<bool> logCOMout{false};
    Value<bool> ansiTerminalColours{true};
    Value<bool> logFileOut{false};
    Value<bool> registrationLog{false};
    Value<bool> databaseLog{false};
    Value<bool> rtSyncComplete{false};
    Value<std::int16_t> sulrKdgDelay{300};
    // In the channel arrays index 0 is the primary channel and index 1 the secondary; callers pass
    // 1 or 2 and `channelIndex` converts.
    Value<int> rtChannelCom[2]{2, 1};
    Value<int> virtrtChannelComDev[2]{6, 2};
    Value<int> rtChannelComDev[2]{3, 2};
    Value<int> rtChannelComType[2]{1, 0};
    Value<bool> verbAutoreset{true};
    Value<int> mostComType{3};
    Value<int> mostCom{1};
    Value<int> mostTxPower{1};
    Value<double> sandPeriod{4.0};
    Value<double> sandTjagaRatio{0.2};
    Value<double> sandWspRatio{0.3};
    Value<double> naborTimeDiscretPeriodRatio{6.0};
    Value<int> amountLocoSections{2};
    Value<double> easyVibegDrivingDistance{7000.0};
    Value<double> velocityCoef{0.0};
    Value<bool> trainUpdate{true};
    Value<bool> schedule{false};
    Value<bool> scheduleNullification{true};
    Value<bool> filtrVelocity{true};
    Value<double> iSandFeeding{1000.0};
    Value<double> iUst{1000.0};
    Value<double> iUstStart{950.0};
    Value<double> iUstDangerous{1200.0};
    Value<double> uUst{1000.0};
    Value<double> uCatTrCoef{107.75862069};
    Value<int> maxFr{3};

    // Run-time values without a key.
    Value<double> vLimCoef{0.95};
    Value<bool> realMode{true};
    Value<int> trainDataState{6};
    Value<bool> trainEditing{false};
    Value<bool> trainSimStored{false};
    Value<bool> scheduleAutoLoad{true};
    Value<bool> scheduleAutoEnable{true};
    Value<bool> scheduleFit{false};
    Value<std::int32_t> scheduleFitValue{0};
    Value<int> screenView{0};
    Value<bool> manual{true};
};

// Built on first use, so a getter called before `readSettings` finds the initial values instead of
// an unconstructed object.
Settings& s() {
    static Settings settings;
    return settings;
}

// Only 2 selects the second entry; any other number, 0 or 3 for instance, gives the first. The
// result is therefore always a valid index into a two-element array. The wheel sections use the
// same mapping.
int channelIndex(int channel) {
    return channel == 2 ? 1 : 0;
}

std::string_view enableText(bool on) {
    return on ? " enable" : " disable";
}

/// The file value, or the present value when the key is absent.
void readBool(std::string_view section, std::string_view key, Value<bool>& value) {
    value = kernel::mainSettings().getBool(section, key, value);
}
void readInt(std::string_view section, std::string_view key, Value<int>& value) {
    value = kernel::mainSettings().getInt(section, key, value);
}
void readDouble(std::string_view section, std::string_view key, Value<double>& value) {
    value = kernel::mainSettings().getDouble(section, key, value);
}

/// A set-point that is not a number would be commanded as such: the present value stays.
void readSetpoint(std::string_view key, Value<double>& value) {
    const double read = kernel::mainSettings().getDouble(kController, key, value);
    if (std::isfinite(read)) value = read;
}

/// A count or diameter that is not positive would break the train model and the speed sensor: it takes the default.
int positiveInt(std::string_view section, std::string_view key, int defaultValue) {
    // Zero and negative numbers give the default. The default itself is not tested, so callers
    // must pass a positive one.
    const int value = kernel::mainSettings().getInt(section, key, defaultValue);
    return value > 0 ? value : defaultValue;
}

// Updates the settings table at once and leaves the saving to a later moment. It is meant for
// single values that change at run time; `writeSettings` makes one request for the whole set.
void writeAndSave(std::string_view section, std::string_view key, double value) {
    kernel::mainSettings().setDouble(section, key, value);
    kernel::saveSettingsDelayed();
}

// Decides whether a changed current set-point must also be marked for the partner.
bool isSynchronised() {
    return rt::isSlave() || virtrt::virtrtmode();
}

/// A changed current set-point goes into the file and, on a slave or a coupled train, to the partner.
void setCurrentSetpoint(Value<double>& stored, std::string_view key, double i) {
    // Rejecting an equal value keeps a repeated set from touching the file or the link: setting
    // 1000 A over 1000 A does nothing. A value that is not finite leaves the present one standing.
    if (!std::isfinite(i) || i == stored.load()) return;
    stored = i;
    writeAndSave(kController, key, i);
    // Marked last, when the new value is already in memory for the exchange to read.
    if (isSynchronised()) links::markSetpointsChanged();
}

void readDebugLogSwitches() {
    // Without the switch file both logs are off whatever the settings file says, so the keys alone
    // cannot turn them on at start-up.
    if (kernel::isSwitchFilePresent(kernel::kDebugSwitch)) {
        const CIniFile& ini = kernel::mainSettings();
        s().registrationLog = ini.getBool(kController, "RegistrationLog", false);
        s().databaseLog = ini.getBool(kController, "DatabaseLog", false);
    } else {
        s().registrationLog = false;
        s().databaseLog = false;
    }
}

void applyMaxVelocity(double v) {
    // Zero, which is also what a missing key yields, stands for no limit of its own and restores
    // the limit that `resetMaxVLim` sets.
    if (v == 0.0)
        storage::vlims::resetMaxVLim();
    else
        storage::vlims::setMaxVLim(v);
}

}  // namespace

// Loads the settings one by one into the atomics, converting units on the way. Keys read through
// `readBool`, `readInt`, `readDouble` and `readSetpoint` keep the value in force when absent; the
// others return to a fixed default. A second call therefore resets some settings and keeps others.
// A thread reading meanwhile can meet a mixture of old and new values.
void readSettings() {
    Settings& v = s();
    const CIniFile& ini = kernel::mainSettings();
    // Taken from the kernel's stand state and not from the settings file.
    v.realMode = !kernel::isStand();

    v.checkWheelspin = ini.getBool(kController, "CheckWheelspin", true);
    readBool(kController, "CheckLowTM", v.checkLowTM);
    readBool(kController, "CheckUKK", v.checkUKK);
    readBool(kController, "CheckMashinistInterrupt", v.checkMashinistInterrupt);
    // Only the exact text `logic_direct` selects direct logic. A missing key counts as direct, but
    // any other text, a misspelt one included, means inverse.
    v.logicDirect = ini.getString(kDriver, "logic_machinistInterrupt", kLogicDirect) == kLogicDirect;
    v.logCOMout = ini.getBool(kController, "LogCOMout", false);
    v.ansiTerminalColours = ini.getBool(kController, "AnsiTerminalColours", false);
    v.logFileOut = ini.getBool(kController, "LogFileOut", false);
    readDebugLogSwitches();

    v.rtSyncComplete = ini.getBool(kRt, "RTSyncComplete", false);
    // The narrowing cast holds values from -32768 to 32767; the default of 300 lies well within
    // that.
    v.sulrKdgDelay = static_cast<std::int16_t>(ini.getInt(kRt, "SulrKdgDelay", 300));  // the link keeps 16 bits
    v.rtChannelCom[0] = ini.getInt(kRt, "PrimaryChannelCOM", 2);
    v.rtChannelCom[1] = ini.getInt(kRt, "SecondaryChannelCOM", 1);
    v.virtrtChannelComDev[0] = ini.getInt(kVirtrt, "PrimaryChannelCOMDEV", 6);
    v.virtrtChannelComDev[1] = ini.getInt(kVirtrt, "SecondaryChannelCOMDEV", 2);
    v.rtChannelComDev[0] = ini.getInt(kRt, "PrimaryChannelCOMDEV", 3);
    v.rtChannelComDev[1] = ini.getInt(kRt, "SecondaryChannelCOMDEV", 2);
    v.rtChannelComType[0] = ini.getInt(kRt, "PrimaryChannelCOMType", 1);
    v.rtChannelComType[1] = ini.getInt(kRt, "SecondaryChannelCOMType", 0);
    // These two strings are held by the links module and not in `Settings`; `writeSettings`
    // fetches them back from there.
    links::setCqpskMode(ini.getString(kRt, "CqpskModeCmd", "+cpmh"), ini.getString(kRt, "CqpskModeRsp", "CPMH OK"));
    v.verbAutoreset = ini.getBool(kRt, "VerbAutoreset", true);
    v.mostComType = ini.getInt(kComm, "MostCOMType", 3);
    v.mostCom = ini.getInt(kComm, "MostCOM", 1);
    v.mostTxPower = ini.getInt(kComm, "MostTxPower", 1);

    v.sandPeriod = ini.getDouble(kController, "SandPeriod", 2.0);
    v.sandTjagaRatio = ini.getDouble(kController, "SandTjagaRatio", 0.2);
    v.sandWspRatio = ini.getDouble(kController, "SandWspRatio", 0.3);
    v.naborTimeDiscretPeriodRatio = ini.getDouble(kController, "NaborTimeDiscretPeriodRatio", 6.0);
    v.amountLocoSections = positiveInt(kController, "AmountLocoSections", kDefaultSections);
    v.easyVibegDrivingDistance = ini.getInt(kController, "CSSVlim_easyVibegDrivingDistance", 7000);
    // An entry of 1.8 km/h is kept as 0.5 m/s; `writeBandages` multiplies it back.
    v.velocityCoef = ini.getDouble(kController, "velocityCoef", 0.0) / kKmhPerMs;
    // An entry of 72 km/h becomes a limit of 20 m/s.
    applyMaxVelocity(ini.getDouble(kController, "MaxVelocity", 0.0) / kKmhPerMs);
    // This limit too lives in the speed-limit storage, with no field of its own here. The default
    // of 60 km/h is about 16.7 m/s.
    storage::vlims::setYellowMaxV(ini.getDouble(kController, "YellowVMax", 60.0) / kKmhPerMs);
    readBool(kController, "TrainUpdate", v.trainUpdate);
    v.schedule = ini.getBool(kController, "Schedule", false);
    v.scheduleNullification = ini.getBool(kController, "Schedule_nullification", false);
    readBool(kController, "FiltrVelocity", v.filtrVelocity);
    readDouble(kController, "ISandFeeding", v.iSandFeeding);
    // The four set-points go through `readSetpoint`, so an unusable entry leaves the value in
    // force instead of replacing it.
    readSetpoint("IUst", v.iUst);
    readSetpoint("IUstStart", v.iUstStart);
    readSetpoint("IUstDangerous", v.iUstDangerous);
    readSetpoint("UUst", v.uUst);
    readDouble(kController, "UCatTrCoef", v.uCatTrCoef);
    readInt(kController, "maxFr", v.maxFr);
    // Brings the file value into 0 to 3: an entry of 5 becomes 3 and -1 becomes 0. `load()` is
    // needed because `std::clamp` wants three arguments of one type, and the atomic is not an
    // `int`.
    v.maxFr = std::clamp(v.maxFr.load(), 0, kMaxFraction);

    // Whole millimetres in the file become metres, 1240 giving 1.24. The values go straight into
    // the own train's locomotive, which must therefore be usable by the time the settings are
    // read.
    setBandageDiameter(1, positiveInt(kBandages, "bandageSect1", kDefaultBandage) * kMetresPerMm);
    setBandageDiameter(2, positiveInt(kBandages, "bandageSect2", kDefaultBandage) * kMetresPerMm);

    condevs::loadTractionRegParams();
}

// Updates the settings table only and requests no save. `writeSettings` does that at its end;
// another caller has to see to the saving itself.
void writeBandages() {
    CIniFile& ini = kernel::mainSettings();
    // Rounding is needed because the division may land just below the whole number: a result of
    // 1239.9999 would be cut to 1239 by a plain cast, and the wheel would lose a millimetre.
    ini.setInt(kBandages, "bandageSect1", static_cast<int>(std::lround(bandageDiameter(1) / kMetresPerMm)));
    ini.setInt(kBandages, "bandageSect2", static_cast<int>(std::lround(bandageDiameter(2) / kMetresPerMm)));
    ini.setDouble(kController, "velocityCoef", s().velocityCoef * kKmhPerMs);
}

// Puts the values in force back into the settings table, undoing the unit conversions of
// `readSettings`. `UUst`, `UCatTrCoef` and `maxFr` do not appear here, since their setters write
// them on each call. A new setting needs its line both here and in `readSettings`, under the same
// key, or it will not survive a restart.
void writeSettings() {
    const Settings& v = s();
    CIniFile& ini = kernel::mainSettings();
    writeBandages();
    ini.setBool(kController, "CheckWheelspin", v.checkWheelspin);
    ini.setBool(kController, "CheckLowTM", v.checkLowTM);
    ini.setBool(kController, "CheckUKK", v.checkUKK);
    ini.setBool(kController, "CheckMashinistInterrupt", v.checkMashinistInterrupt);
    // The flag goes back to one of the two texts, so an unknown text that was read as inverse is
    // replaced by `logic_inverse`.
    ini.setString(kDriver, "logic_machinistInterrupt", v.logicDirect ? kLogicDirect : kLogicInverse);
    ini.setBool(kController, "LogCOMout", v.logCOMout);
    // Read as "AnsiTerminalColours" but written under this key: the installed files carry both.
    ini.setBool(kController, "LogCOMAnsiTerminalColours", v.ansiTerminalColours);
    ini.setBool(kController, "LogFileOut", v.logFileOut);
    ini.setBool(kController, "RegistrationLog", v.registrationLog);
    ini.setBool(kController, "DatabaseLog", v.databaseLog);

    ini.setBool(kRt, "RTSyncComplete", v.rtSyncComplete);
    ini.setInt(kRt, "SulrKdgDelay", v.sulrKdgDelay);
    ini.setInt(kRt, "PrimaryChannelCOM", v.rtChannelCom[0]);
    ini.setInt(kRt, "SecondaryChannelCOM", v.rtChannelCom[1]);
    ini.setInt(kRt, "PrimaryChannelCOMDEV", v.rtChannelComDev[0]);
    ini.setInt(kRt, "SecondaryChannelCOMDEV", v.rtChannelComDev[1]);
    ini.setInt(kVirtrt, "PrimaryChannelCOMDEV", v.virtrtChannelComDev[0]);
    ini.setInt(kVirtrt, "SecondaryChannelCOMDEV", v.virtrtChannelComDev[1]);
    ini.setInt(kRt, "PrimaryChannelCOMType", v.rtChannelComType[0]);
    ini.setInt(kRt, "SecondaryChannelCOMType", v.rtChannelComType[1]);
    ini.setString(kRt, "CqpskModeCmd", links::cqpskModeCommand());
    ini.setString(kRt, "CqpskModeRsp", links::cqpskModeReply());
    ini.setBool(kRt, "VerbAutoreset", v.verbAutoreset);
    ini.setInt(kComm, "MostCOMType", v.mostComType);
    ini.setInt(kComm, "MostCOM", v.mostCom);
    ini.setInt(kComm, "MostTxPower", v.mostTxPower);

    // Follows the kernel's stand state and not `realMode`, so a call of `setRealMode` does not
    // change what is stored.
    ini.setBool(kController, "SimulatorMode", kernel::isStand());
    ini.setDouble(kController, "SandPeriod", v.sandPeriod);
    ini.setDouble(kController, "SandTjagaRatio", v.sandTjagaRatio);
    ini.setDouble(kController, "SandWspRatio", v.sandWspRatio);
    ini.setDouble(kController, "ISandFeeding", v.iSandFeeding);
    ini.setDouble(kController, "NaborTimeDiscretPeriodRatio", v.naborTimeDiscretPeriodRatio);
    ini.setInt(kController, "AmountLocoSections", v.amountLocoSections);
    ini.setDouble(kController, "CSSVlim_easyVibegDrivingDistance", v.easyVibegDrivingDistance);
    // The limit is asked from its storage, as no copy is kept here: 20 m/s is written as 72 km/h.
    ini.setDouble(kController, "MaxVelocity", storage::vlims::getMaxVLim() * kKmhPerMs);
    // Kept for the screens of other installations; never read back.
    ini.setDouble(kController, "driving_intensity", v.vLimCoef);
    ini.setBool(kController, "TrainUpdate", v.trainUpdate);
    ini.setBool(kController, "Schedule", v.schedule);
    ini.setBool(kController, "Schedule_nullification", v.scheduleNullification);
    ini.setBool(kController, "FiltrVelocity", v.filtrVelocity);
    // The setters already write these three when they change. Repeating them puts the values in
    // force into the file even if they were never set, such as defaults.
    ini.setDouble(kController, "IUst", v.iUst);
    ini.setDouble(kController, "IUstStart", v.iUstStart);
    ini.setDouble(kController, "IUstDangerous", v.iUstDangerous);
    // One request covers all the keys above, including those written by `writeBandages`.
    kernel::saveSettingsDelayed();
}

// Set-points.
double getVLimCoef() {
    return s().vLimCoef;
}
void setVLimCoef(double coef) {
    // A value that is not finite is ignored and the present coefficient stays. A new one is held
    // in memory until the next `writeSettings`.
    if (std::isfinite(coef)) s().vLimCoef = coef;
}
double getIUst() {
    return s().iUst;
}
double getIUstStart() {
    return s().iUstStart;
}
double getIUstDangerous() {
    return s().iUstDangerous;
}
void setIUst(double i) {
    // Like the two setters after it, this leaves the finite and unchanged tests, the file write
    // and the marking for the partner to `setCurrentSetpoint`.
    setCurrentSetpoint(s().iUst, "IUst", i);
}
void setIUstStart(double i) {
    setCurrentSetpoint(s().iUstStart, "IUstStart", i);
}
void setIUstDangerous(double i) {
    setCurrentSetpoint(s().iUstDangerous, "IUstDangerous", i);
}
double getUUst() {
    return s().uUst;
}
void setUUst(double u) {
    // Unlike the current set-points, this one is written even if unchanged and is not marked for
    // the partner.
    if (!std::isfinite(u)) return;
    s().uUst = u;
    writeAndSave(kController, "UUst", u);
}
double getUCatTrCoef() {
    return s().uCatTrCoef;
}
void setUCatTrCoef(double coef) {
    // A coefficient that is not finite changes neither the memory nor the file.
    if (!std::isfinite(coef)) return;
    s().uCatTrCoef = coef;
    writeAndSave(kController, "UCatTrCoef", coef);
}
int getMaxFr() {
    return s().maxFr;
}
void setMaxFr(int fraction) {
    s().maxFr = fraction;
    kernel::mainSettings().setInt(kController, "maxFr", fraction);
    kernel::saveSettingsDelayed();
}

int amountLocoSections() {
    return s().amountLocoSections;
}
void setAmountLocoSections(int n) {
    // The early return spares an unchanged count the rebuild below, and a count of zero or less
    // never reaches the train model.
    if (n <= 0 || n == s().amountLocoSections) return;
    logs::get(logs::App) << logs::Info << "Amount of sections changed: " << n << std::endl;
    // Stored before the rebuild, so that what is read through `amountLocoSections` from here on is
    // the new count.
    s().amountLocoSections = n;
    // The order runs from the model to what is derived from it: the train is initialised anew and
    // its saving requested, then the speed limits are merged, and the curves are recomputed last,
    // on the new train and limits.
    integrator::train::single().ReInit();
    storage::train::saveDelayed(0);
    storage::vlims::mergeVLims(false);
    storage::recalcIntegratorCurves(true, 0.0, 0.0);
}

// Switches and values read directly.
double velocityCoef() {
    return s().velocityCoef;
}
void setVelocityCoef(double coef) {
    // Expects m/s, like the value `readSettings` leaves here. It reaches the file through
    // `writeBandages`, converted to km/h.
    if (std::isfinite(coef)) s().velocityCoef = coef;
}
bool isCheckWheelspin() {
    return s().checkWheelspin;
}
bool isCheckLowTM() {
    return s().checkLowTM;
}
bool isCheckUKK() {
    return s().checkUKK;
}
void setCheckUKK(bool on) {
    // This setter and the check switches after it change memory only; the choice is lost at
    // restart unless `writeSettings` follows.
    s().checkUKK = on;
}
void setCheckWheelspin(bool on) {
    s().checkWheelspin = on;
}
void setCheckLowTM(bool on) {
    s().checkLowTM = on;
}
void setCheckMashinistInterrupt(bool on) {
    s().checkMashinistInterrupt = on;
}
void setRealMode(bool on) {
    // Lasts until the next `readSettings`, which takes the mode from the kernel again.
    s().realMode = on;
}
bool isCheckMashinistInterrupt() {
    return s().checkMashinistInterrupt;
}
bool isMachinistInterruptDirect() {
    return s().logicDirect;
}
bool isRealMode() {
    return s().realMode;
}
bool isDatabaseLog() {
    return s().databaseLog;
}
void setDatabaseLog(bool on) {
    // Takes effect at once, with or without the debug switch file; that file is consulted only
    // when the settings are read.
    s().databaseLog = on;
}
bool isRegistrationLog() {
    return s().registrationLog;
}
void setRegistrationLog(bool on) {
    s().registrationLog = on;
}
void setMachinistInterruptDirect(bool direct) {
    s().logicDirect = direct;
}
bool isFiltrVelocity() {
    return s().filtrVelocity;
}
void setFiltrVelocity(bool on) {
    s().filtrVelocity = on;
}
bool isLogCOMout() {
    return s().logCOMout;
}
bool isAnsiTerminalColours() {
    return s().ansiTerminalColours;
}
bool isLogFileOut() {
    return s().logFileOut;
}
void setLogFileOut(bool on) {
    s().logFileOut = on;
}
void setLogCOMout(bool on) {
    s().logCOMout = on;
}
void setAnsiTerminalColours(bool on) {
    s().ansiTerminalColours = on;
}
bool isRtSyncComplete() {
    return s().rtSyncComplete;
}
std::int16_t sulrKdgDelay() {
    return s().sulrKdgDelay;
}
int rtChannelCom(int channel) {
    // Channel 2 reads the secondary entry and any other number the primary one, here and in the
    // other channel getters and setters.
    return s().rtChannelCom[channelIndex(channel)];
}
int rtChannelComDev(int channel) {
    return s().rtChannelComDev[channelIndex(channel)];
}
int rtChannelComType(int channel) {
    return s().rtChannelComType[channelIndex(channel)];
}
int virtrtChannelComDev(int channel) {
    return s().virtrtChannelComDev[channelIndex(channel)];
}
bool isVerbAutoreset() {
    return s().verbAutoreset;
}
int mostComType() {
    return s().mostComType;
}
int mostCom() {
    return s().mostCom;
}
int mostTxPower() {
    return s().mostTxPower;
}
void setSulrKdgDelay(std::int16_t delay) {
    s().sulrKdgDelay = delay;
}
void setRtChannelCom(int channel, int port) {
    // Changes the stored number only; nothing in this setter reopens a port or informs the link.
    s().rtChannelCom[channelIndex(channel)] = port;
}
void setRtChannelComDev(int channel, int linkId) {
    s().rtChannelComDev[channelIndex(channel)] = linkId;
}
void setRtChannelComType(int channel, int type) {
    s().rtChannelComType[channelIndex(channel)] = type;
}
void setVirtrtChannelComDev(int channel, int linkId) {
    s().virtrtChannelComDev[channelIndex(channel)] = linkId;
}
void setVerbAutoreset(bool on) {
    s().verbAutoreset = on;
}
void setMostComType(int type) {
    s().mostComType = type;
}
void setMostCom(int port) {
    s().mostCom = port;
}
void setMostTxPower(int code) {
    s().mostTxPower = code;
}
double sandPeriod() {
    return s().sandPeriod;
}
double sandTjagaRatio() {
    return s().sandTjagaRatio;
}
double sandWspRatio() {
    return s().sandWspRatio;
}
double naborTimeDiscretPeriodRatio() {
    return s().naborTimeDiscretPeriodRatio;
}
double easyVibegDrivingDistance() {
    return s().easyVibegDrivingDistance;
}
double iSandFeeding() {
    return s().iSandFeeding;
}
// The own train's locomotive holds the only copy: a consist clear resets it, and the recorder reads it there.
double bandageDiameter(int section) {
    // Returns metres. Section 2 gives the second wheel and any other number the first, as for the
    // channels.
    return integrator::train::single().getLoco().bandages()[channelIndex(section)];
}
void setBandageDiameter(int section, double diameter) {
    // Takes metres and hands the section number on as it is, 1 or 2, whereas the getter above
    // turns it into an index of 0 or 1.
    integrator::train::single().setLocoBandage(section, diameter);
}

// Run-time values.
bool isManual() {
    // Worked out from `isAuto` on each call, so the answer follows a mode change without anyone
    // having to update the flag. The call also writes the stored flag, so it is not a pure read.
    s().manual = !isAuto();
    return s().manual;
}
bool isTrainAutoLoad() {
    return s().trainUpdate;
}
void setTrainAutoLoad(bool on) {
    // The same switch as the `TrainUpdate` key, so the choice made here is what the next
    // `writeSettings` stores.
    s().trainUpdate = on;
    LogSimWriter::write(std::string("Train Auto Load ").append(enableText(on)).append("\n"));
}
bool isTrainEditing() {
    return s().trainEditing;
}
void setTrainEditing(bool on) {
    s().trainEditing = on;
    // The two marks enclose an editing session in the simulation log, provided that callers pair
    // each true with a later false.
    LogSimWriter::write(on ? "*enter*" : "*exit*");
}
bool isTrainSimStored() {
    return s().trainSimStored;
}
void setTrainSimStored(bool on) {
    s().trainSimStored = on;
}
void setTrainDataState(int state) {
    s().trainDataState = state;
}
int getTrainDataState() {
    return s().trainDataState;
}
void setScreenView(int view) {
    s().screenView = view;
}
int getScreenView() {
    return s().screenView;
}
// The debug and forecast views of the main screen are screen views.
void setDebugMode(int mode) {
    // All these modes share one value, so the last setter wins: after `setDebugMode(2)` both
    // `getScreenView` and `getForecastMode` return 2.
    setScreenView(mode);
}
int getForecastMode() {
    return getScreenView();
}
void setForecastMode(int mode) {
    setScreenView(mode);
}

// Driving by the schedule.
bool isScheduleEnabled() {
    return s().schedule;
}
void setScheduleEnabled(bool on) {
    // Stored before the curves are recomputed, so that the computation finds the schedule switched
    // on.
    s().schedule = on;
    logs::get(logs::Sim) << "Schedule " << enableText(on) << std::endl;
    // Under a green light the curves reach on to the next stopping station now.
    if (on && sensors::alsn::light() == sensors::alsn::Green) storage::recalcIntegratorCurves(false, 0.0, 0.0);
}
bool isScheduleAutoLoad() {
    return s().scheduleAutoLoad;
}
void setScheduleAutoLoad(bool on) {
    // Held for the present run only: this switch has no key, and it is on again after a restart.
    s().scheduleAutoLoad = on;
    LogSimWriter::write(std::string("Schedule Auto Load ").append(enableText(on)).append("\n"));
}
bool isScheduleAutoEnable() {
    return s().scheduleAutoEnable;
}
void setScheduleAutoEnable() {
    s().scheduleAutoEnable = true;
}
void clearScheduleAutoEnable() {
    s().scheduleAutoEnable = false;
}
bool isScheduleNullification() {
    return s().scheduleNullification;
}
void setScheduleNullification(bool on) {
    s().scheduleNullification = on;
}
void setScheduleFit(bool fit, std::int32_t value) {
    s().scheduleFit = fit;
    s().scheduleFitValue = value;
    logs::get(logs::Sim) << logs::All << "Schedule " << (fit ? " fit" : " no fit") << std::endl;
}
bool isScheduleFit(std::int32_t& value) {
    // Filled in whatever the result, so a caller must look at the returned flag before using the
    // value.
    value = s().scheduleFitValue;
    return s().scheduleFit;
}

}  // namespace controller
