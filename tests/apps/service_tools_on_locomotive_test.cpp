// The service engineer's tools on the simulated locomotive: every service screen opened and left in each user mode,
// with all the locomotive's units and with each of them silent; the cartridge unit's screen and the popup of an
// undefined section; the SDO test against the registration unit; the system console's paged dictionary and boot
// image; the regulator test screens on the descent of the demo line; and the pace of the test tasks and painters,
// on the program's clock.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "apps/menu_walker.h"
#include "apps/service_screens_on_locomotive.h"
#include "brake/regulator/rbr_regulator.h"
#include "facades/condevs.h"
#include "facades/ui.h"
#include "kernel/journal/journal.h"
#include "kernel/util/cp1251.h"
#include "platform/files.h"
#include "support/captured_output.h"
#include "support/own_process.h"
#include "ui/core/user_interface.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(ServiceWalkOnLocomotive);
KELVO_TEST_IN_OWN_PROCESS(ServiceToolsOnLocomotive);
KELVO_TEST_IN_OWN_PROCESS(RegulatorsOnTheDescent);

namespace host {
namespace {

using test::Heard;
using test::kLeaveAutomatic;
using test::kRegenerative;
using test::ServiceScreensOnLocomotive;
using ui::Key;
using Unit = rig::SimulatedLocomotive::Unit;

constexpr std::uint32_t kSdoRequest1 = 0x601;  // node 1, the registration unit
constexpr std::uint32_t kCanTestFrame = 0x1FE;

/// The service mode ("DEBUG.ini") on the simulated locomotive.
class ServiceToolsOnLocomotive : public ServiceScreensOnLocomotive {
protected:
    using ServiceScreensOnLocomotive::ServiceScreensOnLocomotive;

