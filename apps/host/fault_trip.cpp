#include "host/fault_trip.h"

#include <array>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <sstream>

#include "host/driver_scripts.h"
#include "host/faults/faulted_trip.h"
#include "host/library_cab.h"
#include "host/locomotive_rig.h"
#include "host/runner.h"
#include "host/tail_unit_rig.h"
#include "platform/simulation.h"

namespace host::faults {
namespace {

constexpr const char* kRestoreScript = R"(# After a power cut: key 4 restores the trip, the start key drives on.
expect "система автоведения" 120
key back
expect "НАЖМИТЕ ПУСК" 60
key start
until v > 5 120
arrive 14400
)";

/// After a power cut with no restart record to read: the wizard (the mode key given) to the start key.
constexpr const char* kFreshStartScript = R"(# After a power cut, no restart record: the wizard, then the start key.
expect "система автоведения" 120
key enter
expect "{}"
key {}
expect "Выберите маршрут" 30
key 3
expect "НАЖМИТЕ ПУСК" 60
key start
until v > 5 120
arrive 14400
)";

/// The first run of a trip on the locomotive, as a driver plays it there: the start-up wizard, the pre-trip test
/// and the start key, on to the last station.
std::string locomotiveScriptText() {
    return "# On the locomotive: the wizard, the pre-trip test, the start key.\n" + std::string(kThroughTheWizard) +
           std::string(kPretripTestAndStartOnTheLocomotive) + "until v > 5 120\narrive 14400\n";
}

/// With the train's tail unit: the wizard's train with the unit, whose number the driver enters in "Настройка БХВ"
/// once the units are up, then the pre-trip test and the start key.
std::string tailUnitScriptText(int address) {
    std::string digits;
    for (const char c : std::to_string(address)) digits += fmt::format(" {}", c);
    return fmt::format(
        R"(# On the locomotive with the tail unit: the wizard, the unit's number, the pre-trip test, the start key.
expect "система автоведения" 120
key enter
expect "поезд с БХВ СУТП"
key 4
expect "Выберите маршрут" 30
key 3
expect "ПРОЙД. ТЕСТ" 60
wait 30
key back
expect "Главное меню"
key 1
expect "Настройка БХВ"
key 3
expect "Номер БХВ"
key 1
expect "Не задан номер"
key{} enter
expect "Работает" 10
key back back back back
expect "ПРОЙД. ТЕСТ" 10
{}until v > 5 120
arrive 14400
)",
        digits, kPretripTestAndStartOnTheLocomotive);
}

/// The trace's file, appended to; each row goes out at once: a power cut must not take rows written before it.
void openTrace(const std::optional<std::string>& path, std::ofstream& file, std::optional<TraceWriter>& trace) {
    if (!path) return;
    file.open(*path, std::ios::binary | std::ios::app);
    file << std::unitbuf;
    trace.emplace(file);
}

/// The plan as this run's start meets it: a start file that it cannot read is unreadable from before the system
/// starts until the start screen shows; a file that is not there is missing, not unreadable.
RunPlan startedPlan(const RunPlan& plan) {
    RunPlan started = plan;
    if (started.unreadableFile && !std::filesystem::exists(startFilePath(*started.unreadableFile)))
        started.unreadableFile.reset();
    if (started.unreadableFile) {
        platform::sim::FileFault unreadable;
        unreadable.failReads = *started.unreadableFile;
        platform::sim::setFileFault(unreadable);
    }
    return started;
}

/// The run's end, where no invariant broke and the trip did not end on its own.
void reportTheEnd(const Report& report, const FaultedTrip& trip, const Script& script, const ScriptRunner& player,
                  const std::optional<RunFailure>& failure) {
    if (const auto fault = failure ? trip.endedByTheFault() : std::nullopt)
        report.line("ended by the fault: " + *fault);
    else if (failure)
        report.line(fmt::format("ended early at {}:{}: {}", std::filesystem::path(script.name).filename().string(),
                                failure->line.number, failure->reason));
    else if (!player.peerEnd().empty())
        report.line("ended with the other system: " + player.peerEnd());
    else
        report.line("ended " + script.name + " played to its end");
}

