/*
 * Packs one set of motion values into the main record and holds the rules that choose some of
 * them. The three choosing functions depend only on their arguments, and their results must be in
 * the values before buildMotion runs, because it stores codes as it finds them. buildMotion writes
 * the header first and then converts the physical values to the record's units, one field at a
 * time.
 */
#include "recorder/trip_records/motion_record.h"

namespace recorder {

namespace {

constexpr double kUBauUnit = 25.0;
// The only command kind whose speed is recorded as the commanded speed.
constexpr int kStabiliseKind = 5;

}  // namespace

// The five known lights get five different codes, so a reader can map them back; 0 stands for all
// other lights together.
int signalCode(int light) {
    switch (light) {
        case 1:
            return 2;
        case 2:
            return 4;
        case 3:
            return 1;
        case 4:
            return 3;
        case 5:
            return 5;
        default:
            return 0;
    }
}

// Each listed kind has a code of its own, while 0 merges all the rest.
int tractionCommandCode(int kind) {
    switch (kind) {
        case 2:
            return 1;
        case 3:
            return 3;
        case 4:
            return 6;
        case 5:
            return 4;
        default:
            return 0;
    }
}

// A regime replaces both values, even when the traction command has a speed. With kind 5 at 20
// m/s, regime 0 gives 20 and target 0; regime 2 with a task of 15 m/s at 12000 m gives 15 and
// 12000.
BrakeDirection brakeDirection(int tractionKind, double tractionSpeed, int regime, double taskSpeed, double taskX) {
    if (regime != 0) return {taskSpeed, taskX};
    return {tractionKind == kStabiliseKind ? tractionSpeed : 0.0, 0.0};
}

void buildMotion(RegRecord& record, const MotionValues& v) {
    using namespace motion;
    writePackedHeader(record, kindCode(Motion).code);
    // Rounded, unlike the three measured pressures further down, which are truncated.
    kChargingPressure.set(record, rounded(v.chargingPressure / kPaPerTenthBar));
    // The index is the event number, and it selects the matching bit field for both CAN drivers.
    for (std::size_t i = 0; i < kCanEvents.size(); ++i) {
        // Events 2 and 4 also show the standing flag.
        const bool standing = (i == 2 || i == 4);
        kCanEvents[i].set(record, flagValue(v.can.events[i] || (standing && v.can.standing0)));
        kModemCanEvents[i].set(record, flagValue(v.modemCan.events[i] || (standing && v.modemCan.standing0)));
    }
    // The field has 20 bits, which reach 1048575 m.
    kCoordinate.set(record, truncated(v.x));
    // Eight bits hold whole km/h up to 255; 20 m/s is stored as 72.
    kSpeed.set(record, truncated(v.v * kKmhPerMs));
    kFieldStage.set(record, static_cast<std::uint64_t>(v.fieldStage));
    kSpeedLimit.set(record, truncated(v.speedLimit * kKmhPerMs));
    kPers.set(record, truncated(v.pers / kPaPerTenthBar));
    kPlin.set(record, truncated(v.plin / kPaPerTenthBar));
    kPcyl.set(record, truncated(v.pcyl / kPaPerTenthBar));
    kDayTime.set(record, truncated(v.dayTime));
    kSignalCode.set(record, static_cast<std::uint64_t>(v.signalCode));
    kShunting.set(record, flagValue(v.shunting));
    kYellowFlash.set(record, flagValue(v.yellowFlash));
    // Six bits in steps of 25 reach 1575; a value of 750 is stored as 30.
    kTractionControl.set(record, rounded(v.tractionControl / kUBauUnit));
    kPretripTestNeeded.set(record, flagValue(v.pretripTestNeeded));
    kTargetSpeed.set(record, truncated(v.targetSpeed * kKmhPerMs));
    kCoordinateSet.set(record, flagValue(v.coordinateSet));
    kControlDevicesSilent.set(record, flagValue(v.controlDevicesSilent));
    kScheduleEnabled.set(record, flagValue(v.scheduleEnabled));
    kAutoDriving.set(record, flagValue(v.autoDriving));
    kTractionCommand.set(record, static_cast<std::uint64_t>(v.tractionCommandCode));
    kTractionDeviceStatus.set(record, flagValue(v.tractionDeviceStatus));
    kBrakeMarkHash.set(record, flagValue(v.brakeMarkHash));
    kRtChannel2.set(record, flagValue(v.rtChannel2));
    kBrakeUnitKeyFault.set(record, flagValue(v.brakeUnitKeyFault));
    kCommandedSpeed.set(record, truncated(v.commandedSpeed * kKmhPerMs));
    kEpk.set(record, flagValue(v.epk));
    kBrakeTarget.set(record, truncated(v.brakeTarget));
    kDirectorState.set(record, static_cast<std::uint64_t>(v.directorState));
    kBrakingDisabled.set(record, flagValue(v.brakingDisabled));
    kTractionInactive.set(record, flagValue(v.tractionInactive));
    kBrakeCommandSource.set(record, static_cast<std::uint64_t>(v.brakeCommandSource));
    kRegime.set(record, static_cast<std::uint64_t>(v.regime));
    kBrakeCommandPending.set(record, flagValue(v.brakeCommandPending));
    kBrakeCommandPressure.set(record, truncated(v.brakeCommandPressure / kPaPerTenthBar));
    // Bit 6 of this byte belongs to the emulator flag, so the seven-bit number is split around it:
    // 100 puts its 64 into bit 7 and the remaining 36 into bits 5 to 0.
    kVersionLast.set(record, static_cast<std::uint64_t>(v.versionLast));
    kEmulatorActive.set(record, flagValue(v.emulatorActive));
    kBrakeCommandKind.set(record, static_cast<std::uint64_t>(v.brakeCommandKind));
    kTractionState2or4.set(record, flagValue(v.tractionState2or4));
    // Verdicts 2 and 4 share this flag and 3 has its own below; any other verdict leaves both at
    // 0.
    kPretripVerdict2or4.set(record, flagValue(v.pretripBrakeVerdict == 2 || v.pretripBrakeVerdict == 4));
    kRegulatorParameter16.set(record, rounded(v.regulatorParameter16));
    kRtChannel1.set(record, flagValue(v.rtChannel1));
    kPretripVerdict3.set(record, flagValue(v.pretripBrakeVerdict == 3));
    kBrakeMarkBang.set(record, flagValue(v.brakeMarkBang));
    kBrakeDeviceState.set(record, static_cast<std::uint64_t>(v.brakeDeviceState));
}

}  // namespace recorder
