/*
 * Turns the state and counters of the radio links into text. channelTransport() is the common
 * entry: it finds the link of a channel through the current communicator, and channelStateLine()
 * maps that link's status to a fixed line. The statistics window picks its counter set anew for
 * each text, log entry or reset, so a change of communicator or link needs no notice to it.
 */
#include "ui/radio/link_stat_screen.h"

#include <array>
#include <sstream>

#include "facades/links.h"
#include "kernel/logs/log_stream.h"
#include "kernel/util/cp1251.h"
#include "rt/communicators/communicator.h"
#include "ui/core/lang.h"
#include "ui/core/user_interface.h"

namespace ui {

namespace {

constexpr std::uint32_t kKey5NameId = 6001;
constexpr std::string_view kRule = "--------------------";
// Both names serve twice, as the key of the counter lookup and as the label on the screen;
// rewording one for display would also change which counter is read.
constexpr std::string_view kSentCounter = "посл. в радио"_cp;
constexpr std::string_view kReceivedCounter = "прин.от радио"_cp;

/// The texts of one channel: without a transport, then by the link's status 0 ... 3.
struct ChannelTexts {
    // `off` is separate because a channel without a link has no status to index with. The position
    // in `byStatus` is the status number itself, so the order of the four lines must not change.
    std::string_view off;
    std::array<std::string_view, 4> byStatus;
};
constexpr ChannelTexts kMainChannel{
    "С - канал отключен"_cp,
    {". - связь есть (осн)"_cp, "С - модем выключен"_cp, "с - связи нет"_cp, "* - не проверялся"_cp}};
constexpr ChannelTexts kExtraChannel{
    "Д - канал отключен"_cp,
    {". - связь есть (доп)"_cp, "Д - модем выключен"_cp, "д - связи нет"_cp, "* - не проверялся"_cp}};
constexpr std::string_view kUnknownStatus = "? - ???";

}  // namespace

CRTLink* channelTransport(int channel) {
    rt::CRTCommunicator* communicator = rt::communicator();
    if (communicator == nullptr) return nullptr;
    CRTLink& link = communicator->channelLink(channel);
    // The communicator marks an unused channel with the shared empty link; comparing addresses
    // turns it into null, so callers have one test for "no transport". The link is not the
    // caller's to delete.
    return &link == &rt::emptyLink() ? nullptr : &link;
}

std::string channelStateLine(int channel) {
    const ChannelTexts& texts = channel == 1 ? kMainChannel : kExtraChannel;
    const CRTLink* link = channelTransport(channel);
    if (link == nullptr) return std::string(texts.off);
    const int status = link->status();
    if (status < 0 || status >= static_cast<int>(texts.byStatus.size())) return std::string(kUnknownStatus);
    return std::string(texts.byStatus[static_cast<std::size_t>(status)]);
}

CLinkStatScr::CLinkStatScr(std::string_view title, int channel, std::uint8_t mask)
    : CUITextWindow(title, {}, true, mask), _channel(channel) {}

// Keeps just a pointer, so the set must outlive the window. The channel number then plays no part.
CLinkStatScr::CLinkStatScr(std::string_view title, CCounters& counters, std::uint8_t mask)
    : CUITextWindow(title, {}, true, mask), _fixed(&counters) {}

CCounters* CLinkStatScr::_counters() {
    if (_fixed != nullptr) return _fixed;
    // Here the empty link is not filtered out: a channel without a transport shows that link's
    // counters, and null is left for a missing communicator.
    if (rt::CRTCommunicator* communicator = rt::communicator()) return &communicator->channelLink(_channel).counters();
    return nullptr;
}

std::string CLinkStatScr::getText() {
    const CCounters* counters = _counters();
    std::ostringstream text;
    text << "Статистика "_cp << (counters ? counters->getTitle() : std::string()) << '\n';
    text << kSentCounter << ": " << (counters ? counters->get(kSentCounter) : 0) << '\n';
    text << kReceivedCounter << ": " << (counters ? counters->get(kReceivedCounter) : 0) << '\n';
    text << kRule << '\n';
    if (counters != nullptr && (UserInterface::getMode() & kExtendedBit) != 0) {
        counters->print(text);
        text << kRule << '\n';
    }
    text << lang::getString(kKey5NameId) << " - сброс статистики"_cp;
    return text.str();
}

void CLinkStatScr::_log() {
    // The level is tested first so that the text is not built when nobody logs it.
    if (logs::isEnabled(logs::Rt, logs::Info)) logs::get(logs::Rt) << logs::Info << getText() << std::endl;
}

void CLinkStatScr::execute() {
    _log();
}

bool CLinkStatScr::MsgKey(UserInterface& ui, Key key) {
    if (key == Key::List) {
        // The reset comes before the log entry, so the entry shows the set as it stands after the
        // reset.
        if (CCounters* counters = _counters()) counters->reset();
        _log();
    }
    return CUITextWindow::MsgKey(ui, key);
}

}  // namespace ui
