// The most-160-8 modem driver against the rig's modem on a simulated serial line: the dialogue of query and set-up,
// the checks of each state reply, the queues, the channel changes, the exclusive-use lock and the failures.
#include "drivers/radio_modem/most_modem.h"

#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include "drivers/radio_modem/modem_settings.h"
#include "drivers/udp/udp_port.h"
#include "kernel/log_capture.h"
#include "kernel/logs/levels.h"
#include "kernel/process/task.h"
#include "kernel/serial/com_errors.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/simulation.h"
#include "rig/most_modem.h"
#include "support/failure.h"
#include "support/installation.h"

namespace driver {
namespace {

using rig::Bytes;

// The two ends of the simulated line: the driver opens the first and the rig's modem the second. A
// port outside this pair does not open, which the port failure test uses.
constexpr int kSystemPort = 5;
constexpr int kRigPort = 6;
constexpr double kPass = 0.1;   // s, more than one pass of the modem's task takes
constexpr double kSetUp = 0.5;  // s, more than a query and a set-up take

// Eight bytes, the length the driver accepts. Only the first byte differs between packets, which
// is enough to check their order and which one was dropped.
Bytes packet(std::uint8_t first) {
    return {first, 2, 3, 4, 5, 6, 7, 8};
}

// The rig's modem is on before a test begins, but the driver is created by the test itself, since
// several tests first change the settings or silence the modem. What the driver did is read from
// three sides: the commands the rig heard, the log and the driver's statistics.
class MostModemLine : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        // The threshold is lowered before a driver exists, so that its start messages are captured
        // as well.
        logs::get(logs::Most).setThreshold(logs::All);
        platform::sim::connectPorts(kSystemPort, kRigPort);
        configure(os::SerialDevice, kSystemPort, 1);
        modem.switchOn();
    }
    void TearDown() override {
        // The driver goes before the rig's modem is switched off. The pointer is null when a test
        // made no driver or has already destroyed it.
        if (driver) driver->stop();
        driver.reset();
        modem.switchOff();
        // The statistics belong to the class and outlive the driver, so counts left here would add
        // to those of the next test.
        CMostModem::statistics().reset();
        InstallationFixture::TearDown();
    }

    static void configure(int type, int port, int power) { configureModem(type, port, power); }
    /// Starts the driver and lets it set the modem up.
    void startOnline() {
        // Taken before the driver is created, because its first query goes out at once; the time
        // after the delay would be half a second late.
        started = os::time();
        driver = createModem(CMostModem::kTypeCode, 0);
        os::delay(kSetUp);
        ASSERT_TRUE(driver->isOnline());
        // Drops the commands of the start, so a test's list begins with what happens after it. The
        // driver's next query is then due ten seconds after `started`.
        modem.forget();
    }
    bool logged(std::string_view text) const { return log.text().find(text) != std::string::npos; }
    /// Lines that hold the text, from line `from` on.
    std::size_t countLogged(std::string_view text, std::size_t from = 0) const {
        const std::vector<std::string> lines = log.lines();
        // The start is clamped to the number of lines, so a mark past the end counts nothing
        // instead of forming an invalid iterator.
        return static_cast<std::size_t>(
            std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end(),
                          [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    static std::int32_t counter(std::string_view group, std::string_view name) {
        return CMostModem::statistics().get(group, name);
    }
    std::vector<double> queryTimes() const {
        std::vector<double> times;
        for (const auto& h : modem.heard())
            if (h.command == "+TSS") times.push_back(h.time);
        return times;
    }
    /// Takes a received packet of the modem's length; empty when none waits.
    Bytes take() {
        Bytes bytes(CMostModem::kPacketLength);
        return driver->tryReceive(bytes.data(), CMostModem::kPacketLength) ? bytes : Bytes{};
    }

    kelvo::test::LogCapture log;
    rig::MostModem modem{rig::MostModem::Serial{kRigPort}};
    std::unique_ptr<IModem> driver;
    double started = 0.0;  ///< program s when `startOnline` began: the first query and answer
};

TEST_F(MostModemLine, TheFirstAnswerIsFollowedBySetUpAndThenAQueryEveryTenSeconds) {
    const double start = os::time();
    driver = createModem(CMostModem::kTypeCode, 0);
    EXPECT_TRUE(logged("Starting modem"));
    // Long enough for the queries at 0, 10, 20 and 30 s, and short of the one at 40 s.
    os::delay(35.0);

    const std::vector<std::string> commands = modem.commands();
    ASSERT_GE(commands.size(), 7u);
    // The set-up commands follow the first query only; the replies after it match the settings and
    // so lead to plain queries.
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 7),
              (std::vector<std::string>{"+TSS", "+TSN", "+TSP1", "+TS01", "+TSS", "+TSS", "+TSS"}));
    const std::vector<double> times = queryTimes();
    ASSERT_EQ(times.size(), 4u);
    EXPECT_NEAR(times[0], start, kPass) << "the first pass queries at once";
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], CModem::kQueryPeriod, kPass) << "query " << i;
    EXPECT_TRUE(modem.isPacketMode());
    EXPECT_TRUE(driver->isOnline());
    EXPECT_EQ(driver->stateText(), "");
    EXPECT_EQ(counter("general", "Запр. модема"_cp), 4);
    EXPECT_EQ(counter("general", "Отв. модема"_cp), 4);
    EXPECT_EQ(counter("events", "Настройка"_cp), 1);

    const std::optional<MostModemView> view = CMostModem::current();
    ASSERT_TRUE(view.has_value());
    // The view must carry the modem's reply byte for byte, not just the values decoded from it.
    EXPECT_EQ(Bytes(view->status.bytes.begin(), view->status.bytes.end()), modem.stateReply());
    EXPECT_EQ(view->stateText, "");
}

