/*
 * Turns the log's serial output on and off and compares the exact bytes that arrive at the far end
 * of a simulated line. The fixture connects the two ports and opens the far one before a test
 * writes, and a test then collects what has arrived through one draining read.
 */
#include <string>

#include <gtest/gtest.h>

#include "kernel/logs/log_stream.h"
#include "kernel/logs/outputs.h"
#include "platform/serial.h"
#include "platform/simulation.h"
#include "support/fixture.h"

namespace {

class LogComOutput : public kelvo::test::Fixture {
protected:
    /// What has arrived at the far end of the null-modem line from port 3.
    std::string received() {
        std::string text;
        char buffer[256];
        for (;;) {
            const auto r = _far.read(buffer, sizeof buffer, 10);
            // The first read that does not end in Ok marks the end of the data, so a silent line
            // gives an empty string.
            if (r.status != platform::net::IoStatus::Ok) return text;
            text.append(buffer, r.bytes);
        }
    }
    void SetUp() override {
        Fixture::SetUp();
        platform::sim::connectPorts(3, 13);
        ASSERT_TRUE(_far.open(13, {115200}));
    }
    platform::serial::Port _far;
};

TEST_F(LogComOutput, SerialLinesCarryColoursAndCrLf) {
    logs::setComOutput(true, true);
    logs::setComOutput(true, false);  // already open: stays as it is, with colours
    ASSERT_TRUE(logs::isComOutputOn());
    logs::get(logs::Comm) << logs::Error << "line " << 1 << std::endl;
    // Info lies below the category's threshold, so only the error line may arrive.
    logs::get(logs::Comm) << logs::Info << "quiet" << std::endl;
    EXPECT_EQ(received(), "\x1b[1;31m[comm] [ERROR] line 1\x1b[0m\r\n");
    logs::setComOutput(false, false);
    logs::setComOutput(false, false);
    EXPECT_FALSE(logs::isComOutputOn());
    logs::get(logs::Comm) << logs::Error << "after" << std::endl;
    EXPECT_EQ(received(), "");
}

}  // namespace
