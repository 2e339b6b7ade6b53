#include "ui/radio/link_menu.h"

#include <array>
#include <memory>
#include <sstream>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/serial/com_port.h"
#include "kernel/util/cp1251.h"
#include "links/ksl/ksl.h"
#include "links/transports/link_tuning.h"
#include "links/transports/null_modem_link.h"
#include "links/transports/sulr_link.h"
#include "links/vebr/vebr_link.h"
#include "rt/communicators/communicator.h"
#include "ui/core/items.h"
#include "ui/core/values.h"
#include "ui/menus/entries.h"
#include "ui/radio/link_stat_screen.h"
#include "ui/wizard/radio_db_load.h"

namespace ui {

namespace {

constexpr std::uint8_t kAlways = 0x80;
constexpr std::uint8_t kServiceOnly = 0x20;
constexpr int kPopupLife = 3;  // s

constexpr std::string_view kChosen = "[®]"_cp;
constexpr std::string_view kNotChosen = "[ ]";

/// A line of the channel lists: the label padded to 13 characters, the link and its mask in each list.
struct ChannelChoice {
    std::string_view label;
    links::LinkId link;
    std::uint8_t mainMask;
    std::uint8_t extraMask;
};
constexpr std::array<ChannelChoice, 5> kChannelChoices = {{
    {"ВЕБР         "_cp, links::LinkId::Vebr, kAlways, kServiceOnly},
    {"СУЛР         "_cp, links::LinkId::Sulr, kAlways, kAlways},
    {"Нуль-модем   "_cp, links::LinkId::NullModem1, kAlways, kServiceOnly},
    {"Нуль-модем2  "_cp, links::LinkId::NullModem2, kAlways, kServiceOnly},
    {"CQPSK        "_cp, links::LinkId::Cqpsk, kAlways, kServiceOnly},
}};

constexpr std::array<std::string_view, 4> kSulrCommandNames = {"KDGdelay", "range", "test", "send"};

CVebrLink& vebr() {
    return CVebrLink::instance();
}
CVebrLink& cqpsk() {
    return CVebrLink::cqpskInstance();
}

void showDone() {
    messageBox("Хорошо"_cp, "параметры изменены"_cp, kPopupLife, 0, 0, 0);
}

/// "LINK:<id> CH:1 COM:<port> RS:<type>" of channel 1, in "rt".
void logMainChannel(std::string_view what) {
    os::CComPort& port = rt::channelPort(1);
    rt::CRTCommunicator* communicator = rt::communicator();
    const int id = communicator ? links::linkId(&communicator->channelLink(1)) : 0;
    logs::get(logs::Rt) << logs::Info << what << " LINK:" << id << " CH:" << 1 << " COM:" << port.port()
                        << " RS:" << port.deviceType() << std::endl;
}

/// A switch that both VEBR links share: the VEBR link's value, set on both when chosen.
bool bothVebrLinks(bool (CVebrLink::*get)() const, void (CVebrLink::*set)(bool), bool toggle) {
    if (toggle) {
        const bool on = !(vebr().*get)();
        (vebr().*set)(on);
        (cqpsk().*set)(on);
    }
    return (vebr().*get)();
}

bool vebrAdaptiveState(bool toggle) {
    return bothVebrLinks(&CVebrLink::isAdaptive, &CVebrLink::setAdaptive, toggle);
}

bool vebrProtState(bool toggle) {
    return bothVebrLinks(&CVebrLink::isProt, &CVebrLink::setProt, toggle);
}

/// The "prxt" switch of whichever VEBR link serves channel 1 (the VEBR link's when neither does).
bool vebrPrxtState(bool toggle) {
    if (rt::isOff() && !virtrt::virtrtmode()) return false;
    const CRTLink* main = channelTransport(1);
    CVebrLink& shown = main == &cqpsk() ? cqpsk() : vebr();
    if (toggle) {
        const bool on = !shown.isPrxt();
        if (main == &vebr() || main == &cqpsk()) shown.setPrxt(on);
    }
    return shown.isPrxt();
}

bool vebrAutoresetState(bool toggle) {
    if (toggle) {
        controller::setVerbAutoreset(!controller::isVerbAutoreset());
        controller::writeSettings();
    }
    return controller::isVerbAutoreset();
}

bool kslReinitState(bool toggle) {
    if (toggle) ksl::reInit();
    // The set-up runs from the re-initialisation until the network signals that it is ready.
    return ksl::isSetupStarted() && !ksl::isSetupFinished();
}

int rtTimeSyncAction(int, std::int32_t) {
    if (rt::isMaster()) links::markTimeChanged();
    messageBox("Подтверждение"_cp, "Даты и времена локомотивов будут синхронизированны."_cp, kPopupLife, 0, 0, 0);
    return 0;
}

std::unique_ptr<CUIScreen> switchItem(std::string_view label, CUISwitchItem::StateFunction state, std::uint8_t mask,
                                      std::string_view on = kChosen, std::string_view off = kNotChosen) {
    return std::make_unique<CUISwitchItem>(label, std::move(state), on, off, mask);
}

void addChannelList(CUIScreen& menu, std::string_view title, int channel, std::uint8_t mask) {
    auto list = std::make_unique<CUIMenu>(title, 0, mask);
    for (const ChannelChoice& choice : kChannelChoices) {
        const int id = static_cast<int>(choice.link);
        list->addChild(switchItem(
            choice.label, [channel, id](bool toggle) { return channelState(channel, id, toggle); },
            channel == 1 ? choice.mainMask : choice.extraMask));
    }
    menu.addChild(std::move(list));
}

void addDebugCommands(CUIScreen& menu) {
    auto commands = std::make_unique<CUIMenu>("Команды отладки..."_cp, 0, kServiceOnly);
    auto vebrCommands = std::make_unique<CUIMenu>("ВЕБР..."_cp, 0, kServiceOnly);
    for (std::size_t row = 0; row < CVebrLink::kModemCommands.size(); ++row)
        vebrCommands->addChild(std::make_unique<CUIAction>(
            CVebrLink::kModemCommands[row],
            [](int, std::int32_t index) {
                vebr().queueModemCommand(static_cast<std::size_t>(index));
                cqpsk().queueModemCommand(static_cast<std::size_t>(index));
                return 0;
            },
            static_cast<std::int32_t>(row), kAlways));
    auto sulrCommands = std::make_unique<CUIMenu>("СУЛР..."_cp, 0, kServiceOnly);
    for (std::size_t row = 0; row < kSulrCommandNames.size(); ++row)
        sulrCommands->addChild(std::make_unique<CUIAction>(
            kSulrCommandNames[row],
            [](int, std::int32_t index) {
                CSulrLink::instance().sendCommand(index);
                return 0;
            },
            static_cast<std::int32_t>(row), kAlways));
    commands->addChild(std::move(vebrCommands));
    commands->addChild(std::move(sulrCommands));
    menu.addChild(std::move(commands));
}

void addStatistics(CUIScreen& menu, std::string_view title, CRTLink& link) {
    menu.addChild(std::make_unique<CLinkStatScr>(title, link.counters(), kServiceOnly));
}

}  // namespace

bool channelState(int channel, int linkId, bool toggle) {
    rt::CRTCommunicator* communicator = rt::communicator();
    if (communicator == nullptr) return false;
    CRTLink& link = links::linkById(linkId);
    if (toggle) {
        if (channel == 1) logMainChannel("[UI.link.change.from]");
        // Choosing the transport that serves the channel takes the channel's transport away.
        CRTLink& chosen = &communicator->channelLink(channel) == &link ? rt::emptyLink() : link;
        communicator->setChannelLink(chosen, channel);
        const int now = links::linkId(&communicator->channelLink(channel));
        if (!rt::isOff()) controller::setRtChannelComDev(channel, now);
        if (virtrt::virtrtmode()) controller::setVirtrtChannelComDev(channel, now);
        controller::writeSettings();
        if (channel == 1) logMainChannel("[UI.link.change.to]");
    }
    return &communicator->channelLink(channel) == &link;
}

std::string healthLevelText() {
    int state = 0, threshold = 0, result = 0;
    if (rt::CRTCommunicator* communicator = rt::communicator()) {
        state = communicator->linkHealth();
        threshold = communicator->neededLinkHealth();
        result = communicator->exchangeRate();
    }
    std::ostringstream text;
    text << "сост:"_cp << state << " порог:"_cp << threshold << " рез:"_cp << result << "\n\n\n";
    text << channelStateLine(1) << '\n' << channelStateLine(2) << '\n';
    return text.str();
}

// ---- "режим CQPSK" ----

CCqpskModeMenu::CCqpskModeMenu(std::string_view title, std::uint8_t mask) : CUIMenu(title, 0, mask) {}

std::string CCqpskModeMenu::getTitle() {
    const std::string command = cqpsk().modeCommand();
    for (const CVebrLink::CqpskRate& rate : CVebrLink::kCqpskRates)
        if (rate.command == command) return storedTitle() + ":" + std::string(rate.shortName);
    return storedTitle() + ":" + command;
}

void CCqpskModeMenu::open() {
    deleteChildren();
    for (std::size_t row = 0; row < CVebrLink::kCqpskRates.size(); ++row)
        addChild(
            std::make_unique<CUIScreen>(CVebrLink::kCqpskRates[row].name, static_cast<std::uint16_t>(row), kAlways));
    setChild(getParent(), false);
}

void CCqpskModeMenu::accept() {
    const CUIScreen* selected = getSelected();
    if (selected == nullptr || selected->getId() >= CVebrLink::kCqpskRates.size()) return;
    const CVebrLink::CqpskRate& rate = CVebrLink::kCqpskRates[selected->getId()];
    rt::CRTCommunicator* communicator = rt::communicator();
    // The modem takes a new mode only when the link is put onto its channel again.
    const bool onMain = communicator != nullptr && &communicator->channelLink(1) == &cqpsk();
    if (onMain) communicator->setChannelLink(rt::emptyLink(), 1);
    cqpsk().setMode(rate.command, rate.reply);
    if (onMain) {
        communicator->setChannelLink(cqpsk(), 1);
        if (&communicator->channelLink(1) != &cqpsk())
            messageBox("Ошибка"_cp, "не удалось включить link"_cp, kPopupLife, 0, 0, 0);
        else
            showDone();
    } else {
        showDone();
    }
    controller::writeSettings();
}

// ---- "Настр.каналов" ----

namespace {

constexpr std::string_view kChannelSettingsMask =
    "Точная настройка:\nСУЛР КДГз:@1^3 мсек\nТип осн.соед:@2^1 \nНомер осн.соед:@3^2 \nТип доп.соед:@4^1 \nНомер "
    "доп.соед:@5^2 \nТипы:0-232,1-485, \n     2-ethernet \nПериод НМ:@6^4 мсек\nПериод ДО:@7^4 мсек\nПериод "
    "АД:@8^4 мсек\nППосылкиЗ:@9^4 мсек\nППриёмаЗ :@10^4 мсек\nКонЦиклЗ :@11^4 мсек\nПередача :@12^1 \nПриём    "
    ":@13^1 \nОбн.стат :@14^4 цкл \nВосст.АД :@15^1\nЭму.пот.о:@16^3\nЭму.пот.д:@17^3\n"_cp;

enum Field : std::uint16_t {
    kKdgDelay = 1,
    kMainType = 2,
    kMainPort = 3,
    kExtraType = 4,
    kExtraPort = 5,
    kNullModemPeriod = 6,
    kSulrPeriod = 7,
    kVebrPeriod = 8,
    kPauseAfterSend = 9,
    kPauseAfterReceive = 10,
    kIdlePause = 11,
    kSendOn = 12,
    kReceiveOn = 13,
    kAveragingCount = 14,
    kVebrRestore = 15,
    kMainLoss = 16,
    kExtraLoss = 17,
};

constexpr int kLowestKdgDelay = 100, kHighestKdgDelay = 800;  // ms
constexpr int kHighestPortType = 4;
constexpr int kLowestPort = 1, kHighestPort = 99;
constexpr int kHighestPeriod = 4000;  // ms
constexpr int kHighestPause = 1000;   // ms
constexpr int kLowestAveraging = 1, kHighestAveraging = 9999;
constexpr int kHighestLoss = 100;  // %
constexpr std::string_view kYes = "*", kNo = "-";

/// A millisecond tuning value with its field.
struct TimingField {
    Field field;
    std::atomic<std::uint16_t> links::LinkTuning::*value;
    int highest;
};
constexpr std::array<TimingField, 7> kTimingFields = {{
    {kNullModemPeriod, &links::LinkTuning::nullModemPeriod, kHighestPeriod},
    {kSulrPeriod, &links::LinkTuning::sulrPeriod, kHighestPeriod},
    {kVebrPeriod, &links::LinkTuning::vebrPeriod, kHighestPeriod},
    {kPauseAfterSend, &links::LinkTuning::pauseAfterSend, kHighestPause},
    {kPauseAfterReceive, &links::LinkTuning::pauseAfterReceive, kHighestPause},
    {kIdlePause, &links::LinkTuning::idlePause, kHighestPause},
    {kAveragingCount, &links::LinkTuning::averagingCount, kHighestAveraging},
}};

struct SwitchField {
    Field field;
    std::atomic<bool> links::LinkTuning::*value;
};
constexpr std::array<SwitchField, 3> kSwitchFields = {{
    {kSendOn, &links::LinkTuning::sendOn},
    {kReceiveOn, &links::LinkTuning::receiveOn},
    {kVebrRestore, &links::LinkTuning::vebrOn},
}};

/// The transport of a channel as the loss emulation knows it; null without one.
CRTLinkBase* lossLink(int channel) {
    return dynamic_cast<CRTLinkBase*>(channelTransport(channel));
}

}  // namespace

CChannelSettingsDlg::CChannelSettingsDlg(std::string_view title, std::uint8_t mask)
    : CUIMultyValueDialog(title, 0, kChannelSettingsMask, mask) {}

void CChannelSettingsDlg::open() {
    const auto intField = [this](Field field, int value, int lowest, int highest) {
        setValue(std::make_unique<CUIIntValue>(field, value, lowest, highest));
    };
    intField(kKdgDelay, controller::sulrKdgDelay(), kLowestKdgDelay, kHighestKdgDelay);
    intField(kMainType, controller::rtChannelComType(1), 0, kHighestPortType);
    intField(kMainPort, controller::rtChannelCom(1), kLowestPort, kHighestPort);
    intField(kExtraType, controller::rtChannelComType(2), 0, kHighestPortType);
    intField(kExtraPort, controller::rtChannelCom(2), kLowestPort, kHighestPort);
    links::LinkTuning& tuning = links::tuning();
    for (const TimingField& timing : kTimingFields)
        intField(timing.field, (tuning.*timing.value).load(), timing.field == kAveragingCount ? kLowestAveraging : 0,
                 timing.highest);
    for (const SwitchField& flag : kSwitchFields)
        setValue(std::make_unique<CUIBoolValue>(flag.field, (tuning.*flag.value).load(), kYes, kNo));
    const CRTLinkBase* main = lossLink(1);
    const CRTLinkBase* extra = lossLink(2);
    intField(kMainLoss, main ? static_cast<int>(main->lossPercent()) : 0, 0, kHighestLoss);
    intField(kExtraLoss, extra ? static_cast<int>(extra->lossPercent()) : 0, 0, kHighestLoss);
    selectValue(kKdgDelay);
}

void CChannelSettingsDlg::accept() {
    controller::setSulrKdgDelay(static_cast<std::int16_t>(getIntValue(kKdgDelay)));
    controller::setRtChannelComType(1, getIntValue(kMainType));
    controller::setRtChannelCom(1, getIntValue(kMainPort));
    controller::setRtChannelComType(2, getIntValue(kExtraType));
    controller::setRtChannelCom(2, getIntValue(kExtraPort));
    links::LinkTuning& tuning = links::tuning();
    for (const TimingField& timing : kTimingFields)
        (tuning.*timing.value).store(static_cast<std::uint16_t>(getIntValue(timing.field)));
    for (const SwitchField& flag : kSwitchFields) (tuning.*flag.value).store(getBoolValue(flag.field));
    if (CRTLinkBase* main = lossLink(1)) main->setLossPercent(static_cast<std::uint32_t>(getIntValue(kMainLoss)));
    if (CRTLinkBase* extra = lossLink(2)) extra->setLossPercent(static_cast<std::uint32_t>(getIntValue(kExtraLoss)));
    controller::writeSettings();
    showDone();
}

// ---- the menu ----

void createLinkMenu(CUIScreen& parent) {
    auto menu = std::make_unique<CUIMenu>("ЕЗЕМБ-РТ"_cp, 0, kAlways);
    addChannelList(*menu, "Основной канал"_cp, 1, kServiceOnly);
    addChannelList(*menu, "Доп. канал"_cp, 2, kAlways);
    menu->addChild(std::make_unique<CChannelSettingsDlg>("Настр.каналов"_cp, kServiceOnly));
    menu->addChild(std::make_unique<CUIFuncWindow>(
        "Health level", [](Key) { return healthLevelText(); }, 0, kAlways));
    menu->addChild(std::make_unique<CCqpskModeMenu>("режим CQPSK"_cp, kAlways));
    menu->addChild(switchItem("Адаптивность "_cp, vebrAdaptiveState, kServiceOnly));
    menu->addChild(switchItem("prot ", vebrProtState, kServiceOnly));
    menu->addChild(switchItem("prxt ", vebrPrxtState, kServiceOnly));
    menu->addChild(switchItem("автосброс"_cp, vebrAutoresetState, kServiceOnly));
    if (rt::isSlave()) menu->addChild(std::make_unique<CRadioDbLoadPromptScr>("Загр. маршр. РТ"_cp, kAlways));
    menu->addChild(std::make_unique<CUIAction>("Синхрон.времени"_cp, rtTimeSyncAction, 0, kServiceOnly));
    addStatistics(*menu, "Статистика ВЕБР"_cp, vebr());
    addStatistics(*menu, "Стат Нуль-модем"_cp, CNullModemLink::instance(1));
    addStatistics(*menu, "Стат Нуль-модем2"_cp, CNullModemLink::instance(2));
    addStatistics(*menu, "Стат СУЛР"_cp, CSulrLink::instance());
    addStatistics(*menu, "Статистика CQPSK"_cp, cqpsk());
    menu->addChild(switchItem("КСЛ РЕинит"_cp, kslReinitState, kServiceOnly, "ВКЛ"_cp, "ВЫКЛ"_cp));
    addDebugCommands(*menu);
    menu->addChild(std::make_unique<CUIAction>("Прд.данных РТ"_cp, radioLinkDataAction, 0, kAlways));
    parent.addChild(std::move(menu));
}

}  // namespace ui
