#pragma once
/// The read-only views of what lies ahead of the train: the objects-ahead summary, the distances to the next objects
/// of six kinds, the signals around the train, and the stations-ahead table of the route-time screen. Each computes
/// its text afresh at every paint from the route's queries at the train coordinate. User-interface task only.
#include <string>

#include "ui/core/painter.h"

namespace ui {

/// The km.pk text of a coordinate ("xxx.xx" where the route has no such position).
std::string kmPkText(double x);
/// A signal coordinate that names a signal: the searches answer 0.0 behind and the route length ahead for none.
bool isSignal(double s);
/// A count of seconds as the time of day "hh:mm:ss": whole seconds of its absolute value, hours modulo 24.
std::string clockText(double seconds);

class CObjectsAheadScr : public CUITextWindow {
public:
    explicit CObjectsAheadScr(std::string_view title);
    std::string getText() override;
};

class CObjectsScr : public CUITextWindow {
public:
    explicit CObjectsScr(std::string_view title);
    std::string getText() override;
    std::string getFieldText(int id) override;
};

class CSignalsScr : public CUITextWindow {
public:
    explicit CSignalsScr(std::string_view title);
    std::string getText() override;
    std::string getFieldText(int id) override;
};

/// The stations-ahead table: four stations, each a name line and a position line.
std::string stationTableMask();
/// A field of the table, the first station shown being the one `skip` stations ahead (never past the last one).
std::string stationTableField(int id, int skip);
/// How many stations lie ahead of the first one ahead of the train: the largest useful skip count.
int stationsAfterFirst();

}  // namespace ui
