// The KLUB-U pages over the driver layer with the KLUB-U link on its gateway: the values of MCO_STATE_A with their
// valid flags, and the automatic-stop valve bits where two bits compete.
#include <gtest/gtest.h>

#include "drivers/klub/klub_in.h"
#include "drivers/klub_on_gateway.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "support/own_process.h"
#include "ui/core/lang.h"
#include "ui/sensors/sensor_screens.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(KlubPages);

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> linesOf(const std::string& cp1251) {
    std::vector<std::string> lines;
    std::istringstream in(util::cp1251::toUtf8(cp1251));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
std::string L(int id) {
    return util::cp1251::toUtf8(lang::getString(id));
}

class KlubPages : public driver::test::KlubOnGateway {
protected:
    /// MCO_STATE_A: allowed 60 km/h, target 40 km/h at 1234 m, green, with the given key and valve bytes.
    void mcoState(std::uint8_t byte0, std::uint8_t flags5) {
        send(0x1410, {byte0, 60, 40, 1234 >> 8 & 0x1F, 1234 & 0xFF, static_cast<std::uint8_t>(flags5 | 4), 0, 0});
    }
};

TEST_F(KlubPages, TheGeneralPageShowsTheStateValuesAndQuestionMarksForWhatHasNotCome) {
    ASSERT_NE(driver::KLUBuIn::instance(), nullptr);
    mcoState(0, 0);
    const auto lines = linesOf(ui::klubDataText(ui::Key::None));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "V: ??? " + L(5007) + ":  60 " + L(80)) << "no speed message yet";
    EXPECT_EQ(lines[2], "Vtarg:  40 " + L(80) + " dist: 1234 m");
    EXPECT_EQ(lines[3], L(5003) + ": ???");
    EXPECT_EQ(lines[5], L(5006) + ": ???") << "no coordinates yet";
}

TEST_F(KlubPages, TheKeyBitOutranksTheSecondCabAndTheBrakeBitTheSpareBrake) {
    mcoState(0xC0, 0xC0);
    auto lines = linesOf(ui::klubEpkText(ui::Key::None));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Ключ:    да");
    EXPECT_EQ(lines[1], "Контр:   тяга");
    EXPECT_EQ(lines[2], "РБ:      РБ");
    EXPECT_EQ(lines[3], "ЭПК:     без тока");
    mcoState(0xA0, 0x70);
    lines = linesOf(ui::klubEpkText(ui::Key::None));
    EXPECT_EQ(lines[0], "Ключ:    каб2");
    EXPECT_EQ(lines[1], "Контр:   ноль");
    EXPECT_EQ(lines[2], "РБ:      РБС");
    EXPECT_EQ(lines[3], "ЭПК:     под током");
    EXPECT_EQ(lines[4], "Предв:   вкл");
}

TEST_F(KlubPages, TheDebugStepRaisesOneMessageCounter) {
    const std::string before = ui::klubStatisticsText(ui::Key::None);
    driver::KLUBuIn::instance()->countNextMessage();
    EXPECT_NE(ui::klubStatisticsText(ui::Key::None), before);
}

}  // namespace
