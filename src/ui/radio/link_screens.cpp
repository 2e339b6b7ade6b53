/*
 * Builds two menu trees, radio-link settings and link diagnostics, and implements the dialog and
 * text windows that hang in them. The windows keep no link data of their own: getText() asks the
 * connection, the communicator or the links again on every call, and MsgKey() acts on those same
 * shared objects, so a key's effect shows up in a later text. The address dialog is the one part
 * that writes settings; it stores the address first and resets the modems last. Channel lookups go
 * through channelTransport(), which answers null when a channel has no real link.
 */
#include "ui/radio/link_screens.h"

#include <cmath>
#include <fmt/format.h>
#include <memory>
#include <sstream>

#include "facades/rt.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "integrator/train/locomotive.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/to_int.h"
#include "links/sync/units/failures_sync.h"
#include "links/vebr/vebr_link.h"
#include "rt/communicators/communicator.h"
#include "rt/connection/connection.h"
#include "rt/messages/train_make_up.h"
#include "ui/core/items.h"
#include "ui/core/user_interface.h"
#include "ui/core/values.h"
#include "ui/driving/main_screen.h"
#include "ui/radio/link_menu.h"
#include "ui/radio/link_stat_screen.h"

namespace ui {

namespace {

constexpr std::uint8_t kAlways = 0x80;
constexpr std::uint8_t kExtendedOnly = 0x40;
constexpr int kPopupLife = 3;  // s
// Same number as the "@1" place in the dialog text; open() puts the value under it and accept()
// reads it back, so all three must change together.
constexpr std::uint16_t kAddressField = 1;
constexpr std::string_view kRule = "====================";
constexpr char kKeyHint = '\xA1';
constexpr int kCurrentProtocol = rt::CRTConnection::kProtocolVersion;
// The counter is found by this text, so it must stay equal to the name under which the link counts
// its ratio updates.
constexpr std::string_view kVswrUpdates = "[вх]КСВ"_cp;
constexpr double kHighestVswr = 10.0;    // the modem reports any higher ratio as 10
constexpr std::size_t kVswrCommand = 7;  // "+vswr": measure the standing-wave ratio

bool extendedMode() {
    return (UserInterface::getMode() & kExtendedBit) != 0;
}

/// The mark of the connection's synchronisation state.
char syncroMark(int state) {
    switch (state) {
        case rt::CRTConnection::NoPartner:
            return '_';
        case rt::CRTConnection::Ready:
            return '*';
        case rt::CRTConnection::Working:
            return '.';
        case rt::CRTConnection::AddressClash:
            return '!';
        case rt::CRTConnection::Incompatible:
            return '#';
        default:
            return '?';
    }
}

/// A record's mark: "!" until its first message, else presence and protocol version.
char recordMark(const rt::SRTLocoInfo& loco) {
    // Tested first, because before the first message neither presence nor version is worth
    // showing. After that a recently confirmed record gets a blank, or "v" with another protocol
    // version; one not confirmed recently gets "." or ":" in the same way.
    if (std::isinf(loco.firstSeen)) return '!';
    const bool current = loco.protocolVersion == kCurrentProtocol;
    if (loco.confirmedRecently) return current ? ' ' : 'v';
    return current ? '.' : ':';
}

std::string identityText(const LocoIdent& identity) {
    std::ostringstream text;
    CLocomotiv::printName(text, identity);
    return text.str();
}

/// The VEBR link whose "prxt" switch counts: the CQPSK link while it serves channel 1, else the VEBR link.
CVebrLink& mainVebrLink() {
    // Compares object addresses. A null transport equals no instance, so an empty channel 1 falls
    // through to the VEBR link.
    return channelTransport(1) == &CVebrLink::cqpskInstance() ? CVebrLink::cqpskInstance() : CVebrLink::instance();
}

}  // namespace

// ---- "Сетевой адрес" ----

CVirtRtAddressDlg::CVirtRtAddressDlg(std::string_view title, std::uint8_t mask)
    : CUIMultyValueDialog(title, 0, "\n Адрес сети:  [@1^4] \n "_cp, mask) {}

// Reads the address from the same place that accept() will write it to: the virtual coupling when
// that is on, otherwise the make-up of the present role.
void CVirtRtAddressDlg::open() {
    int address = 0;
    if (virtrt::virtrtmode())
        address = virtrt::ownAddress().address;
    else
        address = (rt::isMaster() ? rt::CTrainRT::master() : rt::CTrainRT::slave()).ownAddress().address;
    // The upper bound 9999 fills the four places of "^4" in the dialog text and fits the 16 bits
    // to which accept() narrows the number.
    setValue(std::make_unique<CUIIntValue>(kAddressField, address, kLowestAddress, kHighestAddress));
}

void CVirtRtAddressDlg::accept() {
    const auto address = static_cast<std::uint16_t>(getIntValue(kAddressField));
    if (virtrt::virtrtmode()) {
        const std::uint8_t kind = virtrt::virtrtslave() ? rt::kSlaveKind : rt::kMasterKind;
        // Address and kind are set together, since the kind tells apart two partners that use the
        // same number.
        virtrt::setOwnAddress({address, kind});
        // Saved, not only set: the delayed writer would write nothing that no one asked for.
        kernel::mainSettings().setInt("VirtRT", "Address", address);
        kernel::saveSettingsDelayed();
    } else {
        if (rt::isMaster()) {
            rt::CTrainRT::master().setOwnAddress({address, rt::kMasterKind});
        } else {
            rt::CTrainRT& slave = rt::CTrainRT::slave();
            slave.setOwnAddress({address, rt::kSlaveKind});
            // The slave's record of its master follows the slave's own address: entering 125 gives
            // the slave {125, kSlaveKind} and the record {125, kMasterKind}. The record is read,
            // changed and written back whole so that its other fields survive.
            rt::CTrainRT::LocoRecord master = slave.masterRecord();
            master.address = {address, rt::kMasterKind};
            slave.setMasterRecord(master);
        }
        rt::saveTrainRTLater();
        // With distributed traction off there is no running exchange to notify; the new address is
        // still set and handed over for saving.
        if (!rt::isOff()) rt::onParametersUpdated();
    }
    messageBox("Хорошо"_cp, "параметры изменены"_cp, kPopupLife, 0, 0, 0);
    // The modems carry the address in their own set-up.
    CVebrLink::instance().resetModem();
    // Both modems are reset, whichever of them serves a channel now. The resets must stay behind
    // the address changes above, or a modem could be set up with the old address.
    CVebrLink::cqpskInstance().resetModem();
}

// ---- "Проверка д.канала" ----

CLinkTestScr::CLinkTestScr(std::string_view title, std::uint8_t mask) : CUITextWindow(title, {}, true, mask) {}

bool CLinkTestScr::MsgKey(UserInterface& ui, Key key) {
    if (key == Key::Digit1) {
        // Without a communicator the key changes nothing here, but it still reaches the base
        // window below.
        if (rt::CRTCommunicator* communicator = rt::communicator()) {
            if (communicator->isExtraChannelOn())
                communicator->clearExtraChannel();
            else
                communicator->setExtraChannel();
        }
    }
    return CUITextWindow::MsgKey(ui, key);
}

std::string CLinkTestScr::getText() {
    rt::CRTCommunicator* communicator = rt::communicator();
    // A missing communicator counts as "not running", so the hint then offers to switch the check
    // on. The condition matches the one in MsgKey(), which keeps the hint and the key's effect in
    // step.
    const bool running = communicator != nullptr && communicator->isExtraChannelOn();
    std::string text = std::string("Тест связи\n"_cp) + kKeyHint;
    text += running ? " откл.допканал"_cp : " вкл. допканал"_cp;
    text += "\n\n\n";
    text += "Состояние каналов:\n"_cp;
    text += channelStateLine(1) + "\n" + channelStateLine(2) + "\n";
    return text;
}

// ---- "Локомотивы" ----

CLocosInNetScr::CLocosInNetScr(std::string_view title, std::uint8_t mask) : CUITextWindow(title, {}, true, mask) {}

bool CLocosInNetScr::MsgKey(UserInterface& ui, Key key) {
    // Outside the extended modes these digits have no effect of their own and go straight to the
    // base window.
    if (extendedMode()) {
        rt::CRTConnection& connection = rt::CRTConnection::instance();
        if (key == Key::Digit7) connection.forceSyncroMode(false);
        if (key == Key::Digit8) connection.forceSyncroMode(true);
        if (key == Key::Digit9) connection.forceWorkMode();
    }
    return CUITextWindow::MsgKey(ui, key);
}

std::string CLocosInNetScr::getText() {
    rt::CRTConnection& connection = rt::CRTConnection::instance();
    const bool extended = extendedMode();
    // Read once, so that the mark in the heading and the "no link" line below describe the same
    // state.
    const int state = connection.syncroState();
    std::ostringstream text;
    text << "Локомотивы в сети"_cp;
    if (extended) text << ' ' << syncroMark(state);
    text << '\n' << kRule << '\n';
    if (state == rt::CRTConnection::NoPartner) text << "нет связи"_cp << '\n';
    // One time for the whole list, so the ages of different locomotives can be compared with each
    // other.
    const double now = os::time();
    for (const rt::SRTLocoInfo& loco : connection.copyLocos()) {
        text << rt::netKindName(static_cast<int>(loco.addressCode)) << ' ' << identityText(loco.id);
        // Mark and age stand together without a space: a current-version record not confirmed
        // recently, last heard at 88.0 when the time is 100.0, ends in ".12".
        if (extended) text << recordMark(loco) << util::toInt<std::int64_t>(now - loco.lastHeard);
        text << '\n';
    }
    if (extended) text << '\n' << "версия протокола "_cp << connection.protocolVersion() << '\n';
    return text.str();
}

// ---- "Качество связи" ----

CLinkQualityScr::CLinkQualityScr(std::string_view title, std::uint8_t mask) : CUITextWindow(title, {}, true, mask) {}

bool CLinkQualityScr::MsgKey(UserInterface& ui, Key key) {
    if (key == Key::Digit1) {
        // Only queues the measurement, on both modems and regardless of which link is on channel
        // 1. The result appears in a later text as a new ratio and a higher update count.
        CVebrLink::instance().queueModemCommand(kVswrCommand);
        CVebrLink::cqpskInstance().queueModemCommand(kVswrCommand);
    }
    return CUITextWindow::MsgKey(ui, key);
}

std::string CLinkQualityScr::getText() {
    std::ostringstream text;
    text << "Качество связи"_cp << '\n' << kRule << '\n';
    // Virtual coupling uses the radio even when distributed traction is off, so both must be off
    // before the screen reports single operation and stops.
    if (rt::isOff() && !virtrt::virtrtmode()) {
        text << "Одиночный режим"_cp << '\n';
        return text.str();
    }
    CRTLink* transport = channelTransport(1);
    // The empty link stands in for a missing transport, which lets the rest of the method query a
    // link without null checks.
    CRTLink& link = transport ? *transport : rt::emptyLink();
    const double vswr = link.vswr();
    const int updates = link.counters().get(kVswrUpdates);
    // The order of the tests matters: with no update yet the ratio has no meaning, whatever its
    // value. After that 0 is shown as unknown and exactly 10 as "above 10"; other values get one
    // decimal in four places, so 1.5 prints as " 1.5".
    if (updates == 0)
        text << "КСВ: нет данных"_cp;
    else if (vswr == 0.0)
        text << "КСВ:  ???"_cp;
    else if (vswr == kHighestVswr)
        text << "КСВ:  >10"_cp;
    else
        text << "КСВ: "_cp << fmt::format("{:#4.1f}", vswr);
    text << '\n';
    if (link.status() == CRTLink::kNoModem) {
        text << " ВЭБР не доступен"_cp
             << "\n\n";
    } else {
        text << kKeyHint << "Обновить КСВ"_cp << '\n';
        // The count lets the reader tell a fresh measurement that gave the same ratio from one
        // that has not arrived.
        text << "[ОБНОВЛЕНИЙ: "_cp << fmt::format("{:5}", updates) << "]\n";
    }
    text << "Тест: "_cp;
    if (const int result = link.testResult(); result == 0)
        text << "OK";
    else
        text << "ошибка "_cp << result;
    text << '\n';
    // Signal and noise come from mainVebrLink(), not from `link`: when channel 1 is served by
    // something other than the CQPSK link, the figures are those of the VEBR link.
    if (CVebrLink& vebr = mainVebrLink(); vebr.isPrxt())
        text << "Сигнал/шум: "_cp
             << fmt::format("{:3}/{:3}", static_cast<unsigned>(vebr.signalStrength()),
                            static_cast<unsigned>(vebr.noiseLevel()))
             << '\n';
    return text.str();
}

// ---- "Состояние лок-ва" ----

std::string locoStateText() {
    // Joins three independent sources, each asked at the moment of the call, so the text keeps
    // nothing between calls.
    std::string text = identityText(rt::CRTConnection::instance().getRemoteLoco());
    text += "  " + CMainScreen::printRadioLinkLine() + "\n";
    text += links::CRTFailuresRcv::instance().view();
    return text;
}

// ---- the menus ----

void createLinkSettingsMenu(CUIScreen& parent, std::string_view title) {
    auto menu = std::make_unique<CUIMenu>(title, 0, kAlways);
    menu->addChild(std::make_unique<CVirtRtAddressDlg>("Сетевой адрес"_cp, kDriverMode));
    // One function both shows and changes the state: called with false it reports whether the link
    // is on channel 2, with true it toggles first and then reports.
    menu->addChild(std::make_unique<CUISwitchItem>(
        "Доп.канал"_cp, [](bool toggle) { return channelState(2, static_cast<int>(links::LinkId::Sulr), toggle); },
        "вкл"_cp, "выкл"_cp, kAlways));
    // The role is tested here and not in the window, so a later change of role does not add or
    // remove this entry until the menu is built again.
    if (rt::isMaster()) menu->addChild(std::make_unique<CLinkTestScr>("Проверка д.канала"_cp, kAlways));
    parent.addChild(std::move(menu));
}

void createLinkDiagMenu(CUIScreen& parent) {
    auto menu = std::make_unique<CUIMenu>("Диагностика связи"_cp, 0, kAlways);
    // The two statistics windows get a channel number rather than a link, so they follow whatever
    // link is put on that channel later.
    menu->addChild(std::make_unique<CLinkStatScr>("Стат осн.канала"_cp, 1, kAlways));
    menu->addChild(std::make_unique<CLinkStatScr>("Стат доп.канала"_cp, 2, kAlways));
    menu->addChild(std::make_unique<CLocosInNetScr>("Локомотивы"_cp, kAlways));
    menu->addChild(std::make_unique<CLinkQualityScr>("Качество связи"_cp, kExtendedOnly));
    if (rt::isMaster())
        menu->addChild(std::make_unique<CUIFuncWindow>(
            "Состояние лок-ва"_cp, [](Key) { return locoStateText(); }, 0, kAlways));
    // The parent takes ownership of the finished list together with its children; `menu` must not
    // be used after this.
    parent.addChild(std::move(menu));
}

}  // namespace ui