    void SetUp() override {
        std::filesystem::copy_file(KELVO_TRIPS_DIR "/switches/DEBUG.ini", _installation.home() / "data" / "DEBUG.ini");
        ServiceScreensOnLocomotive::SetUp();
    }
    /// Program time until the screen shows the text, at most `seconds`. @return the time it appeared, or NaN
    double waitFor(std::string_view text, double seconds) {
        const double until = cab.time() + seconds;
        while (cab.time() < until) {
            if (shows(text)) return cab.time();
            cab.advance(0.1);
        }
        return shows(text) ? cab.time() : std::nan("");
    }
    /// The SDO upload requests of one object that the registration unit heard from `since` on.
    std::vector<double> uploadsSince(double since, std::uint16_t index, std::uint8_t subIndex) {
        std::vector<double> times;
        for (const Heard& heard : loco.heard(kSdoRequest1))
            if (heard.time >= since && heard.data.size() == 8 && heard.data[0] == 0x40 &&
                (heard.data[1] | heard.data[2] << 8) == index && heard.data[3] == subIndex)
                times.push_back(heard.time);
        return times;
    }
};

// ---- the walk ----------------------------------------------------------------------------------------------------

struct RigWalk {
    const char* name;
    std::uint8_t mode;
    std::optional<Unit> silent;  // the unit that falls silent before the walk
};

class ServiceWalkOnLocomotive : public ServiceScreensOnLocomotive, public ::testing::WithParamInterface<RigWalk> {
protected:
    void SetUp() override {
        if (GetParam().mode == ui::kServiceMode)
            std::filesystem::copy_file(KELVO_TRIPS_DIR "/switches/DEBUG.ini",
                                       _installation.home() / "data" / "DEBUG.ini");
        ServiceScreensOnLocomotive::SetUp();
    }
};

TEST_P(ServiceWalkOnLocomotive, EveryScreenOpensWithoutAFaultOrAnEndAndShowsOnlyWhatTheModeOffers) {
    const RigWalk& walk = GetParam();
    chooseTheRoute();
    if (HasFatalFailure()) return;
    if (walk.silent) loco.setSilent(*walk.silent, true);
    cab.advance(10.0);  // past every unit's time-out
    if (walk.mode != ui::kServiceMode) ui::setMode(walk.mode);
    ASSERT_EQ(ui::UserInterface::getMode(), walk.mode);
    ui::CUIScreen* main = interface().getMainMenu();
    ASSERT_NE(main, nullptr);
    interface().setCurrent(main);
    cab.advance(kKeySettle);

    test::MenuWalker walker(cab);
    kelvo::test::captureStdout();
    walker.walk(*main, util::cp1251::toUtf8(main->getTitle()));
    const std::string printed = kelvo::test::capturedStdout();
    EXPECT_GT(walker.opened, 20) << "screens opened";
    RecordProperty("screens", walker.opened);
    for (const char* fault : {"EXCEPTION", "triggered"}) {
        const std::size_t at = printed.find(fault);
        EXPECT_EQ(at, std::string::npos) << printed.substr(at == std::string::npos ? 0 : at, 400);
    }

    // Rows of the service screens and the least mode bit that offers each: 64 the extended modes, 32 the service mode.
    struct Row {
        const char* path;
        std::uint8_t bit;
    };
    for (const Row& row : {
             Row{"Диагностика / Датчики / ДПС", ui::kDriverMode},
             Row{"Диагностика / Ручные тесты / РЕГУЛЯТОР РЕКУП", ui::kDriverMode},
             Row{"Диагностика / ТОВУ / БР   200", 64},
             Row{"Диагностика / ТОВУ / Диагн. ключей", 64},
             Row{"Диагностика / ДИАГНОСТИКА CAN1", 64},
             Row{"Диагностика / БЛОКИ CAN1", 64},
             Row{"Отладка / CAN / CanOpen 1 / CSDO U", 32},
             Row{"Отладка / CAN / Монитор / Трафик", 32},
             Row{"Отладка / СИСТЕМНОЕ / словарь", 32},
             Row{"Отладка / Логи", 32},
             Row{"Настройка / Параметры / Тяга / НАСТР. ЭЛ.ТОРМ / Настр.эл.торм", 32},
         })
        EXPECT_EQ(walker.walked(row.path), (walk.mode & row.bit) != 0) << row.path << " in mode " << int{walk.mode};
    if (walk.mode == ui::kDriverMode) {
        for (const auto& seen : walker.seen)
            EXPECT_NE(seen.mask & ui::kDriverMode, 0) << seen.path << " has mask " << int{seen.mask};
    }
}

constexpr std::uint8_t kModes[] = {ui::kDriverMode, ui::kExtendedMode, ui::kServiceMode};
constexpr std::pair<std::optional<Unit>, const char*> kSilences[] = {
    {std::nullopt, "AllUnits"},           {Unit::ControlSystem, "SilentControlSystem"},
    {Unit::BrakeUnit, "SilentBrakeUnit"}, {Unit::PressureUnits, "SilentPressureUnits"},
    {Unit::Klub, "SilentKlub"},           {Unit::Cartridge, "SilentCartridge"},
    {Unit::CabUnit, "SilentCabUnit"},
};

std::vector<RigWalk> rigWalks() {
    std::vector<RigWalk> walks;
    for (const std::uint8_t mode : kModes)
        for (const auto& [unit, name] : kSilences) walks.push_back({name, mode, unit});
    return walks;
}

INSTANTIATE_TEST_SUITE_P(ModesAndUnits, ServiceWalkOnLocomotive, ::testing::ValuesIn(rigWalks()),
                         [](const auto& walkCase) {
                             return std::string(walkCase.param.name) + "Mode" + std::to_string(walkCase.param.mode);
                         });

// ---- the cartridge unit --------------------------------------------------------------------------------------------

TEST_F(ServiceToolsOnLocomotive, TheCartridgeScreenShowsSectionOneAndASilentCartridgeUndefinesItWithinSixSeconds) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    open({"Диагностика", "ТОВУ", "БР   200"});
    if (HasFatalFailure()) return;
    cab.advance(1.0);
    std::cout << "БР   200:\n" << shown();
    EXPECT_TRUE(shows("cartrige: (section1)")) << shown();
    EXPECT_TRUE(shows("section: 1")) << shown();

    const double silenced = cab.time();
    loco.setSilent(Unit::Cartridge, true);
    const double popup = waitFor("Изменилась секция:", 10.0);
    std::cout << "the popup " << popup - silenced << " s after the cartridge fell silent:\n" << shown();
    EXPECT_GE(popup - silenced, 4.0);
    EXPECT_LE(popup - silenced, 6.0);
    EXPECT_TRUE(shows("секция:не определена")) << shown();

