#pragma once
/// What the layer's own code asks of units that other parts of this folder build (the BDU output module); without
/// the unit each does nothing.
namespace driver {

/// The BDU output module's toggle test.
void bduOutToggle();
/// The BDU output module's rolling test with a value of its table.
void bduOutRollingTest(int value);

}  // namespace driver

namespace TrainEmu {
/// Hands a command of the equipment to the train emulator (kind 2 traction, 3 recuperation; others reach no device).
void setCmd(int kind, int a, int b, int c, int d);
}  // namespace TrainEmu

namespace TrainEmu {
/// The train emulator's connection flag of the control devices.
bool isConnectFlag();
}  // namespace TrainEmu
