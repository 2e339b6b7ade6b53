#include "host/faults/restore_judge.h"

#include <cmath>
#include <fmt/format.h>

#include "host/faults/screen_texts.h"

namespace host::faults {
namespace {

/// What opens the notice's row of the place taken (its kilometre and picket), and its row of the present time. The
/// notice covers the whole screen: no row of the driving screen's header is among its rows.
constexpr const char* kRestoredCoordinate = "к:";
constexpr const char* kRestoredNow = "сейчас";
/// m the restart record may lie behind where the train stood at the cut and still be the last second's record.
constexpr double kStaleRecord = 100.0;

}  // namespace

void RestoreJudge::readTheNotice() {
    if (!_trip.plan.resumeX || _told || !_notice.read(_trip.cab.time(), _trip.shows(kRestored))) return;
    _told = true;
    // The coordinate taken and the record's time beside the present one, as the notice gives them.
    std::string text;
    for (const auto& row : _trip.cab.screen())
        if (row.find(kRestoredCoordinate) != std::string::npos || row.find(kRestoredNow) != std::string::npos)
            text += (text.empty() ? "" : " / ") + row.substr(0, row.find_last_not_of(' ') + 1);
    _trip.report.line("seen the restore's notice: " + text);
}

void RestoreJudge::judge(double standX) {
    const auto& plan = _trip.plan;
    if (!plan.cutX || std::fabs(*plan.cutX - *plan.resumeX) <= kStaleRecord) return;
    _trip.report.line(
        fmt::format("seen the restart record {:.0f} m from where the train stood at the cut: the restore's notice {}",
                    *plan.cutX - *plan.resumeX, _told ? "shown" : "not shown"));
    if (!_told)
        _trip.breaks(
            "restore",
            fmt::format("the train restored at {:.1f} m from a record of {:.1f} m, where it stood at {:.1f} m, "
                        "and the driver was not told",
                        standX, *plan.resumeX, *plan.cutX));
}

}  // namespace host::faults
