#pragma once
/// The read-only views of the ground-data menu: the train's main parameters, the per-wagon loading, the driver, the
/// speed limits, the modem's GPS position and the train running ahead, as the ground sent them. Each text is built
/// afresh at each paint from copies that the ground-link objects hand out; only the wagon view keeps a state, its
/// page. User-interface task only.
#include "ui/grounddata/ground_data_screens.h"

namespace ui {

/// "Осн. параметры": the general train record.
class CAsoupTrainScr : public CGroundDataWindow {
public:
    CAsoupTrainScr(std::string_view title, std::uint8_t mask);
    std::string getText() override;
};

/// "Вагоны": the per-wagon loading; key "М" steps the pages lengths and masses, descriptions, type codes, summary.
class CAsoupCoachesScr : public CGroundDataWindow {
public:
    enum class Page : int { Lengths = 1, Descriptions = 2, Types = 3, Summary = 4 };

    CAsoupCoachesScr(std::string_view title, std::uint8_t mask);
    std::string getText() override;
    bool MsgKey(UserInterface& ui, Key key) override;

    Page page() const { return _page; }
    /// The description of a wagon type of the train model (1 to 15); two blanks for another.
    static std::string wagonDescription(int type);

private:
    Page _page = Page::Summary;
};

/// "Машинист": the driver record.
class CAsoupDriverScr : public CGroundDataWindow {
public:
    CAsoupDriverScr(std::string_view title, std::uint8_t mask);
    std::string getText() override;
};

/// "GPS": the modem's position in degrees and in radians.
class CGpsDataScr : public CGroundDataWindow {
public:
    CGpsDataScr(std::string_view title, std::uint8_t mask);
    std::string getText() override;
};

/// "Впер. идущ. поезд": the train running ahead.
class CTrainAheadScr : public CGroundDataWindow {
public:
    CTrainAheadScr(std::string_view title, std::uint8_t mask);
    std::string getText() override;
};

/// "Ограничения": the list of speed limits.
class CAsoupLimitsScr : public CGroundDataWindow {
public:
    CAsoupLimitsScr(std::string_view title, std::uint8_t mask);
    std::string getText() override;
};

}  // namespace ui
