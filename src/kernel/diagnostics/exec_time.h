#pragma once
/// Execution-time counters: how long a piece of code took each time it ran (runs, last, total, shortest, longest),
/// measured on the machine's real counter, not on the scaled program clock. Every counter registers itself in the
/// one list `ExecTmCntrLst`, from which a menu screen takes a consistent copy and which it can reset.
///
/// A counter is measured by one thread and takes no lock for it: its values are published under a sequence count
/// (sequentially consistent atomics throughout), so a copy taken by another thread shows each counter before or after
/// a measurement, never half of one. The list's
/// mutex guards registration, copies and resets.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/sync/mutex.h"

class ExecTmCntr {
public:
    /// A copy of a counter's values.
    struct Values {
        std::string name;
        double last = 0.0;  ///< s
        std::uint32_t calls = 0;
        double total = 0.0;    ///< s
        double minimum = 0.0;  ///< s; infinity before the first measurement
        double maximum = 0.0;  ///< s
        /// total / calls, 0 before the first measurement.
        double average() const { return calls > 0 ? total / calls : 0.0; }
    };

    /// Registers the counter in `ExecTmCntrLst`.
    explicit ExecTmCntr(std::string name = "???");
    /// Removes it from the list.
    ~ExecTmCntr();
    ExecTmCntr(const ExecTmCntr&) = delete;
    ExecTmCntr& operator=(const ExecTmCntr&) = delete;

    /// Adds one measurement, s.
    void add(double seconds);
    /// Back to the start values; the name stays.
    void reset();
    Values values() const;
    const std::string& name() const { return _name; }

private:
    template <class Change>
    void _update(Change change);

    std::string _name;
    std::atomic<std::uint32_t> _sequence{0};  ///< odd while a change is under way
    std::atomic<double> _last{0.0};
    std::atomic<std::uint32_t> _calls{0};
    std::atomic<double> _total{0.0};
    std::atomic<double> _minimum;
    std::atomic<double> _maximum{0.0};
};

class ExecTmCntrLst {
public:
    static ExecTmCntrLst& instance();

    void add(ExecTmCntr* counter);
    void remove(ExecTmCntr* counter);
    /// A copy of every registered counter, in registration order.
    void snapshot(std::vector<ExecTmCntr::Values>& out);
    void resetAll();

private:
    ExecTmCntrLst() = default;

    os::CMutex _lock{"ExecTmCntrLst"};
    std::vector<ExecTmCntr*> _counters;
};

/// One measurement in progress: started at construction unless held back, stopped and started again around parts
/// that are not to count (the pieces add up), and finished once, which adds the sum as one measurement. A measurement
/// that was not finished finishes when it goes out of scope.
class ExecTmMeasure {
public:
    explicit ExecTmMeasure(ExecTmCntr& counter, bool holdStart = false);
    ~ExecTmMeasure();
    ExecTmMeasure(const ExecTmMeasure&) = delete;
    ExecTmMeasure& operator=(const ExecTmMeasure&) = delete;

    void start();
    void stop();
    void finish();

private:
    ExecTmCntr& _counter;
    double _start;              ///< raw counter seconds
    double _accumulated = 0.0;  ///< s
    bool _stopped = true;
    bool _finished = false;
};
