// PDOs: configuration from the dictionary and its checks, the transmit triggers, reception, bit fields and the
// event timer.
#include <atomic>
#include <fmt/format.h>

#include <gtest/gtest.h>

#include "canopen/node/cano_stack.h"
#include "canopen/node_fixture.h"
#include "canopen/pdo/cano_pdo.h"
#include "kernel/error.h"
#include "support/captured_output.h"

namespace canopen {
namespace {

using test::nodeBasics;

// State number stored to let PDO frames through; with 7 stored instead, the reception test expects
// a frame to be dropped.
constexpr std::uint32_t kOperational = 6;

/// A communication record: COB-ID, the transmission type's declared type and value, further lines.
std::string comm(std::uint32_t index, const std::string& cobId, const std::string& type, const std::string& extra = "",
                 int transType = 254) {
    // The index is printed in lower-case hex with a trailing h, so 0x1A00 becomes "1a00h". The
    // same text forms the PDO's name, and "PDO 1800h" is read back through getTpdoInfo.
    const std::string i = fmt::format("{:x}h", index);
    // Fields run index, subindex, kind, type, access, value, name. Subindex 2 takes its type from
    // the caller so that a test can declare it wrongly, and `extra` must bring complete lines of
    // its own, ending in a newline.
    return i + "|*|record|*|*|*|PDO " + i + "\n" + i + "|1|var|u32|rw|" + cobId + "|cob\n" + i + "|2|var|" + type +
           "|rw|" + std::to_string(transType) + "|type\n" + extra;
}

/// A variable of a unit that PDOs may read but not write.
class ReadOnlyU16 final : public IODVar<dict::DataType::U16> {
public:
    canopen_errors canRead(const ODRequest&) override { return canopen_errors::Done; }
    // Refusing here is what the mapping check at start reports for an RPDO.
    canopen_errors canWrite(const ODRequest&, std::int32_t) override { return canopen_errors::WriteRefused; }
    std::uint16_t get(const ODRequest&) override { return 0; }
    // Throws as well, so a write that skipped canWrite would still fail instead of being lost
    // silently.
    void set(const ODRequest&, const std::uint16_t&) override { throw canopen_errors::WriteRefused; }
};

/// A variable of a unit that cannot be read while `failing` is set.
class FailingU8 final : public IODVar<dict::DataType::U8> {
public:
    static constexpr std::uint8_t kValue = 0x5A;
    std::atomic<bool> failing{false};
    // Says Done even while `failing` is set: the fault then appears when the value is fetched
    // during a SYNC pass, not when permissions are asked.
    canopen_errors canRead(const ODRequest&) override { return canopen_errors::Done; }
    canopen_errors canWrite(const ODRequest&, std::int32_t) override { return canopen_errors::Done; }
    std::uint8_t get(const ODRequest&) override {
        // Throws a bare canopen_errors value, not a kernel::Error. The failed-pass test expects it
        // to end up as a printed "Cannot read mapped TPDO" message.
        if (failing.load()) throw canopen_errors::ReadRefused;
        return kValue;
    }
    // Written values are dropped, so get() goes on returning 0x5A. That is why the failed-pass
    // test writes 1 to the PDO and yet expects 0x5A in its frame.
    void set(const ODRequest&, const std::uint8_t&) override {}
};

/// A "record" mapping of 32-bit entries.
std::string recordMap(std::uint32_t index, const std::vector<std::string>& entries) {
    // An entry packs the object index in its upper 16 bits, then the subindex, then the length in
    // bits. 20010003h is therefore object 2001h, subindex 0, 3 bits, and 20040014h is 20 bits of
    // 2004h.
    const std::string i = fmt::format("{:x}h", index);
    std::string text = i + "|*|record|*|*|*|map\n" + i + "|0|var|u8|rw|" + std::to_string(entries.size()) + "|n\n";
    // Subindex 0 already holds the number of entries, so the entries themselves are numbered from
    // 1.
    for (std::size_t k = 0; k < entries.size(); ++k)
        text += i + "|" + std::to_string(k + 1) + "|var|u32|rw|" + entries[k] + "|e\n";
    return text;
}

/// A mapping of raw bytes: one u8 per byte.
std::string rawMap(std::uint32_t index, const char* kind, int bytes) {
    // `kind` is left to the caller: "tpdom" and "rpdom" are accepted for the two directions, while
    // "domain" is among the bad records. No entry refers to another dictionary object, so the
    // tests reach the bytes through the PDO calls.
    const std::string i = fmt::format("{:x}h", index);
    std::string text = i + "|*|" + kind + "|*|*|*|map\n" + i + "|0|var|u8|rw|" + std::to_string(bytes) + "|n\n";
    for (int k = 1; k <= bytes; ++k) text += i + "|" + std::to_string(k) + "|var|u8|rw|0|b\n";
    return text;
}

// Objects of different widths for the mappings to point at. The tests depend on these widths:
// 2003h is 16 bits, 2004h is 32 and 2005h is a bool, which decides which mapped lengths are
// accepted.
const std::string kObjects =
    "2000h|*|var|u8|rw|0|a\n2001h|*|var|u8|rw|0|b\n2002h|*|var|u8|rw|0|c\n2003h|*|var|u16|rw|0|d\n"
    "2004h|*|var|u32|rw|0|e\n2005h|*|var|bool|rw|0|f\n2006h|*|var|u16|ro|0|g\n";

// Builds a node on the fake adapter and drives it by hand. Unless a test calls start, nothing runs
// on a timer, and frames move when the test delivers a SYNC, a PDO or a put.
class Pdo : public test::NodeFixture {
protected:
    void makeConsumer(const std::string& lines) {
        NodeConfig config;
        config.syncMode = NodeConfig::kSyncConsumer;
        make(nodeBasics() + kObjects + lines, config);
        // Sets the state directly, without NMT traffic. The driver is constructed but not started
        // here, so the mapping checks of the PDO start have not run either; tests that need them
        // call stack().pdo().start().
        stack().storeState(kOperational);
    }
    CTPdo& tpdo(std::uint32_t index = 0x1800) { return stack().pdo().tpdos().get(index, false); }
    CRPdo& rpdo(std::uint32_t index = 0x1400) { return stack().pdo().rpdos().get(index, false); }
    // An empty frame on the SYNC identifier. The tests check the outcome right after the call
    // without waiting, so the whole pass has to happen inside receive.
    void sync() { can->receive(0x80, {}); }
    template <class T>
    T object(std::uint32_t index) {
        T value{};
        // The size passed is sizeof(T), so T has to match the object's declared width: u8 for
        // 2000h, u32 for 2004h. EXPECT is used because a fatal ASSERT cannot stand in a function
        // that returns a value.
        EXPECT_EQ(driver->readEntry(index, 0, &value, sizeof value, nullptr, dict::DataType::Any), 0);
        return value;
    }
    template <class T>
    void setObject(std::uint32_t index, T value) {
        EXPECT_EQ(driver->writeEntry(index, 0, &value, sizeof value, dict::DataType::Any), 0);
    }
};

TEST_F(Pdo, ADictionaryWithoutPdoRecordsHasNoPdos) {
    makeConsumer("");
    // The 1 put in beforehand must be gone after the call: the getter replaces the vector's
    // contents and does not append to them.
    std::vector<std::uint32_t> indexes{1};
    driver->getTpdoIndexes(indexes);
    EXPECT_TRUE(indexes.empty());
    driver->getRpdoIndexes(indexes);
    EXPECT_TRUE(indexes.empty());
    EXPECT_THROW(driver->getTpdoSize(0x1800), kernel::Error);
}

TEST_F(Pdo, CommunicationParametersAreMilliseconds) {
    // Subindexes 3 and 5 hold 10 and 1000 and come back in seconds as 0.01 and 1.0. The second PDO
    // has neither line, and a missing time reads as 0.0.
    makeConsumer(comm(0x1800, "183h", "u8", "1800h|3|var|u16|rw|10|inhibit\n1800h|5|var|u16|rw|1000|timer\n") +
                 rawMap(0x1A00, "tpdom", 2) + comm(0x1801, "184h", "u8") + rawMap(0x1A01, "tpdom", 1));
    const PdoInfo info = driver->getTpdoInfo(0x1800);
    EXPECT_DOUBLE_EQ(info.inhibitTime, 0.01);
    EXPECT_DOUBLE_EQ(info.eventTimer, 1.0);
    EXPECT_EQ(info.cobId.id, 0x183u);
    EXPECT_EQ(info.transType, 254u);
    EXPECT_EQ(info.name, "PDO 1800h");
    EXPECT_EQ(driver->getTpdoSize(0x1800), 2);
    EXPECT_DOUBLE_EQ(driver->getTpdoInfo(0x1801).inhibitTime, 0.0);
    EXPECT_DOUBLE_EQ(driver->getTpdoInfo(0x1801).eventTimer, 0.0);
}

TEST_F(Pdo, BadRecordsFailTheConstruction) {
    // In each set one rule is broken. For the bit fields: after 3 bits a whole byte would start at
    // bit 3; 7 bits leave one bit of the last byte unused; 27 bits starting at bit 6 end at bit 33
    // and would touch a fifth byte.
    const std::vector<std::string> bad = {
        comm(0x1800, "183h", "u8"),                                                  // no mapping
        rawMap(0x1A00, "tpdom", 1),                                                  // no parameters
        comm(0x1800, "183h", "u16") + rawMap(0x1A00, "tpdom", 1),                    // type declared as u16
        comm(0x1800, "183h", "u8") + rawMap(0x1A00, "tpdom", 9),                     // nine bytes
        comm(0x1800, "183h", "u8") + rawMap(0x1A00, "domain", 1),                    // no mapping kind
        comm(0x1800, "20000183h", "u8") + rawMap(0x1A00, "tpdom", 1),                // 29-bit identifier
        comm(0x1800, "801h", "u8") + rawMap(0x1A00, "tpdom", 1),                     // beyond 11 bits
        comm(0x1800, "183h", "u8") + recordMap(0x1A00, {"20000003h", "20010008h"}),  // a field, then a byte
        comm(0x1800, "183h", "u8") + recordMap(0x1A00, {"20000007h"}),               // unused bits
        comm(0x1800, "183h", "u8") + recordMap(0x1A00, {"20000006h", "2004001bh"}),  // 27 bits at bit 6
        comm(0x1800, "183h", "u8") + comm(0x1801, "183h", "u8") + rawMap(0x1A00, "tpdom", 1) +
            rawMap(0x1A01, "tpdom", 1),  // two TPDOs answering remote requests on one identifier
        comm(0x1400, "203h", "u8") + comm(0x1401, "203h", "u8") + rawMap(0x1600, "rpdom", 1) +
            rawMap(0x1601, "rpdom", 1),  // two RPDOs on one identifier
    };
    for (const std::string& lines : bad) {
        // The last argument leaves the driver unconstructed, so that construct() can be called
        // below, inside the try.
        make(nodeBasics() + kObjects + lines, NodeConfig{}, false);
        kelvo::test::captureStdout();
        try {
            driver->construct();
            ADD_FAILURE() << "accepted:\n" << lines;
        } catch (const kernel::Error& e) {
            // The same text is expected for all the sets, so it does not tell which rule failed;
            // the lines are streamed to identify the set.
            EXPECT_EQ(std::string(e.what()), "Error in CCanoPdo::InitOdPDO()") << lines;
        }
        // Ends the capture before the next pass opens another; the text itself is not checked.
        kelvo::test::capturedStdout();
        driver.reset();
    }
}

TEST_F(Pdo, RecordMappingLaysOutBitFieldsAndDummies) {
    // Worked layout: 8 bits fill byte 0, then 3 and 5 bits share byte 1 at bits 0 and 3, 16 bits
    // take bytes 2 and 3, and the 32-bit dummy takes bytes 4 to 7. In the second PDO, bit 30 of
    // the COB-ID (40000000h) forbids remote requests.
    makeConsumer(comm(0x1800, "183h", "u8") +
                 recordMap(0x1A00, {"20000008h", "20010003h", "20020005h", "20030010h", "00070020h"}) +
                 comm(0x1801, "40000184h", "u8") + recordMap(0x1A01, {"20000006h", "2004001ah"}));
    const std::vector<PdoMapEntry>& map = tpdo().mapping();
    // ASSERT, because the loop below indexes four entries and would read past a shorter vector.
    ASSERT_EQ(map.size(), 4u) << "the dummy entry is not stored";
    const std::int32_t bytes[] = {0, 1, 1, 2}, bits[] = {0, 0, 3, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(map[i].byteOffset, bytes[i]) << i;
        EXPECT_EQ(map[i].bitOffset, bits[i]) << i;
    }
    EXPECT_EQ(driver->getTpdoSize(0x1800), 8) << "the dummy takes 4 bytes";
    // 6 + 26 = 32 bits, exactly 4 bytes and the widest span accepted at this offset; one bit more
    // is among the bad records.
    EXPECT_EQ(tpdo(0x1801).mapping()[1].spanBytes, 4u) << "26 bits at bit 6";
    EXPECT_TRUE(tpdo(0x1801).isRtrNotAllowed());
}

TEST_F(Pdo, AnInvalidCobIdKeepsThePdoDisabled) {
    // Bit 31 of the COB-ID marks the PDO as not valid. It is split off from the identifier, which
    // still reads 0x183.
    makeConsumer(comm(0x1800, "80000183h", "u8") + rawMap(0x1A00, "tpdom", 1));
    EXPECT_TRUE(tpdo().isInvalid());
    EXPECT_EQ(tpdo().cobId().id, 0x183u);
    // A disabled PDO counts as sent; otherwise the waitTpdoSent that follows would block on a
    // transmission that cannot come.
    EXPECT_TRUE(driver->isTpdoSent(0x1800));
    driver->waitTpdoSent(0x1800);
    const std::uint8_t byte = 1;
    // The put returns normally and sends nothing; the caller gets no exception for a disabled PDO.
    driver->putTpdo(0x1800, &byte, 1);
    EXPECT_TRUE(can->sent().empty());
}

TEST_F(Pdo, MappingChecksRunAtStart) {
    // These mappings pass construction, because their bit layout is sound, and fail at start,
    // where the mapped objects are looked up. 20030008h asks for 8 bits of a 16-bit object,
    // 20050008h for 8 bits of a bool.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {comm(0x1800, "183h", "u8") + recordMap(0x1A00, {"30000008h"}), "Mapped object not found"},
        {comm(0x1800, "183h", "u8") + recordMap(0x1A00, {"20030008h"}), "Invalid mapping size"},
        {comm(0x1800, "183h", "u8") + recordMap(0x1A00, {"20050008h"}), "Invalid mapping size"},
        {comm(0x1400, "203h", "u8") + recordMap(0x1600, {"20060010h"}), "Cannot map read-only object"},
    };
    for (const auto& [lines, text] : cases) {
        make(nodeBasics() + kObjects + lines, NodeConfig{});
        // Swapped in after construction and before the start, so that the start's check meets a
        // variable that refuses writes. All four cases get it, but only the last one maps 2006h.
        stack().dictionary().getData(0x2006, 0).setValue(makeVarValue<dict::DataType::U16>(new ReadOnlyU16, true),
                                                         true);
        try {
            stack().pdo().start();
            ADD_FAILURE() << "accepted: " << text;
        } catch (const kernel::Error& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
        driver.reset();
    }
    // The accepted counterpart: part of a u32 and a single bit of a bool are allowed, and the last
    // 7 bits fill up the byte, 24 + 1 + 7 = 32.
    makeConsumer(comm(0x1800, "183h", "u8") + recordMap(0x1A00, {"20040018h", "20050001h", "20000007h"}));
    EXPECT_NO_THROW(stack().pdo().start()) << "24 bits of a u32 and one bit of a bool";
}

TEST_F(Pdo, ACyclicPdoGoesOutOnEveryThirdSyncAndARefusedOneOnTheNext) {
    makeConsumer(comm(0x1800, "183h", "u8", "", 3) + recordMap(0x1A00, {"20000008h"}));
    setObject<std::uint8_t>(0x2000, 0x42);
    // With transmission type 3 the frames leave on the third and the sixth SYNC, hence two.
    for (int i = 0; i < 6; ++i) sync();
    const auto sent = can->sentOn(0x183);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].candata.data[0], 0x42);
    can->refuse = true;
    // The ninth SYNC is due and gets refused. The PDO stays due and leaves on the tenth, without
    // waiting for the twelfth.
    for (int i = 0; i < 3; ++i) sync();
    can->refuse = false;
    sync();
    EXPECT_EQ(can->sentOn(0x183).size(), 3u);
}

