// The command ids and the state and synchronisation records against bytes worked out by hand from their layouts,
// and against samples of the partner's own frames.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kernel/util/cp1251.h"
#include "kernel/util/text.h"
#include "rt/messages/cmd_id.h"
#include "rt/messages/state_records.h"
#include "rt/messages/syncro_info.h"
#include "support/failure.h"

namespace {

using Body = std::array<std::uint8_t, rt::kMessageBodySize>;

constexpr double kAtm = 100000.0;  // Pa
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr double kmh(double v) {
    return v / 3.6;
}

std::string hex(const Body& body) {
    return util::hexText(body.data(), body.size());
}

Body bodyOf(const std::string& text) {
    Body body{};
    std::istringstream in(text);
    for (auto& byte : body) {
        unsigned value = 0;
        in >> std::hex >> value;
        byte = static_cast<std::uint8_t>(value);
    }
    return body;
}

template <class Record>
Body written(const Record& record, int version) {
    Body body{};
    util::bitstream stream{body.data(), body.size(), 0};
    record.write(stream, version);
    EXPECT_EQ(stream.position, 96u) << "a state message fills its body exactly";
    return body;
}

template <class Record>
Record readBack(const Body& body, int version, Record record = {}) {
    util::bitstream stream{const_cast<std::uint8_t*>(body.data()), static_cast<std::uint32_t>(body.size()), 0};
    record.read(stream, version);
    return record;
}

template <class T>
std::string printed(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

TEST(CommandIds, TheCatalogueNamesEveryCodeAndMarksTheTractionCommands) {
    EXPECT_EQ(rt::cmdName(144), "нет команды"_cp);
    EXPECT_EQ(rt::cmdName(131), "тяга сброс!"_cp);
    EXPECT_EQ(rt::cmdName(210), "синх сл.огр."_cp);
    EXPECT_EQ(rt::cmdName(7), "к7"_cp) << "outside the catalogue";
    EXPECT_EQ(rt::cmdName(231), "к231"_cp);
    for (int code = 0; code < 256; ++code) {
        const bool traction =
            code == 88 || code == 96 || code == 104 || code == 112 || code == 120 || (code >= 128 && code <= 131);
        EXPECT_EQ(rt::isTractionCmd(static_cast<std::uint8_t>(code)), traction) << "code " << code;
    }
    EXPECT_EQ(rt::loadKindName(1), "загр маршрута"_cp);
    EXPECT_EQ(rt::loadKindName(0), "неизвестная"_cp);
    EXPECT_EQ(rt::kNoCommand, rt::makeCmdId(0x90, 0, 0, 0));
    EXPECT_NE(rt::kNoCommand, rt::makeCmdId(0x90, 0, 0, 1));
}

TEST(CommandIds, ACommandPrintsItsNameInLatinLettersAndItsParameters) {
    EXPECT_EQ(printed(rt::makeCmdId(rt::Cmd::None, 45, 0, 7)), "RT Command Info cmd=net komandi params={45,0,7}");
}

TEST(CommandIds, EachEncodingScalesAndRoundsAsThePartnerReadsIt) {
    rt::CmdId id;
    ASSERT_TRUE(id.setPressure(3.04 * kAtm));
    EXPECT_EQ(id, rt::makeCmdId(0, 30, 0, 0));
    EXPECT_DOUBLE_EQ(id.pressure(), 300000.0);
    ASSERT_TRUE(id.setPressure(26 * kAtm));
    EXPECT_EQ(id.bytes[1], 255) << "at most 255";

    // -49.3 kN + 0.5 is -48.8, toward zero -48; 10 m/s is 36 km/h.
    id = rt::makeCmdId(rt::Cmd::TractionForce);
    ASSERT_TRUE(id.setForce(-49300.0, 10.0));
    EXPECT_EQ(id, rt::makeCmdId(0x80, 0xD0, 0xFF, 0x24));
    EXPECT_DOUBLE_EQ(id.force(), -48000.0);
    EXPECT_DOUBLE_EQ(id.forceSpeed() * 3.6, 36.0);
    ASSERT_TRUE(id.setForce(100000.0, 10.0));
    EXPECT_EQ(id, rt::makeCmdId(0x80, 0x64, 0x00, 0x24));
    ASSERT_TRUE(id.setForce(40e6, kmh(300)));
    EXPECT_EQ(id, rt::makeCmdId(0x80, 0xFF, 0x7F, 0xFF)) << "32767 kN and 255 km/h at most";

    ASSERT_TRUE(id.setVelocityAccel(kmh(60.0), 0.51));
    EXPECT_EQ(id.value16(), 6000);
    EXPECT_EQ(id.bytes[3], 91) << "0.51 m/s² is 1.836 km/h per second: 91.8 steps of 0.02, truncated";
    EXPECT_NEAR(id.velocity() * 3.6, 60.0, 1e-9);
    ASSERT_TRUE(id.setVelocityAccel(kmh(-1.0), -0.51));
    EXPECT_NEAR(id.velocity() * 3.6, -0.99, 1e-9) << "velocity is a signed field: -99.5 toward zero";
    EXPECT_NEAR(id.acceleration(), -91 * 0.02 / 3.6, 1e-12);
    ASSERT_TRUE(id.setVelocity(kmh(400.0)));
    EXPECT_EQ(id.value16(), 40000);
    EXPECT_LT(id.velocity(), 0.0) << "written unsigned, read signed: the usable range ends at 327.67 km/h";

    id = rt::makeCmdId(rt::Cmd::TractionRollUp);
    ASSERT_TRUE(id.setSpeedDistance(kmh(60.0), 1230.0));
    EXPECT_EQ(id, rt::makeCmdId(130, 60, 25, 0)) << "24.6 steps of 50 m round to 25";
    EXPECT_DOUBLE_EQ(id.distance(), 1250.0);
    EXPECT_NEAR(id.speed() * 3.6, 60.0, 1e-9);
}

TEST(CommandIds, ValuesBelowZeroDoNotWrapInUnsignedFields) {
    rt::CmdId id;
    ASSERT_TRUE(id.setPressure(-0.2 * kAtm));
    EXPECT_EQ(id.bytes[1], 0);
    ASSERT_TRUE(id.setForce(50000.0, kmh(-2.0)));
    EXPECT_EQ(id.bytes[3], 0) << "the speed of a force command";
    ASSERT_TRUE(id.setSpeedDistance(kmh(-2.0), -120.0));
    EXPECT_EQ(id, rt::makeCmdId(0, 0, 0, 0));
    ASSERT_TRUE(id.setCoordinate(-100.0, 9));
    EXPECT_EQ(id, rt::makeCmdId(0, 0, 0, 9));
    // Above the field the low bits go, as the partner has always read them.
    ASSERT_TRUE(id.setSpeedDistance(kmh(300.0), 65536 * 50.0 + 100.0));
    EXPECT_EQ(id, rt::makeCmdId(0, 44, 2, 0));
}

TEST(CommandIds, ANonFiniteArgumentIsRefusedAndChangesNothing) {
    const rt::CmdId before = rt::makeCmdId(rt::Cmd::TractionForce, 1, 2, 3);
    for (const double bad : {kNaN, kInf, -kInf}) {
        rt::CmdId id = before;
        EXPECT_FALSE(id.setForce(bad, 10.0));
        EXPECT_FALSE(id.setForce(100000.0, bad));
        EXPECT_FALSE(id.setPressure(bad));
        EXPECT_FALSE(id.setVelocity(bad));
        EXPECT_FALSE(id.setVelocityAccel(10.0, bad));
        EXPECT_FALSE(id.setVelocityAccel(bad, 0.0));
        EXPECT_FALSE(id.setSpeedDistance(bad, 0.0));
        EXPECT_FALSE(id.setSpeedDistance(10.0, bad));
        EXPECT_FALSE(id.setCoordinate(bad, 0));
        EXPECT_EQ(id, before) << bad;
    }
}

TEST(CommandIds, TheTwentyFourAndSixteenBitFormsAreLittleEndian) {
    rt::CmdId id = rt::makeCmdId(217, 9, 9, 9);
    rt::setBytes24(id, 0x12345678);
    EXPECT_EQ(id, rt::makeCmdId(217, 0x78, 0x56, 0x34));
    EXPECT_EQ(rt::getBytes24(id), 0x345678u);
    EXPECT_EQ(id.value24(), 0x345678u);
    id.setValue16(0xBEEF);
    EXPECT_EQ(id, rt::makeCmdId(217, 0xEF, 0xBE, 0));
    ASSERT_TRUE(id.setCoordinate(123456.0, 7));
    EXPECT_DOUBLE_EQ(id.coordinate(), 123450.0);
    EXPECT_EQ(id.tag(), 7);
}

rt::CRTMasterState sampleMaster() {
    rt::CRTMasterState state;
    state.main.a = true;
    state.cmd[0] = rt::makeCmdId(0x08, 0x2D, 0, 0);
    state.r[0] = 1;
    state.light = sensors::alsn::Green;
    state.vlim = kmh(60.0);
    state.tb.scheme = 0;
    return state;
}

TEST(StateMessages, TheMastersStateTravelsInTheLayoutOfEachGeneration) {
    rt::CRTMasterState state = sampleMaster();
    EXPECT_EQ(hex(written(state, 10)), "02 08 2D 00 00 01 84 3C 90 00 00 00 ");
    state.cmd[0] = rt::makeCmdId(0x80, 0xC8, 0x00, 0x28);  // 200 kN at 40 km/h
    EXPECT_EQ(hex(written(state, 10)), "02 80 C8 00 28 01 84 3C 90 00 00 00 ");
    EXPECT_EQ(hex(written(state, 7)), "02 80 C8 00 28 01 04 00 00 40 3C 00 ");

    // The split fields of the newer layout: counter 6 of slot 2 and the light code 13 straddle the bytes.
    state.r = {5, 6};
    state.a = 7;
    state.light = static_cast<sensors::alsn::Light>(13);
    state.cmd[1] = rt::makeCmdId(0x10, 0x32, 0, 0);
    const rt::CRTMasterState back = readBack<rt::CRTMasterState>(written(state, 10), 10);
    EXPECT_EQ(back.r, state.r);
    EXPECT_EQ(back.a, 7u);
    EXPECT_EQ(back.light, state.light);
    EXPECT_EQ(back.cmd, state.cmd);
    EXPECT_TRUE(back.main.a);
    EXPECT_EQ(back.tb.pneumo.state, condevs::PneumoBrkState::Running);
    EXPECT_NEAR(back.vlim * 3.6, 60.0, 1e-9);
}

TEST(StateMessages, AFieldThatAGenerationDoesNotCarryKeepsItsValueOnReading) {
    rt::CRTMasterState sent = sampleMaster();
    sent.manual = true;
    sent.tb.tractn = -312700.0;
    sent.cmd[1] = rt::makeCmdId(0x10, 1, 2, 3);
    sent.main.circ = true;

    rt::CRTMasterState kept;
    kept.cmd[1] = rt::makeCmdId(0x77, 0, 0, 0);
    const rt::CRTMasterState old = readBack(written(sent, 7), 7, kept);
    EXPECT_TRUE(old.manual);
    EXPECT_TRUE(old.main.circ);
    EXPECT_DOUBLE_EQ(old.tb.tractn, -312000.0) << "312 kN with the sign";
    EXPECT_EQ(old.cmd[1], kept.cmd[1]) << "one command slot below version 8";

    kept.manual = false;
    kept.tb.tractn = 5000.0;
    const rt::CRTMasterState newer = readBack(written(sent, 10), 10, kept);
    EXPECT_FALSE(newer.manual) << "not carried from version 8 on";
    EXPECT_FALSE(newer.main.circ);
    EXPECT_DOUBLE_EQ(newer.tb.tractn, 5000.0) << "the force travels in a message of its own";
    EXPECT_EQ(newer.cmd[1], sent.cmd[1]);
}

TEST(StateMessages, TheSlavesStateCarriesItsPressuresInTenthsOfAnAtmosphere) {
    rt::CRTSlaveState state;
    state.Pers = 5.0 * kAtm;
    state.Plin = 5.0 * kAtm;
    state.tb.scheme = 0;
    EXPECT_EQ(hex(written(state, 10)), "00 90 00 00 00 00 04 00 00 00 32 32 ") << "passive";
    state.main.a = true;
    EXPECT_EQ(hex(written(state, 10)).substr(0, 6), "02 90 ") << "driving";

    state.Pers = 5.04 * kAtm;
    state.Plin = 13.0 * kAtm;
    state.pcyl = true;
    state.cause = 21;
    state.r = 3;
    state.a = {6, 5};
    state.cmd = rt::makeCmdId(0x10, 0x32, 0, 0);
    state.tb.tractn = -312700.0;
    const rt::CRTSlaveState back = readBack<rt::CRTSlaveState>(written(state, 10), 10);
    EXPECT_DOUBLE_EQ(back.Pers, 500000.0);
    EXPECT_DOUBLE_EQ(back.Plin, (130 & 127) * 10000.0) << "13 atm keeps the low 7 bits of 130";
    EXPECT_TRUE(back.pcyl);
    EXPECT_EQ(back.cause, 21u);
    EXPECT_EQ(back.r, 3u);
    EXPECT_EQ(back.a, state.a);
    EXPECT_EQ(back.cmd, state.cmd);
    EXPECT_DOUBLE_EQ(back.tb.tractn, -312000.0);

    rt::CRTSlaveState kept;
    kept.pcyl = true;
    kept.a[1] = 4;
    state.pcyl = false;
    const rt::CRTSlaveState old = readBack(written(state, 7), 7, kept);
    EXPECT_TRUE(old.pcyl) << "not carried below version 8";
    EXPECT_EQ(old.a[1], 4u);
    EXPECT_EQ(old.cause, 21u);
    EXPECT_EQ(old.r, 3u);
}

TEST(StateMessages, NonFiniteAndNegativeValuesTravelAsZero) {
    rt::CRTSlaveState slave;
    slave.Plin = -0.2 * kAtm;
    slave.Pers = kNaN;
    slave.tb.tractn = kNaN;
    const rt::CRTSlaveState back = readBack<rt::CRTSlaveState>(written(slave, 10), 10);
    EXPECT_DOUBLE_EQ(back.Plin, 0.0) << "not 12.7 atm";
    EXPECT_DOUBLE_EQ(back.Pers, 0.0);
    EXPECT_DOUBLE_EQ(back.tb.tractn, 0.0);
    slave.tb.tractn = -kInf;
    EXPECT_DOUBLE_EQ(readBack<rt::CRTSlaveState>(written(slave, 7), 7).tb.tractn, 0.0);

    rt::CRTMasterState master;
    for (const double vlim : {kNaN, kInf, kmh(-2.0)}) {
        master.vlim = vlim;
        EXPECT_DOUBLE_EQ(readBack<rt::CRTMasterState>(written(master, 10), 10).vlim, 0.0) << vlim;
    }
    master.vlim = kmh(300.0);
    EXPECT_NEAR(readBack<rt::CRTMasterState>(written(master, 10), 10).vlim * 3.6, 44.0, 1e-9) << "low 8 bits";
}

TEST(StateMessages, AShortBodyIsRefusedByTheBitStream) {
    std::array<std::uint8_t, 11> shortBody{};
    util::bitstream stream{shortBody.data(), shortBody.size(), 0};
    rt::CRTSlaveState state;
    EXPECT_EQ(kelvo::test::failureText([&] { state.read(stream, 10); }), "length!");
}

TEST(StateMessages, TheLogLinesShowEveryField) {
    rt::CRTSlaveState slave;
    slave.Pers = 5.0 * kAtm;
    slave.Plin = 4.8 * kAtm;
    slave.a = {2, 3};
    slave.r = 1;
    slave.main.wslp = true;
    slave.tb.tractn = -49000.0;
    EXPECT_EQ(printed(slave),
              "StoM Main states info a=0 emcy=0 pst=0 brk=0 circ=0 trac=0 wslp=1 Traction/braking Info pneumo=4 "
              "tractn=-49 RT Command Info cmd=net komandi params={0,0,0} (r:1) a:2,3 Pur= 5.0 Ptm= 4.8");
    const std::string master = printed(sampleMaster());
    EXPECT_NE(master.find(" v=60.0 RT Command Info"), std::string::npos) << master;
    EXPECT_NE(master.find(" (r:1) RT Command Info cmd=net komandi params={0,0,0} (r:0) a:0"), std::string::npos)
        << master;
    EXPECT_EQ(master.rfind("MtoS Main states info a=1 ", 0), 0u) << master;
}

rt::CRTSyncroInfo syncroOf(const std::string& bytes) {
    Body body = bodyOf(bytes);
    util::bitstream stream{body.data(), body.size(), 0};
    rt::CRTSyncroInfo info;
    info.read(stream);
    return info;
}

Body syncroBody(const rt::CRTSyncroInfo& info) {
    Body body{};
    util::bitstream stream{body.data(), body.size(), 0};
    info.write(stream);
    EXPECT_EQ(stream.position, info.cmd == rt::CRTSyncroInfo::Confirms ? 89u : 59u);
    return body;
}

TEST(SyncroRecord, ThePartnersSamplesDecodeAndEncodeAgainByteForByte) {
    const std::string plain = "00 00 E5 00 08 00 14 00 00 00 00 00";
    const rt::CRTSyncroInfo slave = syncroOf(plain);
    EXPECT_EQ(slave.ident.seriesCode, 5);
    EXPECT_EQ(slave.ident.locoType, 0);
    EXPECT_EQ(slave.ident.locoNumber, 2);
    EXPECT_EQ(slave.ident.sectionNumber, 1);
    EXPECT_EQ(slave.ver, 10);
    EXPECT_EQ(slave.cmd, rt::CRTSyncroInfo::NoConfirmation);
    EXPECT_EQ(hex(syncroBody(slave)), plain + " ");

    const std::string confirming = "00 00 E5 DE 28 83 14 29 DE 94 81 00";
    const rt::CRTSyncroInfo answer = syncroOf(confirming);
    EXPECT_EQ(answer.ident.locoType, 222);
    EXPECT_EQ(answer.ident.locoNumber, 202);
    EXPECT_EQ(answer.ident.sectionNumber, 2);
    EXPECT_EQ(answer.cmd, rt::CRTSyncroInfo::Confirms);
    EXPECT_EQ(answer.confirmed.seriesCode, 5);
    EXPECT_EQ(answer.confirmed.locoType, 222);
    EXPECT_EQ(answer.confirmed.locoNumber, 101);
    EXPECT_EQ(answer.confirmed.sectionNumber, 1) << "confirmed sections as sent";
    EXPECT_EQ(hex(syncroBody(answer)), confirming + " ");
}

TEST(SyncroRecord, ThreeSectionsTravelAsTwoAndTheConfirmationIsReadOnlyWhenThere) {
    rt::CRTSyncroInfo info;
    info.emcy = true;
    info.ident = {5, 12, 345, 3};
    info.ver = 10;
    info.type = 1;
    const Body body = syncroBody(info);
    EXPECT_EQ((body[5] >> 7) | ((body[6] & 1) << 1), 2) << "bits 47-48";
    rt::CRTSyncroInfo back;
    back.confirmed = {7, 7, 7, 7};
    Body copy = body;
    util::bitstream stream{copy.data(), copy.size(), 0};
    back.read(stream);
    EXPECT_TRUE(back.emcy);
    EXPECT_EQ(back.ident.sectionNumber, 3);
    EXPECT_EQ(back.type, 1);
    EXPECT_EQ(back.confirmed.locoNumber, 7) << "not read without a confirmation";
    EXPECT_EQ(printed(back).rfind("Syncronization Info emcy=1 pst=0 ", 0), 0u);
    EXPECT_NE(printed(back).find(" type=1 ver=10 cmd=нет"_cp), std::string::npos);
}

// A confirmation is the partner's copy of the own identity as it arrived, sent back: it must compare equal with the
// own identity in wire form also where the fields cut it (number 9000 needs 14 bits, section 4 three).
TEST(SyncroRecord, AConfirmationComesBackInTheWireFormOfTheOwnIdentity) {
    const LocoIdent cases[] = {{5, 12, 9000, 2}, {5, 12, 345, 4}, {5, 1500, 12345, 0}, {37, 2, 2, 1}, {5, 3, 4, 5}};
    for (const LocoIdent& own : cases) {
        rt::CRTSyncroInfo sent;
        sent.ident = own;
        sent.ver = 10;
        Body body = syncroBody(sent);
        util::bitstream in{body.data(), body.size(), 0};
        rt::CRTSyncroInfo heard;
        heard.read(in);

        rt::CRTSyncroInfo confirmation;
        confirmation.cmd = rt::CRTSyncroInfo::Confirms;
        confirmation.confirmed = heard.ident;
        Body answer = syncroBody(confirmation);
        util::bitstream back{answer.data(), answer.size(), 0};
        rt::CRTSyncroInfo received;
        received.read(back);

        const LocoIdent wire = rt::wireIdentity(own);
        EXPECT_EQ(received.confirmed.seriesCode, wire.seriesCode) << own.locoNumber;
        EXPECT_EQ(received.confirmed.locoType, wire.locoType) << own.locoNumber;
        EXPECT_EQ(received.confirmed.locoNumber, wire.locoNumber) << own.locoNumber;
        EXPECT_EQ(received.confirmed.sectionNumber, wire.sectionNumber) << own.sectionNumber;
    }
    EXPECT_EQ(rt::confirmName(1), "подтв"_cp);
    EXPECT_EQ(rt::confirmName(5), "неизвестная"_cp);
}

}  // namespace
