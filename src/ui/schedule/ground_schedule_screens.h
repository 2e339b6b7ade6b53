#pragma once
/// The windows of the ground-data menus that tell where the executed timetable came from and what became of the
/// timetables that the ground server sent: "Расписание" (the source, driving by the timetable and the last reception),
/// "График" of "Другие данные" (the request, the received and the restored timetable) and the server's "График", three
/// pages: state, arrivals, departures. `scheduleStatusText` puts the reception status codes into the driver's words.
///
/// User-interface task only. Every text is built afresh at each paint from the locked getters of the data modem, the
/// timetable receiver and the route database, so a text may combine values read a few moments apart. Without the
/// modem's input or output side or the timetable receiver the windows say that there is no ground link and read
/// nothing else.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/painter.h"

namespace ui {

/// The driver's words for a reception status code, each ending in a line feed (22 gives an empty text).
std::string scheduleStatusText(std::uint8_t code);

/// One row of a timetable as these windows show it: received, rejected or restored.
struct ScheduleRow {
    std::int32_t code = 0;  ///< the railway station code with its check digit
    bool received = false;  ///< the row's station was found (on the route, or in the station table)
    double arrival = 0.0;   ///< s of the day
    double departure = 0.0;
    std::int32_t stationId = 0;  ///< key of the station-name table; 0 none
};

/// "Расписание" of "СИМ ЛОРК": digit 1 opens the executed timetable, digit 2 the server's timetable, digit 3 switches
/// driving by the timetable (not on a distributed-traction slave).
class CAsoupScheduleScr : public CUITextWindow {
public:
    CAsoupScheduleScr(std::string_view title, std::uint8_t mask);
    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    std::string getFieldText(int) override { return "not impl."; }
};

/// "График" of "Другие данные": the executed timetable's source, the last request and the received or restored
/// timetable with its rows.
class CAsoupScheduleStateScr : public CUITextWindow {
public:
    CAsoupScheduleStateScr(std::string_view title, std::uint8_t mask);
    std::string getText() override;
    std::string getFieldText(int) override { return "not impl."; }
};

/// "График" of the server: key 3 steps the pages 1 (state), 2 (arrivals) and 3 (departures). The page is kept
/// between visits; the data are read again at every paint.
class CServerScheduleScr : public CUITextWindow {
public:
    CServerScheduleScr(std::string_view title, std::uint8_t mask);
    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    std::string getFieldText(int) override { return "not impl."; }

    int page() const { return _page; }

private:
    void _refresh();
    std::string _stateText() const;
    std::string _requestStateText() const;
    std::string _receivedSummary() const;
    std::string _restoredSummary() const;
    std::string _errorSummary() const;
    /// @param departures  false the arrivals, true the departures
    std::string _receivedTimes(bool departures) const;
    std::string _restoredTimes(bool departures) const;
    std::string _errorTimes(bool departures) const;

    int _receivedNumber = 0;
    int _requestNumber = 0;
    std::uint8_t _status = 0;
    int _notFoundCount = 0;
    std::vector<ScheduleRow> _received;
    std::vector<ScheduleRow> _rejected;
    std::vector<ScheduleRow> _restored;
    int _receivedStations = 0;  ///< the received timetable's station count
    bool _sameTimes = false;
    bool _rejectedKind = false;  ///< refused for its stations: not on the route (18) or against it (22)
    bool _oppositeDirection = false;
    int _page = 1;
};

}  // namespace ui
