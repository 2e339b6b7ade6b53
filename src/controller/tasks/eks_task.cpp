#include "controller/tasks/eks_task.h"

#include <atomic>
#include <memory>

#include "facades/controller.h"
#include "kernel/time/clock.h"
#include "storage/limits/vlims.h"

namespace controller {

namespace {
constexpr int kPriority = 0;
constexpr std::uint32_t kStackSize = 204800;  // bytes
constexpr std::int32_t kProcessId = 3;

std::unique_ptr<ControllerEks>& task() {
    static std::unique_ptr<ControllerEks> instance;
    return instance;
}
}  // namespace

ControllerEks::ControllerEks() : LoopProcess(kPriority, "Controller", kStackSize, kProcessId) {}

ControllerEks::~ControllerEks() {
    shutdown();
}

void ControllerEks::setActive(bool on) {
    if (on)
        _active.set();
    else
        _active.reset();
}

// The wait for the event is the only one without a limit: the stop request sets the event to end it.
void ControllerEks::shutdown() {
    stop();
    const bool wasActive = _active.test();
    _active.set();
    join(-1.0);
    setActive(wasActive);
}

void ControllerEks::code() {
    _active.wait();
    if (isStopRequested()) return;
    os::delay(kPause);
    // A switch-off during the pause still lets this one hand-over through: the next step is the one that waits.
    if (isStopRequested()) return;
    storage::vlims::setEksKlubVLim(kLimit);
}

}  // namespace controller

namespace controller_eks {
void create() {
    if (!controller::task()) controller::task() = std::make_unique<controller::ControllerEks>();
}
void start() {
    if (controller::task()) controller::task()->start();
}
void setActive(bool on) {
    if (controller::task()) controller::task()->setActive(on);
}
bool isActive() {
    return controller::task() && controller::task()->isActive();
}
void stop() {
    if (controller::task()) controller::task()->shutdown();
}
}  // namespace controller_eks
