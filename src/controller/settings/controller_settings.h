#pragma once
/// The tunable parameters and switches of automatic driving and of the equipment around it, kept in the main settings
/// file (sections "controller", "driver", "RT", "Virtrt", "Comm" and "bandages"), beyond those that
/// facades/controller.h already offers to the lower subsystems.
///
/// Each value is one process-wide atomic, so any thread may read it without a lock: the start-up sequence reads the
/// file, the screens, the ground-link loaders and the distributed-traction receivers call the setters. Values are SI
/// inside (A, V, s, m/s, m); the file holds speeds in km/h and tyre diameters in millimetres.
#include <cstdint>

namespace controller {

/// Loads the tyre diameters and "velocityCoef" into the settings table without asking for a save.
void writeBandages();

// Set-point limits of the screens that step the set-points and of the distributed-traction set-point editor.
constexpr double kIUstMax = 1200.0;           // A
constexpr double kIUstStartMax = 1000.0;      // A
constexpr double kIUstDangerousMax = 1200.0;  // A
constexpr double kUUstMax = 1400.0;           // V
constexpr double kForceLimitMax = 1300000.0;  // N, the driver's traction-force limit
constexpr double kUUstStep = 10.0;            // V, one press of the voltage key

// Set-points. A value that is not a finite number is ignored: it would be commanded as it stands.
/// Stores the voltage set-point, writes "UUst" and asks for a delayed save, also when it is unchanged. @param u  V
void setUUst(double u);
/// Stores the highest fraction unbounded, writes "maxFr" and asks for a delayed save.
void setMaxFr(int fraction);
double getUCatTrCoef();
/// Stores the contact-line coefficient, writes "UCatTrCoef" and asks for a delayed save.
void setUCatTrCoef(double coef);
/// A changed current set-point is stored, written and saved, and sent to the partner locomotive when this one is a
/// distributed-traction slave or virtually coupled; an unchanged one does nothing. @param i  A
void setIUst(double i);
void setIUstStart(double i);
void setIUstDangerous(double i);
/// The fraction of the speed limit that the speed strategy aims at; kept in memory only.
void setVLimCoef(double coef);
/// The coordinate correction at the УКК signal ("CheckUKK"); the caller writes the settings.
void setCheckUKK(bool on);
/// The wheel-slip checks ("CheckWheelspin"); the caller writes the settings.
void setCheckWheelspin(bool on);
/// The low brake-line pressure as a switch-off cause ("CheckLowTM"); the caller writes the settings.
void setCheckLowTM(bool on);
/// The driver-intervention input is evaluated ("CheckMashinistInterrupt"); the caller writes the settings.
void setCheckMashinistInterrupt(bool on);
/// The control devices' connection is checked; off, they count as connected. Not stored: every start takes it from
/// the stand flag again.
void setRealMode(bool on);
/// A new section count (not 0, not negative, not the present one) re-forms the own train, queues its save and
/// rebuilds the speed limits and curves; the caller writes the settings afterwards.
void setAmountLocoSections(int n);

// Switches and values read by their users directly.
bool isCheckLowTM();
bool isRegistrationLog();
void setRegistrationLog(bool on);
/// The route database's detailed log ("DatabaseLog"); the caller writes the settings.
void setDatabaseLog(bool on);
/// The driver-intervention input is read as it stands (true) or inverted; the change counts after a restart.
void setMachinistInterruptDirect(bool direct);
bool isRtSyncComplete();
std::int16_t sulrKdgDelay();
/// The radio channels: 1 the primary, 2 the secondary one.
int rtChannelCom(int channel);      ///< serial port of a distributed-traction channel
int rtChannelComDev(int channel);   ///< link id of a distributed-traction channel
int rtChannelComType(int channel);  ///< port type of a distributed-traction channel
int virtrtChannelComDev(int channel);
bool isVerbAutoreset();
int mostComType();
int mostCom();
int mostTxPower();
// The setters of the link and modem service screens; the caller writes the settings.
void setSulrKdgDelay(std::int16_t delay);  ///< ms
void setRtChannelCom(int channel, int port);
void setRtChannelComDev(int channel, int linkId);
void setRtChannelComType(int channel, int type);
void setVirtrtChannelComDev(int channel, int linkId);
void setVerbAutoreset(bool on);
void setMostComType(int type);
void setMostCom(int port);
void setMostTxPower(int code);
double sandPeriod();  ///< s
double sandTjagaRatio();
double sandWspRatio();
double naborTimeDiscretPeriodRatio();
double easyVibegDrivingDistance();  ///< m
double iSandFeeding();              ///< A
/// The wheel-tyre diameter of locomotive section 1 or 2, as the own train's locomotive holds it, m.
double bandageDiameter(int section);
/// Sets it in memory; the caller writes the settings (`writeBandages`). @param diameter  m
void setBandageDiameter(int section, double diameter);
/// The speed sensor's correction in memory; a value that is not a finite number is ignored. The caller writes the
/// settings (`writeBandages`). @param coef  m/s
void setVelocityCoef(double coef);
/// The log output flags in memory; the caller writes the settings (`writeSettings`).
void setLogCOMout(bool on);
void setAnsiTerminalColours(bool on);

// Run-time values without a key.
bool isTrainAutoLoad();
/// Writes "Train Auto Load  enable" or "... disable" to the train-data log.
void setTrainAutoLoad(bool on);
bool isTrainEditing();
/// Writes "*enter*" or "*exit*" to the train-data log.
void setTrainEditing(bool on);
bool isTrainSimStored();
void setTrainSimStored(bool on);
void clearScheduleAutoEnable();
/// @param value  a companion value kept with the flag
void setScheduleFit(bool fit, std::int32_t value);
bool isScheduleFit(std::int32_t& value);
void setScheduleNullification(bool on);
void setFiltrVelocity(bool on);
int getTrainDataState();
/// The view 0 to 6 of the main driving screen.
void setScreenView(int view);
int getScreenView();
/// The forecast mode of the display picture's what-if curve (0 none, 1 braking curve, 2 coasting curve, 3-6
/// traction at the mean current and its variants, 7 minimum braking then lap): the screen view's value.
int getForecastMode();
void setForecastMode(int mode);

}  // namespace controller
