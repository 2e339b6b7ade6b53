#pragma once
/// Whether the train has left the first station of its timetable: set by the timetable strategies and the route
/// database's station search, read by the strategies before they keep the timetable. Any thread; locked.

namespace driver {

void setDepartedFirstStation(bool departed);
bool isDepartedFirstStation();

}  // namespace driver
