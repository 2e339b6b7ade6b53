// The radio-link service menu, keys in and text out: the channel choices with what they store and log, the CQPSK
// rate, the VEBR switches, the channel settings with the links' tuning values, the link health and the statistics
// windows of a channel and of a transport.
#include "ui/radio/link_menu.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "kernel/settings/ini_file.h"
#include "links/ksl/ksl.h"
#include "links/transports/link_tuning.h"
#include "links/transports/null_modem_link.h"
#include "links/transports/sulr_link.h"
#include "links/vebr/vebr_link.h"
#include "radio_fixture.h"
#include "rt/communicators/fake_link.h"
#include "support/own_process.h"
#include "ui/radio/link_stat_screen.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(LinkMenu);

namespace {

using kelvo::test::FakeLink;
using kelvo::test::textRows;
using ui::Key;
using Lines = std::vector<std::string>;

// Items are looked up by their full title, state mark and value included. Finding one therefore
// also checks the state it shows, and a renamed line in the menu has to be renamed here too.
class LinkMenu : public kelvo::test::RadioUiFixture {
protected:
    void SetUp() override {
        RadioUiFixture::SetUp();
        ui::createLinkMenu(parent);
        ui().setHomeScreen(&parent);
    }
    void TearDown() override {
        // The CQPSK link is a singleton and keeps its command between tests. Without this the rate
        // test would leave "+cpml" behind, and lookups of "режим CQPSK:10.4" would find nothing.
        CVebrLink::cqpskInstance().setMode("+cpmh", "CPMH OK");
        RadioUiFixture::TearDown();
    }
    // Relies on createLinkMenu() having put its menu first under the parent. Before that call
    // there may be no item to refer to.
    ui::CUIScreen& menu() { return *parent.items().front(); }
    /// Chooses the line of a list under the menu, as the key handler does.
    void choose(std::string_view list, std::string_view line) { item(item(menu(), list), line).execute(); }
    // The default of -1 keeps an absent key apart from the 0 that stands for an empty channel.
    static int stored(std::string_view section, std::string_view key) {
        return kernel::mainSettings().getInt(section, key, -1);
    }

