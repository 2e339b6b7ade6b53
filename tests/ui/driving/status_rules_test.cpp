// The rules of the state marks, of the reason that keeps automatic driving from starting and of the information line.
#include "ui/driving/status_rules.h"

#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "kernel/util/cp1251.h"

namespace {

using controller::Refusal;
using rt::RtRouteStatus;
using namespace ui::status;

// The rules return cp1251 text while the expected literals here are UTF-8, so a result is
// converted before it is compared. Where a length in columns matters, the raw cp1251 text is
// measured instead.
std::string utf8(const std::string& text) {
    return util::cp1251::toUtf8(text);
}

/// A stand-alone locomotive that could start: route computed, devices on, shunting off, test passed, green light,
/// speed handle at 0, controller at maximum.
BlockingInputs readyToStart() {
    // Fields left out here, such as shunting, needPretripTest and follower, rely on defaults that
    // do not block. A default that did block would show its own reason ahead of the prompt in the
    // tests built on this state.
    BlockingInputs in;
    in.targetVelocity = 10.0;
    in.connected = true;
    in.light = sensors::alsn::Green;
    in.zeroSpeed = true;
    in.maxTraction = true;
    return in;
}

// The steps are cumulative: they all change the one `in`, and each removes the reason shown before
// it or, for the route, changes its wording. The row order is therefore the order of precedence,
// and a new reason needs a blocking value at the start as well as a row at its own rank.
TEST(BlockingReason, EachReasonGivesWayOnlyToTheOnesBeforeIt) {
    // Everything blocks at once; clearing the reasons one by one from the top shows each in turn.
    BlockingInputs in;
    // A negative target speed reads as a calculation still running. The second row clears it with
    // 0.0, so zero already counts as computed.
    in.targetVelocity = -1.0;
    in.bduOk = false;
    in.connected = false;
    in.shunting = true;
    in.needPretripTest = true;
    // Being a master brings in the route comparison. Unknown and Differs have their own texts, and
    // a load text replaces that of Differs; under Equal the load text is still set but no longer
    // shown.
    in.rtMaster = true;
    in.route = RtRouteStatus::Unknown;
    // Red bans the start, and the later change to White is enough to lift the ban, so green is not
    // required.
    in.light = sensors::alsn::Red;
    in.zeroSpeed = false;
    in.maxTraction = false;
    in.refusal = Refusal::NoAutoRegulation;
    // The lambdas hold `in` by reference, so each change lasts into the following rows. The first
    // is empty because the starting values are judged as they stand.
    const std::vector<std::pair<std::function<void()>, std::string>> steps = {
        {[] {}, "ИДЕТ РАСЧЕТ"},
        {[&] { in.targetVelocity = 0.0; }, "ОТКАЗ БДУ"},
        {[&] { in.bduOk = true; }, "ВКЛ. ЦЕПИ"},
        {[&] { in.connected = true; }, "МАНЕВРОВЫЙ"},
        {[&] { in.shunting = false; }, "ПРОЙД. ТЕСТ"},
        {[&] { in.needPretripTest = false; }, "СИНХ.МАРШРУТА"},
        {[&] { in.route = RtRouteStatus::Differs; }, "НеСООТВ.МАРШР"},
        {[&] { in.routeLoadText = "СРАВН.МАРШР."_cp; }, "СРАВН.МАРШР."},
        {[&] { in.route = RtRouteStatus::Equal; }, "ЗАПРЕТ АЛСН"},
        {[&] { in.light = sensors::alsn::White; }, "РУКОЯТКА СК."},
        {[&] { in.zeroSpeed = true; }, "КОНТР.В МАКС"},
        {[&] { in.maxTraction = true; }, "ВКЛ.АВТ.РЕГУЛ"},
        {[&] { in.refusal = Refusal::None; }, "НАЖМИТЕ ПУСК"},
    };
    for (const auto& [clear, expected] : steps) {
        // The change has to come before the look: in the third row bduOk turns true while
        // connected is still false, which gives "ВКЛ. ЦЕПИ".
        clear();
        EXPECT_EQ(utf8(blockingReason(in, false)), expected);
    }
}

TEST(BlockingReason, TheStartPromptWaitsForTheControllersOwnCheck) {
    BlockingInputs in = readyToStart();
    // Only the first element names std::pair; the braced ones after it take their type from it, so
    // it cannot be shortened to bare braces.
    for (const auto& [refusal, text] : {std::pair{Refusal::NoCartridge, "НЕТ КАРТРИДЖА"},
                                        {Refusal::NoRoute, "НЕТ МАРШРУТА"},
                                        {Refusal::SiSignal, "СИГНАЛ СИ"},
                                        {Refusal::ControllerNotInP, "КОНТР.В П"},
                                        {Refusal::MotorSwitchedOff, "СИГНАЛ ТД"},
                                        {Refusal::SlaveNotAuto, "ВЕД.НЕ В АВ"},
                                        {Refusal::None, "НАЖМИТЕ ПУСК"}}) {
        // Each pass overwrites the refusal of the one before, and None at the end shows that the
        // prompt appears once the controller has no objection.
        in.refusal = refusal;
        EXPECT_EQ(utf8(blockingReason(in, false)), text) << static_cast<int>(refusal);
    }
    // Every refusal fits the state row beside the marks and the mark of a pending key.
    for (int r = 1; r <= static_cast<int>(Refusal::Synchronising); ++r) {
        // Going by number covers values that have no row above. The loop ends at Synchronising, so
        // an enumerator placed after it is reached only if the bound moves too.
        const std::string text = refusalText(static_cast<Refusal>(r));
        EXPECT_FALSE(text.empty()) << r;
        // One cp1251 byte is one column, so size() is the width. "НЕТ КАРТРИДЖА" takes exactly 13
        // bytes here but would take 25 in UTF-8.
        EXPECT_LE(text.size(), 13u) << r;
    }
}

TEST(BlockingReason, TheCabDisplaysLineShowsTheBrakingTextInPlaceOfThePrompt) {
    BlockingInputs in = readyToStart();
    in.brakingText = "торм.90"_cp;
    // The refusal stands on purpose: with the second argument true the braking text is shown
    // instead of it.
    in.refusal = Refusal::NoRoute;
    EXPECT_EQ(utf8(blockingReason(in, true)), "торм.90");
    // A due test still ranks above the braking text, and this line words it in full where the
    // state row has "ПРОЙД. ТЕСТ".
    in.needPretripTest = true;
    EXPECT_EQ(utf8(blockingReason(in, true)), "ПРОЙДИТЕ ТЕСТ");
}

TEST(BlockingReason, WhileDrivingTheDirectorsTextOrTheLastTractionOperation) {
    BlockingInputs in;  // nothing would allow a start, but automatic driving is on
    // With automatic driving on, the start conditions are not asked at all; otherwise the defaults
    // left in place here would yield a blocking reason.
    in.autoOn = true;
    in.directorText = "ступень"_cp;
    in.lastOperation = "стаб.40"_cp;
    EXPECT_EQ(utf8(blockingReason(in, false)), "стаб.40");
    // Both texts are filled from the start, so it is this flag that chooses between them, not an
    // empty string.
    in.directorActive = true;
    EXPECT_EQ(utf8(blockingReason(in, false)), "ступень");
}

TEST(BlockingReason, AFollowerWaitsForTheTrainAhead) {
    BlockingInputs in = readyToStart();
    in.follower = true;
    in.forwardRoute = RtRouteStatus::Unknown;
    in.light = sensors::alsn::NoCode;  // no light is no ban for a follower
    EXPECT_EQ(utf8(blockingReason(in, false)), "СИНХ.МАРШРУТА");
    in.forwardRoute = RtRouteStatus::Equal;
    EXPECT_EQ(utf8(blockingReason(in, false)), "НЕТ ДАННЫХ ПРЕД");
    // The distance is judged only once the data on the train ahead is current; until then the
    // missing data is the reason.
    in.forwardInfoActual = true;
    // The limit is inclusive: 99 still bans the start and 100 allows it.
    in.forwardDistance = 99.0;
    EXPECT_EQ(utf8(blockingReason(in, false)), "ЗАПРЕТ ДИСТ");
    in.forwardDistance = 100.0;
    EXPECT_EQ(utf8(blockingReason(in, false)), "НАЖМИТЕ ПУСК");
    // For a follower a missing code is no ban, but a red-yellow light is. Two reasons now stand
    // together to fix their order, which is the reverse of the one for a locomotive that does not
    // follow.
    in.light = sensors::alsn::RedYellow;
    in.zeroSpeed = false;
    EXPECT_EQ(utf8(blockingReason(in, false)), "РУКОЯТКА СК.") << "the handle is asked before the follower's light";
    in.zeroSpeed = true;
    EXPECT_EQ(utf8(blockingReason(in, false)), "ЗАПРЕТ АЛСН");
}

/// A lone locomotive under automatic driving with devices on, both braking sets and the wheel-slip check.
MarkInputs alone() {
    // The wheel-slip check is on by default, while linked, slave and bhv are off, which keeps the
    // row at five places.
    MarkInputs in;
    in.autoOn = true;
    in.tractionActive = true;
    in.connected = true;
    in.pneumatic = true;
    in.electro = true;
    return in;
}

TEST(StateMarkRules, EachMarkByItsInputs) {
    // The first four places stand for driving, control devices, braking sets, and wheel slip or
    // modem. A link replaces the fifth point by two channel marks: 1 gives a capital, 2 a small
    // letter, and a value out of range a question mark. The slave and bhv marks are appended, so
    // the row grows. The current spread must exceed 150: 150.0 leaves a point, while 150.5 with
    // bduSignal gives "!".
    const std::vector<std::pair<std::function<void(MarkInputs&)>, std::string>> cases = {
        {[](MarkInputs&) {}, "[.....]"},
        {[](MarkInputs& m) { m.tractionActive = false; }, "[З....]"},
        {[](MarkInputs& m) { m.serviceMode = true; }, "[П....]"},
        {[](MarkInputs& m) { m.serviceMode = m.podkatEnabled = true; }, "[.....]"},
        {[](MarkInputs& m) { m.serviceMode = m.podkatEnabled = m.podkatActive = true; }, "[п....]"},
        {[](MarkInputs& m) { m.autoOn = false; }, "[А....]"},
        {[](MarkInputs& m) { m.autoOn = false, m.rtMaster = m.remoteAutoDrive = true; }, "[a....]"},
        {[](MarkInputs& m) { m.autoOn = false, m.rtMaster = m.remoteAutoDrive = m.remoteSulCause = true; }, "[з....]"},
        {[](MarkInputs& m) { m.connected = false; }, "[.Ц...]"},
        {[](MarkInputs& m) { m.pneumatic = false; }, "[..т..]"},
        {[](MarkInputs& m) { m.electro = false; }, "[..р..]"},
        {[](MarkInputs& m) { m.pneumatic = m.electro = false; }, "[..Т..]"},
        {[](MarkInputs& m) { m.checkWheelspin = false; }, "[...Б.]"},
        {[](MarkInputs& m) { m.wheelspin = true, m.iarmSpread = 200.0; }, "[...*.]"},
        {[](MarkInputs& m) { m.iarmSpread = 150.0; }, "[.....]"},
        {[](MarkInputs& m) { m.iarmSpread = 150.5, m.bduSignal = true; }, "[...!.]"},
        {[](MarkInputs& m) { m.bduSignal = true, m.correctionPending = m.serviceMode = true; }, "[П..*.]"},
        {[](MarkInputs& m) { m.correctionPending = true; }, "[.....]"},
        {[](MarkInputs& m) { m.correctionPending = m.serviceMode = m.podkatEnabled = true, m.modem = true; },
         "[...|.]"},
        {[](MarkInputs& m) { m.modem = true; }, "[...G.]"},
        {[](MarkInputs& m) { m.modem = m.modemHeard = true; }, "[...g.]"},
        {[](MarkInputs& m) { m.modem = m.modemHeard = m.modemFlag = true; }, "[.....]"},
        {[](MarkInputs& m) { m.modem = m.emulation = true; }, "[.....]"},
        {[](MarkInputs& m) { m.linked = true, m.channel1 = 1, m.channel2 = 2; }, "[....Сд]"},
        {[](MarkInputs& m) { m.linked = true, m.channel1 = 2, m.channel2 = 1; }, "[....сД]"},
        {[](MarkInputs& m) { m.linked = true, m.channel1 = 0, m.channel2 = 3; }, "[......]"},
        {[](MarkInputs& m) { m.linked = true, m.channel1 = 3, m.channel2 = 3; }, "[....**]"},
        {[](MarkInputs& m) { m.linked = true, m.channel1 = 7, m.channel2 = -1; }, "[....??]"},
        {[](MarkInputs& m) { m.linked = m.slave = true; }, "[......М]"},
        {[](MarkInputs& m) { m.linked = m.slave = m.masterAutoDrive = true; }, "[.......]"},
        {[](MarkInputs& m) { m.bhv = true; }, "[.....Х]"},
        {[](MarkInputs& m) { m.bhv = m.bhvStatusFlag = true; }, "[......]"},
        {[](MarkInputs& m) { m.bhv = m.bhvStatusFlag = m.bhvThirdStatus = true; }, "[.....+]"},
        {[](MarkInputs& m) { m.bhv = m.bhvStatusFlag = m.pneumoFromAuto = true; }, "[.....К]"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case starts from a new set of inputs, so unlike the ladder of reasons the rows do
        // not depend on their order.
        MarkInputs in = alone();
        cases[i].first(in);
        EXPECT_EQ(utf8(stateMarks(in)), cases[i].second) << "case " << i;
    }
}

InfoInputs plainInfo() {
    InfoInputs in;
    // Green with the default permissive value keeps the signal text away, leaving defaultText as
    // what shows when nothing else applies.
    in.light = sensors::alsn::Green;
    in.defaultText = "стаб.60"_cp;
    return in;
}

TEST(InfoLine, TheFirstThatAppliesAfterTheRecorderAndSynchronisationMarks) {
    // Combined inputs fix the precedence: the braking test needs its place as well as its mode,
    // and "по удалению" goes before it. Distances are cut toward zero, so -120.7 gives -120m. The
    // recorder mark is put directly before the text, while the synchronisation text adds a blank
    // and needs a partner that is heard.
    const std::vector<std::pair<std::function<void(InfoInputs&)>, std::string>> cases = {
        {[](InfoInputs&) {}, "стаб.60"},
        {[](InfoInputs& i) { i.neutralSection = true, i.neutralSectionText = "ТП 2.1"_cp; }, "ТП 2.1"},
        {[](InfoInputs& i) { i.brakeTestMode = i.neutralSection = true, i.neutralSectionText = "ТП"_cp; }, "ТП"},
        {[](InfoInputs& i) { i.brakeTestMode = i.brakeTestPlace = true, i.brakeTestDistance = -120.7; },
         "проба торм: -120m"},
        {[](InfoInputs& i) {
             // At 1000 m the kilometre and picket replace the distance in metres.
             i.brakeTestMode = i.brakeTestPlace = true, i.brakeTestDistance = 1000.0, i.brakeTestKmPicket = "12.3";
         },
         "проба торм: 12.3"},
        {[](InfoInputs& i) { i.poUdaleniju = i.brakeTestMode = i.brakeTestPlace = true; }, "по удалению"},
        {[](InfoInputs& i) {
             // A light that is not permissive wins over "по удалению", and 812.9 is cut to 812,
             // not rounded to 813.
             i.light = sensors::alsn::Yellow, i.permissive = false, i.signalDistance = 812.9, i.poUdaleniju = true;
         },
         "желтый:812m"},
        {[](InfoInputs& i) { i.light = sensors::alsn::Red, i.permissive = false; }, "КРАСНЫЙ:-1m"},
        {[](InfoInputs& i) { i.permissive = false, i.yellowMainTrack = true, i.signalDistance = 5; }, "жел г.путь:5m"},
        {[](InfoInputs& i) { i.permissive = false, i.yellowFlash = true, i.signalDistance = 5; }, "желт в.миг:5m"},
        {[](InfoInputs& i) { i.permissive = false, i.yellowMainTrack = i.yellowFlash = true; }, "ж в.м г.п!:-1m"},
        {[](InfoInputs& i) { i.permissive = false, i.speedTarget = true, i.speedTargetCause = "огр.40"_cp; }, "огр.40"},
        {[](InfoInputs& i) { i.speedTarget = true, i.coordNote = "УКК cигнал"_cp; }, "УКК cигнал"},
        {[](InfoInputs& i) { i.recording = true; }, "Регистратор!стаб.60"},
        {[](InfoInputs& i) { i.syncText = "синхр"_cp; }, "стаб.60"},
        {[](InfoInputs& i) { i.partnerHeard = true, i.syncText = "синхр"_cp; }, "синхр стаб.60"},
        {[](InfoInputs& i) { i.partnerHeard = true; }, "стаб.60"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        InfoInputs in = plainInfo();
        cases[i].first(in);
        EXPECT_EQ(utf8(infoLine(in)), cases[i].second) << "case " << i;
    }
    InfoInputs in = plainInfo();
    in.light = sensors::alsn::NoCode;
    in.permissive = false;
    // Converting NaN to an integer has no defined result in C++, so it must be caught first; it
    // then shows the same -1 as a distance that was never set.
    in.signalDistance = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(utf8(infoLine(in)), "???:-1m") << "an unknown light and no distance";
}

}  // namespace
