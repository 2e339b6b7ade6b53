#include "host/wire_check.h"

#include <array>
#include <cmath>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "drivers/emulator/train_emulator.h"
#include "facades/condevs.h"

namespace host::faults {
namespace {

/// A, the most armature or field current any set-point may ask: half as much again as the largest limit of
/// traction (700 A) and of the electric brake (970 A at most in the settings).
constexpr int kMostCurrent = 1500;
/// km/h, the most speed a record may carry: above what any of these trains runs.
constexpr int kMostSpeedKmh = 250;
/// The field-weakening stages: three bits.
constexpr int kMostStage = 7;
/// The control system's command codes and the fixed fields of the hello.
constexpr std::uint8_t kHello = 0x3F, kAutomaticOn = 0x1B, kAutomaticOff = 0x1A, kTraction = 0x2F, kRegenerative = 0x32,
                       kStop = 0x18, kTest = 0x3D;
constexpr int kHelloValueA = 0x0019;
/// The macro commands: the sections, the one kind, the codes, and the pressure codes of 0 to 10 atm.
constexpr int kMacroKind = 1;
constexpr int kFirstMacroCode = 1, kLastMacroCode = 7;
constexpr int kPressureCodeZero = 12024;
constexpr int kPressureCodePerAtm = 4810;
constexpr int kMostAtm = 10;
/// Pa, the most pressure a brake command may name (10 atm) and the least a sound one holds.
constexpr double kMostPressure = 1.0e6;

int u16(std::span<const std::uint8_t> r, std::size_t at) {
    return r[at] | r[at + 1] << 8;
}

std::string bytes(std::span<const std::uint8_t> r) {
    return fmt::format("{:02x}", fmt::join(r, " "));
}

/// A field's value against its range: the text of the fault, or none.
std::optional<std::string> outside(const char* field, int value, int least, int most, const char* unit = "") {
    if (value >= least && value <= most) return std::nullopt;
    return fmt::format("{} {}{}, not within {}..{}{}", field, value, unit, least, most, unit);
}

std::optional<std::string> firstOf(std::initializer_list<std::optional<std::string>> faults) {
    for (const auto& f : faults)
        if (f) return f;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> judgeControlSystemRecord(std::span<const std::uint8_t> r) {
    if (r.size() != 8) return fmt::format("the control system's record {}: {} bytes, not 8", bytes(r), r.size());
    const int a = u16(r, 1), b = r[3], c = u16(r, 6);
    std::optional<std::string> fault;
    switch (r[0]) {
        case kHello:
            fault = firstOf({outside("hello value A", a, kHelloValueA, kHelloValueA), outside("value B", b, 0, 0),
                             outside("value C", c, 0, 0)});
            break;
        case kAutomaticOn:
        case kAutomaticOff:
        case kStop:
            fault = firstOf({outside("value A", a, 0, 0), outside("value B", b, 0, 0), outside("value C", c, 0, 0)});
            break;
        case kTraction:
            fault = firstOf({outside("armature current", a, 0, kMostCurrent, " A"), outside("stage", b, 0, kMostStage),
                             outside("speed", c, 0, kMostSpeedKmh, " km/h")});
            break;
        case kRegenerative:
            fault = firstOf({outside("armature current", a, 0, kMostCurrent, " A"),
                             outside("speed", b, 0, kMostSpeedKmh, " km/h"),
                             outside("field current", c, 0, kMostCurrent, " A")});
            break;
        case kTest:
            break;  // raw bytes of a service test
        default:
            fault = fmt::format("command code {:#04x}, none of the control system's", r[0]);
            break;
    }
    if (!fault) return std::nullopt;
    return fmt::format("the control system's record {}: {}", bytes(r), *fault);
}

std::optional<std::string> judgeMacroCommand(std::span<const std::uint8_t> r) {
    if (r.size() != 8) return fmt::format("the brake unit's macro command {}: {} bytes, not 8", bytes(r), r.size());
    const int code = r[2], a = u16(r, 3), b = u16(r, 5);
    // Codes 1, 5, 6 and 7 carry a pressure code (code 1 only that of 0 atm); 2, 3 and 4 none.
    const bool pressure = code == 1 || code >= 5;
    const int leastA = pressure ? kPressureCodeZero : 0;
    const int mostA = code == 1 ? kPressureCodeZero : pressure ? kPressureCodeZero + kMostAtm * kPressureCodePerAtm : 0;
    const auto fault =
        firstOf({outside("section", r[0], 1, 2), outside("kind", r[1], kMacroKind, kMacroKind),
                 outside("code", code, kFirstMacroCode, kLastMacroCode), outside("value A", a, leastA, mostA),
                 outside("value B", b, 0, 1), outside("strobe", r[7], 0, 1)});
    if (!fault) return std::nullopt;
    return fmt::format("the brake unit's macro command {}: {}", bytes(r), *fault);
}

std::optional<std::string> judgeSlaveCommand(int kind, double speed) {
    constexpr double kKmhPerMs = 3.6;
    if (kind < tractor::undef || kind > tractor::stabilisate || kind == 4)
        return fmt::format("the slave's traction command of kind {}, none that exists", kind);
    if (!std::isfinite(speed) || speed < 0.0 || speed * kKmhPerMs > kMostSpeedKmh)
        return fmt::format("the slave's traction command of kind {} at {} km/h, not within 0..{} km/h", kind,
                           speed * kKmhPerMs, kMostSpeedKmh);
    return std::nullopt;
}

std::optional<std::string> judgeStandCommands() {
    TrainEmu::CTrainEmulator* emulator = TrainEmu::existingEmulator();
    if (emulator == nullptr) return std::nullopt;
    const auto current = [](const char* what, double value) -> std::optional<std::string> {
        if (std::isfinite(value) && value >= 0.0 && value <= kMostCurrent) return std::nullopt;
        return fmt::format("the stand's {} set-point {} A, not within 0..{} A", what, value, kMostCurrent);
    };
    const condevs::PneumoCmd brake = emulator->pneumatic().getCurrentCommand();
    std::optional<std::string> pressure;
    if (!std::isfinite(brake.value) || brake.value > kMostPressure)
        pressure = fmt::format("the stand's brake command of kind {} names {} Pa, above {} Pa", brake.kind, brake.value,
                               kMostPressure);
    return firstOf(
        {current("traction", emulator->traction().target()),
         current("regenerative armature", emulator->recuperation().armatureTarget()),
         current("regenerative field", emulator->recuperation().fieldTarget()), pressure,
         outside("the stand's brake command kind", brake.kind, condevs::PneumoCmd::None, condevs::PneumoCmd::Running)});
}

}  // namespace host::faults
