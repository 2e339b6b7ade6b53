// The SUTP unit link against the rig's most-160-8 modem and the SUTP unit behind it, on a simulated serial line: the
// frames, the exchange and its classification of what arrives, the start and status cycle, the commands and their
// steps, the lost command, the status bytes and texts, the channel change, the trip record, and the unit's start and
// switch-off.
#include "drivers/sutp/otherbhv.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "drivers/bhv/bhv_config.h"
#include "drivers/bhv/bhv_kkm_braking.h"
#include "drivers/bhv/tail_unit.h"
#include "drivers/radio_modem/modem_settings.h"
#include "drivers/radio_modem/most_modem.h"
#include "facades/drivers.h"
#include "kernel/process/task.h"
#include "kernel/serial/com_port.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/time/calendar.h"
#include "kernel/util/cp1251.h"
#include "platform/simulation.h"
#include "rig/most_modem.h"
#include "rig/sutp_unit.h"

namespace driver::bhv::test {
namespace {

using rig::Bytes;
using Answer = std::array<std::uint8_t, 3>;

// SetUp joins these two ports into one simulated line: the driver opens the first, the rig's modem
// the second.
constexpr int kSystemPort = 5;
constexpr int kRigPort = 6;
constexpr int kAddress = 7;
constexpr double kModemSetUp = 0.5;  // s: the driver's first query and set-up of the modem

TEST(SutpFrames, ChecksumNamesRequestsAndTimeWord) {
    // The sum is the frame's bytes plus 2: 1 + 7 + 9 + 2 = 19 = 0x13. Byte 7, where a frame
    // carries its checksum, is zero in both inputs.
    EXPECT_EQ(otherbhv::checksum({0x01, 0x00, 0x07, 0x09, 0x00, 0x00, 0x00, 0x00}), 0x13);
    // 1 + 4 x 255 + 45 + 3 + 2 = 1071: the carries go.
    EXPECT_EQ(otherbhv::checksum({0x01, 0xFF, 0xFF, 0x2D, 0xFF, 0xFF, 0x03, 0x00}), 1071 % 256);

    EXPECT_EQ(otherbhv::messageName(9), "GET_STATUS");
    EXPECT_EQ(otherbhv::messageName(61), "A_EXEC_REL");
    EXPECT_EQ(otherbhv::messageName(222), "ANS_ERROR");
    // A type with no name of its own is shown as its character; the counter "[Л]A" in a later test
    // rests on this.
    EXPECT_EQ(otherbhv::messageName(0x41), "A");

    // All 256 types are tried, since the exchange sorts what it receives by this answer: a request
    // sent to the unit's own address counts as an external command, not as a reply.
    const std::vector<int> requests = {1, 3, 5, 7, 9, 11, 32, 44, 45};
    for (int type = 0; type < 256; ++type)
        EXPECT_EQ(otherbhv::isRequest(static_cast<std::uint8_t>(type)),
                  std::find(requests.begin(), requests.end(), type) != requests.end())
            << type;

    // Day 31, 23:59:59.999: 31 << 19 | 23 << 14 | 59 << 8 | 59 << 2 | 3.
    EXPECT_EQ(otherbhv::timeWord(31, 23, 59, 59, 999), 0xFDFBEFu);
    // The two lowest bits count quarters of a second, truncated: 249 ms gives 0 and 250 ms gives
    // 1. The day starts at bit 19.
    EXPECT_EQ(otherbhv::timeWord(1, 0, 0, 0, 249), 1u << 19);
    EXPECT_EQ(otherbhv::timeWord(1, 0, 0, 0, 250), (1u << 19) | 1u);
}

// Tests use the unit in one of two ways. startWithAddress() runs its process, which polls and
// takes posted requests by itself; bench() builds it without a process, so the frames on the line
// come from the calls the test makes and can be counted exactly.
class SutpLink : public TailUnitFixture {
protected:
    void SetUp() override {
        TailUnitFixture::SetUp();
        // The counters are shared by the process, and the tests compare them with exact numbers.
        bhvStatistics().reset();
        loco.runningPositionAllowed.store(false);  // the running position only where a test asks for it
        // The ports are joined and the driver's modem settings made before the rig's modem
        // switches on and before a test creates the unit.
        platform::sim::connectPorts(kSystemPort, kRigPort);
        configureModem(os::SerialDevice, kSystemPort, 1);
        modem.switchOn();
    }
    // The rig's modem goes off last, so the base's teardown still has a modem at the other end of
    // the line.
    void TearDown() override {
        TailUnitFixture::TearDown();
        modem.switchOff();
    }

