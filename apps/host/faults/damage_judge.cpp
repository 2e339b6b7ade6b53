/*
 * Looks up the start file in fault and reports a break when driving began on it untold. Settings
 * that the kernel has not noted as damaged are judged by the copy read, any other file by whether
 * the start screen named the damage.
 */
#include "host/faults/damage_judge.h"

#include <algorithm>
#include <fmt/format.h>

#include "host/faults/screen_texts.h"
#include "kernel/files/file_faults.h"

namespace host::faults {

void DamageJudge::atTheStart() {
    const auto inFault = _startFiles.fileInFault();
    if (!inFault) return;
    const std::string& file = *inFault;
    const bool settings = file == "_param.swp" || file == "~_param.swp";
    const auto noted = kernel::damagedFiles();
    const bool known = std::ranges::any_of(noted, [&](const kernel::DamagedFile& d) { return d.file.ends_with(file); });
    // Settings noted as damaged skip this branch and need the driver told, like the other files.
    if (settings && !known) {
        // The settings read whole from the other copy are whole data; the damaged copy must not be the one read.
        const int damagedCopy = file.starts_with("~") ? 2 : 1;
        if (_startFiles.copyAtStart() == damagedCopy)
            _trip.breaks("damage", fmt::format("automatic driving started on the {} {} without the driver told",
                                               _startFiles.how(), file));
        return;
    }
    const bool told = _startFiles.damageTold();
    _trip.report.line(fmt::format("seen the start with {} {}: \"{}\" {}", file, _startFiles.how(), kDamagedFiles,
                                  told ? "shown" : "not shown"));
    if (!told)
        _trip.breaks("damage", fmt::format("automatic driving started with {} {} and the driver was not told", file,
                                           _startFiles.how()));
}

}  // namespace host::faults
