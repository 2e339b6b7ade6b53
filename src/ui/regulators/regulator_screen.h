#pragma once
/// The frame of the manual regulator test screens: a text window whose painting and key handling run under the
/// screen's own mutex. With `guarded` the screen shows only "СЕКЦИЯ НЕ ОПРЕДЕЛЕНА" while no locomotive section is
/// known (nor emulated), and then neither locks nor steps anything. User-interface task only.
#include <sstream>
#include <string>
#include <string_view>

#include "kernel/sync/mutex.h"
#include "ui/core/painter.h"

namespace ui::regulators {

class RegulatorScreen : public CUITextWindow {
public:
    /// @param mutexLabel  the label of the screen's mutex
    RegulatorScreen(std::string_view title, std::string_view mutexLabel, bool guarded);
    ~RegulatorScreen() override;

    std::string getText() final;
    /// The screen's own handling under the mutex, then the standard processing of a text window.
    bool MsgKey(UserInterface& ui, Key key) override;

protected:
    /// The text, under the mutex.
    virtual void write(std::ostream& out) = 0;
    /// A key, under the mutex, before the standard processing.
    virtual void onKey(Key key) = 0;

    os::CMutex& mutex() { return _mutex; }

private:
    os::CMutex _mutex;
    bool _guarded;
};

/// The status line of a family member: the state marks and its title.
void statusLine(std::ostream& out, std::string_view title);
/// The scheme mark, the unit's automatic flag and, with `fieldFlag`, its field-limit flag, of the present VORA data.
std::string schemeLine(std::string_view prefix, bool fieldFlag);
/// Switches automatic driving off, keeping the traction, when it is on: hand control overrides it.
void leaveAutomatic();

}  // namespace ui::regulators