    /// The unit as the configuration starts it, with its address posted.
    BhvDevice::Pointer startWithAddress(int address = kAddress) {
        // The start may leave no unit, as with a port that cannot open. The pointer returned is
        // then null, and a test that needs the unit has to check it.
        startSutpBhv();
        BhvDevice::Pointer device = BhvDevice::instance();
        if (device) device->requestAddress(address);
        return device;
    }
    /// A unit whose process does not run, with its modem set up and its address: the test runs its exchanges.
    std::unique_ptr<otherbhv> bench() {
        auto device = std::make_unique<otherbhv>(createModem(CMostModem::kTypeCode, 0));
        // The modem needs this time before the first exchange. The address is then set directly,
        // since no process runs here to take up a posted one.
        os::delay(kModemSetUp);
        device->setAddress(kAddress);
        return device;
    }
    /// The unit's status bytes with a fixed brake-line pressure (Pa) and nothing else.
    static Answer statusAt(double pressure) {
        // 480000 Pa is 480 units, 0x01E0, so the bytes are 0x01, 0xE0, 0. Values over 1023 units
        // would spill into the bits of the first byte that report the valve.
        const int units = static_cast<int>(pressure / 1000.0);
        return {static_cast<std::uint8_t>(units >> 8), static_cast<std::uint8_t>(units & 0xFF), 0};
    }
    static std::int32_t counter(std::string_view group, std::string_view name) {
        return bhvStatistics().get(group, name);
    }
    /// The requests of a type that the unit heard.
    std::vector<rig::SutpUnit::Heard> heardOfType(std::uint8_t type) const {
        std::vector<rig::SutpUnit::Heard> found;
        for (const auto& h : unit.heard())
            if (h.frame[3] == type) found.push_back(h);
        return found;
    }
    template <class Condition>
    static bool waitFor(Condition condition, double limit) {
        for (const double end = os::time() + limit; os::time() < end; os::delay(0.05))
            if (condition()) return true;
        // One last look after the limit, so that a condition met during the final delay still
        // counts.
        return condition();
    }

    // The unit is built on the modem, so the modem is declared first and destroyed last.
    rig::MostModem modem{rig::MostModem::Serial{kRigPort}};
    rig::SutpUnit unit{modem, kAddress};
};

TEST_F(SutpLink, AnAddressStartsTheFullStatusThenTheVersionsThenOneStatusASecond) {
    // The number comes back as bytes 5 and 6 of the first frame, 0x12 and 0x34.
    kernel::setLocoNumber(0x1234);
    unit.setChargePressure(490000.0);
    unit.setBand(0);
    kelvo::test::LogCapture capture;
    const BhvDevice::Pointer device = startWithAddress();
    ASSERT_TRUE(device);
    // With the four lines below this makes 16 s: room for the five start frames, the pause among
    // them and at least ten statuses at one a second.
    os::delay(12.0);
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i) {
        lines.push_back(device->getStatusLine());
        os::delay(1.0);
    }

    const std::vector<rig::SutpUnit::Heard> heard = unit.heard();
    ASSERT_GE(heard.size(), 15u);
    std::vector<std::pair<int, int>> typeAndParameter;
    for (std::size_t i = 0; i < 5; ++i) typeAndParameter.emplace_back(heard[i].frame[3], heard[i].frame[4]);
    // The parameter of the first frame depends on the date, so here it is compared with itself;
    // its value is checked below.
    EXPECT_EQ(typeAndParameter,
              (std::vector<std::pair<int, int>>{{11, typeAndParameter[0].second}, {3, 1}, {3, 2}, {1, 2}, {3, 0}}));
    int year = 0, month = 0, day = 0;
    os::dayNumberToDate(os::currentDateTime().day, year, month, day);
    // The high nibble is the year counted from 2005 modulo 16, the low nibble the month: January
    // 2015 would give 10 * 16 + 1 = 161.
    EXPECT_EQ(heard[0].frame[4], (year - 2005) % 16 * 16 + month);
    EXPECT_EQ(heard[0].frame[5], 0x12);
    EXPECT_EQ(heard[0].frame[6], 0x34);
    EXPECT_GE(heard[4].time - heard[3].time, 1.0) << "a pause before the voltages";

    // Then one status a second: four short ones (with the time word) to one full one.
    std::vector<int> statuses;
    for (std::size_t i = 5; i < heard.size(); ++i) {
        statuses.push_back(heard[i].frame[3]);
        // The first status follows a start frame, so its distance from the one before is not a
        // period of the cycle.
        if (i > 5) {
            EXPECT_NEAR(heard[i].time - heard[i - 1].time, 1.0, 0.05) << i;
        }
    }
    ASSERT_GE(statuses.size(), 10u);
    EXPECT_EQ(std::vector<int>(statuses.begin(), statuses.begin() + 10),
              (std::vector<int>{9, 9, 9, 9, 11, 9, 9, 9, 9, 11}));

    EXPECT_EQ(linesWith(capture, "BHV Version from 11.01.2015").size(), 1u);
    EXPECT_EQ(linesWith(capture, "BHV Version 11").size(), 1u);
    EXPECT_EQ(linesWith(capture, "BHV Modem version 14").size(), 1u);
    EXPECT_EQ(linesWith(capture, "[warn] Starting SUTP BHV").size(), 1u);

