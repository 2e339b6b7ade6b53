// The CAN transmit and receive tests of the service screens: the receive counter over hand-made frames, a transmit
// task over a fake adapter on simulated time, the CAN test adapter from "driver.ini", the bit-rate choice and the
// shut-down of running tests.
#include <gtest/gtest.h>

#include "canopen/node_fixture.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "support/own_process.h"
#include "ui/canbus/can_diag_menu.h"
#include "ui/canbus/can_rx_test.h"
#include "ui/canbus/can_test_adapter.h"
#include "ui/canbus/can_tx_test.h"
#include "ui/ui_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(CanTestAdapter);

namespace {

using canopen::test::FakeCan;
using kelvo::test::row20;
using ui::CanRxCounter;
using ui::Key;

// Builds the test frame's payload: the sent count in bytes 0 to 3 and the attempted count in bytes
// 4 to 7, lowest byte first. A sent count of 0x0102 gives 02 01 00 00.
std::vector<std::uint8_t> counts(std::uint32_t sent, std::uint32_t attempted) {
    std::vector<std::uint8_t> data(8);
    for (int i = 0; i < 4; ++i) {
        // The multiplication binds tighter than the shift, so the count moves by 0, 8, 16 and 24
        // bits and the cast keeps the lowest byte.
        data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sent >> 8 * i);
        data[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(attempted >> 8 * i);
    }
    return data;
}

// Hands a frame straight to the counter's receive callback, without an adapter or a task. The
// default identifier is the one the counter listens to; another one makes a frame it must ignore.
void take(CanRxCounter& counter, std::uint32_t sent, std::uint32_t attempted, std::uint32_t id = 0x1FE) {
    canopen::CanObj frame;
    frame.canid = id;
    const std::vector<std::uint8_t> data = counts(sent, attempted);
    frame.candata.len = 8;
    std::copy(data.begin(), data.end(), frame.candata.data);
    counter.dll_on_candata(frame, canopen::CCanSettings{});
}

TEST(CanRxCounter, EachDisturbanceOfTheCountsRaisesItsOwnCounters) {
    using C = CanRxCounter::Counts;
    // Expected fields not named are zero, and all ten are compared, so a disturbance must not
    // raise a foreign counter either. A jump of the sent count is a loss: 5 to 9 misses 6, 7 and
    // 8. A growing difference between attempted and sent is a refusal: 5/5 to 6/7 goes from 0 to
    // 1. When the difference shrinks, as from 4 at 10/14 to 1 at 11/12, one refusal and one
    // disorder are counted.
    const struct {
        const char* what;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> frames;
        C expected;
    } cases[] = {
        {"no loss", {{0, 0}, {1, 1}, {2, 2}}, {.received = 3, .lastSent = 2, .lastAttempted = 2}},
        {"a gap of three",
         {{5, 5}, {9, 9}},
         {.received = 2, .lastSent = 9, .lastAttempted = 9, .lost = 3, .lossEvents = 1}},
        {"a refusal",
         {{5, 5}, {6, 7}},
         {.received = 2, .lastSent = 6, .lastAttempted = 7, .refused = 1, .refusalEvents = 1}},
        {"the same frame twice", {{5, 5}, {5, 5}}, {.received = 2, .lastSent = 5, .lastAttempted = 5, .duplicates = 1}},
        {"a repeat after a refusal",
         {{6, 6}, {6, 7}},
         {.received = 2, .lastSent = 6, .lastAttempted = 7, .refused = 1, .refusalEvents = 1, .duplicateRepeats = 1}},
        {"a sender that starts again", {{100, 100}, {0, 0}}, {.received = 2, .outOfOrder = 1}},
        {"a shrinking difference still counts one",
         {{10, 14}, {11, 12}},
         {.received = 2, .lastSent = 11, .lastAttempted = 12, .refused = 1, .refusalEvents = 1, .outOfOrder = 1}},
    };
    for (const auto& c : cases) {
        // A fresh counter for each case, because the first frame only sets the starting point:
        // beginning at 5/5 does not count 0 to 4 as lost.
        CanRxCounter counter;
        for (const auto& [sent, attempted] : c.frames) take(counter, sent, attempted);
        const C got = counter.counts();
        EXPECT_EQ(got.received, c.expected.received) << c.what;
        EXPECT_EQ(got.lastSent, c.expected.lastSent) << c.what;
        EXPECT_EQ(got.lastAttempted, c.expected.lastAttempted) << c.what;
        EXPECT_EQ(got.lost, c.expected.lost) << c.what;
        EXPECT_EQ(got.lossEvents, c.expected.lossEvents) << c.what;
        EXPECT_EQ(got.refused, c.expected.refused) << c.what;
        EXPECT_EQ(got.refusalEvents, c.expected.refusalEvents) << c.what;
        EXPECT_EQ(got.duplicates, c.expected.duplicates) << c.what;
        EXPECT_EQ(got.duplicateRepeats, c.expected.duplicateRepeats) << c.what;
        EXPECT_EQ(got.outOfOrder, c.expected.outOfOrder) << c.what;
    }
}

// Each of the three frames breaks just one condition: the first has a foreign identifier, the
// second is a remote frame, the third is one byte short. A count above zero therefore means that
// one of these checks is gone.
TEST(CanRxCounter, OnlyEightByteDataFramesOfTheTestIdentifierCount) {
    CanRxCounter counter;
    take(counter, 0, 0, 0x67E);
    canopen::CanObj remote;
    remote.canid = 0x1FE;
    remote.rtr = true;
    remote.candata.len = 8;
    counter.dll_on_candata(remote, canopen::CCanSettings{});
    canopen::CanObj shortFrame;
    shortFrame.canid = 0x1FE;
    shortFrame.candata.len = 7;
    counter.dll_on_candata(shortFrame, canopen::CCanSettings{});
    EXPECT_EQ(counter.counts().received, 0u);
}

TEST(CanRxCounter, TheStatusTextHasTenLinesAndKeyFiveStartsAFreshComparison) {
    // An empty slot means the receive test is off; creating the counter in it is what turns the
    // test on.
    ui::CanRxSlot slot;
    EXPECT_EQ(util::cp1251::toUtf8(ui::canRxStatusText(slot, Key::None)), "ВЫКЛЮЧЕН");
    slot = std::make_unique<CanRxCounter>();
    take(*slot, 5, 5);
    take(*slot, 9, 9);
    EXPECT_EQ(util::cp1251::toUtf8(ui::canRxStatusText(slot, Key::None)),
              "принято:2\nсч.посл.:9\nсч.всего:9\nпотерь:3\n  блоков:1\nповторов:0\n  блоков:0\nдубли:0\n"
              "дубли повт.:0\nнепр. поряд.:0\n");
    // The key clears the tallies but leaves the last counts on show, so 9 is still there beside
    // "received 0".
    const std::string reset = util::cp1251::toUtf8(ui::canRxStatusText(slot, Key::List));
    EXPECT_NE(reset.find("принято:0\nсч.посл.:9\n"), std::string::npos) << "the last counts stay: " << reset;
    // Compared with the 9 still shown, 20 would mean ten lost frames, 10 to 19. None may be
    // counted, as the reset also drops the point of comparison.
    take(*slot, 20, 20);
    EXPECT_EQ(slot->counts().lost, 0u) << "the frame after the reset is a first frame";
    EXPECT_EQ(slot->counts().received, 1u);
}

class CanTxTask : public kelvo::test::UiFixture {};

TEST_F(CanTxTask, SendsNumberedFramesAtItsRateAndCountsRefusals) {
    FakeCan adapter;
    ui::CanTxSettings settings;
    // The task sends through the adapter declared above it, so it is stopped and joined before the
    // adapter goes out of scope.
    ui::CanTxTestProcess task(2, "CanTx1", adapter, settings);
    task.start();
    os::delay(10.0);
    task.stop();
    task.join(-1.0);
    const std::vector<canopen::CanObj> frames = adapter.sentOn(0x1FE);
    // Ten seconds at 512 frames a second make 5120; the margin covers the steps at the start and
    // the end.
    EXPECT_NEAR(static_cast<double>(frames.size()), 5120.0, 5.0);
    ASSERT_GE(frames.size(), 3u);
    // A frame carries the counts from before its own sending, so the first reads 0/0 and the third
    // 2/2.
    EXPECT_EQ(counts(0, 0), std::vector<std::uint8_t>(frames[0].candata.data, frames[0].candata.data + 8));
    EXPECT_EQ(counts(2, 2), std::vector<std::uint8_t>(frames[2].candata.data, frames[2].candata.data + 8));
    EXPECT_FALSE(frames[0].rtr);

    // Three frames a step, the adapter refusing for a while: every frame carries both counts, so the receiver
    // sees the refusals as the growing difference.
    FakeCan second;
    // The settings are changed only after the first task has been joined. The other identifier
    // keeps this run's frames apart.
    settings.framesPerBlock = 3;
    settings.canId = 0x67E;
    ui::CanTxTestProcess blocks(2, "CanTx2", second, settings);
    blocks.start();
    os::delay(0.1);
    second.refuse = true;
    os::delay(0.1);
    // Sending has to go on after the refusals: the receiver learns of them only from the next
    // accepted frame.
    second.refuse = false;
    os::delay(0.1);
    blocks.stop();
    blocks.join(-1.0);
    const std::vector<canopen::CanObj> sent = second.sentOn(0x67E);
    ASSERT_FALSE(sent.empty());
    // A block is attempted in full even while the adapter refuses, and stopping does not cut one
    // short, so the attempts stay a multiple of three.
    EXPECT_EQ(blocks.attemptedFrames() % 3, 0u);
    EXPECT_EQ(blocks.sentFrames(), sent.size());
    EXPECT_GT(blocks.attemptedFrames(), blocks.sentFrames());
    CanRxCounter receiver;
    for (const canopen::CanObj& frame : sent) {
        canopen::CanObj copy = frame;
        // The counter accepts only its own identifier, so the frames are passed on under that one.
        copy.canid = 0x1FE;
        receiver.dll_on_candata(copy, canopen::CCanSettings{});
    }
    // Refused frames do not advance the sent count, so the receiver sees no gap in it. All
    // refusals lie between two accepted frames, which makes the whole difference a single event.
    EXPECT_EQ(receiver.counts().lost, 0u);
    EXPECT_EQ(receiver.counts().refused, blocks.attemptedFrames() - blocks.sentFrames());
    EXPECT_EQ(receiver.counts().refusalEvents, 1u);
}

class CanTestAdapter : public kelvo::test::UiFixture {
protected:
    void TearDown() override {
        // Some tests end with a transmit task still running, so the tasks are stopped before the
        // base fixture is taken down.
        ui::stopCanTests();
        UiFixture::TearDown();
    }
    // Paints first, since the rows would otherwise show the previous picture. The caption must
    // match the whole top row, while the text is sought in the next two rows joined together, so
    // it may stand in either.
    void popupShows(const char* caption, const char* text) {
        ui().paint();
        EXPECT_EQ(util::cp1251::toUtf8(shownRow(0)),
                  util::cp1251::toUtf8(row20(util::cp1251::fromUtf8(caption) + " !")));
        const std::string rows = util::cp1251::toUtf8(shownRow(1) + shownRow(2));
        EXPECT_NE(rows.find(text), std::string::npos) << rows;
    }
    kelvo::test::ProbeScreen home{"Home"};
};

TEST_F(CanTestAdapter, WithoutAnAdapterTypeItIsTheDisabledAdapterAndASecondOpeningIsRefused) {
    ui().setHomeScreen(&home);
    EXPECT_EQ(util::cp1251::toUtf8(ui::canTestAdapterTrafficText(Key::None)), "ВЫКЛЮЧЕН");
    // With false the call only reports the switch; with true it counts as a choice by the user.
    EXPECT_FALSE(ui::toggleCanTestAdapter(false));
    EXPECT_TRUE(ui::toggleCanTestAdapter(true));
    ASSERT_NE(ui::canTestAdapter(), nullptr);
    // Finding the text at position 0 with rfind checks that the line starts with it.
    EXPECT_EQ(util::cp1251::toUtf8(ui::canTestAdapterErrorsText(Key::None)).rfind("CAN отключен", 0), 0u);
    EXPECT_NE(util::cp1251::toUtf8(ui::canTestAdapterErrorsText(Key::None)).find(" - сброс статистики"),
              std::string::npos);
    // The result stays true because the adapter remains open; the refusal shows only in the popup.
    EXPECT_TRUE(ui::toggleCanTestAdapter(true));
    popupShows("Не реализовано", "Юзай ресет");
    EXPECT_EQ(util::cp1251::toUtf8(ui::canRxStatusText(ui::canTestAdapterCounter(), Key::None)).rfind("принято:0", 0),
              0u);
}

TEST_F(CanTestAdapter, AnUnknownAdapterTypeIsShownAndNothingIsStored) {
    ui().setHomeScreen(&home);
    // The file has to be there before the toggle, which reads the type. An unknown type leaves no
    // adapter at all, unlike a missing one, which gives the disabled adapter.
    put(dataDir() / "driver.ini", "adapter_mon serial\n");
    EXPECT_FALSE(ui::toggleCanTestAdapter(true));
    EXPECT_EQ(ui::canTestAdapter(), nullptr);
    popupShows("Ошибка", "Unknown CAN-adapter");
}

TEST_F(CanTestAdapter, AnAutoStoppedTestStaysOnUntilChosenAndThatChoiceStartsNothing) {
    ASSERT_TRUE(ui::toggleCanTestAdapter(true));
    // The time limit is set before the start, and the wait of 6 s runs past its 5 s.
    ui::canTxSettings(ui::CanTxTest::MonitorFirst).autoStop = 5.0;
    EXPECT_TRUE(ui::toggleCanTxTest(ui::CanTxTest::MonitorFirst, true));
    os::delay(6.0);
    // The finished task stays in its slot, so its counts can still be read until the switch is
    // chosen again.
    const ui::CanTxTestProcess* task = ui::canTxTask(ui::CanTxTest::MonitorFirst);
    ASSERT_NE(task, nullptr);
    const std::uint32_t sent = task->attemptedFrames();
    EXPECT_NEAR(static_cast<double>(sent), 5.0 * 512, 5.0) << "stopped by itself after 5 s";
    os::delay(1.0);
    // A task still running would have added about 512 attempts in this second.
    EXPECT_EQ(task->attemptedFrames(), sent);
    EXPECT_TRUE(ui::toggleCanTxTest(ui::CanTxTest::MonitorFirst, false)) << "the switch still reads on";
    // The first choice only turns the switch off, although the task has long ended; it takes a
    // second one to start a new run.
    EXPECT_FALSE(ui::toggleCanTxTest(ui::CanTxTest::MonitorFirst, true));
    EXPECT_TRUE(ui::toggleCanTxTest(ui::CanTxTest::MonitorFirst, true)) << "the next choice starts again";
}

TEST_F(CanTestAdapter, WithoutTheBusAdapterNoTestStartsAndAfterTheShutDownNoneAtAll) {
    // The CAN 1 tests need the driver layer and the monitor tests the test adapter, so each kind
    // is refused for its own reason.
    EXPECT_FALSE(ui::toggleCanTxTest(ui::CanTxTest::Can1First, true)) << "no driver layer";
    EXPECT_FALSE(ui::toggleCanTxTest(ui::CanTxTest::MonitorSecond, true)) << "no test adapter yet";
    EXPECT_FALSE(ui::toggleCanRxTestC1(true));
    ASSERT_TRUE(ui::toggleCanTestAdapter(true));
    EXPECT_TRUE(ui::toggleCanTxTest(ui::CanTxTest::MonitorSecond, true));
    ui::stopCanTests();
    EXPECT_EQ(ui::canTxTask(ui::CanTxTest::MonitorSecond), nullptr) << "stopped and joined";
    // The same call succeeded before the shut-down, so the refusal now comes from the shut-down
    // itself.
    EXPECT_FALSE(ui::toggleCanTxTest(ui::CanTxTest::MonitorSecond, true));
}

TEST_F(CanTestAdapter, TheBitRateMenuShowsTheChosenRateInItsTitle) {
    ui().setHomeScreen(&home);
    ui::CUIMenu monitor("Монитор"_cp);
    auto* rates = monitor.addChild(std::make_unique<ui::CCanBitRateMenu>("Скорость"_cp));
    EXPECT_EQ(util::cp1251::toUtf8(rates->getTitle()), "Скорость:250");
    rates->open();
    ASSERT_EQ(rates->items().size(), 10u);
    EXPECT_EQ(rates->items()[4]->getTitle(), "125");
    // Moving the cursor changes nothing yet; accepting the item applies the rate and renews the
    // title.
    rates->setCursor(4, 0);
    rates->accept();
    EXPECT_EQ(util::cp1251::toUtf8(rates->getTitle()), "Скорость:125");
    popupShows("Хорошо", "параметры изменены");
    // The ten items have the indices 0 to 9, so 10 is the first one past the end and gives a
    // placeholder text.
    EXPECT_EQ(ui::canBitRateText(10), "???");
}

TEST_F(CanTestAdapter, WithoutTheModemDriverTheCanMenuHasFourItems) {
    ui::CUIMenu debug("Отладка"_cp);
    // The call hangs its whole tree under the menu it is given, as a single item.
    ui::CCanDiagMenu(debug);
    ASSERT_EQ(debug.items().size(), 1u);
    const ui::CUIScreen& root = *debug.items()[0];
    std::vector<std::string> titles;
    for (const auto& item : root.items()) titles.push_back(util::cp1251::toUtf8(item->getTitle()));
    EXPECT_EQ(titles, (std::vector<std::string>{"CAN 1", "Монитор", "CanOpen 1", "SDO Test Bi7"}));
    // A transmit item carries its state in its title, and no test has been started here.
    EXPECT_EQ(util::cp1251::toUtf8(root.items()[0]->items()[1]->getTitle()), "Прд 1:выкл");
}

}  // namespace