// Only event-driven PDOs: a SYNC has nothing to do for them but to retry what is still due.
TEST_F(Pdo, WithOnlyEventDrivenPdosASyncRetriesWhatIsStillDue) {
    makeConsumer(comm(0x1800, "183h", "u8") + rawMap(0x1A00, "tpdom", 1) + comm(0x1801, "184h", "u8") +
                 rawMap(0x1A01, "tpdom", 1));
    for (int i = 0; i < 3; ++i) sync();
    EXPECT_TRUE(can->sent().empty()) << "nothing new to send";
    const std::uint8_t one = 1, two = 2;
    can->refuse = true;
    // An event-driven put tries to send at once, which makes the first refusal. The PDO then stays
    // due and the call does not throw.
    driver->putTpdo(0x1800, &one, 1);
    EXPECT_EQ(can->refused.load(), 1);
    // One attempt per SYNC brings the count from 1 to 4. Had the idle PDO 1801h been tried too, it
    // would be 7.
    for (int i = 0; i < 3; ++i) sync();
    EXPECT_EQ(can->refused.load(), 4) << "each SYNC tries the refused PDO again, and it alone";
    can->refuse = false;
    sync();
    ASSERT_EQ(can->sentOn(0x183).size(), 1u);
    EXPECT_EQ(can->sentOn(0x183)[0].candata.data[0], 1);
    sync();
    EXPECT_EQ(can->sent().size(), 1u) << "sent once, then nothing is due";
    // writeTpdo stores the data and marks the PDO as due but does not transmit, unlike putTpdo.
    driver->writeTpdo(0x1801, &two, 1);
    EXPECT_TRUE(can->sentOn(0x184).empty());
    sync();
    ASSERT_EQ(can->sentOn(0x184).size(), 1u) << "written data goes out with the next SYNC";
    EXPECT_EQ(can->sentOn(0x184)[0].candata.data[0], 2);
    EXPECT_TRUE(driver->isTpdoSent(0x1801));
}

