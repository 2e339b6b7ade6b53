// The connection between the locomotives of a distributed-traction train: the handshake that pairs a master with its
// slave, the checks of the one partner heard, and the ways back to the syncro mode, on simulated time.
#include "rt/connection/connection.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../kernel/log_capture.h"
#include "commands/partner_syncro.h"
#include "facades/rt.h"
#include "facades/ui.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/simulation.h"
#include "rt/messages/syncro_info.h"
#include "rt/messages/train_make_up.h"
#include "rt/role.h"
#include "support/own_process.h"
#include "ui/driving/main_screen.h"
#include "ui/ui_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(WorkingConnection);
// The macro goes by suite name, so the base fixture needs its own line beside the derived one.
KELVO_TEST_IN_OWN_PROCESS(Connection);

namespace {

using rt::CRTConnection;

// These are address codes passed beside a message body, not roles. A master that hears kMaster has
// met its own code, and a bare 3 in the tests is one more sender that is neither.
constexpr std::uint32_t kMaster = 1;
constexpr std::uint32_t kSlave = 2;
constexpr int kChannel1 = 1;
constexpr int kChannel2 = 2;

LocoIdent loco(int type, int number, int section) {
    return kelvo::test::seriesLoco(type, number, section);
}

/// A syncro message as a partner sends it.
struct Syncro {
    // The tests fill this aggregate by position, as in {partner, {}, 9, vc} for no confirmation,
    // version 9 and virtual coupling, so the order of the fields is part of its use.
    LocoIdent sender;
    // Left empty, body() keeps the default command of CRTSyncroInfo; set, it turns the message
    // into a confirmation of this locomotive.
    std::optional<LocoIdent> confirms = std::nullopt;
    int ver = CRTConnection::kProtocolVersion;
    int type = CRTConnection::kDistributedTraction;
    bool emcy = false;

    // Encodes through the same CRTSyncroInfo that the connection's messages are decoded with here,
    // so a test states values and not bits. The tests with literal bytes are what pins the layout
    // itself.
    std::vector<std::uint8_t> body() const {
        rt::CRTSyncroInfo info;
        info.emcy = emcy;
        info.ident = sender;
        info.ver = ver;
        info.type = type;
        if (confirms) {
            info.cmd = rt::CRTSyncroInfo::Confirms;
            info.confirmed = *confirms;
        }
        // The buffer starts zeroed and has the full 12 bytes, since a shorter body is refused as
        // no message.
        std::vector<std::uint8_t> bytes(12, 0);
        util::bitstream stream{bytes.data(), 12, 0};
        info.write(stream);
        return bytes;
    }
};

// Works on its own copy, which gives the stream a writable buffer and leaves the caller's bytes as
// they were.
rt::CRTSyncroInfo decoded(std::vector<std::uint8_t> bytes) {
    rt::CRTSyncroInfo info;
    util::bitstream stream{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
    info.read(stream);
    return info;
}

/// Notes every reset with the version that the connection reports during it.
class ResetProbe : public rt::CRTSyncObject {
public:
    // Calls back into the connection from inside the reset, which records whether the agreed
    // version can already be read there. Both vectors grow together, so one index means the same
    // reset in each.
    void reset(const rt::SRTPartner& partner) override {
        resets.push_back(partner);
        versionsSeen.push_back(CRTConnection::instance().protocolVersion());
    }
    std::vector<rt::SRTPartner> resets;
    std::vector<int> versionsSeen;
};

// The search resumes one character after the last hit, so overlapping hits count: "aa" in "aaa" is
// found at 0 and at 1 and gives 2.
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Gives each test an own locomotive 222/202 section 2 but no role and no running task: a test
// picks the role with beMaster() or beSlave() and calls startTask() only if it needs what happens
// by lapse of time. Without the task the connection acts only inside the calls that the test
// makes.
class Connection : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The tests search the log for exact texts, so every level has to pass the threshold.
        logs::get(logs::Rt).setThreshold(logs::All);
        setOwn(loco(222, 202, 2));
    }
    void TearDown() override {
        // The singleton was given the address of probe, so its task is ended here, while probe
        // still exists.
        connection().shutdown();
        UiFixture::TearDown();
    }

    static CRTConnection& connection() { return CRTConnection::instance(); }

