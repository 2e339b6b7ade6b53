// The actions that the strategies return and the brake commands they fill.
#include "facades/controller.h"
#include "kernel/error.h"

namespace action {

Action createTractor(const tractor::CComand& command) {
    constexpr int kFirstInvalid = 6;
    // Kinds are compared by number: 5 is the last one accepted, and 6 or above throws before an
    // Action exists.
    if (static_cast<int>(command.kind) >= kFirstInvalid) throw kernel::Error("action::createTractor: invalid cmd");
    Action a;
    a.kind = Kind::tractor;
    a.command = command;
    return a;
}

Action createBrake(const brake::command& command) {
    Action a;
    a.kind = Kind::brake;
    a.brakeCommand = command;
    return a;
}

Action tolerance() {
    return {};
}

brake::command brakeToSpeedAt(double v, double x) {
    brake::command c;
    c.kind = brake::command::Service;
    c.v = v;
    c.x = x;
    return c;
}

brake::command brakeStep(double first, double second) {
    brake::command c;
    c.kind = brake::command::TestShallow;
    c.vStart = first;
    c.vEnd = second;
    return c;
}

// Takes over the two step speeds alone. The kind becomes TestShallow whatever the other command's
// kind was, and its v and x are left behind, so a caller that needs a target must add it.
brake::command brakeStepFrom(const brake::command& other) {
    return brakeStep(other.vStart, other.vEnd);
}

}  // namespace action