// A mapped object that a unit cannot read for a while fails the SYNC's pass at its PDO; the PDOs after it in
// the pass are not reached. Once it can be read again the next SYNC sends both, in their order.
TEST_F(Pdo, ASyncAfterAFailedPassSendsWhatThePassLeftDue) {
    makeConsumer(comm(0x1800, "183h", "u8") + recordMap(0x1A00, {"20000008h"}) + comm(0x1801, "184h", "u8") +
                 rawMap(0x1A01, "tpdom", 1));
    // The raw pointer is kept to switch `failing` later, while the variable sits in the dictionary
    // as the value of 2000h.
    auto* unit = new FailingU8;
    stack().dictionary().getData(0x2000, 0).setValue(makeVarValue<dict::DataType::U8>(unit, true), true);
    const std::uint8_t one = 1, two = 2;
    unit->failing = true;
    driver->writeTpdo(0x1800, &one, 1);
    driver->writeTpdo(0x1801, &two, 1);
    kelvo::test::captureStdout();
    // The read error does not escape from receive; it is printed, and the pass ends before 1801h
    // gets its turn.
    sync();
    EXPECT_NE(kelvo::test::capturedStdout().find("Cannot read mapped TPDO 1800h"), std::string::npos);
    EXPECT_TRUE(can->sent().empty());
    unit->failing = false;
    sync();
    const auto sent = can->sent();
    ASSERT_EQ(sent.size(), 2u) << "both PDOs are still due";
    EXPECT_EQ(sent[0].canid.id, 0x183u);
    // The first PDO takes its byte from the mapped object when it is sent, so the 1 written
    // earlier does not appear. The raw PDO carries the 2 it was given.
    EXPECT_EQ(sent[0].candata.data[0], FailingU8::kValue);
    EXPECT_EQ(sent[1].canid.id, 0x184u);
    EXPECT_EQ(sent[1].candata.data[0], two);
}

