#pragma once
/// The radio-link menu of the debugging menu ("ЕЗЕМБ-РТ"): which transport carries RT channel 1 and channel 2, the
/// channels' ports and the links' tuning values, the CQPSK rate, the VEBR modem switches and debug commands, the KSL
/// modem's re-initialisation, the time synchronisation, the slave's route load by radio, the link health and the
/// statistics of every transport. The state functions are those of the menu lines; the settings screen of the
/// coupled trains uses the channel-2 choice as well.
///
/// User-interface task only. The communicator and the links lock what they touch; the tuning values are atomics
/// that the link tasks read in every cycle.
#include <string>
#include <string_view>

#include "ui/core/dialog.h"
#include "ui/core/screen.h"

namespace ui {

/// Builds "ЕЗЕМБ-РТ" and appends it to the parent.
void createLinkMenu(CUIScreen& parent);

/// Channel 1 or 2 choice of the link with an identifier: with `toggle` the link goes onto the channel, or off it
/// when it is there already; the identifier then on the channel is stored while distributed traction or virtual
/// coupling is on. Nothing changes without a communicator. @return the link is on the channel
bool channelState(int channel, int linkId, bool toggle);

/// "Health level": the communicator's three health figures and the state line of each channel.
std::string healthLevelText();

/// "режим CQPSK": one line per rate; choosing one sets the CQPSK link's mode and, when the link is on channel 1,
/// puts it on the channel again so that the modem takes the new mode.
class CCqpskModeMenu final : public CUIMenu {
public:
    CCqpskModeMenu(std::string_view title, std::uint8_t mask);

    /// The title, ":" and the short name of the present rate, or the present command when no rate has it.
    std::string getTitle() override;
    void open() override;
    void accept() override;
};

/// "Настр.каналов": the SULR KDG delay, the ports of both channels, the tuning values of the links and the emulated
/// losses of the links on the channels.
class CChannelSettingsDlg final : public CUIMultyValueDialog {
public:
    CChannelSettingsDlg(std::string_view title, std::uint8_t mask);

    void open() override;
    void accept() override;
};

}  // namespace ui