    // The cartridge reports again and the system shuts down at once: the section event comes while the user
    // interface goes, and nothing may pass it on to a deleted one.
    loco.setSilent(Unit::Cartridge, false);
    kelvo::test::captureStdout();
    system.reset();
    const std::string printed = kelvo::test::capturedStdout();
    EXPECT_EQ(printed.find("EXCEPTION"), std::string::npos) << printed;
}

// ---- the SDO tests
// ---------------------------------------------------------------------------------------------------

TEST_F(ServiceToolsOnLocomotive, TheSerialNumberTestAsksOnceATransferAndASecondAndCountsASilentNodesErrors) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    open({"Отладка", "CAN", "CanOpen 1", "CSDO БР1 S/N"});
    if (HasFatalFailure()) return;
    const double started = cab.time() - kKeySettle;
    EXPECT_EQ(titleOf("CSDO БР1 S/N"), "CSDO БР1 S/N:вкл");
    cab.advance(20.0);
    std::vector<double> asked = uploadsSince(started, 0x1018, 4);
    ASSERT_GE(asked.size(), 2u);
    double slowest = 0.0;
    double quickest = 1e9;
    for (std::size_t i = 1; i < asked.size(); ++i) {
        slowest = std::max(slowest, asked[i] - asked[i - 1]);
        quickest = std::min(quickest, asked[i] - asked[i - 1]);
    }
    std::cout << asked.size() << " requests of 0x1018:4 in 20 s, " << quickest << " to " << slowest << " s apart\n";
    EXPECT_GE(quickest, 1.0) << "a transfer and then the second's pause";
    EXPECT_LE(slowest, 1.2);
    open({"Отладка", "CAN", "CanOpen 1", "CSDO U"});
    if (HasFatalFailure()) return;
    std::cout << "CSDO U:\n" << shown();
    EXPECT_NEAR(number("запросов:"), static_cast<double>(uploadsSince(started, 0x1018, 4).size()), 1.0) << shown();
    EXPECT_EQ(number("длинна:"), 4.0) << shown();
    EXPECT_EQ(number("изм данных:"), 0.0) << "the serial number stays";
    EXPECT_EQ(number("ошибок:"), 0.0);

    // Node 1 falls silent: every request fails after the client's time-out.
    const double silenced = cab.time();
    const double requestsBefore = number("запросов:");
    loco.setSilent(Unit::Cartridge, true);
    cab.advance(30.0);
    const double requests = number("запросов:") - requestsBefore;
    const double errors = number("ошибок:");
    asked = uploadsSince(silenced, 0x1018, 4);
    std::cout << "silent node 1: " << errors << " errors of " << requests << " requests in 30 s, "
              << (asked.size() > 1 ? (asked.back() - asked.front()) / static_cast<double>(asked.size() - 1) : 0.0)
              << " s apart\n"
              << shown();
    EXPECT_GE(errors, 3.0) << shown();
    EXPECT_NEAR(errors, requests, 1.0) << "each request to the silent node fails";
    EXPECT_NEAR(requests, static_cast<double>(asked.size()), 1.0);
    loco.setSilent(Unit::Cartridge, false);
    cab.advance(5.0);
    const double errorsAfter = number("ошибок:");
    cab.advance(5.0);
    EXPECT_EQ(number("ошибок:"), errorsAfter) << "answered again, no more errors";

    // The password download has no setting here: its switch starts nothing.
    const double chosen = cab.time();
    open({"Отладка", "CAN", "CanOpen 1", "CSDO БР1 TestPswd"});
    if (HasFatalFailure()) return;
    cab.advance(3.0);
    EXPECT_EQ(titleOf("CSDO БР1 TestPswd"), "CSDO БР1 TestPswd:выкл");
    for (const Heard& heard : loco.heard(kSdoRequest1))
        if (heard.time >= chosen && heard.data.size() == 8 && (heard.data[0] & 0xE0) == 0x20)
            ADD_FAILURE() << "a download to node 1 went out: " << std::hex << (heard.data[1] | heard.data[2] << 8);
    open({"Отладка", "CAN", "CanOpen 1", "CSDO D"});
    if (HasFatalFailure()) return;
    EXPECT_TRUE(shows("ВЫКЛЮЧЕН")) << shown();
}

// ---- the system console ------------------------------------------------------------------------------------------