TEST_F(Pdo, AnAcyclicSynchronousPdoRemembersItsSync) {
    makeConsumer(comm(0x1800, "183h", "u8", "", 0) + rawMap(0x1A00, "tpdom", 1));
    // No data is new, so nothing leaves, but the SYNC is remembered and the put below may use it
    // at once.
    sync();
    EXPECT_TRUE(can->sent().empty()) << "nothing new to send";
    const std::uint8_t one = 1, two = 2;
    driver->putTpdo(0x1800, &one, 1);
    EXPECT_EQ(can->sentOn(0x183).size(), 1u) << "new data after a SYNC goes out at once";
    driver->writeTpdo(0x1800, &two, 1);
    EXPECT_EQ(can->sentOn(0x183).size(), 1u);
    // Stored but not sent, the data waits for the next SYNC, and until then the PDO reports itself
    // as not sent.
    EXPECT_FALSE(driver->isTpdoSent(0x1800));
    sync();
    const auto sent = can->sentOn(0x183);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].candata.data[0], 2);
    EXPECT_TRUE(driver->isTpdoSent(0x1800));
}

TEST_F(Pdo, RemoteOnlyPdos) {
    makeConsumer(comm(0x1800, "183h", "u8", "", 252) + rawMap(0x1A00, "tpdom", 1) +
                 comm(0x1801, "184h", "u8", "", 253) + rawMap(0x1A01, "tpdom", 1));
    // The third argument makes this a remote request. Type 252 notes the request and answers on
    // the SYNC; type 253, below, answers each request immediately.
    can->receive(0x183, {}, true);
    EXPECT_TRUE(can->sentOn(0x183).empty()) << "type 252 needs a SYNC too";
    sync();
    EXPECT_EQ(can->sentOn(0x183).size(), 1u);
    can->receive(0x184, {}, true);
    can->receive(0x184, {}, true);
    EXPECT_EQ(can->sentOn(0x184).size(), 2u);
    // onFrame returns whether a PDO took the frame. No PDO uses 0x185, so this request has to be
    // left to others.
    EXPECT_FALSE(stack().pdo().onFrame([] {
        CanObj frame;
        frame.canid = 0x185;
        frame.rtr = true;
        return frame;
    }()));
}

