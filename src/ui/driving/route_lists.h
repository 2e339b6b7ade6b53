#pragma once
/// The route's stations and signals as text windows of the information menu. The station list is rebuilt at every
/// paint, marks where the train is among the stations and shows one column chosen by key 3; the signal list is built
/// from the loaded route when its window opens. User-interface task only.
#include "ui/core/painter.h"

namespace ui {

class CStationListScr : public CUITextWindow {
public:
    /// The columns beside the station names; 5 is never used.
    enum class Column : int {
        KmPicket = 0,
        Passed = 1,
        Arrival = 2,
        Departure = 3,
        StopTime = 4,
        Esr = 6,
    };
    /// The ESR column needs this bit of the user mode.
    static constexpr std::uint8_t kEsrMode = 32;

    explicit CStationListScr(std::string_view title);

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }

    Column column() const { return _column; }

    /// The column that key 3 steps to from `column`.
    static Column nextColumn(Column column, bool slave, std::uint8_t userMode);

private:
    Column _column = Column::KmPicket;
};

class CSignalListScr : public CUITextWindow {
public:
    explicit CSignalListScr(std::string_view title);

    /// Rebuilds the list from the route loaded now, so that a route chosen since the menu was built is shown.
    void execute() override;
    std::string getText() override { return _list; }
    std::string getFieldText(int) override { return {}; }

    /// The text of the signals of the current route.
    static std::string listText();

private:
    std::string _list;
};

}  // namespace ui
