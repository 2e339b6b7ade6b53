// The SDO layer's common ground on simulated time, without a bus: the abort codes, the block CRC, the client
// entries and busy locks of the node's dictionary, and how received frames reach the transfer endpoints.
#include <sstream>

#include <gtest/gtest.h>

#include "canopen/dictionary_text.h"
#include "canopen/sdo/cano_sdo.h"
#include "canopen/sdo/sdo_common.h"
#include "canopen/sdo/sdo_protocol.h"
#include "kernel/error.h"
#include "kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"

namespace canopen {
namespace {

// The trailing 255 tests the stream's number base: if the inserter left the stream in hexadecimal,
// it would come out as "ff".
std::string printed(const SdoAbortCode& abort) {
    std::ostringstream out;
    out << abort << ' ' << 255;
    return out.str();
}

TEST(SdoAbortCodes, KnownCodesGiveTheirTextAndResultAndUnknownOnesAreRemoteErrors) {
    struct Case {
        std::uint32_t code;
        const char* text;
        canopen_errors result;
    };
    // 0x05040006 stands for a code missing from the table: it reads as "unknown" and falls back to
    // RemoteError. Code 0 gives the same result but an empty text, so a caller can't tell the two
    // apart by result().
    const Case cases[] = {
        {0x05040000, "SDO protocol timed out.", canopen_errors::RemoteProtocolError},
        {0x05040005, "Out of memory.", canopen_errors::RemoteError},
        {0x06020000, "Object does not exist in the object dictionary.", canopen_errors::RemoteAccessDenied},
        {0x06010002, "Attempt to write a read only object.", canopen_errors::RemoteAccessDenied},
        {0x08000021, "Data cannot be transferred or stored to the application because of local\tcontrol.",
         canopen_errors::RemoteAccessDenied},
        {0x05040006, "unknown", canopen_errors::RemoteError},
        {0x00000000, "", canopen_errors::RemoteError},
    };
    for (const Case& c : cases) {
        // The abort code travels in bytes 4 to 7, lowest byte first: 0x06010002 becomes 02 00 01
        // 06. The first four bytes are the command, the index and the subindex, and decode() has
        // to skip them.
        const std::uint8_t frame[8] = {0x80,
                                       0x00,
                                       0x20,
                                       0x00,
                                       static_cast<std::uint8_t>(c.code),
                                       static_cast<std::uint8_t>(c.code >> 8),
                                       static_cast<std::uint8_t>(c.code >> 16),
                                       static_cast<std::uint8_t>(c.code >> 24)};
        const SdoAbortCode abort = SdoAbortCode::decode(frame);
        EXPECT_EQ(abort.code(), c.code);
        EXPECT_EQ(abort.text(), c.text) << std::hex << c.code;
        EXPECT_EQ(abort.result(), c.result) << std::hex << c.code;
    }
    // The size is pinned, so adding or dropping a table entry means changing this number too.
    EXPECT_EQ(sdoAbortTable().size(), 30u);
    EXPECT_EQ(SdoAbortCode().result(), canopen_errors::RemoteError);
}

TEST(SdoAbortCodes, PrintInHexadecimalAndRestoreTheStream) {
    SdoAbortCode command(SdoAbort::UnknownCommand);
    // The text comes from lookup(). The code built from its parts below skips that call and prints
    // an empty text between the quotes. Its last part, 0x11, prints as 11 because the parts are in
    // hexadecimal.
    command.lookup();
    EXPECT_EQ(printed(command), "[(5):4,1] = 'Client/server command specifier not valid or unknown.' 255");
    EXPECT_EQ(printed(SdoAbortCode(6, 9, 0x11)), "[(6):9,11] = '' 255");
    sdo::Bytes bytes{};
    // encode() fills only bytes 4 to 7 and leaves the first four as they were, so the command,
    // index and subindex are the sender's job.
    SdoAbortCode(SdoAbort::LengthMismatch).encode(bytes);
    EXPECT_EQ(bytes, (sdo::Bytes{0, 0, 0, 0, 0x10, 0x00, 0x07, 0x06}));
}

TEST(SdoProtocol, TheBlockCrcIsTheOneOfTheStandard) {
    const std::string digits = "123456789";
    // The usual check string for CRCs. Polynomial 0x1021 with a start value of 0 gives 0x31C3;
    // starting from 0xFFFF would give 0x29B1. The start value also shows in the empty input, which
    // must yield 0.
    EXPECT_EQ(sdo::crc16(std::span(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size())), 0x31C3);
    EXPECT_EQ(sdo::crc16({}), 0);
}

// A stack without a bus: what the service sends is kept.
class Loopback final : public ISdoStack {
public:
    explicit Loopback(const std::string& dictionary) { _dictionary.load(test::tabs(dictionary)); }
    CObjectDictionary& dictionary() override { return _dictionary; }
    // Sending always succeeds here, so these tests never take the service through a failed send.
    bool send(const CanObj& frame, int) override {
        sent.push_back(frame);
        return true;
    }
    const std::string& name() const override { return _name; }
    int priority() const override { return 0; }

