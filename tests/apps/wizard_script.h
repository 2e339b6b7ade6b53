#pragma once
/// The scripts that the whole-system tests on the stand and on the simulated locomotive play, and their player: the
/// keys from a cold start through the start-up wizard (the single locomotive, the demo route) to the driving screen
/// that asks for the pre-trip test, and on to the pre-trip test's start.
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "host/driver_scripts.h"
#include "host/library_cab.h"
#include "host/runner.h"
#include "host/script.h"

namespace host::test {

using host::kThroughTheWizard;

/// From the driving screen through the main menu and "Диагностика" to the pre-trip test, and its start.
inline constexpr std::string_view kStartThePretripTest = R"(key back
expect "Главное меню"
key 2
expect "Предрейсовый тест"
key 1
expect "Запуск тестирования"
key 1
)";

/// Plays `text`, named `name` in its failures, through the library's host. @param printed  what the script's
/// `screen` lines printed @param onTick  as ScriptRunner's
inline std::optional<RunFailure> playScript(
    LibraryCab& cab, const std::string& text, std::string_view name, std::string& printed,
    std::function<bool()> onTick = [] { return true; }) {
    std::ostringstream out;
    ScriptRunner runner(cab, std::move(onTick), out);
    auto failure = runner.run(parseScript(text, std::string(name)));
    printed = out.str();
    return failure;
}

}  // namespace host::test