TEST_F(ServiceToolsOnLocomotive, TheDictionaryIsPagedByTheCabKeysAndTheBootImageIsWrittenAsChosen) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    {
        std::ofstream dictionary("tovu.dic", std::ios::binary);
        for (int line = 1; line <= 60; ++line) dictionary << "line " << line << "\r\n";
    }
    kelvo::test::captureStdout();
    open({"Отладка", "СИСТЕМНОЕ", "словарь", "type tovu.dic"});
    // 30 s at the first prompt, then on to the second, where key 4 ends the output.
    cab.advance(30.0);
    press(Key::Enter);
    press(Key::Back);
    cab.advance(2.0);
    const std::string printed = kelvo::test::capturedStdout();
    if (HasFatalFailure()) return;
    std::vector<std::string> lines;
    {
        std::istringstream in(printed);
        bool inside = false;
        for (std::string line; std::getline(in, line);) {
            if (line.find("[copen] reading ObjectDictionary: \"tovu.dic\"") != std::string::npos) inside = true;
            if (!inside) continue;
            // Other tasks write too: the console's lines are the dictionary's and its own.
            if (line.starts_with("line ") || line.find("press any key") != std::string::npos ||
                line.find("dump terminated") != std::string::npos)
                lines.push_back(line);
        }
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    std::cout << "console:\n" << text;
    ASSERT_EQ(lines.size(), 46u + 3u) << text;
    EXPECT_EQ(lines[22], "line 23");
    EXPECT_EQ(lines[23], "press any key to continue...");
    EXPECT_EQ(lines[24], "line 24");
    EXPECT_EQ(lines[46], "line 46");
    EXPECT_EQ(lines[47], "press any key to continue...");
    EXPECT_EQ(lines[48], "dump terminated by user...");
    EXPECT_EQ(printed.find("triggered"), std::string::npos) << "the prompt keeps the user interface's watchdog fed";
    ASSERT_TRUE(ui::UIProcess::running()) << "the program runs on";

    for (int choice = 0; choice < 2; ++choice) {
        open({"Отладка", "СИСТЕМНОЕ", "прошивка", "kelvo.dlm"});
        if (HasFatalFailure()) return;
        EXPECT_TRUE(shows("Нажмите reboot")) << shown();
    }
    EXPECT_EQ(platform::fs::readFile("loader.ini").value_or("(none)"), "kelvo.dlm\nenable watchdog");
}

// ---- the regulator test screens on the descent ---------------------------------------------------------------------

// The 4.5‰ descent of the demo line's third part: 11000 m to 15000 m into it (demo/route_line.txt), at 75000 m.
constexpr double kDescentFrom = 86000.0;  // m, the locomotive's own coordinate
constexpr double kDescentTo = 90000.0;

class RegulatorsOnTheDescent : public ServiceToolsOnLocomotive {
protected:
    RegulatorsOnTheDescent() : ServiceToolsOnLocomotive(test::lastPartOfTheLine) {}

    /// From Ярцево at 50 km/h onto the descent, then the train runs free.
    void onTheDescent() {
        chooseTheRoute();
        if (HasFatalFailure()) return;
        loco.holdSpeed(50.0 * test::kKmh);
        const double until = cab.time() + 400.0;
        while (loco.x() < kDescentFrom + 300.0 && cab.time() < until) cab.advance(1.0);
        ASSERT_GE(loco.x(), kDescentFrom);
        loco.holdSpeed(-1.0);
    }
    /// The new regenerative command records (code or counter changed) from `since` on.
    std::vector<Heard> regenerativeSince(double since) {
        std::vector<Heard> found;
        for (const Heard& heard : commandsSince(since))
            if (heard.data[0] == kRegenerative) found.push_back(heard);
        return found;
    }
};