    std::vector<CanObj> sent;

private:
    CObjectDictionary _dictionary;
    std::string _name = "test";
};

// Both 1281h and 1280h serve node 5, and 1281h comes first on purpose: a search in text order
// would return 625h/5A5h instead of 605h/585h. 12FFh checks the upper end of the client range.
constexpr const char* kTwoChannels =
    "1004h|*|var|u32|ro|3|node\n"
    "1200h|*|sdo|*|*|*|server\n"
    "1200h|1|var|u32|ro|603h|rx\n"
    "1200h|2|var|u32|ro|583h|tx\n"
    "1281h|*|sdo|*|*|*|second\n"
    "1281h|1|var|u32|rw|625h|tx\n"
    "1281h|2|var|u32|rw|5A5h|rx\n"
    "1281h|3|var|u8|rw|5|server\n"
    "1280h|*|sdo|*|*|*|first\n"
    "1280h|1|var|u32|rw|605h|tx\n"
    "1280h|2|var|u32|rw|585h|rx\n"
    "1280h|3|var|u8|rw|5|server\n"
    "12FFh|*|sdo|*|*|*|last\n"
    "12FFh|1|var|u32|rw|607h|tx\n"
    "12FFh|2|var|u32|rw|587h|rx\n"
    "12FFh|3|var|u8|rw|7|server\n";

CanObj frame(std::uint32_t id, std::uint8_t length = 8, bool remote = false) {
    CanObj f;
    f.canid = id;
    f.candata.len = length;
    f.rtr = remote;
    return f;
}

class SdoService : public testing::Test {
protected:
    // construct() comes last because it needs the clock running and the log threshold open. The
    // threshold belongs to a shared stream, so TearDown() puts it back or later tests would log at
    // this level.
    void SetUp() override {
        os::startClock();
        logs::get(logs::Cosdo).setThreshold(logs::All);
        sdo.construct();
    }
    void TearDown() override { logs::get(logs::Cosdo).setThreshold(logs::kDefaultThreshold); }