TEST_F(Pdo, TheInhibitTimeHoldsBackASecondPut) {
    makeConsumer(comm(0x1800, "183h", "u8", "1800h|3|var|u16|rw|100|inhibit\n") + rawMap(0x1A00, "tpdom", 1));
    const std::uint8_t one = 1, two = 2;
    driver->putTpdo(0x1800, &one, 1);
    kelvo::test::captureStderr();
    // 50 ms after the first frame the 100 ms inhibit time is still running. The put does not
    // throw: the refusal shows in the error output and in isTpdoSent staying false.
    os::delay(0.05);
    driver->putTpdo(0x1800, &two, 1);
    EXPECT_NE(kelvo::test::capturedStderr().find("TPDO export fail: time less then inhibited\n"), std::string::npos);
    EXPECT_EQ(can->sentOn(0x183).size(), 1u);
    EXPECT_FALSE(driver->isTpdoSent(0x1800)) << "the data stays pending";
    // Now about 110 ms have passed since the first frame, so the same put goes through.
    os::delay(0.06);
    driver->putTpdo(0x1800, &two, 1);
    EXPECT_EQ(can->sentOn(0x183).size(), 2u);
}

TEST_F(Pdo, APutOfAnotherSizeChangesNothing) {
    makeConsumer(comm(0x1800, "183h", "u8") + rawMap(0x1A00, "tpdom", 2));
    const std::uint8_t bytes[3] = {1, 2, 3};
    // The size is checked before any byte is copied. The read below returns 0 where the buffer
    // held 9, which shows that no part of the three bytes was stored. Reading with a wrong size is
    // refused in the same way.
    EXPECT_THROW(driver->putTpdo(0x1800, bytes, 3), kernel::Error);
    std::uint8_t back[2] = {9, 9};
    driver->readTpdo(0x1800, back, 2);
    EXPECT_EQ(back[0], 0);
    EXPECT_THROW(driver->readTpdo(0x1800, back, 1), kernel::Error);
    EXPECT_TRUE(can->sent().empty());
}