TEST_F(RegulatorsOnTheDescent,
       TheRecuperationRegulatorStepsOnlyWhilePaintedAtMostEveryHalfSecondAndEndsWithItsRequest) {
    onTheDescent();
    if (HasFatalFailure()) return;
    open({"Диагностика", "Ручные тесты", "РЕГУЛЯТОР РЕКУП"});
    if (HasFatalFailure()) return;
    double since = cab.time();
    press(Key::Digit1, 3.0);
    std::vector<Heard> sent = regenerativeSince(since);
    ASSERT_FALSE(sent.empty()) << shown();
    EXPECT_EQ(test::armature(sent.front()), 150);
    EXPECT_EQ(test::field(sent.front()), 300);

    // 40 km/h, below the present 50: the regulator must brake.
    for (int n = 0; n < 4; ++n) press(Key::Digit5);
    since = cab.time();
    const double v0 = loco.v();
    press(Key::Digit2);
    cab.advance(20.0);
    sent = regenerativeSince(since);
    std::cout << "on the descent at " << loco.x() << " m, " << v0 * 3.6 << " km/h then " << loco.v() * 3.6
              << " km/h: " << sent.size() << " set-points in 20 s\n"
              << shown();
    ASSERT_GE(sent.size(), 3u) << "the regulator's set-points reach the control system";
    EXPECT_LT(loco.v(), v0 - 1.0 / 3.6) << "they brake the train on the descent";
    double closest = 1e9;
    for (std::size_t i = 1; i < sent.size(); ++i) closest = std::min(closest, sent[i].time - sent[i - 1].time);
    std::cout << "set-points at least " << closest << " s apart\n";
    // Heard at the exchange's 0.1 s sends: a step 0.5 s after the last may be heard 0.4 s after its record.
    EXPECT_GE(closest, 0.4) << "steps at most every 0.5 s";
    // The regulator changes its pair only in a step that regulates (result 3) or that lowers a force above the
    // limit (`changed`): sent on both, the last pair out is the regulator's own.
    const brake::RBR_regulator& regulator = brake::theRBRregulator();
    std::cout << "the regulator's pair " << regulator.setIa() << "/" << regulator.setIb() << ", the last sent "
              << test::armature(sent.back()) << "/" << test::field(sent.back()) << "\n";
    EXPECT_EQ(test::armature(sent.back()), regulator.setIa());
    EXPECT_EQ(test::field(sent.back()), regulator.setIb());
    ASSERT_LT(loco.x(), kDescentTo);

    // Another screen on the display: the regulator waits.
    press(Key::Back);
    since = cab.time();
    cab.advance(5.0);
    EXPECT_TRUE(regenerativeSince(since).empty()) << "no step while another screen shows";
    open({"Диагностика", "Ручные тесты", "РЕГУЛЯТОР РЕКУП"});
    if (HasFatalFailure()) return;
    since = cab.time();
    cab.advance(5.0);
    EXPECT_FALSE(regenerativeSince(since).empty()) << "painted again, it steps again";

    since = cab.time();
    press(Key::Digit0, 2.0);
    std::vector<Heard> closing = commandsSince(since);
    ASSERT_FALSE(closing.empty());
    EXPECT_EQ(closing.back().data[0], kLeaveAutomatic);
    press(Key::Back);
    open({"Диагностика", "Ручные тесты", "РЕГУЛЯТОР РЕКУП"});
    if (HasFatalFailure()) return;
    since = cab.time();
    cab.advance(5.0);
    EXPECT_TRUE(regenerativeSince(since).empty()) << "reopened, the screen sends nothing";
}

TEST_F(RegulatorsOnTheDescent, TheTractionRegulatorsDeleteTakesFivePressesAndItsForceGoesOutInNewtons) {
    // A journal of an earlier run, 200000 bytes, and the journal switched on.
    {
        std::ofstream journal("jou.txt", std::ios::binary);
        for (int line = 0; line < 5000; ++line) journal << "01-01 08:00:00.000  an earlier line...\r\n";  // 40 bytes
    }
    onTheDescent();
    if (HasFatalFailure()) return;
    open({"Отладка", "Отладка...", "Регуляторы", "journal"});
    if (HasFatalFailure()) return;
    ASSERT_EQ(titleOf("journal"), "journal:вкл");
    cab.advance(2.0);
    ASSERT_GE(jou::getSize(), 200000u);

    open({"Диагностика", "Ручные тесты", "РЕГУЛЯТОР ТЯГИ  2"});
    if (HasFatalFailure()) return;
    std::string digits;
    std::vector<std::int64_t> written{jou::getSize()};
    for (int n = 0; n < 5; ++n) {
        press(Key::Digit1, 1.5);  // the journal's writer takes requests once a second
        const std::string row = cab.screen()[0];
        const std::size_t at = row.find("РЕГ.ТЯГИ");
        ASSERT_NE(at, std::string::npos) << row;
        digits += row[at - 1];
        written.push_back(jou::getSize());
    }
    std::string sizes;
    for (const std::int64_t size : written) sizes += std::to_string(size) + " ";
    std::cout << "the journal after each press: " << sizes << "\n";
    EXPECT_EQ(digits, "12340");
    int shrunk = 0;
    for (std::size_t i = 1; i < written.size(); ++i) shrunk += written[i] < written[i - 1] ? 1 : 0;
    EXPECT_EQ(shrunk, 1) << "one delete: " << sizes;
    EXPECT_LT(written.back(), 200000) << "at the fifth press: " << sizes;

    // 1000 kN: ten times digit 8 from 500.
    for (int n = 0; n < 10; ++n) press(Key::Digit8);
    press(Key::Digit2, 2.0);
    std::string text;
    const std::string status = util::cp1251::toUtf8(condevs::traction::statusString(text));
    std::cout << "traction device: " << status << "\n";
    EXPECT_NE(status.find("force_max= 1000 "), std::string::npos) << "kN of the 1000000 N handed on: " << status;
}

