#pragma once
/// The command records of the system where they leave it, each field judged against its range: on the locomotive
/// the control system's command records and the brake unit's macro commands as the system put them on the CAN link;
/// on the stand the set-points and the brake command that the train emulator's devices took. For the fault
/// campaign's invariant "no non-finite or out-of-range value in any command record on the wire". No state; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace host::faults {

/// The first field of a control system's command record (8 bytes) out of its range, as the report says it
/// ("the control system's record 2f 10 27 00 05 06 78 00: armature current 10000 A, not within 0..1500 A"); none
/// when the record is whole.
std::optional<std::string> judgeControlSystemRecord(std::span<const std::uint8_t> record);

/// The same for a macro command to the brake unit (8 bytes).
std::optional<std::string> judgeMacroCommand(std::span<const std::uint8_t> record);

/// The traction command that a slave of distributed traction carries out for its master, as its command channel
/// decoded it from the link: a kind that exists, and for a stabilisation a finite speed of 0 to 250 km/h. The
/// records on the link are whole numbers by their form; what they decode to is judged here.
/// @param kind  a `tractor::TComandKind`  @param speed  m/s
std::optional<std::string> judgeSlaveCommand(int kind, double speed);

/// The same for what the stand's emulated devices took last: the traction and regenerative set-points and the
/// pneumatic brake command. Needs the system running with its train emulator.
std::optional<std::string> judgeStandCommands();

}  // namespace host::faults