    // 0x01, 0xEA: 490 hundredths of an atmosphere.
    EXPECT_DOUBLE_EQ(device->getPressure(), 490000.0);
    ASSERT_GE(lines.size(), 4u);
    for (const std::string& line : lines) {
        // The last character is cut off because it alternates from one second to the next; the
        // lines were taken 1 s apart so that neighbours differ.
        EXPECT_EQ(line.substr(0, line.size() - 1), std::string("Работает 4.9 "_cp));
        EXPECT_TRUE(line.back() == ':' || line.back() == '.') << line;
    }
    EXPECT_TRUE(std::adjacent_find(lines.begin(), lines.end()) == lines.end()) << "the mark blinks";
    EXPECT_EQ(device->kindName(), std::string("СУТП"_cp));
}

TEST_F(SutpLink, ForeignDamagedAndUnexpectedFramesAreCountedAndTheWaitGoesOn) {
    const auto device = bench();
    kelvo::test::LogCapture capture;
    Bytes damaged = rig::SutpUnit::frame(kAddress, 12, 0, 0, 0);
    // A single flipped bit in the checksum byte makes this frame fail the sum and nothing else.
    damaged[7] ^= 0x01;
    Bytes otherSystem = rig::SutpUnit::frame(kAddress, 12, 0, 0, 0);
    // The first byte goes up by one and the checksum with it. The sum still holds, so the frame is
    // turned away for its system byte and not as a damaged one.
    otherSystem[0] = 2;
    ++otherSystem[7];
    // The true answer comes after 0.3 s, well inside the 0.9 s wait, and behind the six frames
    // queued below.
    unit.setReplyDelay(0.3);
    // In order: an answer and a request of another unit, a request to this unit's own address, a
    // bad sum, a foreign system byte, and an unknown type. None may end the wait or be taken for
    // the answer.
    unit.sendBeforeNextAnswer({rig::SutpUnit::frame(0x0102, 12, 0, 0, 0), rig::SutpUnit::frame(0x0102, 9, 0, 0, 0),
                               rig::SutpUnit::frame(kAddress, 9, 0, 0, 0), damaged, otherSystem,
                               rig::SutpUnit::frame(kAddress, 0x41, 0, 0, 0)});
    Answer answer{};
    EXPECT_TRUE(device->exchange(otherbhv::GetFullStatus, 0, 0, 0, otherbhv::FullStatus, 0.9, &answer));

    // 0x0102 is 258, written in decimal and filled up to four digits. The foreign answer and the
    // foreign request go to separate counters.
    EXPECT_EQ(counter("otherbhv", "[Х] 0258"_cp), 1);
    EXPECT_EQ(counter("otherbhv", "[Л] 0258"_cp), 1);
    EXPECT_EQ(counter("packets", "[Д]ANS_STATUSN"_cp), 1);
    EXPECT_EQ(counter("packets", "[Д]GET_STATUS"_cp), 1);
    EXPECT_EQ(counter("errors", "!Внеш. команды"_cp), 1);
    EXPECT_EQ(counter("packets", "[!]GET_STATUS"), 1);
    EXPECT_EQ(counter("errors", "Ош. к/с"_cp), 1);
    EXPECT_EQ(counter("errors", "Ош. типа с."_cp), 1);
    EXPECT_EQ(counter("errors", "Др. отв."_cp), 1);
    EXPECT_EQ(counter("packets", "[Л]A"_cp), 1);
    EXPECT_EQ(counter("general", "Передано"_cp), 1);
    EXPECT_EQ(counter("packets", "[И]GET_STATUSN"_cp), 1);
    EXPECT_EQ(counter("general", "Принято"_cp), 1);
    EXPECT_EQ(counter("packets", "[В]ANS_STATUSN"_cp), 1);
    EXPECT_EQ(linesWith(capture, "[warn] Received: external command").size(), 1u);
    EXPECT_EQ(linesWith(capture, "Received: bad sum").size(), 1u);
    EXPECT_EQ(linesWith(capture, "Received: bad sys addr").size(), 1u);
    EXPECT_EQ(linesWith(capture, "Received: other address").size(), 2u);

    // Foreign traffic shows in the next record once.
    std::array<std::uint8_t, 27> record{};
    device->fillRecord(record);
    EXPECT_EQ(record[2] & 0x40, 0x40) << "another address";
    EXPECT_EQ(record[6] & 0x60, 0x60) << "an unexpected answer and an external command";
    // The buffer is cleared by hand because fillRecord leaves bits that are not its own as it
    // finds them; old bits would otherwise look like a latch that did not clear.
    record.fill(0);
    device->fillRecord(record);
    EXPECT_EQ(record[2] & 0x40, 0);
    EXPECT_EQ(record[6] & 0x60, 0);

    // An answer after the time-out is no answer; the next exchange takes it out first as one without a request.
    unit.setReplyDelay(1.2);
    const double sent = os::time();
    EXPECT_FALSE(device->exchange(otherbhv::GetStatus, 0, 0, 0, otherbhv::Status, 0.9));
    EXPECT_NEAR(os::time() - sent, 0.9, 0.01);
    EXPECT_EQ(linesWith(capture, "Rsp timeout").size(), 1u);
    os::delay(0.5);
    unit.setReplyDelay(0.1);
    EXPECT_TRUE(device->exchange(otherbhv::GetStatus, 0, 0, 0, otherbhv::Status, 0.9));
    EXPECT_EQ(counter("errors", "Без запр."_cp), 1);
    EXPECT_EQ(counter("packets", "[Б]ANS_STATUS"_cp), 1);
}

TEST_F(SutpLink, WithoutAnAddressTheFramesGoToFFFFAndNothingMatches) {
    const auto device = bench();
    device->setAddress(BhvDevice::kNoAddress);
    // A unit numbered 65535 hears those frames and answers them: its answer is still another unit's.
    rig::SutpUnit unit65535{modem, 0xFFFF};
    const std::int32_t received = counter("general", "Принято"_cp);
    // Drops the traffic of the modem's set-up, so that the one packet counted below is the one
    // this exchange sends.
    modem.forget();
    EXPECT_FALSE(device->exchange(otherbhv::GetStatus, 0, 0, 0, otherbhv::Status, 0.9));
    const std::vector<Bytes> packets = modem.packets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0][1], 0xFF);
    EXPECT_EQ(packets[0][2], 0xFF);
    EXPECT_EQ(unit65535.heard().size(), 1u);
    EXPECT_EQ(counter("otherbhv", "[Х] 65535"_cp), 1);
    EXPECT_EQ(counter("general", "Принято"_cp), received);
}

