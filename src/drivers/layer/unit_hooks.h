#pragma once
/// What the layer's own code asks of units that other parts of this folder build (the BDU output module); without
/// the unit each does nothing.
namespace driver {

/// The BDU output module's toggle test.
void bduOutToggle();
/// The BDU output module's rolling test with a value of its table.
void bduOutRollingTest(int value);

}  // namespace driver