TEST_F(MostModemLine, BeforeTheFirstAnswerNothingIsSetUpAndTheModemIsAbsent) {
    modem.setAnswering(false);
    driver = createModem(CMostModem::kTypeCode, 0);
    // Queries at 0, 1, 2 and 3 s fall within this time and the one at 4 s does not.
    os::delay(3.5);
    EXPECT_EQ(modem.commands(), (std::vector<std::string>{"+TSS", "+TSS", "+TSS", "+TSS"}))
        << "a query every second, no set-up";
    EXPECT_FALSE(driver->isOnline());
    EXPECT_EQ(driver->stateText(), "Нет модема"_cp);
    EXPECT_TRUE(logged("No modem: Timeout"));
}

TEST_F(MostModemLine, ASilentModemIsQueriedEverySecondAndIsAbsentTwelveSecondsAfterItsLastAnswer) {
    startOnline();
    const double lastAnswer = started;
    modem.setAnswering(false);
    // Waits until 11.8 s after the last answer. The current time is subtracted because
    // `startOnline` has already used part of that span. By then the regular query at 10 s and the
    // first retry at 11 s have gone unanswered.
    os::delay(lastAnswer + CModem::kAnswerValidity - 0.2 - os::time());
    EXPECT_TRUE(driver->isOnline());
    const std::vector<double> retries = queryTimes();
    ASSERT_GE(retries.size(), 2u);
    EXPECT_NEAR(retries[0] - lastAnswer, CModem::kQueryPeriod, kPass);
    EXPECT_NEAR(retries[1] - retries[0], CModem::kRetryPeriod, kPass);
    // Crosses the limit, to 12.2 s after the last answer.
    os::delay(0.4);
    EXPECT_FALSE(driver->isOnline());
    EXPECT_EQ(driver->stateText(), "Нет модема"_cp);

    modem.setAnswering(true);
    // Longer than one retry period, so at least one query falls into it and is answered.
    os::delay(1.5);
    EXPECT_TRUE(driver->isOnline()) << "answers again: online without a new set-up";
    const std::vector<std::string> commands = modem.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "+TSN"), 0);
}

