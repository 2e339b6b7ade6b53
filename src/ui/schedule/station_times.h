#pragma once
/// The executed timetable, station by station: a list of the route's stations with the run time from the previous
/// departure, and per station a dialog with its arrival and departure times of day and its control-point mark. The
/// times are stored as offsets from the route start; a time left as it was shown keeps its stored offset.
/// User-interface task only.
#include <string>

#include "facades/storage.h"
#include "ui/core/dialog.h"
#include "ui/core/items.h"

namespace ui {

class CStationScheduleDlg : public CUIMultyValueDialog {
public:
    /// @param number  the station's number in the route list (its row id)
    CStationScheduleDlg(std::string_view line, int number);

    /// The station of that number; not found when the route no longer has it.
    storage::stations::elem findStation() const;
    void open() override;
    void accept() override;
    std::string getText() override;

private:
    int _number;
    int _shownArrivalHours = 0, _shownArrivalMinutes = 0;
    int _shownDepartureHours = 0, _shownDepartureMinutes = 0;
};

void fillStationTimesList(CUIListWindow& list);

/// Hours and minutes of a time of day (s), the day reduced in one step and the seconds dropped; 0:00 for a time that
/// is not a number.
std::pair<int, int> hoursAndMinutes(double seconds);

}  // namespace ui
