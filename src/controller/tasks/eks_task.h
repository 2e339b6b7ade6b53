#pragma once
/// The EKS controller task: while switched on, it holds the speed limit of the on-board safety unit at 60 km/h in
/// the route database, refreshing it every half second. Its own thread waits while it is off; the event is the only
/// state that other threads touch.
#include "kernel/process/process.h"
#include "kernel/sync/event.h"

namespace controller {

class ControllerEks final : public LoopProcess {
public:
    static constexpr double kPause = 0.5;         // s
    static constexpr double kLimit = 60.0 / 3.6;  // m/s

    ControllerEks();
    ~ControllerEks() override;

    void setActive(bool on);
    bool isActive() { return _active.test(); }
    /// Stops and joins the thread; a later start runs it again.
    void shutdown();

protected:
    void code() override;

private:
    os::CEvent _active{false, "activeEvent"};
};

}  // namespace controller
