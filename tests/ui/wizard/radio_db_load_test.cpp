// Loading the master's route by radio on a slave: the prompt starts the transfer, the progress screen shows it and
// leads on once the route loader has ended.
#include "ui/wizard/radio_db_load.h"

#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "support/own_process.h"
#include "system/antizavison.h"
#include "ui/ui_fixture.h"
#include "ui/wizard/stor_loader.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(RadioDbLoad);

namespace {

using kelvo::test::row20;
using ui::Key;

class RadioDbLoad : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        ui().setHomeScreen(&home);
        prompt = menu.addChild(std::make_unique<ui::CRadioDbLoadPromptScr>("Загр. маршр. РТ"_cp));
    }
    void TearDown() override {
        awaitLoad();
        ui().setCurrent(nullptr);
        UiFixture::TearDown();
    }
    static void awaitLoad() {
        auto& loader = ui::StorLoader::instance();
        for (int i = 0; i < 600 && (loader.isBusy() || loader.isRunning()); ++i) os::delay(0.1);
    }
    kelvo::test::ProbeScreen home{"Home"};
    ui::CUIMenu menu{"Загрузка"};
    ui::CRadioDbLoadPromptScr* prompt = nullptr;
};

TEST_F(RadioDbLoad, MStartsTheRecordedTransferAndTheProgressScreenLeadsOnOnceTheLoaderHasFinished) {
    antizavison::setRouteId(1, 1);

    ui().setCurrent(prompt);
    press(Key::Down);
    EXPECT_EQ(ui().current(), prompt) << "keys 5 to 8 do nothing on the prompt";
    EXPECT_FALSE(ui::StorLoader::instance().isBusy());

    press(Key::Enter);
    ASSERT_EQ(ui().current(), &prompt->progress());
    EXPECT_EQ(prompt->progress().getChild(), &home) << "the prompt had no next step: the home screen is";
    EXPECT_EQ(shownRow(0), row20("   Идет загрузка"_cp));
    EXPECT_EQ(shownAttributes(0), std::string(ui::kColumns, '*'));
    EXPECT_EQ(shownRow(3), row20(" [" + std::string(16, '\xAA') + "]"));
    EXPECT_EQ(shownRow(4), row20("загружено 0%  *"_cp)) << "no partner: channel 1 is not active";

    awaitLoad();
    EXPECT_TRUE(ui::StorLoader::instance().isCanceled()) << "no partner here: without a link the transfer is cancelled";
    // The restart record is written once a second.
    antizavison::start();
    os::delay(1.5);
    antizavison::stop();
    EXPECT_EQ(antizavison::readRecord().rid, 0u) << "a recorded load clears the restart record's route first";
    ui().closePopup();
    ui().paint();
    EXPECT_EQ(ui().current(), prompt) << "a cancelled load leads back to the prompt";
}

TEST_F(RadioDbLoad, ACancelledLoadLeadsBackToThePromptAndBackCancelsTheTransfer) {
    auto& loader = ui::StorLoader::instance();
    loader.finishedEvent().reset();
    loader.canceledEvent().set();
    ui().setCurrent(&prompt->progress());
    prompt->progress().setParent(prompt);
    ui().paint();
    EXPECT_EQ(ui().current(), prompt);

    loader.canceledEvent().reset();
    ui().setCurrent(&prompt->progress());
    press(Key::Back);
    EXPECT_EQ(ui().current(), prompt);
}

}  // namespace
