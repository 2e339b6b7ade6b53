#pragma once
/// The timed waits of the kernel's objects and the changes of the clock's scale: a wait that must be re-armed at a
/// change hears of it through its thread's own place among the clock's listeners, which lasts the thread's life.
#include "kernel/time/clock.h"

namespace os {

/// A wait of the calling thread that hears of the changes of scale while it lasts: from the constructor on, each
/// change calls the listener, and once the destructor has returned none does. The thread's own place among the
/// clock's listeners carries it, so a timed wait costs no change of the listener list. One thread, one scope.
class ScaleHearing {
public:
    explicit ScaleHearing(ScaleListener* listener);
    ~ScaleHearing();
    ScaleHearing(const ScaleHearing&) = delete;
    ScaleHearing& operator=(const ScaleHearing&) = delete;

private:
    ScaleListener* const _listener;
    ScaleListener* _outer = nullptr;  ///< what the thread heard before, given back at the end
    bool _listed = false;             ///< in the list itself: the thread's values are gone at its end
};

}  // namespace os