    static void setOwn(const LocoIdent& id) {
        kernel::setLocoType(id.locoType);
        kernel::setLocoNumber(id.locoNumber);
        kernel::setSectNumber(id.sectionNumber);
    }
    /// The role with the make-up's default addresses: the master has code 1, a slave 2.
    static void beMaster() {
        rt::setMaster();
        rt::initTrainRTRoles();
    }
    static void beSlave() {
        rt::setSlave();
        rt::initTrainRTRoles();
    }
    // The probe is registered twice on purpose: were the second entry kept, the tests that expect
    // a single reset for a switch would count two.
    void startTask() {
        connection().addSyncObject(&probe);
        connection().addSyncObject(&probe);  // listed once
        connection().start();
    }

    // The result tells whether the message calls for an answer at once; tests that ignore it only
    // want the sender heard.
    static bool hear(const Syncro& message, std::uint32_t code, int channel = kChannel1) {
        return connection().processSyncroMsg(channel, message.body(), code);
    }
    /// The partner's messages once a second for the given time.
    static void hearEverySecond(const Syncro& message, std::uint32_t code, int seconds) {
        // Each message is followed by its second of waiting, so on return the last one is already
        // 1 s old.
        for (int i = 0; i < seconds; ++i) {
            hear(message, code);
            os::delay(1.0);
        }
    }
    static std::optional<ui::UnitMessage> popup() { return ui::latestUnitMessage(); }

    kelvo::test::LogCapture log;
    ResetProbe probe;
};

TEST_F(Connection, TheMasterSwitchesTwoSecondsAfterTheSlavesLastSyncroMessageAndResetsEveryObjectOnce) {
    beMaster();
    // The number shows up again in the screen text below: 1234 from here and 2 from the partner's
    // address code make "1234.2".
    rt::CTrainRT::current().setOwnAddress({1234, rt::kMasterKind});
    startTask();
    const LocoIdent slave = loco(222, 101, 1);
    // A partner confirms the identity as it read it from the wire, so the confirmation has to
    // carry the wire form and not the local one.
    const LocoIdent ownOnWire = rt::wireIdentity(loco(222, 202, 2));

    // While the slave keeps talking, the master waits in the syncro mode.
    hearEverySecond({slave, ownOnWire}, kSlave, 5);
    // The last of the five messages is 1 s old here, short of the 2 s of silence that the switch
    // needs.
    EXPECT_FALSE(connection().isWorkMode());
    EXPECT_EQ(rt::syncroState(), CRTConnection::Ready);
    EXPECT_EQ(ui::CMainScreen::connectionStateText(), "1234.2") << "the partner's network address";
    EXPECT_NE(log.text().find("Syncro msg confirmed by " + CLocomotiv::makeName(slave)), std::string::npos);

    // Taken before the message is heard, so the span measured from it cannot come out shorter than
    // the delay that the connection counts from its own stamp.
    const double lastHeard = os::time();
    hear({slave, ownOnWire}, kSlave);
    while (!connection().isWorkMode() && os::time() < lastHeard + 10.0) os::delay(0.01);
    ASSERT_TRUE(connection().isWorkMode());
    EXPECT_GE(os::time() - lastHeard, CRTConnection::kLeadingSwitchDelay);
    // The loop looks every 0.01 s, so a prompt switch is noticed well inside the 0.1 s allowed
    // here.
    EXPECT_LT(os::time() - lastHeard, CRTConnection::kLeadingSwitchDelay + 0.1);
    EXPECT_NE(log.text().find("Work mode on master"), std::string::npos);
    EXPECT_NE(log.text().find("Other loco: " + CLocomotiv::makeName(slave)), std::string::npos);
    EXPECT_EQ(rt::syncroState(), CRTConnection::Working);
    EXPECT_EQ(connection().getRemoteLoco(), slave);

    ASSERT_EQ(probe.resets.size(), 1u);
    EXPECT_EQ(probe.resets[0].partner, slave);
    EXPECT_EQ(probe.resets[0].protocolVersion, 10);
    EXPECT_EQ(probe.versionsSeen[0], 10) << "the version is agreed before the objects are reset";

    // The work mode stays without any syncro message, and the task sleeps through it.
    const std::uint64_t switches = platform::sim::switchCount();
    os::delay(60.0);
    // The bound is loose but excludes polling: a task that woke once a second would add about 60
    // switches in this minute.
    EXPECT_LT(platform::sim::switchCount() - switches, 10u);
    EXPECT_TRUE(connection().isWorkMode());
    EXPECT_EQ(probe.resets.size(), 1u);
}

