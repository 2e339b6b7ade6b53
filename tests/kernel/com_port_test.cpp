/*
 * Drives the serial port layer without hardware. A scripted device stands in for the line: tests
 * fill its incoming bytes, let a port or stream buffer read and write through it, then inspect
 * what it recorded. The port tests pass owner addresses to open, read and write, and check the
 * exception texts that tell a timeout from a refused owner. The remaining tests cover the default
 * settings, line-end conversion in the stream buffer, and the helpers that unpack a received block
 * and dispose of a modem.
 */
#include "kernel/serial/com_port.h"

#include <sstream>
#include <string>

#include "kernel/logs/log_registry.h"
#include "kernel/serial/com_stream_buf.h"
#include "kernel/serial/modem_block.h"
#include "support/fixture.h"

namespace {

/// A device that records what is written and reads from a script.
struct ScriptDevice : os::IComDevice {
    // All or nothing: a request for more than is scripted throws and leaves the bytes in place, so
    // a later, shorter read can still get them.
    void read(void* buffer, std::uint32_t count, double) override {
        if (incoming.size() < count) throw os::EComPortTimeout();
        incoming.copy(static_cast<char*>(buffer), count);
        incoming.erase(0, count);
    }
    // The failure check comes first, so a refused write changes neither the text nor the write
    // count.
    void write(const void* buffer, std::uint32_t count) override {
        if (failWrites) throw os::EComPortError();
        written.append(static_cast<const char*>(buffer), count);
        ++writes;
    }
    void purge() override {}
    bool open(int port, os::CComPortSettings) override {
        openedPort = port;
        return true;
    }
    void close() override { ++closes; }
    int port() const override { return openedPort; }
    std::string incoming, written;
    int writes = 0, closes = 0, openedPort = 0;
    bool failWrites = false;
};

// The fallback text makes a call that throws nothing fail the comparison visibly. Exceptions not
// derived from EComPort pass through and fail the test.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const os::EComPort& e) {
        return e.message();
    }
    return "no exception";
}

// The timeouts are set when the settings are built. Raising the baud rate afterwards leaves them
// as they were, so a caller who wants shorter ones must set them too.
TEST(ComPortSettings, TimeoutsComeFromTheDefaultBaudRateAndStay) {
    os::CComPortSettings s;
    EXPECT_EQ(s.baudRate, 9600u);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_EQ(s.inputBuffer, 2048u);
    EXPECT_DOUBLE_EQ(s.readInterval, 0.050);
    EXPECT_DOUBLE_EQ(s.readPerByte, 0.003);
    EXPECT_DOUBLE_EQ(s.writePerByte, 0.003);
    EXPECT_DOUBLE_EQ(s.readConstant, 0.1);
    s.baudRate = 115200;
    EXPECT_DOUBLE_EQ(s.readInterval, 0.050);
}

struct ComPort : kelvo::test::Fixture {
    int owner1 = 1, owner2 = 2;
    os::CComPort port{4, 5};
};

// Device kind 1 opens successfully, yet reads and writes both end in a timeout, so callers meet
// the same error as on a silent line.
TEST_F(ComPort, EmptyDeviceOpensButTimesOut) {
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(port.open(&owner1, 4, 1, {}));
    EXPECT_TRUE(port.isOpen());
    char b[4];
    EXPECT_EQ(messageOf([&] { port.read(&owner1, b, 4, 1.0); }), "Timeout");
    EXPECT_THROW(port.write(&owner1, b, 4), os::EComPortTimeout);
}

// Opening with another owner needs no close first: owner2 takes the port from owner1, whose next
// read is refused. Kind 5 here times out for its rightful owner, which shows that the ownership
// check comes before the device is used.
TEST_F(ComPort, OnlyTheOwnerReadsAndWritesAndTheLastOpenerTakesOver) {
    ASSERT_TRUE(port.open(&owner1, 4, 5, {}));
    char b[1];
    EXPECT_EQ(messageOf([&] { port.read(&owner2, b, 1, 0.1); }), "Read error: port is used by another device.");
    EXPECT_EQ(messageOf([&] { port.write(&owner2, b, 1); }), "Write error: port is used by another device.");
    ASSERT_TRUE(port.open(&owner2, 4, 5, {}));
    EXPECT_EQ(messageOf([&] { port.read(&owner1, b, 1, 0.1); }), "Read error: port is used by another device.");
    EXPECT_EQ(messageOf([&] { port.read(&owner2, b, 1, 0.1); }), "Timeout");
    EXPECT_FALSE(port.open(nullptr, 4, 5, {}));  // no owner: only closes
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(messageOf([&] { port.read(&owner2, b, 1, 0.1); }), "Read error: port is used by another device.");
    // A null owner must not match the closed port's empty owner, or anybody could use a port that
    // nobody holds.
    EXPECT_EQ(messageOf([&] { port.read(nullptr, b, 1, 0.1); }), "Read error: port is used by another device.");
}

