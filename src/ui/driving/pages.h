#pragma once
/// The pages of the main driving screen's lower rows: free painters that return the page's text, lines separated by
/// "\n". Run by the user-interface task; they read the owners' getters and keep no state but the message page's blink
/// counter.
#include <string>

namespace ui::pages {

/// Acceleration, the gradient under the train and the nearest signal.
std::string acceleration();
/// The set-points, or the brake pressures while braking or with the brake valve off the running positions.
std::string setpointsOrBrakes();
std::string linkCounters();
/// The braking and coasting curves at the train and one and two train lengths ahead.
std::string brakingForecast();
/// The last popup message: while on show its caption and text (a blinking one on two paints of four), later its time
/// of day and place.
std::string lastMessage();
/// The next stop with its scheduled time.
std::string stationWithSchedule();
/// The train ahead or behind in virtual coupling.
std::string coupledTrains();
/// Wheel-speed spread and motor-current marks.
std::string axlesAndMotors();
/// What the train is driven by: schedule, its source, or intensity.
std::string scheduleSource();

/// Kilometres with one decimal: 1250 m -> "1.3".
std::string oneDecimalText(double metres);

}  // namespace ui::pages
