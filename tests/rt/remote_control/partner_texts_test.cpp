// The partner texts of the cab screens, from state records worked by hand, and the partner values with the role
// off and before the first message.
#include "rt/remote_control/partner_texts.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "facades/rt.h"
#include "kernel/util/cp1251.h"
#include "rt/role.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(PartnerState);

namespace {

using condevs::PneumoBrkState;

struct Slave {
    bool brk = false, a = false, pcyl = false, emcy = false, pst = false;
    double tractn = 0.0;  // N
    std::int32_t scheme = 0;
    PneumoBrkState pneumo = PneumoBrkState::Running;

    rt::CRTSlaveState record() const {
        rt::CRTSlaveState s;
        s.main.brk = brk;
        s.main.a = a;
        s.main.emcy = emcy;
        s.main.pst = pst;
        s.pcyl = pcyl;
        s.tb.tractn = tractn;
        s.tb.scheme = scheme;
        s.tb.pneumo.state = pneumo;
        return s;
    }
};

std::string cp(const char* utf8) {
    return util::cp1251::fromUtf8(utf8);
}

TEST(PartnerTexts, SlaveStateOnTheMaster) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    condevs::IPneumoBrk::State braking;
    braking.state = PneumoBrkState::Braking;
    struct Case {
        Slave slave;
        std::string expected;
    };
    const Case cases[] = {
        {{}, cp("[пассив]")},
        {{.pcyl = true}, cp("[пассив]+ТЦ")},
        {{.pst = true}, cp("П![пассив]")},
        {{.a = true}, cp("выб")},
        {{.a = true, .pcyl = true}, cp("ТЦ")},
        // driving itself: the force without its unit
        {{.a = true, .pcyl = true, .tractn = 150000.0}, cp("ТЦ!150")},
        {{.tractn = 120000.0}, cp("M->120кН")},
        // electric braking: one minus sign, whether the force comes negative or not
        {{.pcyl = true, .emcy = true, .tractn = -80000.0, .scheme = 1}, cp("Э!ТЦ!M->-80кН")},
        {{.tractn = 80000.0, .scheme = 2}, cp("M->-80кН")},
        {{.emcy = true, .pst = true}, cp("П!Э![пассив]")},
        {{.brk = true, .pcyl = true}, cp("ТЦ")},
        {{.brk = true}, rt::CRTSlaveState{}.tb.pneumo.asString()},
        {{.brk = true, .pcyl = true, .pneumo = PneumoBrkState::Braking}, braking.asString()},
    };
    for (const Case& c : cases) EXPECT_EQ(rt::slaveStateText(c.slave.record()), c.expected) << c.expected;
    // A force that is not a number is not 0.
    EXPECT_NE(rt::slaveStateText(Slave{.tractn = nan}.record()), cp("[пассив]"));
}

TEST(PartnerTexts, MasterCommandOnTheSlave) {
    rt::CRTMasterState master;
    EXPECT_EQ(rt::masterCommandText(master, 0.0, false), cp("выб"));
    EXPECT_EQ(rt::masterCommandText(master, 0.0, true), cp("ТЦ"));
    EXPECT_EQ(rt::masterCommandText(master, 100000.0, false), cp("M->100кН")) << "the master drives by hand";
    master.main.a = true;
    EXPECT_EQ(rt::masterCommandText(master, 100000.0, true), cp("ТЦ!100кН"));
    master.tb.scheme = 1;
    EXPECT_EQ(rt::masterCommandText(master, -50000.0, false), cp("-50кН"));
    EXPECT_NE(rt::masterCommandText(master, std::numeric_limits<double>::quiet_NaN(), false), cp("выб"))
        << "a force that is not a number takes the force branch";
    master.main.pst = true;
    master.main.brk = true;
    EXPECT_EQ(rt::masterCommandText(master, 0.0, true), cp("П!ТЦ"));
}

TEST(PartnerState, NeutralWithTheRoleOffAndResetBeforeTheFirstMessage) {
    rt::setOff();
    EXPECT_EQ(rt::remotePneumo(), 4);
    EXPECT_EQ(rt::remoteSchemeCurrentState(), 0);
    EXPECT_FALSE(rt::isRemoteEmergency());
    EXPECT_FALSE(rt::isRemotePcylHigh());
    EXPECT_EQ(rt::remotePers(), 0.0);
    EXPECT_FALSE(rt::isRemoteAutoDrive());
    EXPECT_TRUE(rt::isRemoteTractionOff());
    EXPECT_EQ(rt::slaveStateText(), cp("[пассив]"));
    EXPECT_EQ(rt::masterCommandText(), cp("выб"));
    EXPECT_EQ(rt::syncActivityText(), "") << "no communicator, nothing pending";

    rt::setMaster();
    EXPECT_EQ(rt::remoteSchemeCurrentState(), 3) << "the reset record's scheme state";
    rt::setOff();
}

}  // namespace