TEST_F(ComPort, DatagramDeviceComesFromTheRegisteredFactoryAndOpenIsLogged) {
    std::ostringstream log;
    logs::CLogRegistry::instance().addSink(log, false);
    logs::get(logs::Comm).setThreshold(logs::Info);
    // This failed open matters for the log check below, which expects its OPEN:0 line as well as
    // the OPEN:1 line of the later success.
    EXPECT_FALSE(port.open(&owner1, 3, 2, {}));  // none registered yet
    ScriptDevice* device = nullptr;
    // The raw pointer lets the test reach the device after its ownership has passed to the port.
    // It is read once more after close(), so the port has to keep the closed device alive.
    os::setDatagramDeviceFactory([&] {
        auto d = std::make_unique<ScriptDevice>();
        device = d.get();
        return d;
    });
    ASSERT_TRUE(port.open(&owner1, 3, 2, {}));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->openedPort, 3);
    device->incoming = "xyz";
    char b[3];
    port.read(&owner1, b, 3, 0.1);
    EXPECT_EQ(std::string(b, 3), "xyz");
    port.write(&owner1, "ab", 2);
    EXPECT_EQ(device->written, "ab");
    port.close(&owner2);  // any caller closes
    EXPECT_EQ(device->closes, 1);
    // The factory and the log registry refer to locals of this test, so both are detached before
    // those go out of scope.
    os::setDatagramDeviceFactory(nullptr);
    logs::CLogRegistry::instance().removeSink(log);
    EXPECT_NE(log.str().find("[com.open] OPEN:0 COM:3 RS:2"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("[com.open] OPEN:1 COM:3 RS:2"), std::string::npos) << log.str();
}

// With one write per byte, text mode makes four writes for three characters and binary mode three.
TEST(ComStreamBuf, TextModeSendsCarriageReturnBeforeLineFeed) {
    for (const auto& [mode, expected] :
         {std::pair{std::ios::out, std::string("a\r\nb")}, {std::ios::out | std::ios::binary, std::string("a\nb")}}) {
        ScriptDevice device;
        os::CComStreamBuf buffer(device, mode);
        std::ostream out(&buffer);
        out << "a\nb";
        EXPECT_EQ(device.written, expected);
        EXPECT_EQ(device.writes, static_cast<int>(expected.size()));  // one write per byte
    }
    // A device error must not escape from the insertion; the stream reports it through its bad
    // bit.
    ScriptDevice broken;
    broken.failWrites = true;
    os::CComStreamBuf buffer(broken, std::ios::out);
    std::ostream out(&buffer);
    out << "x";
    EXPECT_TRUE(out.bad());
}

// A 7-byte block offered for 8 bytes is refused before anything is copied, so the target still
// holds its zeros.
TEST(ModemBlock, CopiesOnlyABlockOfTheExpectedSize) {
    char into[8] = {};
    auto wrong = std::make_unique<std::vector<std::uint8_t>>(7, 0x55);
    EXPECT_EQ(messageOf([&] { os::unpackBlock(std::move(wrong), into, 8); }), "Recv block overflow");
    EXPECT_EQ(into[0], 0);
    os::unpackBlock(std::make_unique<std::vector<std::uint8_t>>(8, 0x55), into, 8);
    EXPECT_EQ(into[7], 0x55);

    struct Modem {
        explicit Modem(bool& s) : stopped(s) {}
        void stop() { stopped = true; }
        bool& stopped;
    };
    bool stopped = false;
    // The flag lives outside the modem, so it can still be read once the modem is destroyed. A
    // null modem is accepted and ignored.
    os::destroyModem(new Modem(stopped));
    EXPECT_TRUE(stopped);
    os::destroyModem<Modem>(nullptr);
}

}  // namespace
