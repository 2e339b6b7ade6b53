#pragma once
/// The keys from a cold start through the start-up wizard (the single locomotive, the demo route) to the driving
/// screen that asks for the pre-trip test, as the tests on the stand and on the simulated locomotive play them.
#include <string_view>

namespace host::test {

inline constexpr std::string_view kThroughTheWizard = R"(expect "система автоведения" 120
key enter
expect "Выберите режим"
key 1
expect "Выберите маршрут" 30
key 3
expect "ПРОЙД. ТЕСТ" 60
)";

/// From the driving screen through the main menu and "Диагностика" to the pre-trip test, and its start.
inline constexpr std::string_view kStartThePretripTest = R"(key back
expect "Главное меню"
key 2
expect "Предрейсовый тест"
key 1
expect "Запуск тестирования"
key 1
)";

}  // namespace host::test
