// The radio-link settings and diagnostics of the coupled locomotives: the network address with the make-up's
// delayed save, the extra channel check, the locomotives in the network, the link quality of the VEBR modems and
// the two menus by role.
#include "ui/radio/link_screens.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "../../rt/commands/partner_syncro.h"
#include "facades/virtrt.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "links/vebr/vebr_link.h"
#include "radio_fixture.h"
#include "rt/communicators/fake_link.h"
#include "rt/connection/connection.h"
#include "rt/messages/train_make_up.h"

namespace {

using kelvo::test::FakeLink;
using kelvo::test::textRows;
using ui::Key;
using Lines = std::vector<std::string>;

/// A VEBR-like link whose measurements the test sets.
class MeasuringLink final : public CRTLinkBase {
public:
    MeasuringLink() : CRTLinkBase("measuring") {}
    // The overrides read plain fields, so a test can change a measurement between two paintings of
    // the same screen.
    int status() const override { return statusValue; }
    double vswr() const override { return ratio; }
    int testResult() const override { return test; }

    int statusValue = kConnected;
    // Zero is shown as an unknown ratio, not as a number.
    double ratio = 0.0;
    // Zero is shown as a passed test, another value as an error with its number.
    int test = 0;
};

class LinkScreens : public kelvo::test::RadioUiFixture {
protected:
    void TearDown() override {
        // The writer is stopped and waited for before the make-ups are reset, so that a delayed
        // save does not run while they are being cleared.
        theDWriter().stop();
        theDWriter().join(-1);
        // Both make-ups are process-wide objects and the tests write to either, so both are
        // emptied whatever the role was.
        for (rt::CTrainRT* object : {&rt::CTrainRT::master(), &rt::CTrainRT::slave()}) {
            object->reset();
            object->setMasterRecord({});
        }
        RadioUiFixture::TearDown();
    }
    /// Types a number into the selected field and confirms the dialog.
    void enter(ui::CUIMultyValueDialog& dialog, std::initializer_list<Key> digits) {
        // The dialog must be the home screen to receive the keys, and execute() loads its field
        // afresh before the digits are typed. Enter at the end makes it check and take the value.
        ui().setHomeScreen(&dialog);
        dialog.execute();
        for (const Key key : digits) press(key);
        press(Key::Enter);
    }
};

TEST_F(LinkScreens, TheMastersAddressGoesIntoItsMakeUpWhichIsSavedFiveSecondsLater) {
    theDWriter().start();
    // Set before the dialog is executed, since the field takes its text from the make-up at that
    // moment.
    rt::CTrainRT::master().setOwnAddress({1234, rt::kMasterKind});
    kelvo::test::LogCapture log;
    ui::CVirtRtAddressDlg dialog("Сетевой адрес"_cp, ui::kDriverMode);
    dialog.execute();
    EXPECT_EQ(dialog.getFieldText(1), "1234");
    enter(dialog, {Key::Digit4, Key::Digit3, Key::Digit2, Key::Digit1});
    EXPECT_EQ(rt::CTrainRT::master().ownAddress(), (rt::NetAddress{4321, rt::kMasterKind}));
    EXPECT_EQ(popup(), (std::pair<std::string, std::string>{"Хорошо !", "параметры изменены"}));
    EXPECT_NE(log.text().find("RT parameters updated."), std::string::npos);
    // Confirming only asks for the save: the address is already changed in memory while no file
    // exists yet.
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "master.swp"));
    // Half a second beyond the delay, so the file is looked for after the writer was due.
    os::delay(DWriter::writeDelay + 0.5);
    EXPECT_NE(contentOf("data/master.swp").find("<loco>\n4321\n1\n"), std::string::npos);
}