TEST_F(SutpLink, CommandsCarryTheirStepAndCodes) {
    unit.setStatusOverride(statusAt(480000.0));
    const auto device = bench();
    // A status must come before the first command: the reference that the brake step is measured
    // from is the pressure it reports.
    ASSERT_EQ(device->requestStatus().first, BhvExchangeResult::Answered);
    ASSERT_DOUBLE_EQ(device->brakeReference(), 480000.0) << "released: the reported pressure";
    // The lower end is the reference less the largest step a byte can hold: 480 - 255 = 225 units
    // of 1000 Pa.
    EXPECT_EQ(device->getBrakePressureRange(), (std::pair{225000.0, 480000.0}));

    struct Case {
        int kind;
        double target;
        Bytes frame;
    };
    // The service step is 480 - 425 = 55 units. Emergency braking and release have no step and
    // carry 0xFF in its place; the last parameter is the code of the command.
    for (const Case& c : {Case{ServiceBraking, 425000.0, rig::SutpUnit::frame(kAddress, 32, 55, 0xFF, 7)},
                          Case{EmergencyBraking, 0.0, rig::SutpUnit::frame(kAddress, 44, 0xFF, 0xFF, 9)},
                          Case{Release, 0.0, rig::SutpUnit::frame(kAddress, 45, 0xFF, 0xFF, 3)}}) {
        unit.forget();
        EXPECT_EQ(device->brakeCommand(c.kind, c.target).first, BhvExchangeResult::Answered) << c.kind;
        ASSERT_EQ(unit.heard().size(), 1u);
        EXPECT_EQ(unit.heard()[0].frame, c.frame) << c.kind;
    }
    // The running position goes out under the same type as a release, 45, and differs in its last
    // code: 1 instead of 3.
    unit.forget();
    EXPECT_TRUE(device->setPoezdnoe());
    ASSERT_EQ(unit.heard().size(), 1u);
    EXPECT_EQ(unit.heard()[0].frame, rig::SutpUnit::frame(kAddress, 45, 0xFF, 0xFF, 1));
    EXPECT_EQ(counter("events", "Поездное"_cp), 1);
    EXPECT_EQ(device->brakeCommand(5, 0.0), (BhvExchangeResult{3, 3})) << "no such command";
}

TEST_F(SutpLink, TheBrakeStepIsTruncatedAndKeptWithinItsByte) {
    struct Case {
        bool fixedCharge;
        double reported;  ///< Pa
        double target;    ///< Pa
        int step;
    };
    const auto device = bench();
    // With the fixed charge the reference is 500 units whatever is reported, so 450 gives 50.
    // Otherwise 480 - 478.5 = 1.5 is cut to 1. Steps outside the byte stop at its ends: 500 - 200
    // = 300 becomes 255, and 500 - 520 = -20 becomes 0.
    for (const Case& c :
         {Case{true, 480000.0, 450000.0, 50}, Case{false, 480000.0, 480000.0, 0}, Case{false, 480000.0, 225000.0, 255},
          Case{false, 480000.0, 478500.0, 1}, Case{true, 480000.0, 200000.0, 255}, Case{true, 530000.0, 520000.0, 0}}) {
        setFixedChargePressure(c.fixedCharge);
        unit.setStatusOverride(statusAt(c.reported));
        // The release comes first because a braking unit does not take its reference from the
        // reported pressure; its answer also brings in the pressure of this case. The frame is
        // then forgotten, so that the service command stands alone.
        ASSERT_EQ(device->brakeCommand(Release, 0.0).first, BhvExchangeResult::Answered);
        unit.forget();
        device->brakeCommand(ServiceBraking, c.target);
        ASSERT_EQ(unit.heard().size(), 1u);
        EXPECT_EQ(unit.heard()[0].frame[4], c.step) << c.target << (c.fixedCharge ? " at 5.0 atm" : "");
    }
    // The setting is not the device's own and would outlast the loop; the reference checked below
    // is the one without it.
    setFixedChargePressure(false);

    // While braking the reference is the tail's charge pressure: the locomotive's 5.0 atm less 0.2.
    EXPECT_DOUBLE_EQ(device->brakeReference(), 480000.0);
    // The line now reports 450 units, yet the reference stays at 480. Otherwise a second, deeper
    // step would be counted from a line already let down.
    unit.setStatusOverride(statusAt(450000.0));
    device->brakeCommand(ServiceBraking, 440000.0);
    EXPECT_DOUBLE_EQ(device->brakeReference(), 480000.0);
}

TEST_F(SutpLink, TheBrakeValveReachesTheUnitAsItsFrames) {
    setBhvBrakingEnabled(true);
    setBhvEmergencyEnabled(true);
    unit.setStatusOverride(statusAt(480000.0));
    const BhvDevice::Pointer device = startWithAddress();
    os::delay(5.0);  // past the initialisation
    unit.forget();
    // Four positions give three frames: the first Running finds the unit released and sends
    // nothing.
    for (const auto position :
         {sensors::kkm::Running, sensors::kkm::Service, sensors::kkm::Emergency, sensors::kkm::Running}) {
        sensors::kkm::emuSetPosition(position);
        os::delay(2.0);
    }
    // The status queries go on between the commands and are left out here.
    std::vector<Bytes> commands;
    for (const auto& h : unit.heard())
        if (h.frame[3] == otherbhv::ServiceBrake || h.frame[3] == otherbhv::EmergencyBrake ||
            h.frame[3] == otherbhv::ReleaseBrake)
            commands.push_back(h.frame);
    // Pers = Pzar = 5.0 atm: 4.45 atm less the tail's offset of 0.2 atm, a step of 55 below the tail's 4.80 atm.
    EXPECT_EQ(commands, (std::vector<Bytes>{rig::SutpUnit::frame(kAddress, 32, 55, 0xFF, 7),
                                            rig::SutpUnit::frame(kAddress, 44, 0xFF, 0xFF, 9),
                                            rig::SutpUnit::frame(kAddress, 45, 0xFF, 0xFF, 3)}));
}

