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

}  // namespace host::test
