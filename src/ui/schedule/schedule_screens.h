#pragma once
/// The timetable windows of the "Расписание" menu: every station of the loaded route with one kind of time, the
/// timetable received over the ground link (view 1), the executed timetable (view 2) or the passing times (view 3).
/// The station ahead of the train carries the activity spinner, a selection marker moves along the list with up and
/// down, and the selected row's long name scrolls. A fourth window confirms a received timetable by hand. Every text
/// is built afresh at each paint; the windows live as long as the menu tree and keep their view, selection and
/// confirmation state between visits. User-interface task only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "facades/groundlink.h"
#include "ui/core/painter.h"

namespace storage::stations {
struct elem;
}

namespace ui {

class CScheduleScr : public CUITextWindow {
public:
    enum class View : std::uint8_t {
        Received = 1,  ///< the timetable received over the ground link
        Executed = 2,  ///< the executed timetable of the route
        Passing = 3,   ///< the passing times
    };

    /// @param header  the window's stored text (not shown)
    CScheduleScr(std::string_view title, std::string_view header, bool scrollBar = true);

    /// Up and down move the selection, then the text window scrolls.
    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    /// The texts hold no fields.
    std::string getFieldText(int) override;

    View view() const { return _view; }
    int selected() const { return _selected; }

    /// The header of the present view.
    std::string headerText();
    /// The time field of one station in the present view.
    std::string rowText(const storage::stations::elem& station);

    /// The first entry whose station code divided by 10 is `code`.
    static std::optional<groundlink::ScheduleEntry> findScheduleEntryByCode(
        const std::vector<groundlink::ScheduleEntry>& entries, std::int32_t code);
    /// The received timetable's field of a station (its code with the check digit): "--:--" when the timetable lacks
    /// it, one time for a passing station, arrival-departure for a stop.
    static std::string receivedTimes(const std::vector<groundlink::ScheduleEntry>& received, std::int32_t stationCode);

protected:
    void setView(View view) { _view = view; }
    /// Up and down: the marker may stand one step below the last row, where no row is marked.
    void moveSelection(Key key);
    /// The keys of the passing and executed views: the selection, key 3 alternating the two views, leaving putting
    /// `home` back, then the text window's keys.
    bool alternatingKeys(UserInterface& ui, Key key, View home);

private:
    void _buildShortNames();

    std::vector<groundlink::ScheduleEntry> _received;
    int _receivedNumber = 0;
    int _selected = 1;
    bool _scrollToggle = false;
    std::size_t _scrollPos = 0;
    std::vector<std::string> _fullNames;
    std::vector<std::string> _shortNames;
    View _view = View::Received;
};

/// "График...": the received timetable; key 3 steps the views 1, 2, 3, 1, leaving puts view 1 back. The title tells
/// whether a timetable was received.
class CScheduleGraphScr : public CScheduleScr {
public:
    CScheduleGraphScr(std::string_view title, std::string_view header);
    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getTitle() override;
};

/// "Время проследов...": the passing times; key 3 alternates them with the executed timetable, leaving puts them back.
class CSchedulePassTimeScr : public CScheduleScr {
public:
    CSchedulePassTimeScr(std::string_view title, std::string_view header);
    bool MsgKey(UserInterface& ui, Key key) override;
};

/// "Выполняемое...": the executed timetable; key 3 alternates it with the passing times, leaving puts it back.
class CScheduleExecScr : public CScheduleScr {
public:
    CScheduleExecScr(std::string_view title, std::string_view header);
    bool MsgKey(UserInterface& ui, Key key) override;
};

/// "График" of "Настройка...": a received timetable that differs from the executed one waits here, and digit 1
/// applies it. Asking for the title renews the state. It stays in view 1 and has no selection keys.
class CScheduleConfirmScr : public CScheduleGraphScr {
public:
    enum class State : int {
        NoneReceived = 1,
        WaitsForConfirmation = 2,
        Applied = 3,
    };

    CScheduleConfirmScr(std::string_view title, std::string_view header);
    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getTitle() override;
    std::string getText() override;

    State state() const { return _state; }

private:
    State _state = State::NoneReceived;
};

}  // namespace ui
