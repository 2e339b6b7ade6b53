// The two suppliers of the display picture on their own threads, so that the thread sanitizer sees them meet the
// route loader's restart, the screens' settings and a change of the dynamic limits from another thread.
#include <atomic>

#include <gtest/gtest.h>

#include "facades/ui.h"
#include "kernel/time/clock.h"
#include "platform/thread.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/small_route.h"
#include "support/installation.h"
#include "ui/cabdisplay/fig_suppl.h"
#include "ui/cabdisplay/txt_suppl.h"
#include "ui/cabdisplay/vora_transmitters.h"

namespace ui {
namespace {

// Figures arrive on the supplier's own thread while the test thread reads the totals, so the class
// keeps atomics and stores no figure data.
class CountingFigures final : public IGuiVora_FigTrans {
public:
    void sendFigure(int, const std::uint8_t*, int) override { figures.fetch_add(1); }
    void sendOperVlim(std::uint8_t, std::uint16_t) override {}
    void sendFigRefresh(bool done, int) override {
        // Only the closing marker counts, so the number is of completed passes; the opening marker
        // comes with done false.
        if (done) steps.fetch_add(1);
    }
    std::atomic<int> figures{0};
    std::atomic<int> steps{0};
};

class CountingSender final : public IscrDataSender {
public:
    // The coordinate record alone stands for the text supplier's progress; the other records are
    // dropped.
    void sendCoordinate(std::uint16_t, std::uint8_t, std::uint8_t) override { steps.fetch_add(1); }
    void sendSpeedAndAccel(std::uint8_t, std::uint16_t, std::uint16_t) override {}
    void sendSpeedLimit(std::uint16_t, std::uint8_t, std::uint8_t) override {}
    void sendCircuitState(std::uint8_t, std::uint8_t, std::uint8_t, const std::uint8_t*) override {}
    void sendOperationString(const std::uint8_t*, int) override {}
    void sendTextLine(const std::uint8_t*, int, bool) override {}
    void sendSautData(std::uint16_t, std::uint8_t, std::uint8_t) override {}
    void sendBBlocksATrain(const std::uint8_t*, std::uint8_t, std::uint16_t) override {}
    void sendControlIcons(const std::uint8_t*, int) override {}
    void sendStoppingData(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                          std::uint8_t) override {}
    void sendPressures(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override {}
    void sendBHVState(const std::uint8_t*, int) override {}
    void sendForce(std::uint32_t) override {}
    void sendForceAndPressRLoco(std::uint16_t, std::uint16_t, std::uint32_t) override {}
    void sendCurrentsChart(const std::uint8_t*) override {}
    void sendWheelsSpeedChart(const std::uint8_t*) override {}
    void sendSIMState(int, int, int, int) override {}
    std::atomic<int> steps{0};
};

class SupplierThreads : public kelvo::test::InstallationFixture {};

TEST_F(SupplierThreads, StepsMeetRestartsSettingsAndLimitChangesFromOtherThreads) {
    storage::construct(storage::test::smallRoute());
    ASSERT_TRUE(storage::isConstructed());
    sensors::setEmulation(true);
    CountingFigures figures;
    CountingSender sender;
    // Both receivers are in place before the threads start, so the first step already finds them.
    // They are locals of this test, so the pointers are cleared at the end, after both suppliers
    // have been shut down.
    GuiVora_FigTrans::setInstance(&figures);
    scrDataSender::setInstance(&sender);
    startTextSupplier();
    startFigureSupplier();

    GuiVora_FigSuppl& figureSupplier = GuiVora_FigSuppl::instance();
    GuiVora_TxtSuppl& textSupplier = GuiVora_TxtSuppl::instance();
    std::atomic<bool> stop{false};
    platform::Thread screens;
    // The lambda captures the locals by reference and loops until stop is set, so the thread has
    // to be joined before this scope ends.
    screens.start(
        [&] {
            for (int i = 0; !stop.load(); ++i) {
                figureSupplier.requestRestart();
                // The remainder runs from 0 to 99, so a range and scales of 0 are among the values
                // the suppliers meet.
                figureSupplier.setMinHeightRange(static_cast<short>(i % 100));
                (void)figureSupplier.getGridMarks();
                textSupplier.setCurrentScale(i % 100);
                textSupplier.setSpeedScale(i % 100);
                sensors::dps::setX(4000.0 + i % 5000, false);
                platform::sleepMs(5);
            }
        },
        {.name = "screens"});
    platform::Thread limits;
    limits.start(
        [&] {
            for (int i = 0; !stop.load(); ++i) {
                // The start runs from 9000 to 9999 and so stays below the end at 10000: the limit
                // never becomes empty or reversed. Speeds are in m/s, hence 40 / 3.6 for 40 km/h.
                storage::vlims::setDynVlims({storage::vlims::DinamicVelLimElem(9000 + i % 1000, 10000, 40 / 3.6)});
                platform::sleepMs(10);
            }
        },
        {.name = "limits"});
    os::delay(2.0);
    // The two disturbing threads end first and the suppliers after them, so the suppliers are
    // under load for their whole run and no thread is left using the route when it is destroyed.
    stop.store(true);
    screens.join(-1);
    limits.join(-1);
    shutdownTextSupplier();
    shutdownFigureSupplier();

    // The bounds are low because the scheduling decides how many steps fit in; they only prove
    // that both suppliers really ran alongside the other threads.
    EXPECT_GE(figures.steps.load(), 1);
    EXPECT_GE(sender.steps.load(), 2);
    GuiVora_FigTrans::setInstance(nullptr);
    scrDataSender::setInstance(nullptr);
    // The last limit set by the thread would otherwise outlive this test.
    storage::vlims::setDynVlims({});
    sensors::setEmulation(false);
    storage::destroy();
}

}  // namespace
}  // namespace ui