TEST_F(LinkScreens, ASlavesAddressIsItsOwnAndItsMastersAndZeroIsRefused) {
    rt::setSlave();
    // The distance and the end get values other than the defaults, so it shows if the dialog
    // rebuilds the record instead of changing its address alone.
    rt::CTrainRT::slave().setMasterRecord({{55, rt::kMasterKind}, 120.0, 1});
    ui::CVirtRtAddressDlg dialog("Сетевой адрес"_cp, ui::kDriverMode);
    enter(dialog, {Key::Digit0, Key::Digit0, Key::Digit0, Key::Digit0});
    // A refused entry leaves the address as it was, and here that is the empty one.
    EXPECT_EQ(rt::CTrainRT::slave().ownAddress(), (rt::NetAddress{})) << "0 lies outside 1 ... 9999";
    ui().paint();
    dialog.execute();
    // The digits 0077 are read as the number 77, which goes into two places: the slave's own
    // address with the slave kind and the master's record with the master kind.
    for (const Key key : {Key::Digit0, Key::Digit0, Key::Digit7, Key::Digit7}) press(key);
    press(Key::Enter);
    EXPECT_EQ(rt::CTrainRT::slave().ownAddress(), (rt::NetAddress{77, rt::kSlaveKind}));
    EXPECT_EQ(rt::CTrainRT::slave().masterRecord(), (rt::CTrainRT::LocoRecord{{77, rt::kMasterKind}, 120.0, 1}))
        << "the master's address follows; its distance and end stay";
    EXPECT_EQ(rt::CTrainRT::master().ownAddress(), (rt::NetAddress{})) << "the master's make-up is not touched";
}

TEST_F(LinkScreens, WithVirtualCouplingTheAddressIsTheCouplingsAndItsSettingIsSavedForTheNextStart) {
    theDWriter().start();
    rt::setOff();
    kernel::mainSettings().setInt("VirtRT", "Address", 55);
    virtrt::restoreMode(2);  // this train follows
    // Three different numbers keep the sources apart: 55 is the coupling's setting, 9 the slave's
    // make-up and 308 the entry. The field must start from 0055, and the 9 must survive.
    rt::CTrainRT::slave().setOwnAddress({9, rt::kSlaveKind});
    ui::CVirtRtAddressDlg dialog("Сетевой адрес"_cp, ui::kDriverMode);
    dialog.execute();
    EXPECT_EQ(dialog.getFieldText(1), "0055");
    enter(dialog, {Key::Digit0, Key::Digit3, Key::Digit0, Key::Digit8});
    EXPECT_EQ(virtrt::ownAddress(), (rt::NetAddress{308, rt::kSlaveKind}));
    EXPECT_EQ(rt::CTrainRT::slave().ownAddress(), (rt::NetAddress{9, rt::kSlaveKind})) << "no make-up is touched";
    EXPECT_EQ(popup(), (std::pair<std::string, std::string>{"Хорошо !", "параметры изменены"}));
    os::delay(DWriter::writeDelay + 0.5);
    // A second object reads the settings from disk as the next start would. Asking mainSettings()
    // would only show the value held in memory, saved or not.
    CIniFile nextStart("_param.swp");
    nextStart.setCopy(kernel::mainSettings().getCopy());
    nextStart.read();
    EXPECT_EQ(nextStart.getInt("VirtRT", "Address", 0), 308) << "asked to be saved, not only set";
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "slave.swp"));
    // The coupling mode is global and TearDown() here does not touch it, so the test itself
    // switches it off.
    virtrt::restoreMode(0);
}

TEST_F(LinkScreens, KeyOneStartsAndStopsTheExtraChannelCheck) {
    ui::CLinkTestScr screen("Проверка д.канала"_cp, ui::kDriverMode);
    ui().setHomeScreen(&screen);
    EXPECT_EQ(lines(screen), (Lines{"Тест связи", "<1> вкл. допканал", "", "",
                                    "Состояние каналов:", "С - канал отключен", "Д - канал отключен"}));
    // The same key switches both ways, and the second line of the screen names what the next press
    // will do, not the present state.
    press(Key::Digit1);
    EXPECT_TRUE(communicator.isExtraChannelOn());
    EXPECT_EQ(lines(screen)[1], "<1> откл.допканал");
    press(Key::Digit1);
    EXPECT_FALSE(communicator.isExtraChannelOn());
    // Started a third time and then left alone, so that what ends the check now is its lifetime
    // and not the key.
    press(Key::Digit1);
    os::delay(rt::CRTCommunicator::kExtraChannelLifetime + 1.0);
    EXPECT_EQ(lines(screen)[1], "<1> вкл. допканал") << "the check ends by itself after 300 s";
}

