#pragma once
/// How the automatic driving controller brakes (section "ControllerBrake" of the main settings), beyond what
/// facades/controller.h offers: the writer, the setters and the switches that only the screens and the recorder use.
/// The values are process-wide, read by the braking processes without a lock; the step pressures and times are one
/// record under a lock, the switches atomics. Pressures Pa, speeds m/s, times s, forces N, currents A, as in the file.

#include "facades/controller.h"

namespace controller {

// The valid ranges of the two braking steps, shared with the menu that edits them.
constexpr double kFirstStepDefault = 70000.0;   // Pa
constexpr double kFirstStepMin = 40000.0;       // Pa
constexpr double kFirstStepMax = 120000.0;      // Pa
constexpr double kSecondStepDefault = 40000.0;  // Pa
constexpr double kSecondStepMin = 30000.0;      // Pa
constexpr double kSecondStepMax = 60000.0;      // Pa

/// Writes the section back into the settings table and asks for a delayed save.
void writeBrakeSettings();
/// Replaces the braking settings in force; `writeBrakeSettings` stores them.
void setBrakeSettings(const BrakeSettings& settings);

/// Pneumatic braking, or electric braking, is allowed.
bool isEnabledBraking();
bool isProgramSkidUsage();
bool isBrkChkCheckedOut();
bool isEnabledManualExtStep();

// Store only; the menus write the section afterwards.
void setEnabledPneumatic(bool on);
void setEnabledBrkChk(bool on);
void setEnabledPodkat(bool on);
void setEnabledCombo(bool on);
void setEnabledManualElectro(bool on);
void setEnabledManualExtStep(bool on);

/// Who holds the electric brake off for a while: the neutral-section planner and the brake-test strategy.
enum class ElectroHolder : unsigned { NeutralSection = 1, BrakeTest = 2 };
/// While any holder holds it, the electric brake is off; the driver's choice is what stays stored and what comes
/// back when the last hold goes. A change of the brake in force has the speed curves recomputed.
void holdElectroOff(ElectroHolder holder, bool hold);

/// A changed, finite current is stored, written and saved, and offered to the partner under distributed traction or
/// virtual coupling; an unchanged one does nothing. @param i  A
void setEL_BR_IarmMax(double i);

}  // namespace controller