TEST_F(Pdo, BitFieldsArePackedWithoutTouchingTheirNeighbours) {
    makeConsumer(comm(0x1800, "183h", "u8", "", 1) + recordMap(0x1A00, {"20000006h", "20010005h", "20020005h"}));
    setObject<std::uint8_t>(0x2000, 0x3F);
    setObject<std::uint8_t>(0x2001, 0x1F);
    setObject<std::uint8_t>(0x2002, 0x00);
    sync();
    auto sent = can->sentOn(0x183);
    ASSERT_EQ(sent.size(), 1u);
    // 6 bits, then 5 bits at bit 6 (bits 6, 7 of byte 0 and 0..2 of byte 1), then 5 zero bits.
    EXPECT_EQ(sent[0].candata.data[0], 0xFF);
    EXPECT_EQ(sent[0].candata.data[1], 0x07);
    // The middle field drops to zero and the last is filled: byte 0 keeps the low 6 bits (0x3F),
    // and the 5 bits from bit 3 of byte 1 give 0xF8. Bits left over from the previous frame would
    // show up here.
    setObject<std::uint8_t>(0x2001, 0x00);
    setObject<std::uint8_t>(0x2002, 0x1F);
    sync();
    sent = can->sentOn(0x183);
    EXPECT_EQ(sent[1].candata.data[0], 0x3F);
    EXPECT_EQ(sent[1].candata.data[1], 0xF8);
}

