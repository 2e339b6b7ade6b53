// The driver's screen on the bus: a decoder that keeps a picture of the cab unit's display from the frames of its
// display PDO, as the unit does, sees the screen that the host reads; an unchanged screen is sent whole again about
// every 4.5 s; a key of the cab keyboard reaches the user interface as a host key does.
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "canopen/frame_log.h"
#include "drivers/layer/display_commands.h"
#include "drivers/layer/driver_facade.h"
#include "drivers/layer/section_state.h"
#include "drivers/layer_on_gateway.h"
#include "kelvo/kelvo.h"
#include "kernel/time/clock.h"
#include "support/own_process.h"
#include "ui/core/keyboard.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(CabScreenOnBus);

namespace driver {
namespace {

using canopen::test::eventually;

constexpr std::uint8_t kStartScreen = 0xA4;
constexpr std::uint8_t kFrames = 0xA9;
constexpr std::uint8_t kBlink = 0xA6;
constexpr std::uint8_t kBlinking = 0x2A;

/// What the unit shows: the characters in its own code and which of them blink.
struct Picture {
    std::array<std::uint8_t, 160> code{};
    std::array<bool, 160> blinking{};
    bool blinkOn = false;

    void apply(const std::vector<std::uint8_t>& frame) {
        ASSERT_EQ(frame.size(), 8u);
        if (frame[0] == kBlink) {
            blinkOn = frame[1] != 0;
        } else if (frame[0] < 160) {
            for (std::size_t i = 1; i < 8 && frame[i] != 0; ++i) {
                const std::size_t at = frame[0] + i - 1;
                ASSERT_LT(at, code.size());
                code[at] = frame[i];
                blinking[at] = blinkOn;
            }
        } else {
            ASSERT_TRUE(frame[0] == kStartScreen || frame[0] == kFrames) << int(frame[0]);
        }
    }
};

/// The unit's code of the characters these screens use, worked from its character table.
std::uint8_t unitCode(std::uint8_t c) {
    switch (c) {
        case 0xC0:  // А
            return 0x80;
        case 0xEF:  // п
            return 0xAF;
        case 0xF0:  // р
            return 0xE0;
        case 0xFF:  // я
            return 0xEF;
        default:
            return c;  // the printable ASCII characters stay
    }
}

class CabScreenOnBus : public test::LayerOnGateway {
protected:
    void SetUp() override {
        LayerOnGateway::SetUp();
        startLayer(2);
        gateway.send({rpdo(0x1421), false, false, {0x01}});  // the cartridge is in section 2
        ASSERT_TRUE(eventually([] { return SectionState::instance().getSection() == 2; }, 1.0));
        _display = tpdo(0x1860);
    }
    void TearDown() override {
        stopLayer();
        LayerOnGateway::TearDown();
    }
    void show(const VfdCommand::FrameBytes& frame) {
        sendDisplayCommand(std::make_unique<VfdCommand>(frame, 1.0));
        os::delay(0.05);
    }
    /// The display frames received since the last call.
    std::vector<std::vector<std::uint8_t>> newFrames() {
        std::vector<std::vector<std::uint8_t>> frames;
        const auto all = gateway.received();
        for (std::size_t i = _seen; i < all.size(); ++i)
            if (all[i].id == _display) frames.push_back(all[i].data);
        _seen = all.size();
        return frames;
    }
    void expectPictureIsTheHostsScreen() {
        for (const auto& frame : newFrames()) picture.apply(frame);
        const CabScreen screen = kelvo::getScreenBuffer();
        for (std::size_t i = 0; i < 160; ++i) {
            EXPECT_EQ(picture.code[i], unitCode(screen.text[i])) << "at " << i;
            EXPECT_EQ(picture.blinking[i], screen.attributes[i] == kBlinking) << "at " << i;
        }
    }

    Picture picture;

private:
    std::uint32_t _display = 0;
    std::size_t _seen = 0;
};

TEST_F(CabScreenOnBus, TheDisplayFramesRebuildTheHostsScreenAndAnUnchangedOneIsResentEvery4Point5Seconds) {
    VfdCommand::FrameBytes frame{};
    const std::uint8_t letters[] = {'K', 'e', 'l', 0xC0, 0xEF, 0xF0, 0xFF, '7', ' ', '-'};
    for (std::size_t i = 0; i < 160; ++i) {
        frame[i] = letters[(i * 7 + i / 20) % std::size(letters)];
        frame[160 + i] = (i % 13 == 3 || i % 13 == 4) ? kBlinking : ' ';
    }
    show(frame);
    const auto whole = newFrames();
    ASSERT_GT(whole.size(), 23u + 4) << "the first screen goes whole";
    for (const auto& f : whole) picture.apply(f);
    expectPictureIsTheHostsScreen();

    // Changes here and there go out as the runs that changed and leave the picture whole.
    frame[0] = 'Z';
    frame[45] = 0xC0;
    frame[160 + 46] = kBlinking;
    frame[159] = '!';
    show(frame);
    const auto changed = newFrames();
    EXPECT_LT(changed.size(), 15u) << "only the changed runs";
    for (const auto& f : changed) picture.apply(f);
    expectPictureIsTheHostsScreen();

    // The screen painted every 0.5 s without a change: whole again about every 4.5 s, nothing in between.
    std::vector<double> wholeAt;
    std::size_t wholeSize = 0;
    const double t0 = os::time();
    while (os::time() - t0 < 14.0) {
        show(frame);
        const auto frames = newFrames();
        if (!frames.empty()) {
            // Nothing changed, so whatever goes out is the whole screen, the same frames each time.
            wholeAt.push_back(os::time() - t0);
            if (wholeSize == 0) wholeSize = frames.size();
            EXPECT_EQ(frames.size(), wholeSize);
            EXPECT_GT(frames.size(), 23u + 4);
        }
        for (const auto& f : frames) picture.apply(f);
        os::delay(0.45);
    }
    ASSERT_GE(wholeAt.size(), 2u);
    for (std::size_t i = 1; i < wholeAt.size(); ++i) EXPECT_NEAR(wholeAt[i] - wholeAt[i - 1], 4.5, 0.55);
    expectPictureIsTheHostsScreen();
}

TEST_F(CabScreenOnBus, ACabKeyIsTakenLikeAHostKeyFromTheKeyboardOfTheSectionInUse) {
    kelvo::mdevs_kbd_update(ui::Key::Digit5);
    ASSERT_EQ(ui::CKeyboard::instance().takeKey(), ui::Key::Digit5);

    gateway.send({rpdo(0x1461), false, false, {'c'}});  // the keyboard of section 2
    ASSERT_TRUE(eventually([] { return ui::CKeyboard::instance().hasKey(); }, 1.0));
    EXPECT_EQ(ui::CKeyboard::instance().takeKey(), ui::Key::Up);

    gateway.send({rpdo(0x1460), false, false, {'M'}});  // section 1's keyboard while section 2 is in use
    os::delay(0.5);
    EXPECT_FALSE(ui::CKeyboard::instance().hasKey());
}

}  // namespace
}  // namespace driver
