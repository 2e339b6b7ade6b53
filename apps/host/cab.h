#pragma once
/// What a script acts on and what the hosts show: the running system as a host sees it through the library's
/// exports. `LibraryCab` is the real one; tests give their own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "facades/ui.h"
#include "host/screen_text.h"

namespace host {

/// The cab unit's latest message: refusals and switch-off causes go there rather than to the character screen.
struct CabMessage {
    std::string line;  ///< caption and text on one line (`messageLine`), UTF-8
    double time;       ///< program seconds when it came
};

/// A visible line of the menu on the screen, as the walk of the menus sees it.
struct MenuLine {
    enum class Kind {
        Menu,    ///< opens a menu
        Screen,  ///< opens a screen, a list or a dialog
        /// Acts at once and shows no screen of its own (a test run, deleting files, a shut-down or a restart), or is
        /// a choice of a list (a station, a section, a route): not opened by the walk.
        Action,
    };
    std::string title;  ///< UTF-8
    Kind kind;
    std::uintptr_t screen;  ///< the identity of the screen that the line opens, as `Cab::shownScreen` gives it
};

class Cab {
public:
    /// Posts a key press into the user interface's one-key mailbox.
    virtual void postKey(ui::Key key) = 0;
    /// Lets program time pass for the calling thread. @param seconds  program seconds
    virtual void advance(double seconds) = 0;
    virtual double time() = 0;      ///< program seconds
    virtual double x() = 0;         ///< m, the train's coordinate
    virtual double v() = 0;         ///< m/s, the train's speed
    virtual double traction() = 0;  ///< N, the train's traction force
    /// m, the coordinate of the nearest station of the route at or ahead of x; none without one (or a route).
    virtual std::optional<double> stationAhead(double x) = 0;
    /// m, where the route's limits first ask a stop at or beyond x: the buffer stops behind a line's last station;
    /// none without such a limit, or where the host cannot read the limits.
    virtual std::optional<double> stopLimitAhead(double) { return std::nullopt; }
    /// Whether automatic driving is on; false where the host cannot ask.
    virtual bool automatic() { return false; }
    /// kg, the own train's mass, locomotive and coaches; 0 where the host cannot ask.
    virtual double trainMass() { return 0.0; }
    /// Per mille, positive uphill: the route's gradient at x; none without a route or where the host cannot ask.
    virtual std::optional<double> gradeAt(double) { return std::nullopt; }
    /// The character screen, rows in UTF-8.
    virtual std::array<std::string, kScreenRows> screen() = 0;
    /// The codes of the sound messages played so far, oldest first; always empty where the host cannot hear them.
    virtual std::vector<std::uint16_t> sounds() = 0;
    /// Connects (true) or disconnects the emulated control devices, as their own fault or repair would.
    virtual void connectDevices(bool on) = 0;
    /// Makes the train's tail brake unit answer again (true) or fall silent. @return why there is none, or nothing
    virtual std::optional<std::string> setTailUnitAnswering(bool) { return "the train has no tail unit"; }
    /// The tail unit's own brake valve: 0 closed, 2 service braking, 3 emergency; none without a unit.
    virtual std::optional<int> tailUnitValve() { return std::nullopt; }

    /// The menu tree, for the walk of the menus; a host that cannot see it answers none, 0 and false.
    /// The visible lines of the menu on the screen, in their order; none when the screen shows no menu.
    virtual std::optional<std::vector<MenuLine>> menuLines() { return std::nullopt; }
    /// The title of the screen shown, UTF-8.
    virtual std::string menuTitle() { return {}; }
    /// The screens that the digit keys open from the screen shown (a window's own references, not its menu lines),
    /// by digit 0 to 9; with `function`, those that the function key and a digit open from any screen.
    virtual std::vector<std::pair<int, MenuLine>> keyScreens(bool /*function*/) { return {}; }
    /// Puts the cursor of the menu on the screen on its visible line, as the arrow keys would.
    virtual void pointAt(std::size_t) {}
    /// The identity of the screen shown (not of a popup over it).
    virtual std::uintptr_t shownScreen() { return 0; }
    /// Shows that screen again, as the back key should have: for going on after a screen that the key does not leave.
    virtual bool showScreen(std::uintptr_t) { return false; }

protected:
    ~Cab() = default;
};

}  // namespace host
