#pragma once
/// The pulse monitor watches named deadlines: a part that must show a sign of life within a time pulses under its
/// name with the allowed time, and a deadline that passes without a new pulse is reported once, as an error line in
/// category "app", and disarmed until the next pulse. Pulses come from any thread; the monitor steps every second on
/// its own thread. `_lock` guards the deadlines and is never held while a report is written.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"

class Pulsimeter : public DiscrProcess {
public:
    static Pulsimeter& instance();

    Pulsimeter();

    /// Arms the name: its deadline becomes now + seconds.
    void pulse(double seconds, std::string_view name);
    /// Sets the name's deadline to a program time, s; 0 disarms it.
    void setDeadline(double time, std::string_view name);

    /// One monitor step at program time `now`: the reports of the deadlines that have passed, which are disarmed.
    std::vector<std::string> check(double now);

protected:
    void code() override;

private:
    os::CMutex _lock;
    std::map<std::string, double, std::less<>> _deadlines;  ///< program time, s; 0 = disarmed
};
