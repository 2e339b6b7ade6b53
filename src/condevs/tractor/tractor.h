#pragma once
/// The traction commands of automatic driving and distributed traction: posting them to the traction process, its
/// start and stop, and the queries of the command logic's roll-up. Any thread may call; the process's slot lock and
/// the logic's roll-up lock guard what they read and write.
#include <string>

#include "facades/condevs.h"
#include "facades/integrator.h"

namespace tractor {

/// Starts the traction process (or resumes it) with "no operation" as its command.
void start();
/// Parks the process, coasts, wakes it and joins it.
void stop();
/// The same, but a parked process is first let go on (used when the slave controller is destroyed).
void shutdown();
/// Posts a command to the traction process. @return false (the command is dropped) while the control devices are
/// not connected
bool sendCommand(CComand command);
CComand getCurrentCommand();
/// The roll-up text of the logic while the slot holds a stabilisation in roll-up mode; else empty.
std::string getCommandString();
/// s, the forecast time to take the traction off: 0 while the device is free, else UBau × 0.1 + 2.
double getTractionOffTime();
/// m/s, the speed that the logic aims at for the command.
double getTargetVelocity(CComand command);
/// A roll-up target is set and the train has not passed it.
bool isPodkatActive();
si::xv getPodkat();
/// Sets the roll-up target (distributed traction on the slave). @param x  m  @param v  m/s
bool setPodkat(double x, double v);

/// The Russian text of a command (for kind 5 by the user mode and the speed limit at the train).
std::string getCommandStringRus(const CComand& command);
/// The process's number of steps since its last start or stop.
int getIterationCount();

}  // namespace tractor
