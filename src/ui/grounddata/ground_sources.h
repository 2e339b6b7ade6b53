#pragma once
/// What the ground-data screens share: the ground-link objects they read, each null while it does not exist, and the
/// small texts that several of them show. User-interface task only; the objects lock themselves.
#include <sstream>
#include <string>
#include <string_view>

#include "groundlink/modem/in_device.h"
#include "groundlink/modem/out_device.h"
#include "groundlink/timetable/sim_schedule.h"
#include "groundlink/train_data/sim_data.h"
#include "kernel/time/calendar.h"

namespace ui::grounddata {

/// The modem's position is in whole numbers of this unit.
constexpr double kGpsUnit = 1e-8;  // rad

/// A text stream that writes numbers in the "C" locale.
std::ostringstream textStream();
/// A code page 1251 literal as a string.
std::string cp(std::string_view text);
/// A date and time as the screens write them.
std::string timeText(const datetime::STimeStamp& stamp);

/// The modem's input side; null without a registered modem or without its input side.
groundlink::InDevice* modemIn();
/// The modem's output side; null without a registered modem or without its output side.
groundlink::OutDevice* modemOut();

/// The text that stands where the ground-data source is absent.
std::string noDispatcherText();
/// The glyph of a digit key, which the cab display draws as that key's symbol.
std::string keySymbol(int digit);
/// "Да" or "Нет".
std::string yesNo(bool yes);
/// The short text of a train-data state; empty for a state without one.
std::string trainStateText(int state);
/// The text of a composition type: loaded, empty coaches, empty tank cars; empty for another.
std::string loadKindText(int kind);

/// A received composition must be confirmed in these train-data states.
bool needsUpdate(int trainDataState);

/// The reason why no request can be sent now; empty when one can.
std::string notReadyText(groundlink::InDevice& in);
/// A request can be sent now.
bool canRequest(groundlink::InDevice& in);

}  // namespace ui::grounddata
