#pragma once
/// Read-only windows over the trip data, the GPS correction, the route database, the program version and the cab
/// display, and the painter functions of the picket-grid and execution-time windows. Every text but the version's is
/// rebuilt from the owners' getters at each paint. User-interface task only.
#include <string>

#include "ui/core/painter.h"

namespace ui {

/// Train, route and timetable of the trip, and the three numbers of the radio timetable file.
class CTripInfoScr : public CUITextWindow {
public:
    explicit CTripInfoScr(std::string_view title);
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }
};

/// The GPS correction's state lines once it has handled a fix.
class CGpsInfoScr : public CUITextWindow {
public:
    explicit CGpsInfoScr(std::string_view title);
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }
};

/// Date and identifier of the on-board route database.
class CDbInfoScr : public CUITextWindow {
public:
    explicit CDbInfoScr(std::string_view title);
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }
};

/// Build date and time, version numbers, name and build of the program; written once.
class CVersionInfoScr : public CUITextWindow {
public:
    explicit CVersionInfoScr(std::string_view title);
    std::string getText() override { return _version; }
    std::string getFieldText(int) override { return {}; }

private:
    std::string _version;
};

/// A blinking test pattern of the cab display: three blocks of marked cells per row, the glyphs between.
class CDisplayTestScr : public CUITextWindow {
public:
    CDisplayTestScr(std::string_view title, std::uint8_t mask);
    std::string getText() override;
    std::string getFieldText(int) override { return {}; }
};

/// The picket marks of the last grid figure, one line each.
std::string coordGridText(Key key);
/// The execution-time counters; key 5 resets them first.
std::string execTimeText(Key key);

}  // namespace ui
