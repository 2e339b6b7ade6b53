#pragma once
/// The route-time screen "остановки": the next scheduled stop with its times, the time left and, in the full service
/// mode, motion forecasts to it; or the stations-ahead table. Its digit keys switch the driving modes and recompute
/// the route start time from a forecast. With it, the dialog that sets the route start time. User-interface task only.
#include <string>

#include "ui/core/dialog.h"
#include "ui/core/painter.h"

namespace ui {

class CRouteTimeScr : public CUITextWindow {
public:
    enum class Mode : int { Timetable = 0, StationsAhead = 1, Undecided = 2 };

    explicit CRouteTimeScr(std::string_view title);

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    std::string getFieldText(int id) override;

    Mode mode() const { return _mode; }
    int skipCount() const { return _skipCount; }

    /// Moves the route start so that the scheduled arrival at the next timed station comes 10 s after the forecast
    /// arrival. @return the start time was changed
    static bool recomputeStartTime();

private:
    std::string _timetableField(int id);

    bool _delayShown = false;
    bool _lateMark = false;
    Mode _mode = Mode::Undecided;
    int _skipCount = 0;
};

class CRouteStartTimeDlg : public CUIMultyValueDialog {
public:
    explicit CRouteStartTimeDlg(std::string_view title);
    void open() override;
    void accept() override;

private:
    int _shownHours = 0;
    int _shownMinutes = 0;
};

/// A time of day as hh:mm:ss, "-" before a negative one; the day is taken away in one step.
std::string dayTimeText(double seconds);

}  // namespace ui
