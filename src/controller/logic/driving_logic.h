#pragma once
/// The main controller's driving logic as the controller process and the facade reach it: the step that the process
/// runs about once a second, what the switch-on asks of it, and the answers of its strategies that the facade
/// forwards. The logic lives with the main controller and serialises its step and its queries itself; the process
/// calls `step` from its own thread, the queries come from any thread.
#include <string>

#include "facades/brake.h"
#include "facades/controller.h"
#include "storage/queries/route_queries.h"

namespace controller::logic {

/// One step: the strategies are asked for an action and the chosen one is carried out.
void step();

// What the switch-on asks.
/// The action chosen in the last step.
action::Action chosenAction();
/// The schedule strategy's published target. @param kind  set to its kind (2: by the timetable) @return m/s
double scheduleTarget(int& kind);
/// The schedule strategy's check of the next station.
bool checkNext();
/// For 4 s from this program time the cause search does not switch off for the slave's state.
void setRemoteGraceTime(double time);

// The strategies' answers, which the facade forwards while a main controller exists.
std::string stateName();
bool updateSpeedTarget();
std::string speedTargetCause();
int speedTargetMode();
brake::command brakeCommand();
double targetVelocity();  ///< m/s, not limited
bool isBrkTestEngaged();
/// The brake-test strategy's current place; null without one.
const storage::brkchk::elem* brkTestRecord();
bool isPoUdaleniju();
void resetPoUdaleniju();
bool isYellowFlashMode();
bool toggleYellowFlashMode();
bool isYellowMainTrackMode();
bool toggleYellowMainTrackMode();
void refreshSignalModes();
std::string vrtClassText();
std::string recommendedSpeedText();
std::string strategyStateText();
std::string brakingText();
int neutralSectionStage();  ///< 0 none, 1 the head at the section, 2 the tail
std::string neutralSectionCause();

}  // namespace controller::logic

namespace controller::nsec {
/// The neutral-section monitor has found a section near.
bool isNearSection();
}  // namespace controller::nsec