TEST_F(Pdo, ATwentyBitFieldOfAThirtyTwoBitObjectIsExchangedWhole) {
    // 20 + 4 bits make 3 bytes in both directions, and the 4-bit field shares byte 2 with the top
    // of the 20-bit one.
    makeConsumer(comm(0x1800, "183h", "u8", "", 1) + recordMap(0x1A00, {"20040014h", "20000004h"}) +
                 comm(0x1400, "203h", "u8") + recordMap(0x1600, {"20040014h", "20000004h"}));
    stack().pdo().start();
    // The upper 12 bits (FFF) do not fit the field and must be cut off, not spill into the
    // neighbour. 0x12345 leaves low byte first as 45 23 01, with the zero of 2000h in the upper
    // half of the last byte.
    setObject<std::uint32_t>(0x2004, 0xFFF12345);
    sync();
    const auto sent = can->sentOn(0x183);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].candata.data[0], 0x45);
    EXPECT_EQ(sent[0].candata.data[1], 0x23);
    EXPECT_EQ(sent[0].candata.data[2], 0x01);
    // The low 20 bits of 21 43 75 give 0x54321 and the top half-byte gives 7. The earlier FFF must
    // be gone from 2004h: the received field is written as a whole value with zeros above it.
    can->receive(0x203, {0x21, 0x43, 0x75});
    EXPECT_EQ(object<std::uint32_t>(0x2004), 0x54321u);
    EXPECT_EQ(object<std::uint8_t>(0x2000), 0x7);
}

