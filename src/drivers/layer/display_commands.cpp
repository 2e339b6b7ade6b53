#include "drivers/layer/display_commands.h"

#include <algorithm>
#include <iostream>

#include "drivers/cu600/cu600_unit.h"
#include "drivers/layer/section_state.h"
#include "drivers/layer/unit_hooks.h"
#include "kernel/error.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "kernel/util/to_int.h"
#include "platform/thread.h"

namespace driver {
namespace {

double limitedBrightness(double brightness) {
    return std::clamp(brightness, 0.0, 1.0);
}

/// The host's screen image. The lock exists from the start, so a host that never asks for it still reads safely.
struct ScreenImage {
    os::CMutex lock{"ScreenMutex"};
    CabScreen screen = [] {
        CabScreen blank;
        blank.text.fill(' ');
        blank.attributes.fill(' ');
        return blank;
    }();
};
ScreenImage& image() {
    static ScreenImage instance;
    return instance;
}

}  // namespace

VfdCommand::VfdCommand(const FrameBytes& frame, double brightness)
    : CDisplayCmd(Vfd), _blank(0), _frame(frame), _brightness(limitedBrightness(brightness)) {}

VfdCommand::VfdCommand(double brightness) : CDisplayCmd(Vfd), _blank(1), _brightness(limitedBrightness(brightness)) {
    _frame.fill(' ');
}

std::unique_ptr<KsCommand> KsCommand::createTestCmd(std::int32_t kind, double value) {
    if (kind != Toggle && kind != Rolling && kind != Rolling2 && kind != Relay)
        throw kernel::Error("KsCommand(createTestCmd)");
    return std::unique_ptr<KsCommand>(new KsCommand(kind, value));
}

KsCommand::operator std::string() const {
    switch (_kind) {
        case Toggle:
            return "set_testTovu300_4x12";
        case Rolling:
        case Rolling2:
            return "set_testTovu300_4x12_rolbits";
        case RollingNext:
            return "set_testTovu300_4x12_rolbits_next_rollbit";
        case Relay:
            return "set_testTovu300_rele";
        default:
            throw kernel::Error("KsCommand::operator string(): incorrect type");
    }
}

void createScreenMutex() {
    image();
}

CabScreen getScreenBuffer() {
    ScreenImage& shared = image();
    os::Lock lock(shared.lock);
    return shared.screen;
}

void sendDisplayCommand(std::unique_ptr<VfdCommand> command) {
    if (!command || command->isBlank()) return;
    {
        ScreenImage& shared = image();
        os::Lock lock(shared.lock);
        std::copy_n(command->text(), CabScreen::kCells, shared.screen.text.begin());
        std::copy_n(command->attributes(), CabScreen::kCells, shared.screen.attributes.begin());
    }
    if (!isReady()) return;
    if (Cu600Unit* unit = Cu600Unit::instance()) unit->showScreen(command->text(), command->attributes());
}

void sendSoundCommand(std::unique_ptr<Adsp_command> command) {
    if (!command || !isReady()) return;
    if (Cu600Unit* unit = Cu600Unit::instance()) unit->playSound(command->sound(), command->volume());
}

bool SendCommand(std::unique_ptr<KsCommand> command) {
    if (!command) return false;
    if (SectionState::instance().getSection() == SectionState::kUndefined) {
        std::cerr << "driver:SendCommand(KsCommand): undefined section!" << std::endl;
        try {
            const std::string text = static_cast<std::string>(*command);
            std::cout << "command" << text << std::endl;
        } catch (...) {
            platform::rethrowIfCancelled();
            std::cout << "command description generate Exception" << std::endl;
        }
        return false;
    }
    if (!isReady()) return false;
    switch (command->kind()) {
        case KsCommand::Toggle:
        case KsCommand::RollingNext:
            bduOutToggle();
            return true;
        case KsCommand::Rolling:
        case KsCommand::Rolling2:
            bduOutRollingTest(util::toInt<int>(command->value()));
            return true;
        case KsCommand::Relay:
            return true;
        default:
            throw kernel::Error("driver_vl85_tovu:uncnown cmd");
    }
}

}  // namespace driver
