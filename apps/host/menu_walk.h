#pragma once
/// The service engineer's walk through the menu tree from the menu on the screen: every line that is a screen is
/// opened with the cursor and the enter key, looked at over a few paints and left with the back key; a line that is a
/// menu is walked in its turn, depth first, and a screen that opens further screens by its digit keys has each of
/// them opened in its turn. Then the screens that the function key and a digit open from anywhere. A screen must show
/// no missing language text ("ID" and a digit), no "EInvalidIdInMask" and no exception's text, and must lead back to
/// its menu within `kMostBackKeys` presses of the back key. Lines that act at once are not opened (see
/// `MenuLine::Kind::Action`). The walk goes on after a fault, so that one run finds them all. Runs in the script
/// player's thread, on program time through the cab.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/cab.h"

namespace host {

class MenuWalk {
public:
    static constexpr int kMostBackKeys = 4;    ///< a screen that needs more to return to its menu is a fault
    static constexpr int kDeepest = 6;         ///< menu levels walked
    static constexpr int kPaints = 6;          ///< looks at an opened screen, one each `kPaintStep`
    static constexpr double kPaintStep = 0.5;  ///< s, the user interface's paint period
    static constexpr std::size_t kMostFaultsTold = 10;

    /// @param pass  lets program time pass (s); false when the run was stopped
    MenuWalk(Cab& cab, std::function<bool(double)> pass) : _cab(cab), _pass(std::move(pass)) {}

    /// Walks the menu on the screen. @return false when the screen shows no menu that the host can see
    bool run();

    /// The screens opened (menus among them) and the menus walked.
    int opened() const { return _opened; }
    int menus() const { return _menus; }
    /// What was wrong, one entry a screen: its path, the fault and its rows.
    const std::vector<std::string>& faults() const { return _faults; }
    /// The walk was stopped before its end.
    bool stopped() const { return _stopped; }

private:
    void _walk(std::uintptr_t menu, const std::string& path, int depth);
    /// The screens that the digit keys open from the screen shown, each in its turn.
    void _walkKeys(std::uintptr_t screen, const std::string& path, int depth);
    /// Opens the line's screen by the keys, looks at it, walks what it opens and goes back to `from`.
    /// @return false when the walk cannot go on from `from`
    bool _visit(const MenuLine& line, const std::vector<ui::Key>& keys, std::uintptr_t from, const std::string& here,
                int depth);
    bool _press(ui::Key key);
    /// The screen over a few paints (a popup hides it for up to four). @return the fault seen, or empty
    std::string _look();
    std::string _rows();

    Cab& _cab;
    std::function<bool(double)> _pass;
    int _opened = 0;
    int _menus = 0;
    bool _stopped = false;
    std::vector<std::string> _faults;
};

}  // namespace host