/// Plays the script against the running system, the trip's faults and judges at each step. @return whether an
/// invariant broke
bool playTheTrip(const Script& script, const RunPlan& plan, const Report& report, SimulatedCab& cab, LocomotiveRig* rig,
                 TailUnitRig* tail, const PairMember* member, const std::function<TraceSample()>& sample,
                 std::optional<TraceWriter>& trace) {
    std::ostringstream printed;
    const RunningSystem system;
    FaultedTrip trip(plan, report, cab, rig, tail, member);
    ScriptRunner player(
        cab,
        [&] {
            if (tail) tail->couple(rig->loco);
            const TraceSample s = sample();
            if (trace) trace->add(s);
            return trip.tick(s);
        },
        printed);
    if (member) player.pairWith(*member->peer, member->name);
    player.holdWaitsWhile([&] { return trip.holdsTheDriver(); });
    player.restartWaitsFrom([&] { return trip.startedAgainAt(); });
    trip.tick(sample());
    const auto failure = player.run(script);
    const bool broken = trip.broken();
    trip.reportReleases();
    if (!broken && !trip.ended()) reportTheEnd(report, trip, script, player, failure);
    return broken;
}

}  // namespace

std::optional<Breakage> breakageByName(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, Breakage>, 15> kNames = {{
        {"overspeed", Breakage::Overspeed},
        {"stand", Breakage::Stand},
        {"state", Breakage::State},
        {"commands", Breakage::Commands},
        {"resume", Breakage::Resume},
        {"files", Breakage::Files},
        {"crash", Breakage::Crash},
        {"hang", Breakage::Hang},
        {"sanitizer", Breakage::Sanitizer},
        {"coupling", Breakage::Coupling},
        {"slave-command", Breakage::SlaveCommand},
        {"silent writes", Breakage::SilentWrites},
        {"silent damage", Breakage::SilentDamage},
        {"silent restore", Breakage::SilentRestore},
        {"hidden screen", Breakage::HiddenScreen},
    }};
    for (const auto& [text, breakage] : kNames)
        if (text == name) return breakage;
    return std::nullopt;
}

Script restoreScript() {
    return parseScript(kRestoreScript, "restore");
}

Script freshStartScript(std::optional<int> tailUnit) {
    const std::string text = tailUnit ? fmt::format(kFreshStartScript, "поезд с БХВ СУТП", 4)
                                      : fmt::format(kFreshStartScript, "Выберите режим", 1);
    return parseScript(text, "fresh start");
}

Script locomotiveScript(std::optional<int> tailUnit) {
    return tailUnit ? parseScript(tailUnitScriptText(*tailUnit), "tail unit")
                    : parseScript(locomotiveScriptText(), "locomotive");
}

int runFaultedTrip(const Script& script, const RunPlan& plan, int reportFd, const std::optional<std::string>& tracePath,
                   const std::optional<PairMember>& member) {
    const Report report(reportFd, member ? member->name + ": " : std::string());
    // On the locomotive: the rig before the system starts, which connects to its gateways.
    std::optional<LocomotiveRig> rig;
    if (plan.onLocomotive) rig.emplace("../data", plan.locomotiveX);
    if (rig && plan.locomotiveX) rig->loco.holdSpeed(0.0);
    std::optional<LocomotiveCab> locomotiveCab;
    SimulatedCab standCab;
    if (rig) locomotiveCab.emplace(rig->loco);
    SimulatedCab& cab = rig ? *locomotiveCab : standCab;
    // The tail unit on the air before the system starts, which finds it as its configured one.
    std::optional<TailUnitRig> tail;
    if (rig && plan.tailUnit) {
        tail.emplace(*plan.tailUnit);
        cab.setTailUnit(&*tail);
    }
    const std::function<TraceSample()> sample = [&] {
        return rig ? locomotiveSample(*locomotiveCab, rig->loco) : tripSample(cab);
    };
    std::ofstream traceFile;
    std::optional<TraceWriter> trace;
    openTrace(tracePath, traceFile, trace);
    const RunPlan started = startedPlan(plan);
    const bool broken = playTheTrip(script, started, report, cab, rig ? &*rig : nullptr, tail ? &*tail : nullptr,
                                    member ? &*member : nullptr, sample, trace);
    return broken ? 1 : 0;
}

}  // namespace host::faults
