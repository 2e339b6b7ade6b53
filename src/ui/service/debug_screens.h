#pragma once
/// Service windows of the debugging and diagnostics menus: the motion-model corrector, the train emulator beside the
/// speed sensor, the equipment monitoring and the statistics tables. Used by the user-interface task only.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/core/painter.h"

class CStatistics;

namespace ui {

/// "Корректор сопр.": the corrector's text. Key 5 inverts its logging, 9 and 10 switch it off and on; two keys in a
/// row act as a combination: 9 9 the braking set, 9 1 pneumatic braking on, 9 2 electric braking on, 0 0 the
/// traction device, 5 5 the corrector itself. A completed combination starts the next one afresh.
class CCorrectorScr : public CUITextWindow {
public:
    explicit CCorrectorScr(std::string_view title);
    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;

private:
    /// Runs the combination of the previous key and this one. @return it was one
    bool _combination(Key key);

    Key _previous = Key::None;
};

/// "Настр.эмулятора": the train emulator's coordinate and speed beside the speed sensor's; "1" moves the emulator
/// to the sensor's coordinate, "3" the sensor to the emulator's.
class CEmulationScr : public CUITextWindow {
public:
    static constexpr int kEmulatorX = 11;
    static constexpr int kEmulatorV = 12;
    static constexpr int kSensorX = 15;
    static constexpr int kSensorV = 16;

    explicit CEmulationScr(std::string_view title);
    bool MsgKey(UserInterface& ui, Key key) override;
    /// Throws "EInvalidIdInMask" for an id that is none of the four.
    std::string getFieldText(int id) override;
};

/// "Контроль обор-ия": the state of the brake unit's key; its "1" opens the key's own window.
class CAutoMonitorScr : public CUITextWindow {
public:
    explicit CAutoMonitorScr(std::string_view title);
    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;
};

/// "БДУ_39": whether the brake unit's key is sound, and what to do when it is not.
class CBdu39Scr : public CUITextWindow {
public:
    explicit CBdu39Scr(std::string_view title);
    std::string getText() override;
};

/// A statistics table: its groups shown in the present user mode with their counters; key 5 resets the counters.
class CStatisticsScr : public CUITextWindow {
public:
    CStatisticsScr(std::string_view title, CStatistics& table, std::uint8_t mask = kDriverMode);
    bool MsgKey(UserInterface& ui, Key key) override;
    std::string getText() override;

private:
    CStatistics& _table;
};

}  // namespace ui