    // The order matters: sdo is built on stack, so stack must be declared first and is destroyed
    // after it.
    Loopback stack{kTwoChannels};
    CCanoSdo sdo{stack};
    kelvo::test::LogCapture log;
};

TEST_F(SdoService, TheClientEntryOfTheLowestIndexServesANodeWithOneBusyLock) {
    EXPECT_EQ(sdo.nodeId(), 3u);
    EXPECT_EQ(sdo.serverRxCobId(), CanId(0x603));
    EXPECT_EQ(sdo.serverTxCobId(), CanId(0x583));
    // Both entries of node 5 stay in the list; only findClient() chooses between them.
    ASSERT_EQ(sdo.clients().size(), 3u) << "0x1280 to 0x12FF, the last included";
    const SdoClientEntry five = sdo.findClient(5);
    EXPECT_EQ(five.txCobId, CanId(0x605));
    EXPECT_EQ(five.rxCobId, CanId(0x585));
    EXPECT_EQ(sdo.findClient(7).txCobId, CanId(0x607));
    // An unknown node is reported by an entry with node 0, while busyLock() returns null, so
    // callers must check before locking.
    EXPECT_EQ(sdo.findClient(9).node, 0u);
    EXPECT_NE(sdo.busyLock(5), nullptr);
    EXPECT_NE(sdo.busyLock(7), sdo.busyLock(5));
    EXPECT_EQ(sdo.busyLock(9), nullptr);
}

TEST_F(SdoService, OnlyWholeDataFramesReachAnEndpoint) {
    EXPECT_TRUE(sdo.onCanFrame(frame(0x603))) << "the server's endpoint is registered from construction";
    EXPECT_FALSE(sdo.onCanFrame(frame(0x603, 7)));
    EXPECT_FALSE(sdo.onCanFrame(frame(0x603, 0, true)));
    EXPECT_FALSE(sdo.onCanFrame(frame(0x585))) << "no transfer runs";
    EXPECT_FALSE(sdo.onCanFrame(frame(0x181)));
    const std::string text = log.text();
    // Counting the lines catches a surplus message, which the two searches below would miss. The
    // text was copied before the endpoint exists, so its traffic doesn't count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_NE(text.find("Non requested SSDO RX [0x603]:data:[0x00 0x00 0x00 0x00 0x00 0x00 0x00 ]"), std::string::npos);
    EXPECT_NE(text.find("a:Non requested CSDO 5 RX [0x585]"), std::string::npos);

    // Constructing the endpoint is what registers it: the same 0x585 frame was refused a moment
    // ago.
    CSdoCommon endpoint(sdo, "CSDOu", 5, 0x605, 0x585);
    EXPECT_TRUE(sdo.onCanFrame(frame(0x585)));
    EXPECT_TRUE(sdo.onCanFrame(frame(0x605))) << "its own transmit COB-ID too: another node on the channel";
    CanObj taken;
    EXPECT_EQ(endpoint.receive(taken, 0.3), canopen_errors::Done);
    // Frames leave in order of arrival, and the collision is reported only when the 0x605 frame is
    // taken out, not when it comes in.
    EXPECT_EQ(endpoint.receive(taken, 0.3), canopen_errors::ChannelCollision);
}

TEST_F(SdoService, AFullQueueDropsTheSeventeenthFrameAfterTenMilliseconds) {
    // Nothing reads the server's queue, so 16 frames fill it. The next one waits about 10 ms for
    // room before it is dropped, and the true result only says that an endpoint owns the COB-ID.
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(sdo.onCanFrame(frame(0x603)));
    const double start = os::time();
    EXPECT_TRUE(sdo.onCanFrame(frame(0x603))) << "taken, though lost";
    EXPECT_NEAR(os::time() - start, 0.01, 0.002);
    EXPECT_NE(log.text().find("[warn] SDO recv queue overflow by [0x603]"), std::string::npos) << log.text();
}

TEST_F(SdoService, AFrameWaitingAtTheDeadlineIsStillTaken) {
    CSdoCommon endpoint(sdo, "CSDOd", 5, 0x605, 0x585);
    endpoint.touch();
    // One second after touch(), the 0.3 s deadline is 0.7 s past. receive() must therefore look
    // into the queue before it checks the time.
    os::delay(1.0);
    ASSERT_TRUE(sdo.onCanFrame(frame(0x585)));
    CanObj taken;
    EXPECT_EQ(endpoint.receive(taken, 0.3), canopen_errors::Done);
    const double start = os::time();
    // Taking a frame doesn't extend the deadline. If it did, this call would wait another 0.3 s,
    // so a transfer has to call touch() itself to gain time.
    EXPECT_EQ(endpoint.receive(taken, 0.3), canopen_errors::Timeout);
    EXPECT_LT(os::time() - start, 0.001) << "the deadline counts from the last touch";
}

TEST(SdoServiceLifecycle, StartAndStopNeedTheConstruction) {
    Loopback stack{kTwoChannels};
    CCanoSdo sdo{stack};
    // The fixture isn't used here because its SetUp() already constructs the service.
    for (auto call : {&CCanoSdo::start, &CCanoSdo::stop}) {
        try {
            (sdo.*call)();
            ADD_FAILURE() << "no failure";
        } catch (const kernel::Error& e) {
            EXPECT_STREQ(e.what(), "m_Constructed failed");
        }
    }
}

TEST(SdoServiceLifecycle, AMissingServerEntryFailsTheConstruction) {
    // The node id is present but the 1200h entry is not. The failed construct() must leave
    // isConstructed() false.
    Loopback stack{"1004h|*|var|u32|ro|3|node\n"};
    CCanoSdo sdo{stack};
    EXPECT_THROW(sdo.construct(), canopen_errors);
    EXPECT_FALSE(sdo.isConstructed());
}

}  // namespace
}  // namespace canopen