TEST_F(MostModemLine, AReplyThatDiffersFromTheWantedSetUpAsksForANewOneInTheSamePass) {
    struct Case {
        const char* name;
        int power;
        std::function<void(rig::MostModem&)> change;
        std::vector<std::string> causes;
    };
    // The first two cases make the same change and differ only in the wanted power. A modem that
    // forgot its set-up agrees with power 1 but not with 2, so only the second case names the
    // transmit power as a cause.
    const std::vector<Case> cases = {
        {"the modem lost its mode", 1, [](rig::MostModem& m) { m.forgetSetUp(); }, {"packet mode"}},
        {"the modem lost mode and power",
         2,
         [](rig::MostModem& m) { m.forgetSetUp(); },
         {"transmit power", "packet mode"}},
        {"the modem was tuned away", 1, [](rig::MostModem& m) { m.tuneTo(5); }, {"channel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure(os::SerialDevice, kSystemPort, c.power);
        startOnline();
        const std::size_t mark = log.lines().size();  // the start's own reply asked for a set-up too
        c.change(modem);
        // Just past the next regular query. The set-up has to follow that query within kPass, or
        // the command list below would be incomplete.
        os::delay(CModem::kQueryPeriod + kPass);
        for (const char* cause : {"channel", "transmit power", "packet mode"}) {
            const bool expected = std::find(c.causes.begin(), c.causes.end(), cause) != c.causes.end();
            // The causes that do not apply are checked as well, so a reply that differs in one
            // point must not be logged as differing in another.
            EXPECT_EQ(countLogged(std::string("Reinitialize: ") + cause, mark), expected ? 1u : 0u) << cause;
        }
        const std::string power = "+TSP" + std::to_string(c.power);
        EXPECT_EQ(modem.commands(), (std::vector<std::string>{"+TSS", "+TSN", power, "+TS01"}));
        EXPECT_TRUE(modem.isPacketMode());
        EXPECT_EQ(modem.powerCode(), c.power);
        EXPECT_EQ(modem.channel(), 1);
        EXPECT_TRUE(driver->isOnline());
        // The next case opens the same port with other settings, so this driver has to be gone
        // first.
        driver->stop();
        driver.reset();
        modem.forget();
    }
}

// A power setting that is no code sends no power command: the modem keeps its own power, whatever it is, and is not
// set up again for it; the status record still carries the setting's two low bits.
TEST_F(MostModemLine, APowerSettingThatIsNoCodeLeavesTheModemsPowerAlone) {
    for (const int modemPower : {1, 2}) {
        SCOPED_TRACE(modemPower);
        configure(os::SerialDevice, kSystemPort, modemPower);
        startOnline();  // the modem now holds this power
        driver->stop();
        driver.reset();
        modem.forget();
        // The modem is still in packet mode on channel 1 from the start above, so the next
        // driver's first reply shows no difference, and no cause may be logged from here on.
        const std::size_t mark = log.lines().size();

        configure(os::SerialDevice, kSystemPort, 3);
        driver = createModem(CMostModem::kTypeCode, 0);
        // Spans several query periods: a driver that took the power for wrong would set the modem
        // up again after each reply, and +TSN would be counted more than once.
        os::delay(60.0);
        const std::vector<std::string> commands = modem.commands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "+TSN"), 1) << "the start's set-up, and no other";
        EXPECT_EQ(
            std::count_if(commands.begin(), commands.end(), [](const std::string& c) { return c.starts_with("+TSP"); }),
            0);
        EXPECT_EQ(modem.powerCode(), modemPower);
        EXPECT_EQ(countLogged("Reinitialize: ", mark), 0u);

        std::array<std::uint8_t, IModem::kStatusRecordSize> record{};
        driver->fillStatus(record, true);
        // The power sits in bits 2 and 3: 3 << 2 is 0x0C, just as power 1 gives 0x04.
        EXPECT_EQ(record[15] & 0x0C, 0x0C) << "the setting's two low bits";
        driver->stop();
        driver.reset();
        modem.forget();
    }
    // A modem that lost its set-up is set up again once, without a power command.
    startOnline();
    const std::size_t mark = log.lines().size();
    modem.forgetSetUp();
    os::delay(60.0);
    const std::vector<std::string> commands = modem.commands();
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(std::vector(commands.begin(), commands.begin() + 3), (std::vector<std::string>{"+TSS", "+TSN", "+TS01"}));
    // Every command after the first three must be a query. std::ssize is signed, like the result
    // of std::count, so the comparison does not mix signs.
    EXPECT_EQ(std::count(commands.begin() + 3, commands.end(), "+TSS"), std::ssize(commands) - 3) << "queries only";
    EXPECT_TRUE(modem.isPacketMode());
    EXPECT_EQ(countLogged("Reinitialize: packet mode", mark), 1u);
    EXPECT_EQ(countLogged("Reinitialize: transmit power", mark), 0u);
}

