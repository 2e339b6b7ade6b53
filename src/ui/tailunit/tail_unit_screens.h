#pragma once
/// The screens of the tail brake unit hung on the last wagon:
///   "Проба с хвоста"  the pressures at both ends of the train, the blow-through of the brake line from the tail, and
///                     the switch that lets the driver's brake valve work the line from the tail as well;
///   "Ручные тесты"    direct commands to the unit: a braking to a chosen pressure, the release, an emergency
///                     braking, the running position;
///   "Тест БХВ"        the before-departure test of the whole brake line with the unit;
///   "Напряжение"      the unit's status page, asked for when the screen opens.
/// Each reads the unit at every paint and keeps no copy: the unit is held by its shared pointer for the length of a
/// call, so a unit switched off meanwhile is simply no unit at the next one. Without a unit the screens show a single
/// line and send nothing. The screens run in the user-interface task; the blow-through has a task of its own.
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "ui/core/painter.h"

namespace ui {

/// Braking with the tail unit from the driver's brake valve ("LastCtrlEn" of section "BHV").
/// @param toggle  switches it and stores it; switching it on is refused with a popup while no unit exists
/// @return the state after the call
bool switchValveControl(bool toggle);

/// The blow-through of the brake line from the tail: the unit brakes 0.55 atm below the tail's pressure (not below
/// 3.4 atm), holds it 5.5 s and releases. One run per start, on the task's own thread; a stop cuts the hold short and
/// still releases, so the unit is never left braking.
class BhvBlower final : public Process {
public:
    static constexpr double kDrop = 55000.0;           ///< Pa below the tail's pressure
    static constexpr double kLowestTarget = 340000.0;  ///< Pa
    static constexpr double kHold = 5.5;               ///< s

    BhvBlower();
    /// Stops and joins a run in progress.
    ~BhvBlower() override;

    /// Starts a run unless one is in progress.
    void begin();
    /// Ends a run in progress (its release still goes) and joins the thread.
    void end();

    /// Pa, the braking target for a tail pressure (Pa).
    static double targetFor(double tailPressure);

protected:
    void code() override;

private:
    os::CEvent _stopping{false, "BhvBlower::stopping"};
};

/// "Проба с хвоста". Digit 1 starts the blow-through, digit 2 switches braking from the brake valve through the unit;
/// both only while a unit exists.
class CBhvMainScr final : public CUITextWindow {
public:
    CBhvMainScr(std::string_view title, std::uint16_t id, std::uint8_t mask);
    /// The blow-through ends before the screen goes.
    ~CBhvMainScr() override;

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;

    bool isBlowing() { return _blower.isRunning(); }

private:
    std::string _unitLines();

    BhvBlower _blower;
};

/// "Ручные тесты". Digits 1 to 8 brake to (range x 10 + digit) x 0.1 atm, the arrows choose the range (2 to 4 atm),
/// digit 0 releases, "#" brakes in emergency, digit 9 gives the running position (or, while the unit gives it by
/// itself, brakes to range.9 atm). Leaving with a back key releases a braking sent from here, once; the mark of that
/// stays when the screen is left.
class CBhvPressureScr final : public CUITextWindow {
public:
    static constexpr int kLowestRange = 2;  ///< atm
    static constexpr int kHighestRange = 4;

    CBhvPressureScr(std::string_view title, std::uint16_t id, std::uint8_t mask);

    bool MsgKey(UserInterface& ui, Key key) override;
    void update() override {}
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }

    int range() const { return _range; }

private:
    /// Pa, the target that digit d asks in the present range.
    double _digitTarget(int digit) const;
    std::string _hint(int digit, double presentTarget) const;

    int _range = kHighestRange;
    bool _commandSent = false;  ///< a braking was sent from here, so a back key releases it
};

/// "Тест БХВ". Digit 1 starts the before-departure test; a refusal is explained in a popup.
class CBhvTestScr final : public CUITextWindow {
public:
    CBhvTestScr(std::string_view title, std::uint16_t id, std::uint8_t mask);

    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
};

/// "Напряжение": opening it asks the unit for its status page, which it shows once read (both pages in the extended
/// user mode).
class CBhvStateRequestScr final : public CUITextWindow {
public:
    CBhvStateRequestScr(std::string_view title, std::uint16_t id, std::uint8_t mask);

    void execute() override;
    std::string getText() override;
};

}  // namespace ui
