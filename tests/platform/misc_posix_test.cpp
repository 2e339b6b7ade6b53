// Modules, the environment, sound without a device and the raw console on the real machine.
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/misc.h"
#include "platform/thread.h"

namespace platform {
namespace {

// Exercises shared-library loading, environment lookup, sound playback and raw console input
// against the real operating system. The console tests swap descriptor 0: a fixture puts the read
// end of a pipe there, and a separate test puts a pseudo-terminal there, because a pipe has no
// terminal modes to switch. Both keep a duplicate of the old standard input and copy it back at
// the end, so that later tests in the same process read from the original source.
TEST(PlatformModule, LoadsLooksUpAndUnloads) {
    Module module;
    EXPECT_FALSE(module.load("no-such-module.so"));
    EXPECT_FALSE(module.isLoaded());
    EXPECT_FALSE(module.error().empty());

    ASSERT_TRUE(module.load("libm.so.6")) << module.error();
    using Cosine = double (*)(double);
    // The lookup gives an untyped address, so the cast must match the C signature of cos exactly.
    // The null check below comes before the call because calling through a null pointer would
    // crash the whole test program.
    const auto cosine = reinterpret_cast<Cosine>(module.symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(module.symbol("no_such_function"), nullptr);
    module.unload();
    EXPECT_FALSE(module.isLoaded());
    // A name that resolved a moment ago must now give null. The cosine pointer is not called
    // again, as its code may be unmapped.
    EXPECT_EQ(module.symbol("cos"), nullptr);
}

TEST(PlatformEnvironment, ReadsVariables) {
    ::setenv("KELVO_TEST_VARIABLE", "on", 1);
    EXPECT_EQ(environment("KELVO_TEST_VARIABLE"), "on");
    ::unsetenv("KELVO_TEST_VARIABLE");
    // An unset variable must test false, which keeps it apart from one that is set.
    EXPECT_FALSE(environment("KELVO_TEST_VARIABLE"));
}

TEST(PlatformSound, PlayReturnsAtOnceAndStopCuts) {
    // A one-second tone: the calls must not wait for it, whether or not this machine has a sound device.
    const std::string path = testing::TempDir() + "/kelvo-tone-" + std::to_string(::getpid()) + ".wav";
    {
        const std::uint32_t rate = 8000, frames = 8000;
        // Writes the low byte first, as WAV headers require: 8000 is 0x1F40, so four bytes come
        // out as 40 1F 00 00.
        auto le = [](std::ofstream& out, std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i)));
        };
        std::ofstream out(path, std::ios::binary);
        out << "RIFF";
        // The RIFF size counts what follows this field: 4 for "WAVE", 24 for the format chunk, 8
        // for the data header, then the samples, here 8036.
        le(out, 36 + frames, 4);
        out << "WAVEfmt ";
        le(out, 16, 4);
        le(out, 1, 2);     // PCM
        le(out, 1, 2);     // mono
        le(out, rate, 4);  // frames per second
        le(out, rate, 4);  // bytes per second
        le(out, 1, 2);     // bytes per frame
        le(out, 8, 2);     // bits
        out << "data";
        le(out, frames, 4);
        // 8-bit samples are unsigned around 128, so 0x60 and 0xA0 lie 32 below and above the
        // middle. A period of 32 frames at 8000 per second gives a 250 Hz square wave.
        for (std::uint32_t i = 0; i < frames; ++i) out.put(static_cast<char>(i % 32 < 16 ? 0x60 : 0xA0));
    }
    const double start = counterSeconds();
    sound::play(path);
    sound::play(path);  // cuts the first
    sound::stop();
    sound::play("missing.wav");
    // Half the length of the tone: if either play waited for its sound to finish, this would fail.
    EXPECT_LT(counterSeconds() - start, 0.5);
    sleepMs(100);
    sound::stop();
    std::filesystem::remove(path);
}

/// The standard input replaced by a pipe for one test.
class PlatformConsole : public testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        _savedStdin = ::dup(STDIN_FILENO);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
        _writer = fds[1];
    }
    void TearDown() override {
        // A test that closes the writer itself sets -1, so the descriptor is not closed twice; its
        // number could by then belong to something else.
        if (_writer >= 0) ::close(_writer);
        ::dup2(_savedStdin, STDIN_FILENO);
        ::close(_savedStdin);
    }
    int _writer = -1;
    int _savedStdin = -1;
};

TEST_F(PlatformConsole, ReadsBytesWithTimeOutAndEndOfInput) {
    EXPECT_FALSE(console::enterRaw()) << "a pipe is no terminal";
    console::restore();
    EXPECT_FALSE(console::readByte(20)) << "nothing typed";
    // Both bytes go out in one write, so the second must still be there for the next readByte.
    ASSERT_EQ(::write(_writer, "\r\x1b", 2), 2);
    EXPECT_EQ(console::readByte(1000), '\r');
    EXPECT_EQ(console::readByte(1000), 0x1b);
    ::close(_writer);
    _writer = -1;
    // With the only write end closed, the pipe reports end of file, which gives the same empty
    // result as a time-out.
    EXPECT_FALSE(console::readByte(1000)) << "end of input";
}

TEST(PlatformConsoleTerminal, RawModeTurnsEchoAndLinesOffAndIsRestored) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    const int savedStdin = ::dup(STDIN_FILENO);
    ::dup2(slave, STDIN_FILENO);

    termios before{};
    tcgetattr(STDIN_FILENO, &before);
    ASSERT_TRUE(console::enterRaw());
    termios raw{};
    tcgetattr(STDIN_FILENO, &raw);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(raw.c_iflag & ICRNL, 0u) << "Enter must arrive as 13";
    // What is written to the master arrives as typed input on the slave. With ICRNL still on, 13
    // would be read as 10.
    ASSERT_EQ(::write(master, "\r", 1), 1);
    EXPECT_EQ(console::readByte(1000), '\r') << "one key, without waiting for a line";
    console::restore();
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);

    ::dup2(savedStdin, STDIN_FILENO);
    ::close(savedStdin);
    ::close(slave);
    ::close(master);
}

TEST_F(PlatformConsole, BlockedReadEndsOnCancel) {
    std::atomic<bool> entered{false};
    std::atomic<bool> cancelled{false};
    Thread reader;
    reader.start(
        [&] {
            entered = true;
            try {
                console::readByte(-1);
            } catch (const Cancelled&) {
                cancelled = true;
                throw;
            }
        },
        {"console"});
    while (!entered) sleepMs(1);
    // The flag is set just before readByte, so this pause gives the thread time to block there.
    sleepMs(20);
    reader.cancel();
    EXPECT_TRUE(reader.join(2000));
    EXPECT_TRUE(cancelled);
}

}  // namespace
}  // namespace platform
