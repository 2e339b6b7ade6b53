#pragma once
/// The start-up wizard: the small screen tree in which the driver, before the driving screens exist, chooses the
/// operating mode, passes the GPS check and chooses the route to load; its start screen shows the timetable received
/// from the ground and offers the restoration of the last trip after a restart. The tree is
///   start screen -> mode choice -> GPS check -> route choice -> (the home screen)
/// and the route choice inserts the screen of the chosen entry (all routes, a route's sections, the train number)
/// between itself and the next step. Whatever is chosen ends as one route-list entry handed to the route loader.
///
/// The screens are used by the user-interface task under "UI_proc_sync"; the start screen's timetable is also
/// written by the ground link's thread, under `_scheduleLock`.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "facades/groundlink.h"
#include "facades/storage.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "ui/core/items.h"

namespace ui {

/// Operating modes offered by the mode choice (the ids are the stored values).
enum class WizardMode : std::uint16_t {
    Single = 1,
    Master = 2,
    Slave = 3,
    TailUnit = 4,  ///< train with the tail brake unit
    VirtualMaster = 6,
    VirtualSlave = 7,
};

class CUIWizardStartScreen : public CUILangTextWindow, public groundlink::ISimEventListener {
public:
    static constexpr int kNameWidth = 7;

    CUIWizardStartScreen();
    ~CUIWizardStartScreen() override;

    bool MsgKey(UserInterface& ui, Key key) override;
    void paint() override;
    std::string getText() override;
    std::string getFieldText(int) override { return "--"; }
    /// Ground-link thread: copies a received timetable.
    void onSimEvent(int event) override;

    /// The timetable lines as shown; for tests and the painter.
    void setSchedule(std::vector<groundlink::ScheduleEntry> schedule);
    int selectedLine() const {
        os::Lock lock(_scheduleLock);
        return _selected;
    }
    int variant() const { return _variant; }

private:
    /// The name field of a line: cut to its width, scrolled on the selected line.
    std::string _nameField(const std::string& name, bool selected) const;
    std::string _timesField(const groundlink::ScheduleEntry& entry) const;
    void _select(int line);

    mutable os::CMutex _scheduleLock{"WizardSchedule"};
    std::vector<groundlink::ScheduleEntry> _schedule;
    int _selected = 0;  ///< 0 none, else 1-based; may stand one past the last line
    std::size_t _scrollOffset = 0;
    bool _scrollPhase = false;
    int _variant = 0;
};

/// A mode of the mode choice.
class CUIWizardModeItem : public CUIScreen {
public:
    CUIWizardModeItem(std::string_view title, std::uint32_t langId, std::uint16_t id);
    std::string getTitle() override;

private:
    std::uint32_t _langId;
};

class CUIWizardModeDialog : public CUILangMenu {
public:
    CUIWizardModeDialog();
    void open() override;
    void accept() override;
};

/// Waits for GPS where the route database needs it, then leads on to the route choice.
class CGpsCheckScr : public CUILangTextWindow {
public:
    /// s: how long GPS must have been usable on this screen before it moves on by itself.
    static constexpr double kSettleTime = 10.0;

