#pragma once
/// The coordinate corrections: by kilometre and picket (with a choice of section when the position occurs more than
/// once), by station, and, in the service menus, by the nearest signal. Every correction passes one check: a jump of
/// more than 500 m is refused while automatic driving is on. User-interface task, except `changeCoordinateFromGps`,
/// which the GPS correction calls from its own task.
#include <memory>
#include <string>

#include "ui/core/items.h"

namespace ui {

/// Sets the coordinate (m) unless the jump is too far for automatic driving; in the full service mode the correction
/// is logged to "coord_c.log". @return the coordinate was set
bool setCoordinateChecked(double x, bool inform, bool fromGps);

struct SignalCoordinates {
    double now = 0.0;
    double proposed = 0.0;  ///< the nearer signal's coordinate; `now` when none is nearer
    double next = 0.0;
    double prev = 0.0;
    bool hasNext = false;
    bool hasPrev = false;
};
/// The signals around the train and the coordinate of the nearer one. A signal that the route does not have (0.0
/// behind, the route length ahead) is no candidate.
SignalCoordinates nearestSignalCoordinate();

/// The sections that hold an entered position, each named after the stations around it.
class CCoordSectionMenu : public CUIMenu {
public:
    explicit CCoordSectionMenu(std::string_view title);
    void accept() override;
    /// One item per coordinate, in order.
    void add(double x);
    /// No item and no coordinate.
    void empty();
    bool MsgKey(UserInterface& ui, Key key) override;

private:
    std::vector<double> _coordinates;  // m, whole metres
};

class CCoordCorrectionDlg : public CUILangValueDialog {
public:
    static constexpr std::uint32_t kTitleId = 41;

    explicit CCoordCorrectionDlg(std::string_view title);
    ~CCoordCorrectionDlg() override;
    void open() override;
    void accept() override;
    std::string getText() override;

private:
    void _dropSections();
    /// Emptied rather than freed when the dialog opens again: the driver may reach the dialog by its key from the
    /// section menu, and back then returns to that menu.
    std::unique_ptr<CCoordSectionMenu> _sections;
};

class CStationCoordMenu : public CUILangMenu {
public:
    static constexpr std::uint32_t kTitleId = 42;

    explicit CStationCoordMenu(std::string_view title);
    void execute() override;
    void accept() override;
    void paint() override;
    bool MsgKey(UserInterface& ui, Key key) override;
};

/// "X по светофору": the signals around the train; 0 or М takes the nearer one, 1 the previous, 2 the next.
class CCoordViewScr : public CUITextWindow {
public:
    explicit CCoordViewScr(std::string_view title);
    std::string getText() override;
    std::string getFieldText(int) override { return "??"; }
    bool MsgKey(UserInterface& ui, Key key) override;
};

}  // namespace ui
