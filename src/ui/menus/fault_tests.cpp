// "Зависон": service tests that make the user-interface task hang or fail on purpose, so that the task's watchdog
// and the restart recovery can be tried on the vehicle. Each action runs in the user-interface task, where the
// chosen line is executed, and breaks that task in its own way; none of them returns normally.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kernel/error.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "ui/menus/builders.h"
#include "ui/menus/menu_table.h"

namespace ui {

namespace faults {
/// A pure virtual operation called while its object is being built, through a pointer the compiler cannot follow,
/// so that the call goes through the base's table and reaches the run time's pure-call handler. Outside the unnamed
/// namespace, so that the compiler cannot know every class derived from it and call the derived operation instead.
struct Unfinished;
Unfinished* volatile underConstruction = nullptr;
[[gnu::noinline]] void callTheUnfinished();
struct Unfinished {
    Unfinished() {
        underConstruction = this;
        callTheUnfinished();
    }
    Unfinished(const Unfinished&) = delete;
    Unfinished& operator=(const Unfinished&) = delete;
    virtual ~Unfinished() = default;
    virtual void finish() = 0;
};
struct Finished final : Unfinished {
    void finish() override {}
};
void callTheUnfinished() {
    underConstruction->finish();
}
}  // namespace faults

namespace {

constexpr double kHangTime = 3600.0;             // s of program time
constexpr std::size_t kMemoryBlock = 134217728;  // bytes taken at a time until none are left
constexpr std::size_t kStackFrame = 1024;        // bytes of stack each level of the recursion holds

/// The task stops responding for an hour: it waits, so a termination still ends it.
int hangForAnHour(int, std::int32_t) {
    os::delay(kHangTime);
    return 0;
}

/// The task spins without a wait, so nothing but the end of the program stops it. The counter is the loop's
/// side effect: a loop without one would be undefined and might be removed.
std::atomic<unsigned> spins{0};
int spinForever(int, std::int32_t) {
    for (;;) spins.fetch_add(1, std::memory_order_relaxed);
}

/// A store through a null pointer that the compiler cannot see is null.
int* volatile nowhere = nullptr;
int writeThroughNull(int, std::int32_t) {
    *nowhere = 0;
    return 0;
}

int throwOut(int, std::int32_t) {
    throw kernel::Error("zavison test");
}

int callPureVirtual(int, std::int32_t) {
    const faults::Finished object;
    return 0;
}

int abortProgram(int, std::int32_t) {
    std::abort();
}

/// Takes address space in large blocks until an allocation fails; the blocks stay taken, as a leak would leave
/// them. They are never written, so the test exhausts what may be allocated without pressing on the machine's
/// memory.
int exhaustMemory(int, std::int32_t) {
    static auto* taken = new std::vector<std::unique_ptr<char[]>>;
    // A failed allocation throws out of the action, as a real shortage would.
    for (;;) taken->emplace_back(new char[kMemoryBlock]);
}

/// Each level keeps a frame that the next one cannot share, until the stack is exhausted.
volatile bool deeper = true;
[[gnu::noinline]] int recurse(int depth) {
    volatile char frame[kStackFrame];
    frame[0] = static_cast<char>(depth);
    if (deeper) return recurse(depth + 1) + frame[0];
    return frame[0];
}
int overflowStack(int, std::int32_t) {
    return recurse(0);
}

}  // namespace

void createHangTestMenu(CUIScreen& parent) {
    addRows(parent, {{.spec = {"Зависон"_cp}, .make = menu(), .fill = [](CUIScreen& tests) {
                          addRows(tests, {
                                             {.spec = {"зависон UI"_cp}, .make = action(hangForAnHour)},
                                             {.spec = {"while(1)"}, .make = action(spinForever)},
                                             {.spec = {"no int while(1)"}, .make = action(spinForever)},
                                             {.spec = {"*0 = 0"}, .make = action(writeThroughNull)},
                                             {.spec = {"throw"}, .make = action(throwOut)},
                                             {.spec = {"pure virt"}, .make = action(callPureVirtual)},
                                             {.spec = {"abort"}, .make = action(abortProgram)},
                                             {.spec = {"no mem"}, .make = action(exhaustMemory)},
                                             {.spec = {"stack ovf"}, .make = action(overflowStack)},
                                         });
                      }}});
}

}  // namespace ui