    CGpsCheckScr();
    CGpsCheckScr(std::string_view title, std::uint32_t langId);
    /// Passed when the stand switch is present, the database needs no GPS or the last GPS record is valid.
    bool passesFocus() const override;
    void execute() override { _usableSince = 0.0; }
    void paint() override;
    std::string getText() override;

private:
    double _usableSince = 0.0;  ///< program time, s; 0 = not yet
};

/// An entry of a route choice: a route to load, or a screen to open (the train-number dialog, all routes).
class CUIWizardRouteItem : public CUIScreen {
public:
    CUIWizardRouteItem(std::string_view title, storage::RouteListItem item, CUIScreen* opens = nullptr);
    /// Chosen entries are never the current screen: the menu loads their route or opens their screen.
    ScreenKind getKind() const override { return ScreenKind::Action; }
    const storage::RouteListItem& item() const { return _item; }
    CUIScreen* opens() const { return _opens; }

private:
    storage::RouteListItem _item;
    CUIScreen* _opens;
};

/// A menu of route-choice entries; the screen that an entry opens is inserted between the menu and its next step,
/// and taken out again when the menu is opened or accepts again.
class CRouteChoiceMenu : public CUILangMenu {
public:
    CRouteChoiceMenu(std::string_view title, std::uint32_t langId);
    void open() override;
    void accept() override;
    /// Adds the entries.
    virtual void fillEntries() = 0;

protected:
    /// Adds one entry per route of a list: a section choice for a database route with several sections.
    void addRoutes(const std::vector<std::pair<std::string, storage::RouteListItem>>& routes);

private:
    void _restoreChild();
    CUIScreen* _savedChild = nullptr;  ///< the step after the menu while an entry's screen is inserted
    bool _inserted = false;
};

/// The sections of one route.
class CUIWizardPlechoDialog : public CUILangMenu {
public:
    /// @param title  the route's name, the line of the entry in its menu
    CUIWizardPlechoDialog(std::string_view title, storage::RouteListItem route);
    void paint() override;
    void open() override;
    void accept() override;
    void setRoute(const storage::RouteListItem& route) { _route = route; }
    const storage::RouteListItem& route() const { return _route; }

private:
    storage::RouteListItem _route;
};

class CUIWizardTrainNumberDialog : public CUILangValueDialog {
public:
    static constexpr int kMaxTrainNumber = 12999;

    CUIWizardTrainNumberDialog();
    void open() override;
    void accept() override;
    CUIWizardPlechoDialog& sections() { return *_sections; }

private:
    std::unique_ptr<CUIWizardPlechoDialog> _sections;
    CUIScreen* _next = nullptr;  ///< the step after the dialog
};

/// Every route of the route list.
class CUIWizardRouteDialog : public CRouteChoiceMenu {
public:
    CUIWizardRouteDialog();
    void fillEntries() override;
};

/// The wizard's route choice (also the menu entry for a new route).
class CRouteChoiceMenuRt : public CRouteChoiceMenu {
public:
    CRouteChoiceMenuRt();
    CRouteChoiceMenuRt(std::string_view title, std::uint32_t langId);
    void fillEntries() override;

private:
    std::unique_ptr<CUIWizardTrainNumberDialog> _trainNumber;
    std::unique_ptr<CUIWizardRouteDialog> _allRoutes;
};

/// A new route chosen on the way: the GPS check, then a route choice of the same title whose step after it is the
/// home screen, so that a chosen route lands the driver on the driving screen.
class CNewRouteGpsCheck : public CGpsCheckScr {
public:
    CNewRouteGpsCheck(std::string_view title, std::uint32_t langId, CUIScreen* home);
    CRouteChoiceMenuRt& routes() { return *_routes; }

private:
    std::unique_ptr<CRouteChoiceMenuRt> _routes;
};

/// The wizard's tree, owned while it is the user interface's screen tree.
struct WizardTree {
    std::unique_ptr<CUIWizardStartScreen> start;
    std::unique_ptr<CUIWizardModeDialog> mode;
    std::unique_ptr<CGpsCheckScr> gps;
    std::unique_ptr<CRouteChoiceMenuRt> routes;
};
/// Builds the tree and links it. The start screen listens to the ground link from here on.
std::unique_ptr<WizardTree> buildWizard();

namespace wizard {
/// Applies a chosen operating mode: roles, tail unit and virtual coupling, their settings, and the main menu when
/// the role changed. Ids outside 1 ... 7 and id 5 do nothing.
void applyMode(std::uint16_t id);
/// The restoration of the last trip from the restart record (the user-interface task, key 4 on the start screen).
/// @return true when a trip was restored
bool restore();
void setRestoring(bool on);
bool isRestoring();
/// Sets "semaUIStorCreatComplete".
void signalStorageCreated();
os::CEvent& storageCreated();
}  // namespace wizard

}  // namespace ui