TEST_F(SutpLink, ABrakingDrivesTheTailsLineAndTheUnitReportsIt) {
    const BhvDevice::Pointer device = startWithAddress();
    ASSERT_TRUE(waitFor([&] { return device->isAnswering(); }, 5.0));
    device->submitCommand(ServiceBraking, 330000.0);
    // After 8 s the line is still falling and the valve is open. The later wait lets it reach the
    // target and the valve close.
    os::delay(8.0);
    EXPECT_EQ(device->valveLetter(), std::string("С"_cp)) << "the service valve lets the line down";
    os::delay(12.0);
    // 4.8 atm less a step of 150: the line is at 3.3 atm at the tail, the unit has lapped and the chamber holds.
    EXPECT_NEAR(device->getPressure(), 330000.0, 1000.0);
    // The valve is closed by now; the pressure held in the chamber is what keeps the word at
    // braking.
    EXPECT_EQ(device->valveText(), std::string("торм"_cp));
    EXPECT_TRUE(device->isBraking());
    device->submitCommand(Release, 0.0);
    os::delay(3.0);
    EXPECT_EQ(device->valveLetter(), std::string("с"_cp)) << "the chamber empties as the line fills";
    // Filling the line and emptying the chamber take far longer than the braking did.
    os::delay(120.0);
    EXPECT_EQ(device->valveLetter(), ".");
    EXPECT_FALSE(device->isBraking());
}

TEST_F(SutpLink, ASilentUnitLosesTheCommandAfterThreeTriesAndGoesOffline) {
    unit.setStatusOverride(statusAt(480000.0));
    const BhvDevice::Pointer device = startWithAddress();
    os::delay(6.0);
    ASSERT_TRUE(device->isOnline());
    unit.setAnswering(false);
    // Taken before forget(), which empties the list it is read from. This is the last request the
    // unit answered, and the offline limit is measured from it.
    const double lastAnswer = unit.heard().back().time;
    unit.forget();
    kelvo::test::LogCapture capture;
    device->submitCommand(ServiceBraking, 425000.0);
    os::delay(8.0);

    const std::vector<rig::SutpUnit::Heard> tries = heardOfType(otherbhv::ServiceBrake);
    ASSERT_EQ(tries.size(), 3u);
    // An attempt lasts the 0.9 s answer time-out and a short pause follows, which puts the next
    // one between 1.0 and 1.25 s later.
    for (std::size_t i = 1; i < tries.size(); ++i) {
        EXPECT_GE(tries[i].time - tries[i - 1].time, 1.0) << i;
        EXPECT_LE(tries[i].time - tries[i - 1].time, 1.25) << i;
    }
    EXPECT_EQ(linesWith(capture, "Cannot send brake command").size(), 3u);
    EXPECT_EQ(linesWith(capture, "Lost command brake 4.25").size(), 1u);
    EXPECT_EQ(counter("errors", "Таймаут торм."_cp), 3);
    EXPECT_EQ(counter("errors", "Потер. торм."_cp), 1);
    EXPECT_EQ(device->stateText(), std::string("Нет связи"_cp)) << "the modem itself answers";

    // "Не принято" counts every unanswered exchange of the step: the three attempts, then each status query after
    // the loss. The first failed attempt restarts the status cycle, so those are full ones, which count; a lost
    // short one would not. None comes between the attempts.
    std::size_t fullQueries = 0;
    for (const auto& h : heardOfType(otherbhv::GetFullStatus)) {
        EXPECT_GT(h.time, tries.back().time) << "a status query between the attempts";
        // A query sent less than a time-out ago is still waiting and has not been counted as
        // unanswered.
        if (h.time + otherbhv::kAnswerTimeout < os::time()) ++fullQueries;
    }
    EXPECT_GE(fullQueries, 2u);
    EXPECT_TRUE(heardOfType(otherbhv::GetStatus).empty());
    EXPECT_EQ(counter("general", "Не принято"_cp), static_cast<std::int32_t>(3 + fullQueries));

    // Brackets the offline limit: still online 14.5 s after the last answered request and offline
    // at 15.5 s.
    os::delay(lastAnswer + 14.5 - os::time());
    EXPECT_TRUE(device->isOnline());
    os::delay(1.0);
    EXPECT_FALSE(device->isOnline());
}

TEST_F(SutpLink, TheRunningPositionFromAScreenIsConfirmedBesideThePolling) {
    const BhvDevice::Pointer device = startWithAddress();
    os::delay(5.0);  // past the initialisation
    kelvo::test::LogCapture capture;
    int confirmed = 0;
    for (int i = 0; i < 12; ++i) {
        // 0.37 s does not divide the one-second period, so the calls fall at shifting points of
        // it: 0.37, 0.74, then 0.11 of the next.
        os::delay(0.37);  // across the whole status cycle
        if (device->setPoezdnoe()) ++confirmed;
    }
    EXPECT_EQ(confirmed, 12);
    // Zero in both counters shows that the caller's exchange and the polling did not receive each
    // other's answers.
    EXPECT_EQ(counter("errors", "Др. отв."_cp), 0);
    EXPECT_EQ(counter("errors", "Без запр."_cp), 0);
    EXPECT_TRUE(linesWith(capture, "No bhv responce").empty());
    EXPECT_TRUE(device->isAnswering());
}

