// The cab's status lines: what automatic driving waits for while the train stands, and the latest message's age.
#include "host/cab_status.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(CabStatus, TheBrakesThatKeepAStandingTrainUnderAutomaticDrivingAreNamed) {
    // The braking director's texts of a wait, as its state row shows them.
    const std::pair<const char*, const char*> cases[] = {
        {"отпуск 36!", "waiting for the brakes to release: 36 s of over-charge left (отпуск 36!)"},
        {"отпуск 5", "waiting for the brakes to release: 5 s of over-charge left (отпуск 5)"},
        {"завыш 5.6", "waiting for the brake pipe to fill: over-charged to 5.6 atm (завыш 5.6)"},
        {"перекрыша 12", "waiting for the brake step to settle (lap): 12 s left (перекрыша 12)"},
        {"запр. отп", "waiting for the brakes: no release at this speed (запр. отп)"},
        {"торм. пассив.", ""},
        {"", ""},
    };
    for (const auto& [text, line] : cases) EXPECT_EQ(waitingLine(true, true, text), line) << text;
}

TEST(CabStatus, NoWaitIsToldWhileTheTrainRunsOrAutomaticDrivingIsOff) {
    EXPECT_EQ(waitingLine(true, false, "отпуск 36!"), "");
    EXPECT_EQ(waitingLine(false, true, "отпуск 36!"), "");
}

TEST(CabStatus, TheLatestMessageWithItsAge) {
    EXPECT_EQ(latestMessageLine(std::nullopt, 100.0), "message: none yet");
    const CabMessage refused{"Запрет Автоведения! - не вып.предрейс.тест", 3079.4};
    EXPECT_EQ(latestMessageLine(refused, 3079.4),
              "message at 3079 s, 0 s ago: Запрет Автоведения! - не вып.предрейс.тест");
    // Long after the pre-trip test passed, the refusal still stands in the frame: its age tells it is old.
    EXPECT_EQ(latestMessageLine(refused, 3200.0),
              "message at 3079 s, 121 s ago: Запрет Автоведения! - не вып.предрейс.тест");
}

}  // namespace
}  // namespace host