TEST_F(LinkScreens, WithoutAPartnerTheLocomotiveListSaysSoAndShowsMarksOnlyInTheExtendedModes) {
    ui::CLocosInNetScr screen("Локомотивы"_cp, ui::kDriverMode);
    ui::UserInterface::setMode(ui::kDriverMode);
    EXPECT_EQ(lines(screen), (Lines{"Локомотивы в сети", "====================", "нет связи"}));
    ui::UserInterface::setMode(ui::kExtendedMode);
    // Compared with the driver's view, the heading gains a mark and a line with the protocol
    // version follows after a blank one.
    EXPECT_EQ(lines(screen),
              (Lines{"Локомотивы в сети _", "====================", "нет связи", "", "версия протокола 10"}));
}

TEST_F(LinkScreens, TheLocomotiveListMarksEachRecordWithItsAgeAndTakesTheModeKeysOnlyInTheExtendedModes) {
    rt::CRTConnection& connection = rt::CRTConnection::instance();
    const LocoIdent slave = kelvo::test::seriesLoco(222, 101, 1), other = kelvo::test::seriesLoco(222, 303, 1);
    // The slave confirms a locomotive that is not this one: that one is listed but has never been heard itself.
    ASSERT_TRUE(connection.processSyncroMsg(1, kelvo::test::confirmingSyncro(slave, other), rt::kSlaveKind));
    // Ages are cut to whole seconds: 2.6 s must appear as 2 in the marks below, where rounding
    // would give 3.
    os::delay(2.6);
    ui::CLocosInNetScr screen("Локомотивы"_cp, ui::kDriverMode);
    const std::string slaveLine = "ведомый " + util::cp1251::toUtf8(CLocomotiv::makeName(slave));
    const std::string otherLine = "(?\?\?)   " + util::cp1251::toUtf8(CLocomotiv::makeName(other));
    // Skips the two heading lines and takes the two records. The screen is read anew on each call,
    // so the same lambda serves both modes.
    const auto records = [&] {
        const Lines shown = lines(screen);
        return Lines(shown.begin() + 2, shown.begin() + 4);
    };

    ui::UserInterface::setMode(ui::kDriverMode);
    EXPECT_EQ(records(), (Lines{slaveLine, otherLine}));
    ui().setHomeScreen(&screen);
    press(Key::Digit9);
    // Key 9 is pressed in both modes; the same press takes effect further down, once the extended
    // mode is set.
    EXPECT_FALSE(connection.isWorkMode()) << "the driver cannot force the work mode";

    ui::UserInterface::setMode(ui::kExtendedMode);
    EXPECT_EQ(records(), (Lines{slaveLine + ".2", otherLine + "!2"}))
        << "heard at the current version but not confirming this locomotive; never heard";
    press(Key::Digit9);
    EXPECT_TRUE(connection.isWorkMode());
    // Key 8 does two things: it leaves the work mode and empties the list of locomotives, which
    // held two records until now.
    press(Key::Digit8);
    EXPECT_FALSE(connection.isWorkMode());
    EXPECT_TRUE(connection.copyLocos().empty()) << "the syncro mode forced with clearing";
}

TEST_F(LinkScreens, TheLinkQualityShowsTheRatioOnlyOnceMeasured) {
    ui::CLinkQualityScr screen("Качество связи"_cp, ui::kExtendedMode);
    rt::setOff();
    EXPECT_EQ(lines(screen), (Lines{"Качество связи", "====================", "Одиночный режим"}));
    // The role is changed under an existing screen, so the single-train text must give way without
    // the screen being made again.
    rt::setMaster();

    MeasuringLink link;
    communicator.setChannelLink(link, 1);
    // The number of updates decides first: with 0 of them even a ratio of 1.5 is not shown. After
    // that 0.0 counts as unknown and 10.0 already as over the scale. The others get one decimal:
    // 2.36 gives 2.4, while 1.25, exactly halfway in binary, goes to the even digit and gives 1.2.
    const struct {
        int updates;
        double ratio;
        const char* shown;
    } cases[] = {{0, 1.5, "КСВ: нет данных"},
                 {3, 0.0, "КСВ:  ???"},
                 {3, 10.0, "КСВ:  >10"},
                 {3, 1.25, "КСВ:  1.2"},
                 {3, 2.36, "КСВ:  2.4"}};
    for (const auto& c : cases) {
        // The screen takes the number of measurements from this counter of the link, so its name
        // here must match exactly.
        link.counters().set("[вх]КСВ"_cp, c.updates);
        link.ratio = c.ratio;
        EXPECT_EQ(lines(screen)[2], c.shown) << c.ratio << " after " << c.updates;
    }
    // The link still holds the last case, with 3 updates, which is the 3 expected in the brackets.
    const Lines measured = lines(screen);
    EXPECT_EQ(Lines(measured.begin() + 3, measured.begin() + 6),
              (Lines{"<1>Обновить КСВ", "[ОБНОВЛЕНИЙ:     3]", "Тест: OK"}));
    link.test = 5;
    // Without a modem the line offering a new measurement gives way to a notice and the update
    // count to a blank, but the test result stays.
    link.statusValue = CRTLink::kNoModem;
    const Lines noModem = lines(screen);
    EXPECT_EQ(Lines(noModem.begin() + 3, noModem.begin() + 6), (Lines{" ВЭБР не доступен", "", "Тест: ошибка 5"}));
    // The link is a local object that the communicator refers to, so it is taken off before the
    // test ends.
    clearChannels();
}

