#pragma once
/// What the motion model and the traction logic ask of braking control: the release and lap times of the pneumatic
/// brake controller, which the brake model of the forecasts uses, and the brake director's state. Each reads the
/// single controller or director under its lock; any thread may call.
namespace brake {

double getZavyshenieTime();  ///< s, the over-charge time
double getPerekrTime();      ///< s, the lap time
double getRazradkaTime();    ///< s, the brake-line reduction time
double getFullOtpuskTime();  ///< s, the full release time
/// s: over-charge, full release, lap and reduction time together.
double getTotalOtpuskTime();
double getMaxBrakeTime();  ///< s, the longest braking

/// A service braking is under way (the director's state is neither 0 nor 1).
bool isBrakingStart();
/// The director is braking or the electric brake is active.
bool isBrakingActivity();
/// The expected acceleration of the train now, m/s², with the regenerative force while the electric brake acts.
double expectedAccel();

}  // namespace brake