TEST_F(Pdo, AWideMappingBeforeTheStartsChecksStaysWithinItsBytes) {
    // 64 bits of a 32-bit object: the start refuses it, but the PDOs are enabled from the construction on.
    makeConsumer(comm(0x1400, "203h", "u8") + recordMap(0x1600, {"20040040h"}) + comm(0x1800, "183h", "u8") +
                 recordMap(0x1A00, {"20040040h"}));
    can->receive(0x203, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(object<std::uint32_t>(0x2004), 0u) << "an 8-byte write into a 4-byte object is refused";
    const std::uint8_t bytes[8] = {};
    // Both outcomes are accepted, a throw or a normal return. What matters is that exporting eight
    // bytes does not run past the four of the object.
    try {
        driver->putTpdo(0x1800, bytes, 8);
    } catch (const kernel::Error&) {
    }
    EXPECT_THROW(stack().pdo().start(), kernel::Error);
}

TEST_F(Pdo, ReceivedPdosNeedTheirSizeAndPassTheFilter) {
    makeConsumer(comm(0x1400, "181h", "u8") + recordMap(0x1600, {"20030010h", "20000008h", "20010008h"}) +
                 comm(0x1401, "182h", "u8") + rawMap(0x1601, "rpdom", 1));
    // The mapping needs 2 + 1 + 1 = 4 bytes. A shorter frame is dropped whole, so not even the u16
    // that it would cover is updated.
    can->receive(0x181, {1, 2, 3});
    EXPECT_EQ(object<std::uint16_t>(0x2003), 0) << "3 bytes for a 4-byte RPDO";
    // A longer frame is accepted and its surplus ignored: bytes 1 and 2 make 0x0201, 3 goes to
    // 2000h and 4 to 2001h.
    can->receive(0x181, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(object<std::uint16_t>(0x2003), 0x0201);
    EXPECT_EQ(object<std::uint8_t>(0x2001), 4);
    // The filter lists the identifiers that may pass; with 0x181 in it, 0x182 is dropped until the
    // filter is cleared.
    driver->addRpdoFilter({0x181});
    can->receive(0x182, {7});
    std::uint8_t byte = 0;
    driver->readRpdo(0x1401, &byte, 1);
    EXPECT_EQ(byte, 0) << "filtered out";
    driver->clearRpdoFilter();
    can->receive(0x182, {7});
    driver->readRpdo(0x1401, &byte, 1);
    EXPECT_EQ(byte, 7);
    stack().storeState(7);
    can->receive(0x182, {8});
    driver->readRpdo(0x1401, &byte, 1);
    EXPECT_EQ(byte, 7) << "no PDO outside operational";
}

TEST_F(Pdo, ARemoteRequestForAnRpdoGoesOutWhileOperational) {
    makeConsumer(comm(0x1400, "181h", "u8") + rawMap(0x1600, "rpdom", 1));
    // The request is an empty remote frame on the RPDO's own identifier.
    driver->requestRpdo(0x1400);
    const auto sent = can->sentOn(0x181);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].rtr);
    EXPECT_EQ(sent[0].candata.len, 0);
}

TEST_F(Pdo, TheEventTimerSendsOnTimeAndWaitsAfterARefusal) {
    makeConsumer(comm(0x1800, "183h", "u8", "1800h|5|var|u16|rw|1500|timer\n") + rawMap(0x1A00, "tpdom", 1) +
                 comm(0x1801, "184h", "u8", "1801h|5|var|u16|rw|300|timer\n") + rawMap(0x1A01, "tpdom", 1));
    driver->start();
    // The 1.5 s timer fires at 0, 1.5, 3.0 and 4.5 s, four frames; a period rounded to 1 s would
    // give five, one rounded to 2 s three. The 0.3 s timer fits 16 frames at best, and 15 leaves
    // room for drift.
    os::delay(4.6);
    const auto slow = can->sentOn(0x183);
    const auto fast = can->sentOn(0x184);
    // Due at once (nothing sent yet), then each timer counts from the last transmission.
    EXPECT_EQ(slow.size(), 4u) << "1.5 s, not rounded to whole seconds";
    EXPECT_GE(fast.size(), 15u);
    EXPECT_LE(fast.size(), 16u);
    driver->stop();
    can->clear();
    can->refuse = true;
    driver->start();
    const int before = can->refused.load();
    os::delay(1.0);
    // Allows each of the two PDOs one attempt per kMinTimerPause within the second, plus one more
    // each for the edges. A loop retrying without a pause would go far beyond this.
    EXPECT_LE(can->refused.load() - before, 2 * static_cast<int>(1.0 / CTPdoList::kMinTimerPause) + 2)
        << "the timer ran round a refusing sender";
}

}  // namespace
}  // namespace canopen