TEST_F(Connection, TheSlaveSwitchesAtACountedMessageOnlyWhenTheMasterWasFirstHeardMoreThanOneAndAHalfSecondsAgo) {
    beSlave();
    startTask();
    const LocoIdent master = loco(222, 101, 1);
    double lastHeard = 0.0;

    hear({master}, kMaster);
    const double firstHeard = os::time();
    os::delay(1.0);
    // The connection's own stamp of the second message cannot be read directly, so the times
    // before and after the call enclose it. The later checks thereby show that lastHeard belongs
    // to the second message and not to the first.
    const double beforeAgain = os::time();
    hear({master}, kMaster);
    const double afterAgain = os::time();
    EXPECT_FALSE(connection().tryWorkModeOnSlave(lastHeard)) << "first heard 1 s ago";
    EXPECT_FALSE(connection().isWorkMode());

    // Waits up to a moment fixed from the first message, whatever time the steps between have
    // used. The second message is then only about 0.6 s old, so a switch here shows that the 1.5 s
    // run from the first one.
    os::delay(firstHeard + 1.6 - os::time());
    EXPECT_TRUE(connection().tryWorkModeOnSlave(lastHeard));
    EXPECT_TRUE(connection().isWorkMode());
    EXPECT_GE(lastHeard, beforeAgain);
    EXPECT_LE(lastHeard, afterAgain);
    EXPECT_NE(log.text().find("Work mode on slave"), std::string::npos);
    ASSERT_EQ(probe.resets.size(), 1u);
    EXPECT_EQ(probe.resets[0].partner, master);

    // The slave never switches by itself: the master leads.
    connection().forceSyncroMode(true);
    hear({master}, kMaster);
    // Ten seconds exceed every switching delay but stay below the 30 s after which a silent
    // locomotive leaves the list, so the slave is not held back merely because its master is gone.
    os::delay(10.0);
    EXPECT_FALSE(connection().isWorkMode());
}

TEST_F(Connection, TheFollowingSideAnswersAtOnceUntilItsIdentityIsConfirmedAndWhileBrakingToAStop) {
    beSlave();
    const LocoIdent master = loco(222, 101, 1);
    const LocoIdent ownOnWire = rt::wireIdentity(loco(222, 202, 2));
    EXPECT_TRUE(hear({master}, kMaster)) << "not confirmed yet";
    EXPECT_FALSE(hear({master, ownOnWire}, kMaster)) << "just confirmed";
    os::delay(3.0);
    // This message confirms nothing and so does not renew the confirmation: the next check, 0.6 s
    // later, still counts from the confirming message and finds 3.6 s. The two checks enclose the
    // limit.
    EXPECT_FALSE(hear({master}, kMaster)) << "confirmed 3 s ago";
    os::delay(0.6);
    EXPECT_TRUE(hear({master}, kMaster)) << "confirmed 3.6 s ago";

    // The leading side always answers.
    beMaster();
    EXPECT_TRUE(hear({loco(222, 101, 1), ownOnWire}, kSlave));
}

TEST_F(Connection, TheNextSyncroMessageOfAChannelConfirmsTheSenderLastHeardThere) {
    // The slave 222/202 section 2 confirms the master 222/101 section 1: the bytes of a known slave's answer.
    beSlave();
    const LocoIdent master = loco(222, 101, 1);
    hear({master}, kMaster, kChannel1);

    std::vector<std::uint8_t> bytes;
    connection().buildSyncroMsg(kChannel1, bytes);
    // Literal bytes hold the wire format in place. A round trip through decoded() would miss a
    // change made alike in writing and reading.
    EXPECT_EQ(bytes,
              (std::vector<std::uint8_t>{0x00, 0x00, 0xE5, 0xDE, 0x28, 0x83, 0x14, 0x29, 0xDE, 0x94, 0x81, 0x00}));
    EXPECT_NE(log.text().find("[syncro.sent] Syncronization Info"), std::string::npos);

    // Confirmed once; the other channel has heard nobody.
    connection().buildSyncroMsg(kChannel1, bytes);
    // The vector is used again, so buildSyncroMsg must replace its content: if it appended,
    // decoded() would read the first answer once more and find the confirmation.
    EXPECT_EQ(decoded(bytes).cmd, rt::CRTSyncroInfo::NoConfirmation);
    connection().buildSyncroMsg(kChannel2, bytes);
    EXPECT_EQ(decoded(bytes).cmd, rt::CRTSyncroInfo::NoConfirmation);
    // A message without a confirmation still announces the own identity and version, which is how
    // a partner first learns of this locomotive.
    EXPECT_EQ(decoded(bytes).ident, rt::wireIdentity(loco(222, 202, 2)));
    EXPECT_EQ(decoded(bytes).ver, 10);
}

