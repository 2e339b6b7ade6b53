// The driver events: what each broadcast hands to the listeners, in which order, and the section state's events.
#include "drivers/layer/event_hub.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/layer/section_state.h"
#include "facades/drivers.h"
#include "kernel/time/clock.h"
#include "support/fixture.h"

namespace driver {
namespace {

class Recorder final : public IDriverListener {
public:
    // The log is held by reference and shared by all recorders of a test, which is what shows the
    // order between listeners. It must be declared before them so that it outlives them.
    explicit Recorder(std::vector<std::string>& log, std::string name) : _log(log), _name(std::move(name)) {}
    // Unregisters the recorder, so that the hub is left with no pointer to a destroyed object. The
    // tests rely on this and do not remove their listeners by hand.
    ~Recorder() { removeListener(this); }
    void evDriverEvent(std::string name, std::string value) override {
        _log.push_back(_name + ":" + name + "=" + value);
    }
    void evDriverCriticalError(int code, std::string text) override {
        _log.push_back(_name + ":" + std::to_string(code) + text);
    }
    void evDriverOffCause(int cause) override { _log.push_back(_name + ":off" + std::to_string(cause)); }

private:
    std::vector<std::string>& _log;
    std::string _name;
};

TEST(DriverEvents, EveryListenerOnceInOrderOfRegistration) {
    std::vector<std::string> log;
    Recorder a(log, "a");
    Recorder b(log, "b");
    registerListener(&a);
    registerListener(&b);
    // The second registration of the same listener must neither add a call nor move it behind b.
    registerListener(&a);
    notifySection(2);
    // Sections 0 and -1 are both reported as "undef"; 2 is passed on as its number.
    notifySection(0);
    notifySection(-1);
    raiseCriticalError(DriverEvent::KkmActuated, "kkm");
    notifyOffCause(4);
    EXPECT_EQ(log,
              (std::vector<std::string>{"a:section=2", "b:section=2", "a:section=undef", "b:section=undef",
                                        "a:section=undef", "b:section=undef", "a:5kkm", "b:5kkm", "a:off4", "b:off4"}));
}

TEST(DriverEvents, AListenerGoneIsNotCalled) {
    std::vector<std::string> log;
    {
        Recorder gone(log, "gone");
        registerListener(&gone);
    }
    Recorder stays(log, "stays");
    registerListener(&stays);
    // The inner recorder has been destroyed by now, so an entry "gone:3" would mean that the hub
    // had kept its pointer.
    raiseCriticalError(3, "");
    EXPECT_EQ(log, (std::vector<std::string>{"stays:3"}));
}

TEST(DriverEvents, AnOpenedRelayGroupRaisesItsEventEachTime) {
    std::vector<std::string> log;
    Recorder r(log, "r");
    registerListener(&r);
    // A closed group raises nothing. Each report of an open one raises code 3, even when the
    // report before it was the same: there is no edge detection.
    onRelayState(true);
    onRelayState(false);
    onRelayState(false);
    EXPECT_EQ(log, (std::vector<std::string>{"r:3", "r:3"}));
}

class Sections : public kelvo::test::Fixture {};

TEST_F(Sections, AChangeBetweenDefinedSectionsRaisesItsEventAlsoAcrossUndefinedReports) {
    std::vector<std::string> log;
    Recorder r(log, "r");
    registerListener(&r);
    SectionState& state = SectionState::instance();
    EXPECT_FALSE(isSectionDefined());
    EXPECT_EQ(getActiveSection(), 0);
    // Minus infinity stands for "no change yet", so any time measured since the last change comes
    // out infinitely long.
    EXPECT_EQ(getSectionChangeTime(), -std::numeric_limits<double>::infinity());

    const double before = os::time();
    // The first defined section has no predecessor to differ from, so it sets the change time
    // without raising an event.
    state.setSection(1);
    const double first = state.getChangeTime();
    EXPECT_GE(first, before);
    EXPECT_LE(first, os::time());
    os::delay(1.0);
    // Losing the section counts as a change for the time but raises no event. The last defined
    // section, 1, is still remembered.
    state.setSection(-1);
    EXPECT_GT(state.getChangeTime(), first);
    EXPECT_FALSE(isSectionDefined());
    os::delay(1.0);
    // The 2 is compared with the remembered 1 and not with the -1 in between, so the event comes
    // now.
    state.setSection(2);
    const double changed = state.getChangeTime();
    os::delay(1.0);
    state.setSection(2);
    EXPECT_EQ(state.getChangeTime(), changed) << "the same section again is no change";
    EXPECT_EQ(log, (std::vector<std::string>{"r:12"})) << "once, at the 2";
    EXPECT_EQ(getActiveSection(), 2);

    // A 3 counts as defined, yet getActiveSection answers 0 for it and no event follows. Code that
    // needs a usable section has to look at the number as well as at isSectionDefined.
    state.setSection(3);
    EXPECT_TRUE(isSectionDefined()) << "stored as it came";
    EXPECT_EQ(getActiveSection(), 0);
    EXPECT_EQ(log.size(), 1u);
}

}  // namespace
}  // namespace driver
