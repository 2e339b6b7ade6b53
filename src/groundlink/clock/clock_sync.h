#pragma once
/// Keeps the locomotive equipment's clock and the program's time of day in line with the date and time that the
/// KLUB-U safety device reports. One object per reporting unit, owned by its input device and called only on that
/// unit's receive thread, so its two flags need no lock. On a distributed-traction slave whose time comes from the
/// master it leaves both clocks alone.
#include <cstdint>

#include "facades/groundlink.h"
#include "kernel/time/calendar.h"

namespace groundlink {

class ClockSync final : public IDeviceTimeSync {
public:
    /// The clocks that the check reads and sets; the system's own by default, a test's stand-ins otherwise.
    class Clocks {
    public:
        virtual ~Clocks() = default;
        /// The slave's time is already taken from the master.
        virtual bool isSlaveSynchronised();
        /// The equipment clock: day number and ms since midnight.
        virtual datetime::CSDateTime deviceTime();
        virtual void setDeviceTime(std::uint32_t dayNumber, std::uint32_t ms);
        /// The computer's date with the program's time of day.
        virtual datetime::CSDateTime currentDateTime();
        /// @param seconds  s since midnight
        virtual void setDayTime(double seconds);
        /// Tells the distributed-traction time sender (a master's) that the time changed.
        virtual void timeChanged();
    };

    ClockSync();
    /// @param clocks  not owned; outlives the object
    explicit ClockSync(Clocks& clocks);

    void update(const datetime::CSDateTime& value) override { check(value.day, value.milliseconds); }
    /// One check with a received date and time. @param ms  since midnight, below 86400000
    void check(std::uint32_t dayNumber, std::uint32_t ms);

    bool inLine() const { return _inLine; }
    bool timeSet() const { return _timeSet; }

private:
    Clocks& _clocks;
    bool _inLine = false;   ///< the equipment clock was in line at the last check
    bool _timeSet = false;  ///< the program's time of day has been set from the device
};

}  // namespace groundlink
