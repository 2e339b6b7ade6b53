// The connection on real threads: two links' receive and send paths, the screens' readers and the connection's own
// task meet in it while the master reaches the work mode, so that the sanitizer sees every shared value.
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "commands/partner_syncro.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/sync/readers_writer_mutex.h"
#include "kernel/time/clock.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "rt/connection/connection.h"
#include "rt/messages/syncro_info.h"
#include "rt/messages/train_make_up.h"
#include "rt/role.h"
#include "support/fixture.h"

namespace {

using rt::CRTConnection;

class CountingObject : public rt::CRTSyncObject {
public:
    void reset(const rt::SRTPartner& partner) override {
        versions.store(partner.protocolVersion);
        ++resets;
    }
    std::atomic<int> resets{0};
    std::atomic<int> versions{0};
};

class ConnectionPosix : public kelvo::test::Fixture {};

TEST_F(ConnectionPosix, LinksReadersAndTheTaskMeetWhileTheMasterReachesTheWorkMode) {
    // The 2-s silence before the switch lasts 1 s: a partner thread that the machine's load holds back for a tenth of
    // a second must not read as a partner that fell silent.
    os::setTimeScale(2.0);
    kernel::setLocoType(222);
    kernel::setLocoNumber(202);
    kernel::setSectNumber(1);
    rt::setMaster();
    rt::initTrainRTRoles();
    LocoIdent own;
    CLocomotiv::getIdent(own);
    LocoIdent partner = own;
    partner.locoNumber = 101;
    const std::vector<std::uint8_t> message = kelvo::test::confirmingSyncro(partner, rt::wireIdentity(own));

    CRTConnection& connection = CRTConnection::instance();
    CountingObject object;
    connection.addSyncObject(&object);
    connection.start();

    std::atomic<bool> talking{true};
    std::atomic<bool> stop{false};
    const auto link = [&](int channel) {
        return [&, channel] {
            while (!stop) {
                if (talking) connection.processSyncroMsg(channel, message, rt::kSlaveKind);
                std::vector<std::uint8_t> out;
                connection.buildSyncroMsg(channel, out);
                {
                    // A link hands a work-mode message over under the reader lock.
                    os::ReadLock sync(connection.syncLock());
                    if (connection.isWorkMode()) connection.onNewProtocolMessage();
                }
                platform::sleepMs(1);
            }
        };
    };
    platform::Thread channel1;
    platform::Thread channel2;
    platform::Thread reader;
    channel1.start(link(1), {.name = "channel1"});
    channel2.start(link(2), {.name = "channel2"});
    reader.start(
        [&] {
            while (!stop) {
                connection.syncroState();
                connection.copyLocos();
                connection.getRemoteLoco();
                connection.protocolVersion();
                double lastHeard = 0.0;
                connection.tryWorkModeOnSlave(lastHeard);
            }
        },
        {.name = "reader"});

    os::delay(2.0);
    EXPECT_FALSE(connection.isWorkMode()) << "the partner keeps talking";
    talking = false;
    const double silentFrom = os::time();
    while (!connection.isWorkMode() && os::time() < silentFrom + 10.0) os::delay(0.1);
    EXPECT_TRUE(connection.isWorkMode());
    stop = true;
    channel1.join(-1);
    channel2.join(-1);
    reader.join(-1);
    connection.shutdown();

    EXPECT_EQ(object.resets.load(), 1);
    EXPECT_EQ(object.versions.load(), CRTConnection::kProtocolVersion);
    EXPECT_EQ(connection.getRemoteLoco(), partner);
}

}  // namespace
