/*
 * Packs three kinds of trip record from plain values into the bits of a `RegRecord`: distributed
 * traction, coupling state and radio link. Each builder writes the header and then the payload,
 * with physical values scaled to small integer units. The first two share helpers for locomotive
 * identities, commands, message counts and channel diagnostics, and `isLocoBlock` decides whether
 * the bytes from 2 on carry identities or commands. A flag in the record keeps that choice,
 * because the same bytes must be read differently in each case.
 */
#include "recorder/trip_records/coupling_records.h"

#include <algorithm>
#include <cmath>

#include "recorder/trip_records/motion_record.h"

namespace recorder {

namespace {

constexpr double kNewtonsPerKilonewton = 1000.0;
// 0.2 km/h in m/s, so a deviation of 1 m/s is stored as 18.
constexpr double kDeviationUnit = 0.2 / 3.6;
constexpr double kMetresPerUnit = 10.0;   // partner coordinate and length
constexpr double kSpeedUnit = 0.1 / 3.6;  // m/s per 0.1 km/h
constexpr double kForceUnit = 10000.0;    // N, and Pa of the brake step
constexpr double kHighestSwr = 7.2;
constexpr std::uint64_t kSwrNotMeasured = 63;
constexpr std::uint64_t kAddressMark = 1;

/// A locomotive identity in 4 bytes from `at`: series 5 bits, type 13, number 10, section 3.
void putLoco(RegRecord& r, std::uint8_t at, const LocoIdentity& loco) {
    // The cast is needed: a computed `int` would be a narrowing conversion inside the braces of
    // `Field`.
    const auto b = [at](int offset) { return static_cast<std::uint8_t>(at + offset); };
    Field{{at, 4, 0}}.set(r, loco.series);
    // The 13 bits take 3 from the first byte, all 8 of the second and 2 of the third. The number
    // takes the other 6 there and 4 of the last byte, whose bit 7 stays unused.
    Field{{b(2), 1, 0}, {b(1), 7, 0}, {at, 7, 5}}.set(r, loco.type);
    Field{{b(3), 3, 0}, {b(2), 7, 2}}.set(r, loco.number);
    Field{{b(3), 6, 4}}.set(r, loco.section);
}

void putCommand(RegRecord& r, std::size_t at, const RtCmdEntry& entry) {
    std::copy(entry.id.begin(), entry.id.end(), r.begin() + static_cast<std::ptrdiff_t>(at));
}

void putCounts(RegRecord& r, std::int32_t sent, std::int32_t received) {
    Field{{17, 3, 0}}.set(r, static_cast<std::uint64_t>(sent));
    Field{{17, 7, 4}}.set(r, static_cast<std::uint64_t>(received));
}

/// Bytes 21-27 and bits 4-0 of byte 29, the same in kinds 16 and 25.
void putDiagnostics(RegRecord& r, const std::array<ChannelDiagnostics, 2>& channels) {
    const ChannelDiagnostics& one = channels[0];
    const ChannelDiagnostics& two = channels[1];
    Field{{21, 3, 0}}.set(r, one.pairFirst);
    Field{{21, 7, 4}}.set(r, two.pairFirst);
    Field{{22, 3, 0}}.set(r, one.sentMessages);
    Field{{22, 7, 4}}.set(r, one.receivedMessages);
    Field{{23, 3, 0}}.set(r, two.sentMessages);
    Field{{23, 7, 4}}.set(r, two.receivedMessages);
    byteField(24).set(r, one.pairSecond);
    byteField(25).set(r, two.pairSecond);
    byteField(26).set(r, static_cast<std::uint64_t>(levelCode(one.signal)));
    byteField(27).set(r, static_cast<std::uint64_t>(levelCode(one.noise)));
    flagField(29, 0).set(r, flagValue(one.eventFlag));
    // Byte 21 has four bits for each `pairFirst`, enough up to 15; this flag and the next mark
    // values from 16 on.
    flagField(29, 1).set(r, flagValue(one.pairFirst >= 16));
    flagField(29, 2).set(r, flagValue(two.pairFirst >= 16));
    flagField(29, 3).set(r, flagValue(one.stateFlag1));
    flagField(29, 4).set(r, flagValue(one.stateFlag2));
}

}  // namespace

int levelCode(int level) {
    // Steps of 5, to the nearest for levels from 0 up: 12 gives 14 / 5 = 2 and 13 gives 15 / 5 =
    // 3.
    return (level + 2) / 5;
}

// A ratio of 0 means not measured. Others are stored as tenths above 1: 1.5 gives 5, and the cap
// at 7.2 gives 62, so a high ratio cannot be taken for the reserved 63. A nonzero ratio must be at
// least 1, or the difference goes negative.
std::uint64_t swrCode(double ratio) {
    if (ratio == 0.0) return kSwrNotMeasured;
    return rounded((std::min(ratio, kHighestSwr) - 1.0) / 0.1);
}

void buildDistributedTraction(RegRecord& r, const DistributedTractionValues& v) {
    writePackedHeader(r, kindCode(DistributedTraction).code);
    flagField(1, 1).set(r, flagValue(v.partnerAuto));
    flagField(1, 2).set(r, flagValue(v.master));
    flagField(1, 3).set(r, flagValue(v.syncro == kSyncroForced));
    const bool locoBlock = isLocoBlock(v.syncro);
    flagField(1, 4).set(r, flagValue(locoBlock));
    if (locoBlock) {
        // Identities sit 4 bytes apart, at 2, 6 and so on, over the bytes that hold commands in
        // the other branch.
        for (std::size_t i = 0; i < v.locos.size(); ++i) putLoco(r, static_cast<std::uint8_t>(2 + 4 * i), v.locos[i]);
    } else {
        putCommand(r, 2, v.masterCommands[0]);
        putCommand(r, 6, v.masterCommands[1]);
        putCommand(r, 10, v.slaveCommand);
        // The master hears the slave's answers, a slave the master's commands.
        flagField(15, 7).set(r, v.master ? v.slaveCommand.channel2 : v.masterCommands[0].channel2);
        if (!v.master) flagField(16, 0).set(r, v.masterCommands[1].channel2);
    }
    const CommandNumbers& n = v.numbers;
    Field{{14, 2, 0}}.set(r, static_cast<std::uint64_t>(n.current[0]));
    Field{{14, 5, 3}}.set(r, static_cast<std::uint64_t>(n.acknowledged[0]));
    Field{{15, 0, 0}, {14, 7, 6}}.set(r, static_cast<std::uint64_t>(n.current[1]));
    // What these bits mean depends on the master flag in byte 1: the acknowledged number on a
    // master, the received one on a slave.
    Field{{15, 3, 1}}.set(r, static_cast<std::uint64_t>(v.master ? n.acknowledged[1] : n.received[1]));
    Field{{15, 6, 4}}.set(r, static_cast<std::uint64_t>(n.received[0]));
    flagField(16, 1).set(r, flagValue(v.masterQueueLeft));
    flagField(16, 2).set(r, flagValue(v.slaveQueueLeft));
    Field{{16, 5, 3}}.set(r, static_cast<std::uint64_t>(v.partnerPneumo));
    Field{{16, 7, 6}}.set(r, static_cast<std::uint64_t>(v.partnerScheme));
    putCounts(r, v.sentCount, v.receivedCount);
    // Kilonewtons without the sign, which has its own bit: -250000 N gives 250 and a set flag.
    // Eleven bits reach 2047 kN.
    Field{{19, 2, 0}, {18, 7, 0}}.set(r, rounded(std::fabs(v.partnerForce) / kNewtonsPerKilonewton));
    flagField(19, 3).set(r, flagValue(v.partnerForce < 0.0));
    Field{{19, 5, 4}}.set(r, v.routeState);
    flagField(19, 6).set(r, flagValue(v.switchOffCause));
    flagField(19, 7).set(r, flagValue(v.routeEqual));
    byteField(20).set(r, rounded(v.correctionDeviation / kDeviationUnit));
    putDiagnostics(r, v.channels);
}

void buildCouplingState(RegRecord& r, const CouplingStateValues& v) {
    writeTextHeader(r, kindCode(CouplingState).code);
    const bool locoBlock = isLocoBlock(v.syncro);
    if (locoBlock) {
        // Bytes 10 to 12 belong to the partner's coordinate and speed here, so there is room for
        // two identities, at 2 and 6.
        for (std::size_t i = 0; i < v.locos.size(); ++i) putLoco(r, static_cast<std::uint8_t>(2 + 4 * i), v.locos[i]);
    } else {
        putCommand(r, 2, v.sent);
        putCommand(r, 6, v.received);
        flagField(15, 7).set(r, v.received.channel2);
    }
    // Seventeen bits in units of 10 m: 12340 m gives 1234, and the largest coordinate is 1310710
    // m.
    Field{{16, 0, 0}, {11, 7, 0}, {10, 7, 0}}.set(r, rounded(v.partnerX / kMetresPerUnit));
    // Eleven bits in units of 0.1 km/h: 20 m/s gives 720, and 204.7 km/h is the most.
    Field{{15, 6, 4}, {12, 7, 0}}.set(r, rounded(v.partnerV / kSpeedUnit));
    byteField(13).set(r, rounded(v.partnerLength / kMetresPerUnit));
    // Command numbers have four bits here, 0 to 15, against three in the distributed traction
    // record.
    Field{{14, 3, 0}}.set(r, static_cast<std::uint64_t>(v.numbers.current[0]));
    Field{{14, 7, 4}}.set(r, static_cast<std::uint64_t>(v.numbers.acknowledged[0]));
    Field{{15, 3, 0}}.set(r, static_cast<std::uint64_t>(v.numbers.received[0]));
    flagField(16, 1).set(r, flagValue(v.sentQueueLeft));
    flagField(16, 2).set(r, flagValue(v.receivedQueueLeft));
    Field{{16, 5, 3}}.set(r, static_cast<std::uint64_t>(v.partnerKkm));
    Field{{16, 7, 6}}.set(r, static_cast<std::uint64_t>(v.partnerMode));
    putCounts(r, v.sentCount, v.receivedCount);
    byteField(18).set(r, rounded(v.partnerForce / kForceUnit));
    // The light's code is that of the motion record.
    Field{{19, 2, 0}}.set(r, static_cast<std::uint64_t>(signalCode(v.partnerLight)));
    flagField(19, 7).set(r, flagValue(v.routeEqual));
    Field{{20, 5, 0}}.set(r, rounded(v.partnerBrakeStep / kForceUnit));
    putDiagnostics(r, v.channels);
    // `putDiagnostics` uses bits 0-4 of byte 29 and leaves the upper three for these flags.
    flagField(29, 5).set(r, flagValue(v.syncro == kSyncroForced));
    flagField(29, 6).set(r, flagValue(locoBlock));
    flagField(29, 7).set(r, flagValue(v.follows));
}

void buildRadioLink(RegRecord& r, const RadioLinkValues& v) {
    writeTextHeader(r, kindCode(CouplingRecord).code);
    Field{{3, 7, 0}, {2, 7, 0}}.set(r, v.addressWord);
    Field{{4, 3, 0}}.set(r, v.addressByte);
    Field{{4, 7, 4}}.set(r, kAddressMark);
    Field{{5, 4, 0}}.set(r, v.partnerSeries);
    Field{{10, 4, 0}}.set(r, static_cast<std::uint64_t>(v.protocolVersion));
    Field{{11, 5, 0}}.set(r, swrCode(v.swr));
    flagField(11, 6).set(r, flagValue(v.adaptive));
    flagField(11, 7).set(r, flagValue(v.channel1ModemOn));
    // The same 63 that `swrCode` gives for an unmeasured ratio, so both channels are read by one
    // rule.
    Field{{12, 5, 0}}.set(r, kSwrNotMeasured);  // channel 2 measures none
    flagField(12, 6).set(r, flagValue(v.channel2HasLink));
    flagField(12, 7).set(r, flagValue(v.channel2ModemOn));
    byteField(13).set(r, static_cast<std::uint64_t>(v.testResult));
}

}  // namespace recorder