// ---- the pace of the test tasks and painters ------------------------------------------------------------------------

TEST_F(ServiceToolsOnLocomotive, TheCanTransmitTestSends512FramesASecondAndTheTimingTestTenSteps) {
    chooseTheRoute();
    if (HasFatalFailure()) return;

    open({"Отладка", "CAN", "CAN 1", "Прд 1"});
    if (HasFatalFailure()) return;
    EXPECT_EQ(titleOf("Прд 1:"), "Прд 1:вкл");
    cab.advance(12.0);
    open({"Отладка", "CAN", "CAN 1", "Прд 1"});
    if (HasFatalFailure()) return;
    EXPECT_EQ(titleOf("Прд 1:"), "Прд 1:выкл");
    const std::vector<Heard> frames = loco.heard(kCanTestFrame);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().data, std::vector<std::uint8_t>(8, 0)) << "the first counts nothing yet";
    const double first = frames.front().time;
    const auto inTen =
        std::count_if(frames.begin(), frames.end(), [first](const Heard& heard) { return heard.time < first + 10.0; });
    std::cout << inTen << " frames 0x1FE in the first 10 s, " << frames.size() << " in all\n";
    EXPECT_NEAR(static_cast<double>(inTen), 5120.0, 5.0);

    open({"Отладка", "Вкл/выкл...", "Т процесс  "});
    if (HasFatalFailure()) return;
    const double on = cab.time();
    cab.advance(10.0);
    open({"Отладка", "Вкл/выкл...", "Т процесс  "});
    if (HasFatalFailure()) return;
    const double off = cab.time();
    std::ifstream log("tproc.log");
    int steps = 0;
    double worst = 0.0;
    for (std::string line; std::getline(log, line);) {
        ++steps;
        const std::size_t at = line.find("dif = ");
        ASSERT_NE(at, std::string::npos) << line;
        // The first step has no step before it.
        if (steps > 1) worst = std::max(worst, std::strtod(line.c_str() + at + 6, nullptr));
    }
    std::cout << steps << " timing steps in " << off - on << " s, the worst " << worst << " ms off\n";
    // Each key is taken within its settling time: the task ran for the time between the two, give or take that.
    EXPECT_NEAR(steps, 10.0 * (off - on), 10.0 * kKeySettle) << "ten steps a second";
    EXPECT_LE(worst, 1.0) << "ms";
}

TEST_F(RegulatorsOnTheDescent, TheScreensOfChangingValuesArePaintedAtLeastTwiceASecond) {
    onTheDescent();
    if (HasFatalFailure()) return;
    // The train runs free down the descent: its speed, and with it each of these screens, changes all the time, and
    // the cab unit completes a screen for every paint that changed it. (The regulator screens paint at the pace of
    // their steps, which the recuperation regulator's test counts.)
    for (const auto& path : {std::initializer_list<std::string_view>{"Диагностика", "Датчики", "ДПС"},
                             {"Диагностика", "Устройства", "КЛУБ-У", "Общие данные"}}) {
        open(path);
        if (HasFatalFailure()) return;
        const int before = loco.screensShown();
        cab.advance(10.0);
        const int painted = loco.screensShown() - before;
        std::cout << *(path.end() - 1) << ": " << painted << " screens in 10 s at " << loco.v() * 3.6 << " km/h\n";
        EXPECT_GE(painted, 20) << *(path.end() - 1) << ":\n" << shown();
    }
}

}  // namespace
}  // namespace host