TEST_F(MostModemLine, TheStatusRecordCarriesOnlineFlagTypeFaultsPowerAndLevels) {
    startOnline();
    modem.setFaults(0x0C);  // transmit time-out and antenna-feeder fault
    // The driver learns of the faults only from the reply to its next regular query.
    os::delay(CModem::kQueryPeriod + kPass);
    // Both faults are set, yet the text names only the antenna-feeder fault.
    EXPECT_EQ(driver->stateText(), "Авария АФУ"_cp);

    std::array<std::uint8_t, IModem::kStatusRecordSize> record{};
    // Starting from all ones shows which bits are written: in 0xFC the type 4 has cleared bits 0
    // and 1, while the bits that belong to others stay set.
    record.fill(0xFF);
    driver->fillStatus(record, true);
    EXPECT_EQ(record[14], 0xFC) << "online bit 6, type 4 in bits 0-2; bit 7 and bits 3-5 left alone";
    EXPECT_EQ(record[15], 0xE0 | 0x10 | 0x04 | 0x02 | 0x01) << "set-up asked, power 1, antenna, time-out";
    EXPECT_EQ(record[16], 60) << "signal";
    EXPECT_EQ(record[17], 95) << "noise";
    EXPECT_EQ(record[18], 31) << "temperature";
    EXPECT_EQ(record[19], 0xFF) << "the other section is left alone";

    driver->fillStatus(record, true);
    EXPECT_EQ(record[15] & 0x10, 0) << "a set-up request is reported once";

    // Starting from zeros shows the opposite: only the second section's own bytes may become
    // non-zero. The type moves up to 4 << 3 = 0x20, and the set-up bit is missing from byte 19
    // because the first record has already reported it.
    std::array<std::uint8_t, IModem::kStatusRecordSize> second{};
    driver->fillStatus(second, false);
    EXPECT_EQ(second[14], 0x80 | 0x20) << "online bit 7, type 4 in bits 3-5";
    EXPECT_EQ(second[19], 0x04 | 0x02 | 0x01);
    EXPECT_EQ(second[20], 60);
    EXPECT_EQ(second[15], 0);

    modem.setAnswering(false);
    os::delay(CModem::kAnswerValidity + kPass);
    EXPECT_EQ(driver->stateText(), "Нет модема"_cp) << "the fault is only told while the modem answers";
    driver->fillStatus(second, false);
    EXPECT_EQ(second[14] & 0x80, 0);
}

