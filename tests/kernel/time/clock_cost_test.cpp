// Reading the program clock allocates nothing: every process step and every wait reads it. This file replaces the
// global allocation functions of its own test program to count what is allocated.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "support/fixture.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Both functions below are this file's own and use malloc and free; once GCC inlines the replaced delete into a
// caller of the standard new it takes the pair for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

class ClockCost : public kelvo::test::Fixture {};

TEST_F(ClockCost, ReadingTheClockAllocatesNothing) {
    os::setTimeScale(3.0);
    os::setDayTime(100.0);
    double sum = 0;
    const long before = allocations;
    for (int i = 0; i < 10000; ++i) sum += os::time() + os::dayTime() + os::timeSince(600.0);
    os::stopClock();
    for (int i = 0; i < 100; ++i) sum += os::time();
    EXPECT_EQ(allocations - before, 0);
    EXPECT_GT(sum, 0.0);
}

}  // namespace