TEST_F(SutpLink, StatusBytesGiveThePressureBandValveAndChamber) {
    const auto device = bench();
    device->processStatus(0x01, 0xEA, 0);
    EXPECT_DOUBLE_EQ(device->getPressure(), 490000.0);
    EXPECT_EQ(device->getDebugText(), std::string("0 О 0"_cp));
    // Bits 4 and 5 of the first byte are the debug code: 0x21 holds code 2 beside the same
    // pressure bits as 0x01.
    device->processStatus(0x21, 0xEA, 0);
    EXPECT_EQ(device->getDebugText(), std::string("2 О 0"_cp));

    struct Bands {
        std::vector<int> reported;
        std::vector<int> stored;
        int counted;
    };
    // A fall from band 3 to 0 is held back once and counted, and the second 0 in a row is
    // accepted. From band 1 the 0 is taken at once and nothing is counted.
    for (const Bands& c : {Bands{{3, 0, 3}, {3, 3, 3}, 1}, Bands{{3, 0, 0}, {3, 3, 0}, 1}, Bands{{1, 0}, {1, 0}, 0}}) {
        const std::int32_t before = counter("errors", "Напр. 0"_cp);
        std::vector<int> stored;
        for (const int band : c.reported) {
            device->processStatus(static_cast<std::uint8_t>(band << 6), 0, 0);
            const std::string bar = device->voltageBar();
            // The stored band is read off the bar, as the number of its filled marks.
            stored.push_back(static_cast<int>(std::count(bar.begin(), bar.end(), '\xAE')));
        }
        EXPECT_EQ(stored, c.stored) << c.reported.size();
        EXPECT_EQ(counter("errors", "Напр. 0"_cp) - before, c.counted);
    }
    device->processStatus(0x80, 0, 0);
    EXPECT_EQ(device->voltageText(), std::string("11,5-12 В "_cp));
    EXPECT_EQ(device->voltageBar(), "\xAE\xAE\xAA");

    struct Valve {
        std::uint8_t s1, s3;
        const char* full;
        const char* word;
        const char* letter;
        int code;
    };
    // Bits 2 and 3 of the first byte are the valve: 0 closed, 2 service, 3 emergency, 1 unknown,
    // which shares code 0 with closed. The third byte is the chamber in 1/25 atm. Between 12 and
    // 13 the short word and the letter change to braking although both round to 0.5 and the full
    // text still says closed.
    for (const Valve& v :
         {Valve{0x00, 12, "закр (0.5)", "закр", ".", 0}, Valve{0x00, 13, "закр (0.5)", "торм", "с", 0},
          Valve{0x08, 25, "торм (1.0)", "торм", "С", 1}, Valve{0x0C, 100, "экст (4.0)", "экст", "Э", 3},
          Valve{0x04, 0, "???? (0.0)", "????", "?", 0}}) {
        device->processStatus(v.s1, 0, v.s3);
        EXPECT_EQ(device->valveTextFull(), util::cp1251::fromUtf8(v.full)) << int{v.s1} << " " << int{v.s3};
        EXPECT_EQ(device->valveText(), util::cp1251::fromUtf8(v.word)) << int{v.s1} << " " << int{v.s3};
        EXPECT_EQ(device->valveLetter(), util::cp1251::fromUtf8(v.letter)) << int{v.s1} << " " << int{v.s3};
        EXPECT_EQ(device->valveCode(), v.code) << int{v.s1};
    }
}

/// Counts its calls; in each it lets another task read the unit and waits a while for that read. A reader that could
/// not read is left to finish once the unit's lock is free: `joinReaders`.
class ReadingListener final : public sensors::ISensorListener {
public:
    explicit ReadingListener(otherbhv& device) : _device(device) {}
    void onSensorEvent(int /*code*/) override {
        ++calls;
        // The reader is kept in the list because one that is blocked outlives this call.
        auto& reader = *_readers.emplace_back(std::make_unique<Reader>(_device));
        reader.start();
        // The wait has an end because a lock held by the caller would not be released until this
        // method returns: waiting for the reader without a limit would hang the test instead of
        // counting it as blocked.
        const double end = os::time() + 1.0;
        while (!reader.done && os::time() < end) os::delay(0.01);
        if (!reader.done) ++blocked;
    }
    // To be called once processStatus has returned and while the unit still exists, since the
    // readers hold a reference to it.
    void joinReaders() {
        for (const auto& reader : _readers) reader->join(5.0);
    }
    int calls = 0;
    int blocked = 0;

private:
    class Reader final : public Task {
    public:
        explicit Reader(otherbhv& device) : Task(0, "unitReader"), _device(device) {}
        // Written by the reader's task and polled by the listener's, hence atomic. It is set after
        // both reads, so it means that neither was held up.
        std::atomic<bool> done{false};

    private:
        void body() override {
            _device.valveText();
            _device.getPressure();
            done = true;
        }
        otherbhv& _device;
    };
    otherbhv& _device;
    std::vector<std::unique_ptr<Reader>> _readers;
};