TEST_F(Connection, AKnownSlavesFirstAnswerDecodesAndIsListedUnderItsIdentity) {
    beMaster();
    // Address 0, kind 2: series 5, number 2, sections 1, version 10, no confirmation.
    const std::vector<std::uint8_t> body{0x00, 0x00, 0xE5, 0x00, 0x08, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00};
    const double before = os::time();
    // The leading side wants an answer sent even though this first message confirms nothing.
    EXPECT_TRUE(connection().processSyncroMsg(kChannel1, body, kSlave));
    const double after = os::time();
    const auto list = connection().copyLocos();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, loco(0, 2, 1));
    EXPECT_EQ(list[0].protocolVersion, 10);
    EXPECT_EQ(list[0].addressCode, kSlave);
    EXPECT_FALSE(list[0].confirmedRecently);
    // The stamp is taken inside the call, so it is checked against the times on either side of it.
    EXPECT_GE(list[0].firstSeen, before);
    EXPECT_LE(list[0].firstSeen, after);
    EXPECT_EQ(list[0].lastHeard, list[0].firstSeen);
}

TEST_F(Connection, TheLeadingSideKeepsItsPartnersConfirmationWhileASenderWithTheMastersCodeTalksOverIt) {
    beMaster();
    const LocoIdent slave = loco(222, 101, 1);
    const LocoIdent intruder = loco(222, 303, 1);
    hear({slave}, kSlave);
    // The intruder uses code 1, the master's own, so it cannot be the slave being paired. If it
    // took over the pending confirmation, the slave's next answer would go missing.
    hear({intruder}, kMaster);
    std::vector<std::uint8_t> bytes;
    connection().buildSyncroMsg(kChannel1, bytes);
    EXPECT_EQ(decoded(bytes).confirmed, slave);

    // A slave is not so patient: the last sender heard is the one confirmed.
    beSlave();
    hear({slave}, kSlave);
    hear({intruder}, kMaster);
    connection().buildSyncroMsg(kChannel1, bytes);
    // Both senders were heard in the same order as before; only the own role differs, and with it
    // the one that is confirmed.
    EXPECT_EQ(decoded(bytes).confirmed, intruder);
}

struct OwnIdentCase {
    int type, number, section;
};

TEST_F(Connection, AConfirmationOfTheOwnIdentityIsRecognisedInTheFormTheWireCarries) {
    // Numbers from 8192, model codes above 1023 and section 4 do not fit the wire's fields.
    for (const auto c : {OwnIdentCase{222, 12345, 2}, {222, 9000, 1}, {1500, 202, 1}, {222, 202, 4}, {222, 202, 0}}) {
        const LocoIdent own = loco(c.type, c.number, c.section);
        setOwn(own);
        beMaster();
        // Empties the list, so that the slave of the previous case does not bring its earlier
        // confirmation into this one.
        connection().forceSyncroMode(true);
        const LocoIdent slave = loco(222, 101, 1);

        // The slave confirms what it read: the own record sent and decoded.
        std::vector<std::uint8_t> sent;
        hear({slave}, kSlave);
        connection().buildSyncroMsg(kChannel1, sent);
        // Takes the identity back out of the sent bytes, so the test need not know how a value too
        // large for its field is reduced. The connection has to recognise this form, not the 12345
        // of the settings.
        const LocoIdent asRead = decoded(sent).ident;
        hear({slave, asRead}, kSlave);

        const std::string label = CLocomotiv::makeName(own);
        // One entry means that the confirmed identity was taken as the own one; a foreign one
        // would have been listed as a second locomotive, as the next test shows.
        EXPECT_EQ(connection().copyLocos().size(), 1u) << label;
        EXPECT_TRUE(connection().copyLocos()[0].confirmedRecently) << label;
        EXPECT_EQ(connection().syncroState(), CRTConnection::Ready) << label;
        // The log gathers over all the cases, so a wrong report in an earlier one would fail the
        // later ones too.
        EXPECT_EQ(count(log.text(), "Confirmation for another loco"), 0) << label;
    }
}