    kelvo::test::LogCapture log;
};

TEST_F(LinkMenu, ChoosingTheTransportOnChannelOneAgainLeavesTheChannelEmptyAndStoresZero) {
    choose("Основной канал", "ВЕБР         :[ ]");
    EXPECT_EQ(&communicator.channelLink(1), &CVebrLink::instance());
    EXPECT_EQ(stored("RT", "PrimaryChannelCOMDEV"), 3);
    EXPECT_EQ(util::cp1251::toUtf8(item(menu(), "Основной канал").items().front()->getTitle()), "ВЕБР         :[®]");

    // The first choice changed the mark in the title, so the same line now has to be asked for as
    // marked. Choosing it a second time takes the transport off: 3 goes back to 0.
    choose("Основной канал", "ВЕБР         :[®]");
    EXPECT_EQ(&communicator.channelLink(1), &rt::emptyLink());
    EXPECT_EQ(stored("RT", "PrimaryChannelCOMDEV"), 0);
    EXPECT_EQ(stored("Virtrt", "PrimaryChannelCOMDEV"), 6) << "virtual coupling is off: its key keeps its value";
    // Read once into a variable because two searches need the same text. The pair from LINK:3 to
    // LINK:0 belongs to the second choice; the first one went to 3.
    const std::string text = log.text();
    EXPECT_NE(text.find("[UI.link.change.from] LINK:3 CH:1 COM:2"), std::string::npos) << text;
    EXPECT_NE(text.find("[UI.link.change.to] LINK:0 CH:1 COM:2"), std::string::npos) << text;

    // The SULR goes to channel 1 first, so the same choice for channel 2 meets a transport already
    // in use and that channel ends up empty.
    choose("Основной канал", "СУЛР         :[ ]");
    choose("Доп. канал", "СУЛР         :[ ]");
    EXPECT_EQ(&communicator.channelLink(2), &rt::emptyLink()) << "a transport serves one channel only";
    EXPECT_EQ(stored("RT", "SecondaryChannelCOMDEV"), 0);
}

TEST_F(LinkMenu, InSingleTrainOperationAChoiceChangesTheChannelButStoresNoTransport) {
    // The menu was already built in SetUp(), so the role has to be looked at when the line is
    // chosen, not when the menu is made.
    rt::setOff();
    choose("Доп. канал", "Нуль-модем2  :[ ]");
    EXPECT_EQ(&communicator.channelLink(2), &CNullModemLink::instance(2));
    EXPECT_EQ(controller::rtChannelComDev(2), 2) << "the stored transport stays the default SULR";
    EXPECT_EQ(stored("RT", "SecondaryChannelCOMDEV"), 2);
}

TEST_F(LinkMenu, TheOrdinaryUserSeesOnlyTheSulrLinkForTheExtraChannelAndNoMainChannelChoice) {
    ui::UserInterface::setMode(ui::kDriverMode);
    EXPECT_EQ(visible(item(menu(), "Доп. канал")), Lines{"СУЛР         :[ ]"});
    // The same menu object serves both modes: visibility is worked out on each call, giving four
    // lines here and eighteen after the switch to service mode.
    EXPECT_EQ(visible(menu()), (Lines{"Доп. канал", "Health level", "режим CQPSK:10.4", "Прд.данных РТ"}))
        << "on the master: no route load by radio";
    ui::UserInterface::setMode(ui::kServiceMode);
    // A bare count: a line added to or removed from the menu changes it, even if nothing else in
    // this test is concerned.
    EXPECT_EQ(visible(menu()).size(), 18u) << "all but the route load, which is a slave's";
}

TEST_F(LinkMenu, TheCqpskRateIsSetAndTheLinkPutBackOnItsChannel) {
    // The item is fetched while its title still shows 10.4 and is kept by reference, since the
    // title changes several times below. The cast throws std::bad_cast if the line is of another
    // class.
    auto& rates = dynamic_cast<ui::CCqpskModeMenu&>(item(menu(), "режим CQPSK:10.4"));
    CVebrLink::cqpskInstance().setMode("+cpmx", "CPMX OK");
    EXPECT_EQ(util::cp1251::toUtf8(rates.getTitle()), "режим CQPSK:+cpmx") << "a command of no rate shows as it is";

    choose("Основной канал", "CQPSK        :[ ]");
    rates.execute();
    ASSERT_EQ(visible(rates), (Lines{"CQPSK 10.4", "CQPSK 5.2", "CQPSK 2.6"}));
    EXPECT_EQ(rates.getChild(), &menu()) << "an accepted rate leads back into the menu";
    // Key presses go to the screen on display, so the rate list has to become the home screen
    // before a digit can pick from it.
    ui().setHomeScreen(&rates);
    // The result is dropped: this takes out what the choice of CQPSK logged, leaving the searches
    // below with the lines of the key press.
    log.text();
    // Digit 3 picks the third line, CQPSK 2.6, which sets the command "+cpml" together with the
    // reply expected to it, "CPML OK".
    press(Key::Digit3);
    EXPECT_EQ(CVebrLink::cqpskInstance().modeCommand(), "+cpml");
    EXPECT_EQ(CVebrLink::cqpskInstance().modeReply(), "CPML OK");
    EXPECT_EQ(&communicator.channelLink(1), &CVebrLink::cqpskInstance());
    EXPECT_EQ(util::cp1251::toUtf8(rates.getTitle()), "режим CQPSK:2.6");
    EXPECT_EQ(kernel::mainSettings().getString("RT", "CqpskModeCmd", ""), "+cpml");
    EXPECT_EQ(kernel::mainSettings().getString("RT", "CqpskModeRsp", ""), "CPML OK");
    EXPECT_EQ(popup(), (std::pair<std::string, std::string>{"Хорошо !", "параметры изменены"}));
    const std::string text = log.text();
    // The opening bracket is part of the search, so the menu's own "[UI.link.change.to]" lines
    // cannot satisfy it. Both lines must be there, but their order is not compared.
    EXPECT_NE(text.find("[link.change.to] LINK:0 CH:1"), std::string::npos) << "taken off its channel first";
    EXPECT_NE(text.find("[link.change.to] LINK:6 CH:1"), std::string::npos) << "and put back";
}

TEST_F(LinkMenu, TheVebrSwitchesSetBothVebrLinksAndPrxtOnlyTheOneOnChannelOne) {
    CVebrLink& vebr = CVebrLink::instance();
    CVebrLink& cqpsk = CVebrLink::cqpskInstance();
    // Read instead of assumed, because the singleton may hold either value. The title to look up
    // follows from it.
    const bool adaptive = vebr.isAdaptive();
    item(menu(), adaptive ? "Адаптивность :[®]" : "Адаптивность :[ ]").execute();
    EXPECT_EQ(vebr.isAdaptive(), !adaptive);
    EXPECT_EQ(cqpsk.isAdaptive(), !adaptive);
    // This lookup needs prot to be on at the start, which is why the end of the test switches it
    // on again for both links.
    item(menu(), "prot :[®]").execute();
    EXPECT_FALSE(vebr.isProt());
    EXPECT_FALSE(cqpsk.isProt());

    const bool vebrPrxt = vebr.isPrxt(), cqpskPrxt = cqpsk.isPrxt();
    choose("Основной канал", "CQPSK        :[ ]");
    // With CQPSK on channel 1 the line shows that link's prxt, so its title is built from
    // cqpskPrxt.
    item(menu(), cqpskPrxt ? "prxt :[®]" : "prxt :[ ]").execute();
    EXPECT_EQ(cqpsk.isPrxt(), !cqpskPrxt);
    EXPECT_EQ(vebr.isPrxt(), vebrPrxt) << "the link on channel 1 only";

    choose("Основной канал", "СУЛР         :[ ]");
    // With the SULR on channel 1 the line is looked up by the prxt of CVebrLink::instance(), no
    // longer by that of the CQPSK link, which has just been inverted.
    item(menu(), vebrPrxt ? "prxt :[®]" : "prxt :[ ]").execute();
    EXPECT_EQ(vebr.isPrxt(), vebrPrxt) << "another transport on channel 1: nothing changes";
    EXPECT_EQ(cqpsk.isPrxt(), !cqpskPrxt);

    // Switched on beforehand, so that the empty mark expected below cannot simply be the state of
    // the link.
    cqpsk.setPrxt(true);
    rt::setOff();
    ui::CUIScreen& prxt = item(menu(), "prxt :[ ]");
    prxt.execute();
    EXPECT_TRUE(cqpsk.isPrxt()) << "single-train operation: the switch stays off and ignores choosing";
    EXPECT_EQ(util::cp1251::toUtf8(prxt.getTitle()), "prxt :[ ]");
    vebr.setProt(true);
    cqpsk.setProt(true);
}

TEST_F(LinkMenu, TheAutomaticResetIsInvertedAndStored) {
    ASSERT_TRUE(controller::isVerbAutoreset());
    item(menu(), "автосброс:[®]").execute();
    EXPECT_FALSE(controller::isVerbAutoreset());
    // The default is the opposite of the expected value, here and in the check after the second
    // choice. A key that was never written would fail both.
    EXPECT_FALSE(kernel::mainSettings().getBool("RT", "VerbAutoreset", true));
    item(menu(), "автосброс:[ ]").execute();
    EXPECT_TRUE(kernel::mainSettings().getBool("RT", "VerbAutoreset", false));
}

TEST_F(LinkMenu, TheKslReinitialisationRunsUntilTheNetworkIsReadyAndTheTimeSyncIsConfirmed) {
    // Held by reference: the title changes to ВКЛ and back, and a second lookup by the old title
    // would fail in between.
    ui::CUIScreen& reinit = item(menu(), "КСЛ РЕинит:ВЫКЛ");
    reinit.execute();
    EXPECT_EQ(util::cp1251::toUtf8(reinit.getTitle()), "КСЛ РЕинит:ВКЛ");
    EXPECT_NE(log.text().find("[KSLI.reInit]"), std::string::npos);
    // Plays the part of the network reporting ready; until then the line keeps showing ВКЛ.
    ksl::readySignal();
    EXPECT_EQ(util::cp1251::toUtf8(reinit.getTitle()), "КСЛ РЕинит:ВЫКЛ");

    // Only the question is checked: the test does not answer it, so no synchronisation is
    // confirmed here.
    item(menu(), "Синхрон.времени").execute();
    EXPECT_EQ(popup().first, "Подтверждение !");
}

TEST_F(LinkMenu, TheChannelSettingsSetTheTuningThePortsAndTheLossesOfTheLinksOnTheChannels) {
    FakeLink main(1.0), extra(1.0);
    communicator.setChannelLink(main, 1);
    communicator.setChannelLink(extra, 2);
    // Only the extra link gets a loss, so fields 16 and 17 must show different values, 000 and
    // 040, and swapped channels would be noticed.
    extra.setLossPercent(40);
    auto& dialog = dynamic_cast<ui::CChannelSettingsDlg&>(item(menu(), "Настр.каналов"));
    ui().setHomeScreen(&dialog);
    dialog.execute();
    // Numbers are padded with zeros to the width of their field: a loss of 40 appears as "040" in
    // field 17. Switches that are on appear as "*".
    for (const auto& [field, value] : std::vector<std::pair<int, std::string>>{{1, "300"},
                                                                               {2, "1"},
                                                                               {3, "02"},
                                                                               {4, "0"},
                                                                               {5, "01"},
                                                                               {6, "0000"},
                                                                               {9, "0010"},
                                                                               {12, "*"},
                                                                               {14, "0010"},
                                                                               {15, "*"},
                                                                               {16, "000"},
                                                                               {17, "040"}})
        EXPECT_EQ(dialog.getFieldText(field), value) << "field " << field;

    // Typed digits replace the whole content of the field instead of overwriting it from the left:
    // 2 and 5 typed over "000" give 25, not 250.
    const auto type = [&](std::uint16_t field, std::initializer_list<Key> keys) {
        dialog.selectValue(field);
        for (const Key key : keys) press(key);
    };
    type(1, {Key::Digit4, Key::Digit5, Key::Digit0});
    type(5, {Key::Digit7});
    type(6, {Key::Digit2, Key::Digit5, Key::Digit0});
    // On a switch field the digit 1 inverts the mark; field 12 showed "*", so sendOn becomes
    // false.
    type(12, {Key::Digit1});
    type(16, {Key::Digit2, Key::Digit5});
    press(Key::Enter);
    links::LinkTuning& tuning = links::tuning();
    EXPECT_EQ(controller::sulrKdgDelay(), 450);
    EXPECT_EQ(kernel::mainSettings().getInt("RT", "SulrKdgDelay", 0), 450);
    EXPECT_EQ(kernel::mainSettings().getInt("RT", "SecondaryChannelCOM", 0), 7);
    EXPECT_EQ(tuning.nullModemPeriod.load(), 250);
    EXPECT_FALSE(tuning.sendOn.load());
    EXPECT_EQ(main.lossPercent(), 25u);
    // Field 17 was not typed into, and confirming the dialog writes its 40 back unchanged.
    EXPECT_EQ(extra.lossPercent(), 40u);
    EXPECT_EQ(popup(), (std::pair<std::string, std::string>{"Хорошо !", "параметры изменены"}));

    dialog.execute();
    type(1, {Key::Digit9, Key::Digit0, Key::Digit0});
    press(Key::Enter);
    EXPECT_EQ(controller::sulrKdgDelay(), 450) << "900 ms is refused";
    // The tuning values and the port outlive the test, so they are put back to what the dialog
    // showed at first.
    tuning.nullModemPeriod = 0;
    tuning.sendOn = true;
    controller::setRtChannelCom(2, 1);
    // The communicator refers to main and extra, which are locals: the channels must be emptied
    // before the two go out of scope.
    clearChannels();
}

TEST_F(LinkMenu, TheHealthLevelShowsTheThreeFiguresAndTheStateOfEachChannel) {
    communicator.health = 40;
    communicator.needed = 70;
    communicator.rate = 100;
    EXPECT_EQ(textRows(ui::healthLevelText()),
              (Lines{"сост:40 порог:70 рез:100", "", "", "С - канал отключен", "Д - канал отключен"}));
    const std::vector<std::pair<int, std::pair<std::string, std::string>>> states = {
        {CRTLink::kConnected, {". - связь есть (осн)", ". - связь есть (доп)"}},
        {CRTLink::kNoModem, {"С - модем выключен", "Д - модем выключен"}},
        {CRTLink::kConnectionLost, {"с - связи нет", "д - связи нет"}},
        {CRTLink::kDeactivated, {"* - не проверялся", "* - не проверялся"}},
        {7, {"? - ???", "? - ???"}},
    };
    for (const auto& [status, expected] : states) {
        FakeLink main(1.0, status), extra(1.0, status);
        communicator.setChannelLink(main, 1);
        communicator.setChannelLink(extra, 2);
        const Lines shown = textRows(ui::healthLevelText());
        ASSERT_EQ(shown.size(), 5u);
        EXPECT_EQ(shown[3], expected.first) << "status " << status;
        EXPECT_EQ(shown[4], expected.second) << "status " << status;
        // Inside the loop, because each pass has its own pair of links that ends with it.
        clearChannels();
    }
}

TEST_F(LinkMenu, AChannelsStatisticsFollowTheLinkOnTheChannelAndKeyFiveResetsThem) {
    FakeLink first(1.0), second(1.0);
    first.counters().setTitle("first");
    second.counters().setTitle("second");
    first.counters().set("посл. в радио"_cp, 12);
    first.counters().set("прин.от радио"_cp, 9);
    // The screen is given a channel number, not a link, and so must ask for the link each time it
    // is shown. That is what lets the title go from first to second below without a new screen.
    ui::CLinkStatScr screen("Стат осн.канала"_cp, 1, ui::kDriverMode);
    communicator.setChannelLink(first, 1);
    ui::UserInterface::setMode(ui::kDriverMode);
    EXPECT_EQ(lines(screen), (Lines{"Статистика first", "посл. в радио: 12", "прин.от радио: 9", "--------------------",
                                    "огр - сброс статистики"}));
    ui::UserInterface::setMode(ui::kExtendedMode);
    const Lines extended = lines(screen);
    ASSERT_GT(extended.size(), 6u);
    // Once in the short part that the driver also sees, and once in the full list below it.
    EXPECT_EQ(std::count(extended.begin(), extended.end(), "посл. в радио: 12"), 2) << "every counter is listed";
    EXPECT_EQ(extended[extended.size() - 2], "--------------------") << "and followed by a second rule";
    communicator.setChannelLink(second, 1);
    EXPECT_EQ(lines(screen).front(), "Статистика second");

    communicator.setChannelLink(first, 1);
    ui().setHomeScreen(&screen);
    press(Key::List);
    EXPECT_EQ(first.counters().get("посл. в радио"_cp), 0);
    // The log holds the text in CP1251, so the searched string is in that encoding too and is not
    // converted.
    EXPECT_NE(log.text().find("Статистика first"_cp), std::string::npos) << "the text is logged";
    EXPECT_EQ(screen.getFieldText(1), "No values");
    clearChannels();
}

TEST_F(LinkMenu, TheStatisticsOfATransportAreThoseOfItsObject) {
    ui::CUIScreen& sulr = item(menu(), "Стат СУЛР");
    // A different transport is put on channel 1, so a screen that followed the channel would show
    // the VEBR title instead.
    communicator.setChannelLink(CVebrLink::instance(), 1);
    EXPECT_EQ(lines(sulr).front(), "Статистика " + util::cp1251::toUtf8(CSulrLink::instance().counters().getTitle()));
}

}  // namespace