TEST_F(MostModemLine, PacketsGoOutInOrderAndArrivingOnesWaitForTheUser) {
    startOnline();
    // The packet is a temporary that dies at the end of the statement, so the driver has to keep
    // its own copy of the bytes.
    for (std::uint8_t i = 1; i <= 3; ++i) driver->send(packet(i).data(), CMostModem::kPacketLength);
    os::delay(1.0);
    EXPECT_EQ(modem.packets(), (std::vector<Bytes>{packet(1), packet(2), packet(3)}));
    EXPECT_TRUE(driver->commandQueueEmpty());
    EXPECT_EQ(counter("general", "Передача"_cp), 3);

    EXPECT_TRUE(take().empty());
    modem.fromAir(packet(9), 1);
    Bytes got(8);
    ASSERT_TRUE(driver->receiveFor(got.data(), 8, 1.0));
    EXPECT_EQ(got, packet(9));
    EXPECT_EQ(counter("general", "Прием"_cp), 1);
    const double before = os::time();
    EXPECT_FALSE(driver->receiveFor(got.data(), 8, 0.5));
    EXPECT_NEAR(os::time() - before, 0.5, 0.01);

    // One byte too few and one too many, on either side of the accepted length of eight.
    for (const std::uint32_t length : {7u, 9u}) {
        const Bytes bytes(length, 1);
        EXPECT_EQ(kelvo::test::failureText([&] { driver->send(bytes.data(), length); }), "Invalid packet length");
    }
    EXPECT_TRUE(logged("Invalid packet length: 7"));
    EXPECT_TRUE(driver->commandQueueEmpty()) << "nothing queued";

    modem.fromAir(packet(10), 1);
    // Gives the task time to move the packet into the receive queue; with an empty queue the call
    // below would not test a short buffer against a waiting packet.
    os::delay(kPass);
    Bytes shorter(7);
    EXPECT_THROW(driver->tryReceive(shorter.data(), 7), os::EComPort);
    EXPECT_TRUE(take().empty()) << "that packet is gone";
}

TEST_F(MostModemLine, ASeventeenthCommandDropsTheOldest) {
    // Built directly and not yet opened, so nothing takes commands out and the queue fills to its
    // limit of sixteen: packet 17 pushes out packet 1.
    auto unopened = std::make_unique<CMostModem>();
    for (std::uint8_t i = 1; i <= 17; ++i) unopened->send(packet(i).data(), CMostModem::kPacketLength);
    EXPECT_EQ(countLogged("Command queue overflow"), 1u);
    EXPECT_EQ(counter("errors", "Переполн. прд."_cp), 1);
    // Opening after the overflow sends what was kept, so the rig sees packets 2 to 17 in their old
    // order.
    unopened->open();
    os::delay(3.0);
    std::vector<Bytes> expected;
    for (std::uint8_t i = 2; i <= 17; ++i) expected.push_back(packet(i));
    EXPECT_EQ(modem.packets(), expected);
    // The fixture's TearDown knows only `driver`, so this one is stopped here.
    unopened->stop();
}

TEST_F(MostModemLine, ASeventeenthReceivedPacketDropsTheOldest) {
    startOnline();
    for (std::uint8_t i = 1; i <= 17; ++i) {
        modem.fromAir(packet(i), 1);
        // Each packet is read before the next one is sent, so the overflow arises in the driver's
        // receive queue and not on the line.
        os::delay(kPass);
    }
    EXPECT_EQ(countLogged("Receive queue overflow"), 1u);
    EXPECT_EQ(counter("errors", "Переполн. прм."_cp), 1);
    for (std::uint8_t i = 2; i <= 17; ++i) EXPECT_EQ(take(), packet(i)) << int{i};
    EXPECT_TRUE(take().empty());
}