TEST_F(Connection, AConfirmationOfAThirdLocomotiveListsItAndBlocksTheWorkMode) {
    beMaster();
    const LocoIdent slave = loco(222, 101, 1);
    const LocoIdent third = loco(222, 404, 1);
    hear({slave, third}, kSlave);
    EXPECT_NE(log.text().find("Confirmation for another loco " + CLocomotiv::makeName(third) + " from " +
                              CLocomotiv::makeName(slave)),
              std::string::npos);
    // The second entry is the locomotive named in the confirmation, although it has sent nothing
    // itself. Two entries then give the same state as two senders heard.
    EXPECT_EQ(connection().copyLocos().size(), 2u);
    EXPECT_EQ(connection().syncroState(), CRTConnection::AddressClash);
}

struct ReadinessCase {
    const char* what;
    bool master;
    int couplingKind;
    // Each message comes with the address code that it is heard under, in the order of hearing.
    std::vector<std::pair<Syncro, std::uint32_t>> heard;
    // Serves as the expected state and as the expected reason from checkWorkModeReady.
    int state;
};

TEST_F(Connection, OnlyOneCompatiblePartnerWithAnotherNonZeroAddressCodeMakesTheListReady) {
    const LocoIdent partner = loco(222, 101, 1);
    // Differs from the partner in the series alone, so an Incompatible state in its rows comes
    // from the series and not from another field.
    LocoIdent otherSeries = partner;
    otherSeries.seriesCode = 3;
    const int dt = CRTConnection::kDistributedTraction;
    const int vc = CRTConnection::kVirtualCoupling;
    // The braces nest as the list of messages, then a message with its code, then the Syncro:
    // {{{partner, {}, 9, vc}, kSlave}} is one message of version 9 under code 2. The last rows
    // show that the coupling kind decides which check applies: version 9 passes for distributed
    // traction and fails for virtual coupling, while another series does the reverse.
    const ReadinessCase cases[] = {
        {"nobody", true, dt, {}, CRTConnection::NoPartner},
        {"a slave", true, dt, {{{partner}, kSlave}}, CRTConnection::Ready},
        {"a master", false, dt, {{{partner}, kMaster}}, CRTConnection::Ready},
        {"address code 0", true, dt, {{{partner}, 0}}, CRTConnection::AddressClash},
        {"the own code", true, dt, {{{partner}, kMaster}}, CRTConnection::AddressClash},
        {"the own code on a slave", false, dt, {{{partner}, kSlave}}, CRTConnection::AddressClash},
        {"two senders", true, dt, {{{partner}, kSlave}, {{loco(222, 102, 1)}, 3}}, CRTConnection::AddressClash},
        {"version 0", true, dt, {{{partner, {}, 0}, kSlave}}, CRTConnection::Incompatible},
        {"another series", true, dt, {{{otherSeries}, kSlave}}, CRTConnection::Incompatible},
        {"another coupling kind", true, dt, {{{partner, {}, 10, vc}, kSlave}}, CRTConnection::Incompatible},
        {"virtual coupling, another series", true, vc, {{{otherSeries, {}, 10, vc}, kSlave}}, CRTConnection::Ready},
        {"virtual coupling, version 9", true, vc, {{{partner, {}, 9, vc}, kSlave}}, CRTConnection::Incompatible},
        {"distributed traction, version 9", true, dt, {{{partner, {}, 9}, kSlave}}, CRTConnection::Ready},
    };
    for (const auto& c : cases) {
        c.master ? beMaster() : beSlave();
        // Set for every row, because the singleton keeps the kind of the row before.
        connection().setCouplingKind(c.couplingKind);
        // Empties the list between rows. Otherwise the two locomotives of the "two senders" row
        // would still be listed when the "version 0" row expects a single incompatible one.
        connection().forceSyncroMode(true);
        for (const auto& [message, code] : c.heard) hear(message, code);
        EXPECT_EQ(rt::syncroState(), c.state) << c.what;
        int reason = -1;
        EXPECT_EQ(connection().checkWorkModeReady(&reason), c.state == CRTConnection::Ready) << c.what;
        // The reason is compared on the ready rows as well, so it has to be written on success and
        // not only on refusal.
        EXPECT_EQ(reason, c.state) << c.what;
    }
}