TEST_F(SutpLink, ListenersHearOfAValveChangeWithNoLockOfTheUnitHeld) {
    const auto device = bench();
    ReadingListener listener(*device);
    ASSERT_TRUE(driver::bhv::addListener(&listener));
    device->processStatus(0x00, 0xEA, 0);
    EXPECT_EQ(listener.calls, 0) << "the valve stays closed";
    // Closed to service is the first call. The next status changes the pressure alone and makes
    // none; service to emergency is the second.
    device->processStatus(0x08, 0xEA, 0);
    device->processStatus(0x08, 0xE0, 0);
    device->processStatus(0x0C, 0xE0, 0);
    EXPECT_EQ(listener.calls, 2);
    // The listener is a local object, so it has to be taken off the list before the test ends.
    driver::bhv::removeListener(&listener);
    listener.joinReaders();
    EXPECT_EQ(listener.blocked, 0) << "another thread read the unit while the listener ran";
}

TEST_F(SutpLink, IsBrakingWhileAValveIsOpenOrTheChamberHoldsMoreThanThreeAtmospheres) {
    const BhvDevice::Pointer device = startWithAddress();
    os::delay(5.0);  // past the initialisation
    // 75 / 25 is exactly 3.0 atm and does not count, 76 is 3.04 and does. 0x09 opens the service
    // valve with the chamber empty, which is enough by itself.
    for (const auto& [s1, s3, braking] : {std::tuple{0x01, 75, false}, {0x01, 76, true}, {0x09, 0, true}}) {
        unit.setStatusOverride(Answer{static_cast<std::uint8_t>(s1), 0xE0, static_cast<std::uint8_t>(s3)});
        // Longer than the one-second status period, so the new bytes have been fetched.
        os::delay(1.5);
        EXPECT_EQ(device->isBraking(), braking) << s1 << " " << s3;
    }
    unit.setAnswering(false);
    // The last bytes received still say braking; it is their age of over a minute that ends it.
    os::delay(61.0);
    EXPECT_FALSE(device->isBraking()) << "a unit not heard for a minute brakes no more";
}

TEST_F(SutpLink, TheVoltageAnswerGivesTheSupplyFailuresAndTheStatusPage) {
    unit.setVoltageAnswer(0x25, 0xF3);
    const auto device = bench();
    ASSERT_TRUE(device->initialize());
    ASSERT_TRUE(device->queryFullStatus());
    // The short form holds the two voltages; the long form adds the failures and the versions.
    EXPECT_EQ(device->getFullStatusText(false), std::string("Напр. прм.: 11.0 В\nНапр. прд.: 10.6 В"_cp));
    EXPECT_EQ(device->getFullStatusText(true),
              std::string("Напр. прм.: 11.0 В\nНапр. прд.: 10.6 В\n\nОтказ:\n  Вентиль экстр. торм.\n"
                          "  Вентиль служеб. торм.\n  Датчик давл. в камере\n  Датчик давл. в ТМ\n\n"
                          "Версия ПО БХВ: 11\n (11.01.2015)\nВер. ПО м-ма БХВ:14"_cp));
    std::array<std::uint8_t, 27> record{};
    device->fillRecord(record);
    EXPECT_EQ(record[10], 0xF3);
    EXPECT_EQ(record[11], 0x35);
    EXPECT_EQ(record[9], 11) << "software version";

    // With no failure reported the heading goes too and blank lines remain, while the versions
    // read earlier stay on the page.
    unit.setVoltageAnswer(0x1D, 0x00);
    ASSERT_TRUE(device->queryFullStatus());
    EXPECT_EQ(device->getFullStatusText(true),
              std::string("Напр. прм.: 12.6 В\nНапр. прд.: 12.4 В\n\n\n\nВерсия ПО БХВ: 11\n (11.01.2015)\n"
                          "Вер. ПО м-ма БХВ:14"_cp));
    unit.setAnswering(false);
    EXPECT_FALSE(device->queryFullStatus());
    EXPECT_FALSE(device->initialize());
}

TEST_F(SutpLink, TheRecordCarriesTheUnitsFieldsAndItsLatchesOnce) {
    // 0xE1 splits into band 3 (0xC0), code 2 (0x20), a closed valve and the high pressure bit;
    // 0x1EA is 490 units, and 30 / 25 is 1.2 atm.
    unit.setStatusOverride(Answer{0xE1, 0xEA, 30});  // band 3, debug code 2, 4.9 atm, 1.2 atm in the chamber
    const auto device = bench();
    ASSERT_TRUE(device->initialize());
    // The first status of a new unit is a full one and the next is short; both are needed to set
    // their two latches in byte 12.
    ASSERT_EQ(device->requestStatus().first, BhvExchangeResult::Answered);
    ASSERT_EQ(device->requestStatus().first, BhvExchangeResult::Answered);  // a short one
    ASSERT_TRUE(device->setPoezdnoe());

    std::array<std::uint8_t, 27> record{};
    record[0] = 0xF8;  // others' bits
    device->fillRecord(record);
    // The kind is added to the byte and the bits already there survive: 0xF8 becomes 0xF9.
    EXPECT_EQ(record[0], 0xF9) << "kind 1";
    EXPECT_EQ(record[1], 234);
    // The low nibble holds the channel less one, so channel 1 shows as 0; the code stands at bits
    // 4 and 5 and the band above it.
    EXPECT_EQ(record[7], 0xE0) << "channel 1, debug code 2, band 3";
    EXPECT_EQ(record[8], 30);
    EXPECT_EQ(record[12], 0x01 | 0x02 | 0x20 | 0x40 | 0x80) << "released, running position, short, full, voltages";
    EXPECT_EQ(record[14] & 0x47, 0x44) << "the modem online, type 4";

    record.fill(0);
    // Bit 0 tells the present state, released, and so it stays set, while the other four are
    // events and were cleared by the first reading.
    device->fillRecord(record);
    EXPECT_EQ(record[12], 0x01) << "the latches are clear";
}

