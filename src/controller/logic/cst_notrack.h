#pragma once
/// The schedule strategy: on every step it gives the traction process its speed set-point, starting from the
/// braking curve and lowering it by the speed-limit fraction or by the timetable (the speed that reaches the next
/// stop on time), by a look-ahead cap from the lowest braking-curve point ahead, by a cap where the gradient breaks
/// under the train, and behind a virtually coupled train by a cap by distance class. On the way it handles the
/// station just passed and records the departure from the first station.
///
/// The controller thread runs it; `_lock` guards the published target that other threads read.
#include <string>

#include "controller/logic/speed_strategy.h"
#include "kernel/sync/mutex.h"

namespace controller {

class cst_notrack {
public:
    enum Status : int { OnTime = 0, Late = 2, NextUnreachable = 3 };
    enum VrtClass : int { VRT_far = 0, VRT_far_near, VRT_approaching, VRT_normal, VRT_close, VRT_tight };
    enum TargetKind : int { ByLimit = 1, ByTimetable = 2 };

    explicit cst_notrack(Neighbours& world);
    virtual ~cst_notrack() = default;

    /// m/s, the set-point at x.
    virtual double getTargetSpeed(double x);
    virtual action::Action getAction();
    /// The next stop can be reached under the driving rules. Changes nothing.
    bool checkNext();
    /// The published target, m/s, and its kind when asked.
    double getAverageTarget(int* kind);
    std::string getVrtClassText() const;
    int status() const { return _status; }
    int vrtClass() const { return _class; }

    /// The whole-second parts of arrival and departure differ.
    static bool isStopPoint(const storage::stations::elem& station);

private:
    storage::stations::elem _belowOneDay(storage::stations::elem station);
    void _departureCheck();
    void _passedStation(double x);
    double _limitSpeed(double b);
    double _timetableSpeed(double x, double b);
    void _disableSchedule(std::string_view text, int code);
    double _lookAheadCap(double x, double v, double t);
    double _gradientCap(double x, double v, double t);
    double _followerCap(double v, double t);

    Neighbours& _world;
    double _lastTarget = 0.0;  // m/s
    double _lastBrake = 0.0;   // m/s
    int _status = OnTime;
    int _class = VRT_far;
    double _gapOffset = 0.0;  // s
    bool _passed = false;
    storage::stations::elem _nextStop;
    storage::stations::elem _previous;
    os::CMutex _lock{"notrackAvgV"};
    double _published = 0.0;
    int _publishedKind = 0;
};

}  // namespace controller