TEST_F(Connection, ACoincidingAddressIsReportedWithTheNamesLatestFirstAtMostOnceAMinute) {
    beMaster();
    const LocoIdent first = loco(222, 101, 1);
    const LocoIdent second = loco(222, 102, 1);
    hear({first}, kSlave);
    // Sets the two hearing times apart, so that "latest first" has one definite order: the second
    // locomotive before the first.
    os::delay(0.5);
    hear({second}, 3);
    const std::string names = CLocomotiv::makeName(second) + "," + CLocomotiv::makeName(first);
    // The first locomotive alone was a fit partner; the clash, and so the report, came with the
    // second message, 0.5 s into the test.
    EXPECT_EQ(count(log.text(), "Address overlap with " + names), 1);
    EXPECT_EQ(ui::CMainScreen::connectionStateText(), std::string("совп.адр."_cp));
    // The next lines dereference the optional, so the test has to end here if there is no popup.
    ASSERT_TRUE(popup());
    EXPECT_EQ(popup()->caption, std::string("Совпад.сетевого адр!"_cp));
    EXPECT_EQ(popup()->text, std::string("Совп.адр.с "_cp) + names);

    // Heard again within the minute: no new report; after it, one more.
    for (int i = 0; i < 59; ++i) {
        os::delay(1.0);
        hear({first}, kSlave);
        hear({second}, 3);
    }
    // The last pass of the loop is 59 s after the report, still inside the minute.
    EXPECT_EQ(count(log.text(), "Address overlap with "), 1);
    // Brings the time since the report to 60.5 s. The task is not running in this test, so the new
    // report comes with the next message heard and not by itself.
    os::delay(1.5);
    hear({first}, kSlave);
    EXPECT_EQ(count(log.text(), "Address overlap with "), 2);
    EXPECT_FALSE(connection().isWorkMode());
}

TEST_F(Connection, AnIncompatibleTypeIsReportedWithItsOwnPopup) {
    beMaster();
    LocoIdent otherSeries = loco(222, 101, 1);
    otherSeries.seriesCode = 3;
    hear({otherSeries}, kSlave);
    const std::string name = CLocomotiv::makeName(otherSeries);
    // The log text is the same as for a coinciding address; the screen state and the popup are
    // what tell the two causes apart.
    EXPECT_EQ(count(log.text(), "Address overlap with " + name), 1);
    EXPECT_EQ(ui::CMainScreen::connectionStateText(), std::string("несовм.тип"_cp));
    ASSERT_TRUE(popup());
    EXPECT_EQ(popup()->caption, std::string("Несовместимость типа!"_cp));
    EXPECT_EQ(popup()->text, std::string("Разн.типы с "_cp) + name);
}

// Starts each test as a master already in the work mode, reached by a normal handshake with the
// task running and not by forcing it, so the partner's entry, its times and the first reset are
// those of a real switch.
class WorkingConnection : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        beMaster();
        startTask();
        hear({partner, rt::wireIdentity(loco(222, 202, 2))}, kSlave);
        // The switch comes 2 s after the handshake message, so a test body begins about 0.5 s into
        // the work mode, with one reset already noted in probe.
        os::delay(2.5);
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests may take
        // the work mode for granted.
        ASSERT_TRUE(connection().isWorkMode());
    }
    const LocoIdent partner = loco(222, 101, 1);
};

TEST_F(WorkingConnection, ThePartnersLateSyncroMessageIsIgnoredForTwoSecondsAnyOtherEndsTheWorkMode) {
    // The switch happened about 0.5 s ago: the partner's syncro message is ignored.
    EXPECT_TRUE(hear({partner}, kSlave));
    EXPECT_TRUE(connection().isWorkMode());
    EXPECT_NE(log.text().find("Ignoring external syncro request "), std::string::npos);

    // Another locomotive's message ends it at once, keeping the partner heard within 30 s.
    hear({loco(222, 555, 1)}, 3);
    EXPECT_FALSE(connection().isWorkMode());
    EXPECT_NE(log.text().find("Syncro mode by external request "), std::string::npos);
    // The two entries are the newcomer and the partner, which was heard only moments before.
    EXPECT_EQ(connection().copyLocos().size(), 2u);
}

