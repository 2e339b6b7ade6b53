/*
 * Keeps one deadline per name in program time and compares them all with the clock at each step of
 * the process. Pulses only move a deadline, so a late part is noticed at the next step and not at
 * the moment it becomes late.
 */
#include "kernel/diagnostics/pulse_monitor.h"

#include <sstream>

#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"

namespace {

constexpr int kPriority = 2;
constexpr double kPeriod = 1.0;  // s
constexpr std::uint32_t kStackSize = 0x8000;
constexpr std::int32_t kProcessId = 23;

}  // namespace

Pulsimeter& Pulsimeter::instance() {
    static auto* monitor = new Pulsimeter;
    return *monitor;
}

Pulsimeter::Pulsimeter() : DiscrProcess(kPriority, "Pulsimeter", kPeriod, kStackSize, kProcessId) {}

void Pulsimeter::pulse(double seconds, std::string_view name) {
    setDeadline(os::time() + seconds, name);
}

void Pulsimeter::setDeadline(double time, std::string_view name) {
    os::Lock lock(_lock);
    if (auto it = _deadlines.find(name); it != _deadlines.end())
        it->second = time;
    else
        _deadlines.emplace(std::string(name), time);
}

std::vector<std::string> Pulsimeter::check(double now) {
    std::vector<std::string> reports;
    os::Lock lock(_lock);
    for (auto& [name, deadline] : _deadlines) {
        // A deadline equal to `now` has not passed yet. A pulse of 2.5 s at time 10 sets 12.5: the
        // step at 12 skips it, and the one at 13 reports -0.5 and disarms it.
        if (deadline == 0.0 || deadline - now >= 0.0) continue;
        std::ostringstream text;
        text << "Pulsimeter have found a delay in \"" << name << "\":\nt: " << now << ", floatTime: " << deadline - now;
        reports.push_back(text.str());
        deadline = 0.0;
    }
    return reports;
}

void Pulsimeter::code() {
    for (const std::string& report : check(os::time())) logs::get(logs::App) << logs::Error << report << std::endl;
}
