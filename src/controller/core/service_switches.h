#pragma once
/// The switches of the service menu that let the controller's safety checks count. Each is on at start, toggled from
/// the debug and service menu and never stored, so every start of the program checks everything again. Atomics: the
/// menu writes them, the controllers read them from their own threads.
#include <atomic>

namespace controller {

struct ServiceSwitches {
    std::atomic<bool> pretripTest{true};       ///< "Предрейс.тест.": the pre-trip test is required
    std::atomic<bool> brakeLineSignal{true};   ///< "Сигнал ТМ": the brake-line input is a switch-off cause
    std::atomic<bool> bduFault{true};          ///< "Отказ БДУ39": a failed BDU key blocks automatic driving
    std::atomic<bool> pneumoBrakeFault{true};  ///< "Исправн. ПТ": the brake unit's failure report counts
    // The lines of the check settings that no controller part reads yet; they keep their state for the menu.
    std::atomic<bool> generalProtection{true};  ///< "Обобщ.Защит"
    std::atomic<bool> equipmentFailure{true};   ///< "ОтказОборуд."
    std::atomic<bool> locoReady{true};          ///< "Готовн лок"
    std::atomic<bool> motorsOff{true};          ///< "Откл.двиг."
};

ServiceSwitches& serviceSwitches();

}  // namespace controller