TEST_F(WorkingConnection, ThePartnersSyncroMessageThreeSecondsAfterTheSwitchEndsTheWorkMode) {
    // With the 0.5 s left over from SetUp the work mode is about 3.5 s old, clearly past the 2 s
    // in which the partner's late message is ignored.
    os::delay(3.0);
    hear({partner}, kSlave);
    EXPECT_FALSE(connection().isWorkMode());
    EXPECT_EQ(count(log.text(), "Syncro mode by external request "), 1);
}

TEST_F(WorkingConnection, AWorkModeOfLessThanThirtySecondsEndsKeepingThePartnerWithItsHandshakeForgotten) {
    // The work mode is then about 10.5 s old and the partner was last heard about 12.5 s ago, both
    // under 30 s, so its entry may stay.
    os::delay(10.0);
    connection().forceSyncroMode(false);
    const auto list = connection().copyLocos();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, partner);
    // Any span counted from infinity is negative, so no waiting time can read as over until the
    // partner is heard afresh.
    EXPECT_EQ(list[0].firstSeen, std::numeric_limits<double>::infinity());
    EXPECT_FALSE(list[0].confirmedRecently);
    EXPECT_EQ(connection().getRemoteLoco(), LocoIdent{}) << "no partner in the syncro mode";

    // Back again: a new handshake and a second reset.
    hear({partner, rt::wireIdentity(loco(222, 202, 2))}, kSlave);
    os::delay(2.5);
    EXPECT_TRUE(connection().isWorkMode());
    // One reset comes from SetUp and one from this second switch: every entry into the work mode
    // resets the objects again.
    EXPECT_EQ(probe.resets.size(), 2u);
}

TEST_F(WorkingConnection, AWorkModeOfMoreThanThirtySecondsEndsWithAnEmptyListWhateverTheCause) {
    os::delay(31.0);
    // The same call with false kept the partner after 10 s; here the age of the work mode, about
    // 31.5 s, is what empties the list.
    connection().forceSyncroMode(false);
    EXPECT_TRUE(connection().copyLocos().empty());
    EXPECT_EQ(rt::syncroState(), CRTConnection::NoPartner);
}

TEST_F(WorkingConnection, AnInvalidCounterAndAnAddressChangeEndTheWorkModeWithAClearedList) {
    connection().syncroOnInvalidCounter();
    EXPECT_FALSE(connection().isWorkMode());
    // The work mode is only about 0.5 s old, an age at which forceSyncroMode(false) would keep the
    // partner, so here the cause and not the duration clears the list.
    EXPECT_TRUE(connection().copyLocos().empty());
    EXPECT_NE(log.text().find("Syncro mode because of invalid cntr"), std::string::npos);

    // In the syncro mode an invalid counter is nothing to act on; an address change still clears the list.
    hear({partner}, kSlave);
    connection().syncroOnInvalidCounter();
    EXPECT_EQ(count(log.text(), "Syncro mode because of invalid cntr"), 1);
    EXPECT_EQ(connection().copyLocos().size(), 1u);
    connection().onNetAddressChanged();
    EXPECT_NE(log.text().find("Syncro mode on net addr changed"), std::string::npos);
    EXPECT_TRUE(connection().copyLocos().empty());
}

TEST_F(WorkingConnection, AnotherCouplingKindReturnsToTheSyncroModeWithAClearedList) {
    connection().setCouplingKind(CRTConnection::kVirtualCoupling);
    EXPECT_FALSE(connection().isWorkMode());
    // The partner announced distributed traction. Kept in the list, it would count as incompatible
    // with the new kind.
    EXPECT_TRUE(connection().copyLocos().empty());
}

