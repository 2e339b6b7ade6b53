/*
 * Passes each second's commands to the wire checks and breaks the invariant "commands" with the
 * fault they return. The slave's decoded command is judged first, then either the stand's devices
 * or the frames on the simulated locomotive's link.
 */
#include "host/faults/wire_judge.h"

#include <fmt/format.h>

#include "facades/condevs.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "host/wire_check.h"

namespace host::faults {

void WireJudge::everySecond(const TraceSample& s) {
    if (_trip.member && rt::isSlave() && !virtrt::virtrtmode()) {
        const tractor::CComand command = tractor::getCurrentCommand();
        if (const auto fault = judgeSlaveCommand(command.kind, command.speed))
            _trip.breaks("commands", fmt::format("{} at {:.1f} s", *fault, s.t));
    }
    if (!_trip.rig) {
        if (const auto fault = judgeStandCommands())
            _trip.breaks("commands", fmt::format("{} at {:.1f} s", *fault, s.t));
        return;
    }
    _judgeTheLocomotive();
}

void WireJudge::_judgeTheLocomotive() {
    for (const auto& [id, frame] : _trip.rig->loco.heardSince(_next)) {
        std::optional<std::string> fault;
        if (id == rig::cob::kCommand)
            fault = judgeControlSystemRecord(frame.data);
        else if (id == rig::cob::kMacroCommand)
            fault = judgeMacroCommand(frame.data);
        // Frames with other identifiers leave the fault empty and pass. The time told is the
        // frame's own, not the second in which it is judged.
        if (fault) {
            _trip.breaks("commands", fmt::format("{} at {:.1f} s", *fault, frame.time));
            return;
        }
    }
}

}  // namespace host::faults
