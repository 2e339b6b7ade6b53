#pragma once
/// The driver's key sequences that the fault campaign's locomotive trips and the whole-system tests play alike: a
/// cold start through the start-up wizard (the single locomotive, the demo route) to the driving screen that asks for
/// the pre-trip test, and, on the simulated locomotive, the pre-trip test through to the start key.
#include <string_view>

namespace host {

inline constexpr std::string_view kThroughTheWizard = R"(expect "система автоведения" 120
key enter
expect "Выберите режим"
key 1
expect "Выберите маршрут" 30
key 3
expect "ПРОЙД. ТЕСТ" 60
)";

/// From the driving screen on the locomotive: half a minute for the units to come up on their links, the pre-trip
/// test through "Диагностика", its start key given twice (on a loaded machine the first may not be taken, and a
/// second one while the test runs is only refused, "Тест уже выполняется!"), then the start key.
inline constexpr std::string_view kPretripTestAndStartOnTheLocomotive = R"(wait 30
key back
expect "Диагностика"
key down enter
expect "Предрейсовый тест"
key enter
wait 2
key 1
wait 3
key 1
expect "ПТ   ПРОЙДЕН" 120
expect "ТЯГИ ПРОЙДЕН" 120
key back back back
expect "НАЖМИТЕ ПУСК" 30
key start
)";

}  // namespace host
