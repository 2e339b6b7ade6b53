/*
 * Shows the brake pipe density test and the energy counters as plain text. The density screen
 * turns two digit keys into calls on the solidity meter and rebuilds its text from the meter's
 * results and state, so the meter holds the measurement and the screen only reports it. The energy
 * text is made in two steps: one function collects the channels from the metering unit, the other
 * formats whatever list it is given. A menu function hangs both windows under a parent screen.
 */
#include "ui/diagnostics/brake_pipe_density_screen.h"

#include <algorithm>
#include <cmath>

#include "condevs/text/si_text.h"
#include "drivers/seppt/seppt_meter.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/to_int.h"
#include "sensors/pneumatic/solidity_meter.h"
#include "sensors/sensors.h"
#include "ui/core/items.h"

namespace ui {

namespace {

using State = sensors::TMSolidityMeter::State;

constexpr int kMaxChannels = 4;
constexpr int kModeNormal = 1;

std::string str(std::string_view text) {
    return std::string(text);
}
std::string glyph(int digit) {
    return std::string(1, static_cast<char>(kDigitGlyph0 + digit));
}
/// "hh:mm" of a program time, the hours reduced to a day.
std::string clockText(double seconds) {
    const long long whole = util::toInt<long long>(std::fabs(seconds));
    // The hours wrap at a day: 90060 s is 25 h 1 min and shows as 01:01.
    return util::format("%02lld:%02lld", whole / 3600 % 24, whole / 60 % 60);
}
/// A duration in whole seconds, "????" while there is none.
std::string durationText(double seconds) {
    // Exactly 0.0 stands for no measurement. Both forms are four columns wide, which keeps the
    // deviation and the reference aligned.
    return seconds == 0.0 ? std::string("????") : util::format("%4d", util::toInt<int>(seconds));
}
std::string deviationText(int percent) {
    return util::format("%+3d%%", percent);
}
std::string atm(double pressure) {
    return si::asString_atm(pressure, 3, 1, false);
}

/// "0.5: " or "0.2: ", the last duration, its deviation and the reference.
std::string durationLine(std::string_view label, double last, int deviation, double reference) {
    return str(label) + durationText(last) + " " + deviationText(deviation) + " " + durationText(reference) + "\n";
}

std::string modeText(int mode, const std::string& label) {
    // Padded to 13 columns; the longer texts run on uncut.
    const auto field = [&label](std::string_view text) {
        std::string padded(text);
        if (padded.size() < 13) padded.resize(13, ' ');
        return label + padded;
    };
    switch (mode) {
        case 0:
            return field("постоянный ток"_cp);
        case 4:
        case 5:
            return field("нет данных"_cp);
        case 2:
            return field("частота вне границ"_cp);
        case 255:
            return field("отказ оборуд."_cp);
        default:
            return "?????";
    }
}

}  // namespace

CBrakePipeDensityScr::CBrakePipeDensityScr(std::string_view title, std::uint16_t id)
    : CBrakePipeDensityScr(title, id, sensors::theSolidityMeter()) {}

CBrakePipeDensityScr::CBrakePipeDensityScr(std::string_view title, std::uint16_t id, sensors::TMSolidityMeter& meter)
    : CUITextWindow(title, "Замер плотности"_cp, true, kDriverMode, id), _meter(meter) {}

bool CBrakePipeDensityScr::MsgKey(UserInterface& ui, Key key) {
    if (key == Key::Digit1) _meter.toggle();
    if (key == Key::Digit2) _meter.saveReference();
    // The key goes on to the base window even after the meter has acted on it.
    return CUITextWindow::MsgKey(ui, key);
}

std::string CBrakePipeDensityScr::getText() {
    const sensors::TMSolidityMeter::Result result = _meter.getResult();
    const sensors::TMSolidityMeter::AutoResult automatic = _meter.getAutoResult();
    // Read once, so that the prompts on the different lines agree with each other even if the
    // meter moves on meanwhile; only the stage pressure and seconds are fetched later.
    const State state = _meter.getState();
    // A requested start already counts as measuring, so the stop prompt replaces the start prompt
    // before the measurement itself runs.
    const bool measuring = state == State::StartRequested || state == State::Measuring;
    const bool idle = state == State::Idle || state == State::AutoCheck;
    const auto stageSeconds = [this] { return std::to_string(util::toInt<int>(_meter.getStepDuration())); };

    std::string text = str("Плотность ТМ:\n"_cp);
    text += "    " + clockText(result.resultTime) + "      " + clockText(result.refTime) + "\n";
    text += durationLine("0.5: ", result.t05, result.dev05, result.t05Ref);
    text += durationLine("0.2: ", result.t02, result.dev02, result.t02Ref);

    text += str("ПМ: "_cp) + atm(sensors::pressure::Pmrs());
    if (measuring) text += "  " + atm(_meter.getStepPressure()) + "  " + stageSeconds();
    // The threshold is fixed text and does not follow the meter; a changed limit there needs a
    // change here.
    if (state == State::PressureTooLow) text += str("  порог 8.9"_cp);
    text += "\n";

    // The digit before each prompt has to match the key handled in MsgKey: 1 starts or stops, 2
    // stores the reference. The line break is added whether or not a prompt was, which keeps the
    // later lines on their rows.
    if (idle) text += glyph(1) + str("начать измерение"_cp);
    if (measuring) text += str("идет замер..."_cp);
    if (state == State::PressureTooLow) text += str("низкое давление в ПМ"_cp);
    text += "\n";

    // Storing is offered only for a real result that differs from the reference; once the two are
    // equal there is nothing new to keep.
    if (idle && result.t05 > 0.0 && result.t05 != result.t05Ref) text += glyph(2) + str("записать значение"_cp);
    if (measuring) text += glyph(1) + str("остановить"_cp);
    if (state == State::PressureTooLow) text += glyph(1) + str("начать измерение"_cp);
    text += "\n";

    // During an automatic check its progress takes the place of the last automatic result, so the
    // function ends here.
    if (state == State::AutoCheck) return text + str("идет автозамер "_cp) + stageSeconds();
    text += str("аи: "_cp);
    if (!automatic.done) return text + "??:?? ???? ????%";
    return text + clockText(automatic.time) + " " + util::format("%+4d", util::toInt<int>(automatic.t05)) + " " +
           deviationText(automatic.dev05);
}

std::string energyCounterText(const std::vector<EnergyChannel>& channels) {
    const int n = std::min(static_cast<int>(channels.size()), kMaxChannels);
    const auto label = [](int i) { return "N" + std::to_string(i + 1) + ": "; };
    std::string text = str("Расход, кВтч"_cp);
    for (int i = 0; i < n; ++i) text += "\n" + label(i) + util::format("%.1f", channels[i].consumed);
    text += "\n" + str("Рекуперация, кВтч"_cp);
    for (int i = 0; i < n; ++i) text += "\n" + label(i) + util::format("%.1f", channels[i].regenerated);
    bool abnormal = false;
    // One channel outside the normal mode is enough to bring up the mode section. Channels past
    // the fourth are neither shown nor looked at.
    for (int i = 0; i < n; ++i) abnormal = abnormal || channels[i].mode != kModeNormal;
    if (!abnormal) return text;
    text += "\n" + str("Режим работы:"_cp);
    for (int i = 0; i < n; ++i) text += "\n" + modeText(channels[i].mode, label(i));
    return text;
}

std::string energyCounterText() {
    std::vector<EnergyChannel> channels;
    // Without the unit there are no channels to show.
    if (driver::SepptMeter* meter = driver::SepptMeter::instance()) {
        const int n = std::min(meter->getChannelCount(), kMaxChannels);
        for (int i = 0; i < n; ++i)
            channels.push_back({meter->getActiveEnergy1(i), meter->getActiveEnergy2(i), meter->getMode(i)});
    }
    // An empty list gives just the two headings, for consumption and regeneration.
    return energyCounterText(channels);
}

void createBrakeTestsMenu(CUIScreen& parent, std::string_view title) {
    constexpr std::uint16_t kDensityScreenNumber = 1;
    // The parent takes ownership of the menu; the returned pointer serves only to add the children
    // and is not to be deleted here.
    CUIMenu* menu = parent.addChild(std::make_unique<CUIMenu>(title, 0, kDriverMode));
    // The lambda asks the metering unit each time the text is needed, so a unit that appears after
    // the menu was built is still found.
    menu->addChild(std::make_unique<CUIFuncWindow>(
        "Счетчик энергии"_cp, [](Key) { return energyCounterText(); }, 0, kDriverMode));
    menu->addChild(std::make_unique<CBrakePipeDensityScr>("Плотность ТМ"_cp, kDensityScreenNumber));
}

}  // namespace ui
