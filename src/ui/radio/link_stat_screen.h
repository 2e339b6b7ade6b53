#pragma once
/// What the radio-link service screens share: the state line of each RT channel, as "Health level" and the link
/// test show it, and the statistics window of a link's counters. The counters are those of a fixed transport object,
/// or of whatever link the current communicator has on a channel at the moment of the paint. User-interface task
/// only; the counter sets lock themselves.
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/util/statistics.h"
#include "ui/core/painter.h"

class CRTLink;

namespace ui {

/// The link of an RT channel of the current communicator; null when the channel has no transport (the empty link,
/// or no communicator at all).
CRTLink* channelTransport(int channel);

/// The state line of channel 1 (main) or 2 (extra), without its line end: "С - канал отключен" without a transport,
/// else the transport's status.
std::string channelStateLine(int channel);

/// "Статистика ..." of a link's counters: the two message counters, in the extended modes every counter; key 5
/// resets the set and logs the screen's text in "rt".
class CLinkStatScr final : public CUITextWindow {
public:
    /// The counters of the link on a channel (1 or 2), looked up at every paint.
    CLinkStatScr(std::string_view title, int channel, std::uint8_t mask);
    /// The counters of one transport object, which lives for the whole run.
    CLinkStatScr(std::string_view title, CCounters& counters, std::uint8_t mask);

    bool MsgKey(UserInterface& ui, Key key) override;
    void execute() override;
    std::string getText() override;
    std::string getFieldText(int) override { return "No values"; }

private:
    CCounters* _counters();
    void _log();

    CCounters* _fixed = nullptr;
    int _channel = 1;
};

}  // namespace ui