TEST_F(MostModemLine, AChannelChangeIsConfirmedByTheModemAndAChannelOutOfRangeIsDropped) {
    startOnline();
    driver->setChannel(5);
    // A channel change is a queued command; the reported channel follows only once the task has
    // carried it out.
    EXPECT_EQ(driver->channel(), 1) << "the old channel until the task has switched";
    os::delay(1.0);
    // The extra query right after the change fetches the modem's own word on its channel, without
    // waiting for the regular one.
    EXPECT_EQ(modem.commands(), (std::vector<std::string>{"+TS05", "+TSS"}));
    EXPECT_EQ(driver->channel(), 5);
    EXPECT_EQ(modem.channel(), 5);
    EXPECT_EQ(counter("general", "Уст. канала"_cp), 1);

    // The highest channel that is accepted; 17 below is the first one beyond it.
    driver->setChannel(16);
    os::delay(1.0);
    EXPECT_EQ(modem.channel(), 16);
    // Third in the list, after +TS05 and its query. at() throws if the command is absent, where an
    // index would read past the end.
    EXPECT_EQ(modem.commands().at(2), "+TS16");

    modem.forget();
    for (const int channel : {17, 0}) driver->setChannel(channel);
    // Queued behind the two refused channels, so it arrives only if they are dropped and do not
    // block the queue.
    driver->send(packet(4).data(), CMostModem::kPacketLength);
    os::delay(1.0);
    EXPECT_TRUE(logged("Channel out of range: 17"));
    EXPECT_TRUE(logged("Channel out of range: 0"));
    EXPECT_EQ(modem.packets(), std::vector<Bytes>{packet(4)}) << "packets flow";
    EXPECT_TRUE(modem.commands().empty());
    EXPECT_EQ(driver->channel(), 16);

    // Covers one regular query, whose reply is compared with channel 16. A driver still expecting
    // the old channel would ask for a set-up here.
    os::delay(CModem::kQueryPeriod);
    EXPECT_FALSE(logged("Reinitialize: channel")) << "the state reply agrees with the new channel";
}

TEST_F(MostModemLine, WhileAUserHoldsTheLockNoStateQueryIsMade) {
    startOnline();
    driver->lock();
    // Two regular queries, at 10 and 20 s, would fall into this time.
    os::delay(25.0);
    EXPECT_TRUE(modem.commands().empty());
    const double released = os::time();
    driver->unlock();
    os::delay(kPass);
    const std::vector<double> times = queryTimes();
    // Exactly one: the queries missed under the lock are not made up for.
    ASSERT_EQ(times.size(), 1u);
    EXPECT_NEAR(times[0], released, kPass) << "on the first pass after the release";

    // After the release both other ways of taking the lock must succeed, and each one is paired
    // with its own unlock.
    EXPECT_TRUE(driver->tryLock());
    driver->unlock();
    EXPECT_TRUE(driver->lockFor(0.1));
    driver->unlock();
}

TEST_F(MostModemLine, StopEndsTheTaskAndDestructionForgetsTheModem) {
    startOnline();
    driver->stop();
    EXPECT_TRUE(logged("Stopping modem"));
    EXPECT_TRUE(logged("Modem stopped"));
    os::delay(CModem::kQueryPeriod * 2);
    EXPECT_TRUE(modem.commands().empty()) << "no more queries";
    // The last state stays readable after the stop; only the destruction below removes it.
    EXPECT_TRUE(CMostModem::current().has_value());
    driver.reset();
    EXPECT_FALSE(CMostModem::current().has_value());
}

TEST_F(MostModemLine, AUserWaitingForAPacketWithoutLimitIsWokenByTheStop) {
    startOnline();
    class Waiter final : public Task {
    public:
        // Keeps a reference to the driver, so the driver may be stopped while the task waits but
        // must not be destroyed before the join.
        explicit Waiter(IModem& modem) : Task(0, "waiter"), _modem(modem) {}
        std::string failure;

    private:
        void body() override {
            Bytes bytes(CMostModem::kPacketLength);
            // The wait ends by an exception, whose text is kept for the test to compare.
            failure = kelvo::test::failureText([&] { _modem.receive(bytes.data(), CMostModem::kPacketLength); });
        }
        IModem& _modem;
    } waiter(*driver);
    waiter.start();
    os::delay(1.0);
    // Makes sure the task is really blocked in the receive, or the stop would have nothing to
    // wake.
    ASSERT_TRUE(waiter.isRunning()) << "no packet came";
    driver->stop();
    // The waiting call has to notice the stop within two receive slices. The text is read only
    // after the join, when the task no longer writes it.
    EXPECT_TRUE(waiter.join(2 * CModem::kReceiveSlice));
    EXPECT_EQ(waiter.failure, "Modem stopped");
}