TEST_F(Connection, AnOldProtocolPartnerSwitchesAtOnceIntoTheCompatibilityModeWhichOutlivesTheWorkMode) {
    beMaster();
    connection().addSyncObject(&probe);
    // No task runs and no handshake came before, so the switch and the reset of the probe happen
    // inside this call.
    connection().onOldProtocolMessage(6, kSlave);
    EXPECT_TRUE(connection().isWorkMode());
    EXPECT_EQ(connection().protocolVersion(), 6);
    EXPECT_EQ(rt::protocolVersion(), 6);
    LocoIdent oldPartner;
    // The call passes a version and an address code but no identity, so the partner is entered
    // with default fields and the own series.
    oldPartner.seriesCode = CLocomotiv::getSeriesCode();
    EXPECT_EQ(connection().getRemoteLoco(), oldPartner);
    EXPECT_NE(log.text().find("Work mode in compatibility mode with version 6"), std::string::npos);
    EXPECT_NE(log.text().find("Compatibility mode with ver 6 for loco " + CLocomotiv::makeName(oldPartner)),
              std::string::npos);
    ASSERT_EQ(probe.resets.size(), 1u);
    EXPECT_EQ(probe.resets[0].protocolVersion, 6);

    // The same version again is nothing; a message of the current format ends the work mode.
    connection().onOldProtocolMessage(6, kSlave);
    EXPECT_TRUE(connection().isWorkMode());
    connection().onNewProtocolMessage();
    EXPECT_FALSE(connection().isWorkMode());
    EXPECT_NE(log.text().find("Syncro mode because of new protocol message while working in compatibility mode"),
              std::string::npos);
    EXPECT_EQ(connection().protocolVersion(), 6) << "until the next switch";
}

TEST_F(WorkingConnection, AnOldProtocolMessageOfAnotherVersionReturnsToTheSyncroModeFirst) {
    connection().onNewProtocolMessage();
    EXPECT_TRUE(connection().isWorkMode()) << "the current format is what the work mode speaks";
    // With an empty list the same call switches into the compatibility mode at once. Here the
    // partner heard in SetUp stays listed after the return to the syncro mode and stands in the
    // way.
    connection().onOldProtocolMessage(6, kSlave);
    EXPECT_NE(log.text().find("Syncro mode by old protocol message (msg ver 6, cur ver 10)"), std::string::npos);
    // Beside the partner of the handshake the old one makes two: no work mode.
    EXPECT_FALSE(connection().isWorkMode());
    EXPECT_EQ(rt::syncroState(), CRTConnection::AddressClash);
}

TEST_F(Connection, TheDebugWorkModeWithNobodyHeardEntersAFakePartner) {
    beMaster();
    connection().forceWorkMode();
    EXPECT_TRUE(connection().isWorkMode());
    EXPECT_NE(log.text().find("Force work mode (debug command)"), std::string::npos);
    EXPECT_NE(log.text().find("Generating fake locos list"), std::string::npos);
    const auto list = connection().copyLocos();
    ASSERT_EQ(list.size(), 1u);
    // The made-up partner has a non-zero code other than the master's own and the current version,
    // which are among the things that the readiness check asks of a real one.
    EXPECT_EQ(list[0].addressCode, kSlave);
    EXPECT_EQ(list[0].protocolVersion, 10);
}

TEST_F(Connection, ASilentLocomotiveLeavesTheListAfterThirtySeconds) {
    // A slave does not switch by itself, so the task has nothing to wait for but the locomotive's
    // departure from the list.
    beSlave();
    startTask();
    hear({loco(222, 101, 1)}, kMaster);
    // One wait until the locomotive is due to leave: no polling.
    const std::uint64_t switches = platform::sim::switchCount();
    os::delay(29.9);
    // Polling once a second would already add about 30 switches; a single wait stays far below the
    // bound.
    EXPECT_LT(platform::sim::switchCount() - switches, 10u);
    EXPECT_EQ(connection().copyLocos().size(), 1u);
    // Takes the silence from 29.9 s to 30.1 s, so the two checks enclose the limit.
    os::delay(0.2);
    EXPECT_TRUE(connection().copyLocos().empty());
    EXPECT_NE(log.text().find("Remote locomotive disappeared " + CLocomotiv::makeName(loco(222, 101, 1)) + "(1)"),
              std::string::npos);
}

TEST_F(Connection, AShortBodyIsNoMessageAndChangesNothing) {
    beMaster();
    const std::vector<std::uint8_t> whole = Syncro{loco(222, 101, 1)}.body();
    // Runs through the lengths 0 to 11 and leaves out the whole 12 bytes. A master answers a whole
    // message with true, so false here means that the body was refused.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(connection().processSyncroMsg(kChannel1, cut, kSlave)) << n << " bytes";
    }
    EXPECT_TRUE(connection().copyLocos().empty());
    std::vector<std::uint8_t> bytes;
    connection().buildSyncroMsg(kChannel1, bytes);
    // A cut message must not leave its sender behind as the one to confirm on this channel either.
    EXPECT_EQ(decoded(bytes).cmd, rt::CRTSyncroInfo::NoConfirmation);
}

}  // namespace
