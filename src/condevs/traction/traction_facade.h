#pragma once
/// The control-device layer's door to the traction device, for the controller, the traction logic, the braking
/// parts, distributed traction, the recorder and the screens (the queries that lower subsystems need are in
/// facades/condevs.h). Each call forwards to the one device, built on first use, which guards its own data; any
/// thread may call.
#include <array>
#include <cstdint>
#include <string>

#include "facades/condevs.h"

namespace condevs {

/// Nothing to do at shut-down (the device's process is stopped by `shutdown`, facades/condevs.h).
void close();

namespace traction {
/// Hands the device a task. @param v  m/s  @param maxForce  N  @param op  field-weakening stage, 0 for the
/// regulator's choice  @param maxI  A. v = 0 or maxForce = 0 withdraws traction.
void operate(double v, double maxForce, int op, double maxI);
void activate();
void deactivate();
/// Withdraws the task.
void Reset();
/// `Reset`. @return true
bool sbros();
/// Coasting with the scheme kept: the task (0, 0, 0, 1200 A).
void setVibeg();
/// The device's status record; always zero bytes.
std::array<std::uint8_t, 3> getStatusRecord();
/// The value the pre-trip test stored in the device.
int getBrdState();
/// One diagnostic line: mode, real and maximum force, stage.
std::string statusString();
/// "выбег", "сила…кН" or "ск. …км/ч", "вых.подг.", "выход".
std::string stateString();
/// Always the traction controller position 0.
tpos getPos();
/// Traction may be applied now: automatic driving is on, and on a distributed-traction slave the master drives
/// automatically with the brake device in its running position, elsewhere the brake director is not braking.
bool isAllowed();
}  // namespace traction

}  // namespace condevs
