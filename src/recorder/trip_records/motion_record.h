#pragma once
/// The motion and control record (kind 2), the trip's main record: position, speed and limits, brake pressures and
/// the state of automatic driving, traction, the pneumatic brake and the links. Made every second and as the filler
/// whenever no other kind is due. The builder takes the values the registrator read; the rules that choose a value
/// (cab-signal code, traction command code, brake director rule) are here so that they can be tested alone.
#include <array>
#include <cstdint>

#include "recorder/trip_records/trip_record.h"

namespace recorder {

/// The CAN events 0-4 of one CANopen driver as one record shows them (each read and cleared), and standing flag 0.
struct CanEvents {
    std::array<bool, 5> events{};
    bool standing0 = false;
};

/// What kind 2 records, in the units of its sources (SI: m, m/s, Pa, s).
struct MotionValues {
    double chargingPressure = 0.0;
    CanEvents can, modemCan;
    double x = 0.0, v = 0.0;
    int fieldStage = 0;
    double speedLimit = 0.0;
    double pers = 0.0, plin = 0.0, pcyl = 0.0;
    double dayTime = 0.0;
    int signalCode = 0;  ///< from `signalCode`
    bool shunting = false, yellowFlash = false;
    double tractionControl = 0.0;  ///< UBau
    bool pretripTestNeeded = false;
    double targetSpeed = 0.0;
    bool coordinateSet = false;
    bool controlDevicesSilent = false;
    bool scheduleEnabled = false, autoDriving = false;
    int tractionCommandCode = 0;  ///< from `tractionCommandCode`
    bool tractionDeviceStatus = false;
    bool brakeMarkHash = false, brakeMarkBang = false;
    bool rtChannel1 = false, rtChannel2 = false;
    bool brakeUnitKeyFault = false;
    double commandedSpeed = 0.0, brakeTarget = 0.0;
    bool epk = false;
    int directorState = 0;
    bool brakingDisabled = false, tractionInactive = false;
    int brakeCommandSource = 0;
    int regime = 0;
    bool brakeCommandPending = false;
    double brakeCommandPressure = 0.0;
    int brakeCommandKind = 0;
    int versionLast = 0;
    bool emulatorActive = false;
    bool tractionState2or4 = false;
    int pretripBrakeVerdict = 0;
    double regulatorParameter16 = 0.0;
    int brakeDeviceState = 0;
};

/// The 3-bit code of a cab-signal light: 1 gives 2, 2 gives 4, 3 gives 1, 4 gives 3, 5 gives 5, any other 0.
int signalCode(int light);
/// The 4-bit code of a traction command kind: 2 gives 1, 3 gives 3, 4 gives 6, 5 gives 4, any other 0.
int tractionCommandCode(int kind);

/// The commanded speed and brake target coordinate: the traction command's speed when its kind is 5 (else 0), unless
/// a driving regime is in force: then the brake director's task.
struct BrakeDirection {
    double speed = 0.0;   ///< m/s
    double target = 0.0;  ///< m
};
BrakeDirection brakeDirection(int tractionKind, double tractionSpeed, int regime, double taskSpeed, double taskX);

void buildMotion(RegRecord& record, const MotionValues& values);

namespace motion {
constexpr Field kChargingPressure{{2, 6, 0}};
constexpr std::array<Field, 5> kCanEvents{flagField(2, 7), flagField(3, 7), flagField(4, 7), flagField(5, 7),
                                          flagField(6, 7)};
constexpr Field kCoordinate{{3, 6, 1}, {5, 6, 0}, {6, 6, 0}};
constexpr Field kSpeed{{3, 0, 0}, {4, 6, 0}};
constexpr Field kFieldStage{{7, 6, 4}};
constexpr Field kSpeedLimit{{7, 0, 0}, {8, 6, 0}};
constexpr std::array<Field, 5> kModemCanEvents{flagField(7, 7), flagField(8, 7), flagField(9, 7), flagField(10, 7),
                                               flagField(11, 7)};
constexpr Field kPers{{9, 6, 0}};
constexpr Field kPlin{{10, 6, 0}};
constexpr Field kPcyl{{11, 6, 0}};
constexpr Field kDayTime{{12, 2, 0}, {13, 6, 0}, {14, 6, 0}};
constexpr Field kSignalCode{{12, 5, 3}};
constexpr Field kShunting = flagField(12, 6);
constexpr Field kYellowFlash = flagField(12, 7);
constexpr Field kTractionControl{{15, 5, 0}};
constexpr Field kPretripTestNeeded = flagField(15, 6);
constexpr Field kTargetSpeed{{16, 0, 0}, {17, 6, 0}};
constexpr Field kCoordinateSet = flagField(16, 1);
constexpr Field kControlDevicesSilent = flagField(16, 2);
constexpr Field kScheduleEnabled = flagField(16, 3);
constexpr Field kAutoDriving = flagField(16, 4);
constexpr Field kTractionCommand{{18, 3, 0}};
constexpr Field kTractionDeviceStatus = flagField(18, 4);
constexpr Field kBrakeMarkHash = flagField(18, 5);
constexpr Field kRtChannel2 = flagField(18, 6);
constexpr Field kBrakeUnitKeyFault = flagField(18, 7);
constexpr Field kCommandedSpeed{{19, 6, 0}, {20, 0, 0}};
constexpr Field kEpk = flagField(19, 7);
// Stored least significant part first, for the reader's sake.
constexpr Field kBrakeTarget{{22, 6, 0}, {21, 6, 0}, {20, 6, 1}};
constexpr Field kDirectorState{{23, 4, 0}};
constexpr Field kBrakingDisabled = flagField(23, 5);
constexpr Field kTractionInactive = flagField(23, 6);
constexpr Field kBrakeCommandSource{{24, 2, 0}};
constexpr Field kRegime{{24, 5, 3}};
constexpr Field kBrakeCommandPending = flagField(24, 6);
constexpr Field kBrakeCommandPressure{{25, 6, 0}};
constexpr Field kVersionLast{{26, 7, 7}, {26, 5, 0}};
constexpr Field kEmulatorActive = flagField(26, 6);
constexpr Field kBrakeCommandKind{{27, 4, 0}};
constexpr Field kTractionState2or4 = flagField(27, 5);
constexpr Field kPretripVerdict2or4 = flagField(27, 6);
constexpr Field kRegulatorParameter16{{28, 3, 0}};
constexpr Field kRtChannel1 = flagField(28, 4);
constexpr Field kPretripVerdict3 = flagField(29, 0);
constexpr Field kBrakeMarkBang = flagField(29, 1);
constexpr Field kBrakeDeviceState{{29, 4, 2}};
}  // namespace motion

}  // namespace recorder