TEST_F(MostModemLine, AProtocolChangeOnlyAcceptsTheModemsOwnProtocol) {
    startOnline();
    // A wrong name is refused in the caller's thread, while the right one passes through the queue
    // and is counted once the task has handled it.
    EXPECT_EQ(kelvo::test::failureText([&] { driver->setProtocol("other"); }), "Unknown modem protocol");
    driver->setProtocol("most-160-8");
    os::delay(kPass);
    EXPECT_EQ(counter("events", "Уст. прот."_cp), 1);
    EXPECT_TRUE(driver->commandQueueEmpty());
}

class MostModemFailures : public MostModemLine {};

TEST_F(MostModemFailures, OnlyTypeFourIsAModem) {
    EXPECT_EQ(kelvo::test::failureText([] { createModem(3, 0); }), "Unknown modem type");
    EXPECT_FALSE(CMostModem::current().has_value());
}

TEST_F(MostModemFailures, APortThatDoesNotOpenLeavesNoModem) {
    // Replaces the settings made in SetUp, which works because no driver has read them yet.
    configure(os::SerialDevice, 9, 1);  // not paired: it does not open
    EXPECT_EQ(kelvo::test::failureText([] { createModem(CMostModem::kTypeCode, 0); }), "Cannot open modem port");
    EXPECT_TRUE(logged("Cannot open port"));
    EXPECT_FALSE(CMostModem::current().has_value()) << "no modem without an owner stays behind";
}

TEST_F(MostModemFailures, OnTheEmptyDeviceNothingAnswersAndAPacketWaitsAtTheHead) {
    configure(3, kSystemPort, 1);
    driver = createModem(CMostModem::kTypeCode, 0);
    driver->send(packet(1).data(), CMostModem::kPacketLength);
    // Enough time for many attempts to send the one packet, which the two bounds on the error
    // counter below rely on.
    os::delay(5.0);
    EXPECT_TRUE(logged("No modem: Timeout"));
    EXPECT_EQ(driver->stateText(), "Нет модема"_cp);
    EXPECT_FALSE(driver->commandQueueEmpty()) << "the packet is tried again, not dropped";
    EXPECT_GT(counter("errors", "Ош. прд."_cp), 10);
    // At most one failure per command wait fits into the five seconds; a loop without that wait
    // would count far more.
    EXPECT_LE(counter("errors", "Ош. прд."_cp), 5.0 / CModem::kCommandWait) << "retries do not spin";
    // Both counters must agree: each failed transmission here is a failure of the port and has no
    // other cause.
    EXPECT_EQ(counter("errors", "Ош. прд."_cp), counter("errors", "Ош. порта прд."_cp));
    EXPECT_EQ(counter("general", "Передача"_cp), 0);
    EXPECT_GT(counter("errors", "Ош. порта упр."_cp), 0);
}

TEST_F(MostModemFailures, OverUdpTheDialogueIsTheSame) {
    // The serial modem from SetUp stays on but takes no part. The number 7 has to match the port
    // configured for the driver below.
    rig::MostModem overUdp{rig::MostModem::Udp{7}};
    overUdp.switchOn();
    // Has to come before the driver is created, since the driver opens its datagram device at that
    // moment.
    registerUdpDevice();
    configure(os::DatagramDevice, 7, 2);
    driver = createModem(CMostModem::kTypeCode, 0);
    os::delay(1.0);
    EXPECT_EQ(overUdp.commands(), (std::vector<std::string>{"+TSS", "+TSN", "+TSP2", "+TS01"}));
    EXPECT_EQ(overUdp.powerCode(), 2);
    EXPECT_TRUE(driver->isOnline());
    driver->send(packet(1).data(), CMostModem::kPacketLength);
    overUdp.fromAir(packet(2), 1);
    os::delay(1.0);
    EXPECT_EQ(overUdp.packets(), std::vector<Bytes>{packet(1)});
    EXPECT_EQ(take(), packet(2));
    // The driver is ended here because `overUdp` goes out of scope before TearDown runs. The
    // device factory is global and this fixture does not clear it, so the test does that itself,
    // after the driver is gone.
    driver->stop();
    driver.reset();
    os::setDatagramDeviceFactory(nullptr);
}

}  // namespace
}  // namespace driver
