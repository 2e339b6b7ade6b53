#pragma once
/// Corrects the drifting coordinate by moving it onto the nearest signal of the route: on the driver's demand, and
/// when the correction-impulse input pulses near a signal. Also writes the coordinate-correction log "coord_c.log",
/// which the cab-signal strategy writes too.
///
/// Runs in the caller's thread (the user interface, the unit driver that delivers the impulse). `_lock` guards the
/// time and label of the last impulse; the coordinate itself changes under the speed sensor's lock.
#include <string>
#include <string_view>

#include "kernel/sync/mutex.h"
#include "kernel/util/cp1251.h"
#include "sensors/base/neighbours.h"

namespace sensors {

class CoordCorrection {
public:
    /// The shift that marks a refused jump, m.
    static constexpr double kRefused = 9999.9;
    /// The label of an impulse; its fifth character is a Latin "c", as the display has always shown it.
    static constexpr std::string_view kImpulseLabel = "УКК cигнал"_cp;

    explicit CoordCorrection(Neighbours& world = neighbours()) : _world(world) {}

    static CoordCorrection& instance();

    /// Moves the coordinate onto the nearest signal when the shift lies strictly inside centre ± window (m).
    /// @param interactive  the driver asked: messages are shown and the speed sensor's listeners are told
    /// @return the shift applied (m, possibly 0.0), or `kRefused`
    double jumpToNearestTrafficLight(double window, double centre, bool interactive);
    /// The correction on an impulse: a signal between 850 m behind and 150 m ahead. @return false when refused
    bool correctionImpuls();

    std::string label() const;
    double impulseTime() const;  ///< program time of the last impulse, s; 0.0 before the first

    /// Appends one line to "coord_c.log" while bit 0x20 of the user mode is set.
    /// @param event  the event text with its trailing tabs
    /// @param speed  m/s
    /// @param shift  m
    void log(std::string_view event, double speed, double shift);

private:
    Neighbours& _world;
    mutable os::CMutex _lock;
    double _impulseTime = 0.0;
    std::string _label;
};

/// The line of the coordinate-correction log, without its end.
/// @param dayTime  s since midnight; @param speed  m/s; @param shift  m
std::string coordLogLine(double dayTime, std::string_view position, double speed, std::string_view event, double shift);

}  // namespace sensors
