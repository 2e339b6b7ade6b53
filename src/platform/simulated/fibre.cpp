#include "platform/simulated/fibre.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define KELVO_FIBRE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVO_FIBRE_ASAN 1
#endif
#endif

#if defined(KELVO_FIBRE_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

// The switch: pushes the callee-saved registers and the floating-point control words on the current stack, stores
// the stack pointer, loads the other one and pops the same from it. A new context starts in `kelvoFibreStart`, which
// calls the entry with the argument left in r12 and r13 by `prepare`; its undefined return address ends every
// backtrace there.
extern "C" {
void kelvoFibreSwitch(void** save, void* load);
void kelvoFibreStart();
}

asm(R"(
    .text
    .p2align 4
    .globl kelvoFibreSwitch
    .hidden kelvoFibreSwitch
    .type kelvoFibreSwitch, @function
kelvoFibreSwitch:
    .cfi_startproc
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $16, %rsp
    stmxcsr 8(%rsp)
    fnstcw 12(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr 8(%rsp)
    fldcw 12(%rsp)
    addq $16, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .cfi_endproc
    .size kelvoFibreSwitch, .-kelvoFibreSwitch

    .p2align 4
    .globl kelvoFibreStart
    .hidden kelvoFibreStart
    .type kelvoFibreStart, @function
kelvoFibreStart:
    .cfi_startproc
    .cfi_undefined rip
    movq %r12, %rdi
    callq *%r13
    ud2
    .cfi_endproc
    .size kelvoFibreStart, .-kelvoFibreStart
)");

namespace platform::fibre {

namespace {

/// Where a leaving context's stack pointer goes: nowhere that belongs to it. A local of the leaving frame would not
/// do, since the sanitizer that checks uses after return keeps such locals in frames of its own, which it releases
/// the moment it is told of the last switch away, before the switch stores to them.
constinit thread_local void* tDiscardedSp = nullptr;

std::size_t pageSize() {
    static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

#if defined(KELVO_FIBRE_ASAN)
/// The context that is switching away, so that the one arriving can record the bounds of its stack (an OS
/// thread's stack is known only once it has been left). Fibres switch on one OS thread at a time.
Context* tLeaving = nullptr;
Context tDeadContext;

void arrive(void* fakeStack) {
    __sanitizer_finish_switch_fiber(fakeStack, &tLeaving->stackBottom, &tLeaving->stackSize);
}
#endif

}  // namespace

Stack::Stack(std::size_t size) {
    const std::size_t page = pageSize();
    _usable = (size + page - 1) / page * page;
    _mapped = _usable + page;
    void* base =
        mmap(nullptr, _mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (base == MAP_FAILED) throw std::runtime_error("cannot map a task's stack");
    _base = base;
    mprotect(_base, page, PROT_NONE);
#if defined(KELVO_FIBRE_ASAN)
    // The leak check looks for pointers in the OS threads' stacks but knows nothing of this one: what a parked task
    // holds only in its frames would be reported as leaked.
    __lsan_register_root_region(bottom(), _usable);
#endif
}

Stack::~Stack() {
    release();
}

Stack::Stack(Stack&& other) noexcept
    : _base(std::exchange(other._base, nullptr)),
      _mapped(std::exchange(other._mapped, 0)),
      _usable(std::exchange(other._usable, 0)) {}

Stack& Stack::operator=(Stack&& other) noexcept {
    if (this != &other) {
        release();
        _base = std::exchange(other._base, nullptr);
        _mapped = std::exchange(other._mapped, 0);
        _usable = std::exchange(other._usable, 0);
    }
    return *this;
}

void* Stack::bottom() const {
    return static_cast<char*>(_base) + pageSize();
}

void Stack::release() noexcept {
    if (_base == nullptr) return;
#if defined(KELVO_FIBRE_ASAN)
    // The frames that ran here leave their red zones poisoned; the next mapping at this address must not see them.
    __asan_unpoison_memory_region(bottom(), _usable);
    __lsan_unregister_root_region(bottom(), _usable);
#endif
    munmap(_base, _mapped);
    _base = nullptr;
}

void prepare(Context& context, const Stack& stack, void (*entry)(void*), void* arg) {
    // The frame that `kelvoFibreSwitch` pops: control words, r15, r14, r13 (entry), r12 (arg), rbx, rbp and the
    // return address, below a 16-byte aligned top so that the entry is called with the stack the ABI expects.
    auto top = reinterpret_cast<std::uintptr_t>(stack.bottom()) + stack.size();
    top = (top & ~std::uintptr_t{15}) - 16;
    auto* frame = reinterpret_cast<std::uint64_t*>(top) - 9;
    std::uint32_t mxcsr = 0;
    std::uint16_t fpuControl = 0;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    asm volatile("fnstcw %0" : "=m"(fpuControl));
    std::memset(frame, 0, 9 * sizeof(std::uint64_t));
    std::memcpy(reinterpret_cast<char*>(frame) + 8, &mxcsr, sizeof mxcsr);
    std::memcpy(reinterpret_cast<char*>(frame) + 12, &fpuControl, sizeof fpuControl);
    frame[4] = reinterpret_cast<std::uint64_t>(entry);  // r13
    frame[5] = reinterpret_cast<std::uint64_t>(arg);    // r12
    frame[8] = reinterpret_cast<std::uint64_t>(&kelvoFibreStart);
    context.sp = frame;
    context.stackBottom = stack.bottom();
    context.stackSize = stack.size();
    context.fakeStack = nullptr;
}

void switchTo(Context& from, const Context& to) {
#if defined(KELVO_FIBRE_ASAN)
    __sanitizer_start_switch_fiber(&from.fakeStack, to.stackBottom, to.stackSize);
    tLeaving = &from;
#endif
    kelvoFibreSwitch(&from.sp, to.sp);
#if defined(KELVO_FIBRE_ASAN)
    arrive(from.fakeStack);
#endif
}

void started() {
#if defined(KELVO_FIBRE_ASAN)
    arrive(nullptr);
#endif
}

void exitTo(const Context& to) {
#if defined(KELVO_FIBRE_ASAN)
    // No place for the fake frames: the sanitizer releases them with the context.
    __sanitizer_start_switch_fiber(nullptr, to.stackBottom, to.stackSize);
    tLeaving = &tDeadContext;
#endif
    kelvoFibreSwitch(&tDiscardedSp, to.sp);
    __builtin_unreachable();
}

}  // namespace platform::fibre