TEST_F(SutpLink, TheUnitFollowsToANewChannel) {
    const BhvDevice::Pointer device = startWithAddress();
    ASSERT_TRUE(waitFor([&] { return device->isAnswering(); }, 5.0));
    device->requestChannel(5);
    ASSERT_TRUE(waitFor([&] { return device->getChannel() == 5; }, 5.0));
    EXPECT_EQ(unit.channel(), 5);
    EXPECT_EQ(modem.channel(), 5);
    const std::vector<std::string> commands = modem.commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "+TS05"), commands.end());
    // Several status periods pass on the new channel, so an answering unit here means that polling
    // goes on there.
    os::delay(3.0);
    EXPECT_TRUE(device->isAnswering());
    std::array<std::uint8_t, 27> record{};
    device->fillRecord(record);
    EXPECT_EQ(record[7] & 0x0F, 4) << "channel 5";
}

TEST_F(SutpLink, AChannelWhereTheUnitIsSilentIsConfirmedTwiceAndFails) {
    const auto device = bench();
    kelvo::test::LogCapture capture;
    // Leaves in the list only what the channel change sends.
    modem.forget();
    EXPECT_FALSE(device->setChannel(5, false));
    std::vector<double> confirmations;
    // An entry with an empty command is a data packet and not an order to the modem. Of these the
    // confirmations sent on the new channel are kept.
    for (const auto& h : modem.heard())
        if (h.command.empty() && h.packet[3] == otherbhv::SetModemParameter && h.channel == 5)
            confirmations.push_back(h.time);
    ASSERT_EQ(confirmations.size(), 2u);
    // The second confirmation goes out when the first has used up its answer time-out of 0.9 s.
    EXPECT_NEAR(confirmations[1] - confirmations[0], 0.9, 0.05);
    EXPECT_EQ(linesWith(capture, "[warn] Bhv not found on new channel").size(), 1u);
    EXPECT_EQ(device->getChannel(), 5) << "the modem stays on the new channel";
}

TEST_F(SutpLink, APortThatCannotOpenLeavesNoUnitAndTheStartGoesOn) {
    configureModem(os::SerialDevice, 9, 1);  // not paired
    kelvo::test::LogCapture capture;
    EXPECT_NO_THROW(startByType(SutpUnit));
    EXPECT_FALSE(BhvDevice::exists());
    EXPECT_EQ(linesWith(capture, "[ERROR] Cannot start SUTP BHV: Cannot open modem port").size(), 1u);
    // The modem object of the failed start must not stay behind as the current one.
    EXPECT_FALSE(CMostModem::current().has_value());
}

TEST_F(SutpLink, WithoutAModemTheUnitSaysSo) {
    configureModem(3, kSystemPort, 1);  // the empty device
    const BhvDevice::Pointer device = startWithAddress();
    os::delay(13.0);
    EXPECT_EQ(device->stateText(), std::string("Нет модема"_cp));
    EXPECT_EQ(device->getStatusLine(), std::string("Нет модема"_cp));
}

TEST_F(SutpLink, SwitchingOffWhileBrakingReleasesTheTrainThenStopsTheModem) {
    BhvDevice::Pointer device = startWithAddress();
    ASSERT_TRUE(waitFor([&] { return device->isAnswering(); }, 5.0));
    device->submitCommand(ServiceBraking, 430000.0);
    os::delay(3.0);
    // Makes sure the train is braking before the switch-off; the release expected below depends on
    // it.
    ASSERT_EQ(heardOfType(otherbhv::ServiceBrake).size(), 1u);
    kelvo::test::LogCapture capture;
    const double start = os::time();
    switchOff();
    const double took = os::time() - start;

    const std::vector<rig::SutpUnit::Heard> releases = heardOfType(otherbhv::ReleaseBrake);
    ASSERT_FALSE(releases.empty());
    // Code 3 is the plain release, as against 1 for the running position.
    EXPECT_EQ(releases.back().frame[6], 3);
    EXPECT_LT(releases.back().time, start + took);
    // The order matters because the release travels through the modem: the unit and the modem may
    // stop only after it has gone out.
    const int released = lineIndex(capture, "Release mode");
    const int stopped = lineIndex(capture, "Bhv stopped");
    ASSERT_GE(released, 0);
    EXPECT_GT(stopped, released);
    EXPECT_GT(lineIndex(capture, "Modem stopped"), released);
    EXPECT_LT(took, 4.7 + 0.5);
    EXPECT_FALSE(BhvDevice::exists());
    EXPECT_FALSE(device->isRunning());
    EXPECT_TRUE(CMostModem::current().has_value()) << "stopped, and kept while a caller holds the unit";
    // The test's own pointer is the last holder, so letting it go frees the unit and the modem
    // with it.
    device.reset();
    EXPECT_FALSE(CMostModem::current().has_value()) << "freed with the last holder";
}

}  // namespace
}  // namespace driver::bhv::test