TEST_F(LinkScreens, TheSignalAndNoiseShowWhileTheVebrLinkOnChannelOneHasPrxtOn) {
    CVebrLink& cqpsk = CVebrLink::cqpskInstance();
    communicator.setChannelLink(cqpsk, 1);
    ui::CLinkQualityScr screen("Качество связи"_cp, ui::kExtendedMode);
    cqpsk.setPrxt(false);
    EXPECT_EQ(lines(screen).back().find("Сигнал/шум"), std::string::npos);
    // The screen is not rebuilt: the line must appear as soon as the switch of the link changes.
    cqpsk.setPrxt(true);
    EXPECT_EQ(lines(screen).back(), "Сигнал/шум:   0/  0");
    // The link is a singleton, so the switch is left off for whatever runs next.
    cqpsk.setPrxt(false);
}

TEST_F(LinkScreens, TheMasterHasTheLinkTestAndThePartnersStateASlaveHasNeither) {
    for (const bool master : {true, false}) {
        if (!master) rt::setSlave();
        // New parents on each pass, because the menus are built for the role in force at that
        // moment and front() must find the one just made.
        kelvo::test::ProbeScreen settings{"Настройка"}, diagnostics{"Диагностика"};
        ui::createLinkSettingsMenu(settings, "Durova");
        ui::createLinkDiagMenu(diagnostics);
        ui::UserInterface::setMode(ui::kDriverMode);
        const Lines linkSettings = visible(*settings.items().front());
        const Lines linkDiagnostics = visible(*diagnostics.items().front());
        if (master) {
            EXPECT_EQ(linkSettings, (Lines{"Сетевой адрес", "Доп.канал:выкл", "Проверка д.канала"}));
            EXPECT_EQ(linkDiagnostics, (Lines{"Стат осн.канала", "Стат доп.канала", "Локомотивы", "Состояние лок-ва"}));
        } else {
            EXPECT_EQ(linkSettings, (Lines{"Сетевой адрес", "Доп.канал:выкл"}));
            EXPECT_EQ(linkDiagnostics, (Lines{"Стат осн.канала", "Стат доп.канала", "Локомотивы"}));
        }
        ui::UserInterface::setMode(ui::kExtendedMode);
        // The line was absent from both driver lists above; it is in the menu for both roles but
        // hidden by mode.
        EXPECT_TRUE(item(*diagnostics.items().front(), "Качество связи").isVisible());
        // Kept by reference, as the title changes to "вкл" after the first choice.
        ui::CUIScreen& extra = item(*settings.items().front(), "Доп.канал:выкл");
        extra.execute();
        EXPECT_EQ(&communicator.channelLink(2), &links::linkById(static_cast<int>(links::LinkId::Sulr)));
        EXPECT_EQ(util::cp1251::toUtf8(extra.getTitle()), "Доп.канал:вкл");
        // The second choice empties the channel again, which the next pass needs: it looks the
        // line up as "выкл" once more.
        extra.execute();
        EXPECT_EQ(&communicator.channelLink(2), &rt::emptyLink());
    }
}

}  // namespace
