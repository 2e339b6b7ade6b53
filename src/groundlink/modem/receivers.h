#pragma once
/// What the modem's input and output processes ask of the ground link's receivers: the ground-data receiver (driver,
/// train and limits data, its data-reception test), the timetable receiver's test, and the train-composition loader.
/// Each answers as a missing receiver while that receiver is not built into the system.
/// Called on the modem's own threads.
#include <array>
#include <cstdint>

namespace groundlink::receivers {

/// The ground-data receiver exists.
bool hasDataReceiver();
/// The ground-data receiver's periodic check, once per input step.
void dataPeriodicCheck();
/// The ground-data receiver's data states: timetable, driver data, train data, limits. @return false without one
bool dataStates(std::array<std::int32_t, 4>& states);
void startDataTest();
void stopDataTest();
/// Judges the answers of the data-reception test.
void checkDataTest();
/// The test request was found closed: the data test is judged a last time and does not stay running.
void finishDataTest();
void startScheduleTest();
void stopScheduleTest();
/// The test request was found closed: the timetable receiver leaves its test mode.
void finishScheduleTest();
/// Registers the train-composition loader with the event server.
void subscribeLoader();

}  // namespace groundlink::receivers
