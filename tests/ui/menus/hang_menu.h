#pragma once
// The "Зависон" menu under a debugging menu of the test's own, and its lines chosen in the running task.
#include <initializer_list>
#include <iostream>
#include <unistd.h>

#include "kernel/time/clock.h"
#include "ui/core/keyboard.h"
#include "ui/menus/builders.h"
#include "ui/ui_fixture.h"

namespace kelvo::test {

class HangMenuFixture : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        ui().setHomeScreen(&home);
        ui::createHangTestMenu(debug);
        tests = debug.items().front().get();
    }
    /// In the running task: opens the tests and chooses line n, then waits until well past the expected end, which
    /// only a program that did not end reports. On the way it writes "alive at T s" at each of the `marks` (program
    /// seconds after the key), so that the order of the output tells when the framework spoke. The framework writes
    /// its report to the standard output, which a death test does not see: it goes to the standard error stream.
    void chooseInTheTask(int n, double outlive, std::initializer_list<double> marks = {}) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        ui().setCurrent(tests);
        ui::UIProcess::startRunning();
        ui::postKey(static_cast<ui::Key>(static_cast<int>(ui::Key::Digit0) + n));
        double waited = 0.0;
        for (const double mark : marks) {
            os::delay(mark - waited);
            waited = mark;
            std::cerr << "alive at " << mark << " s" << std::endl;
        }
        os::delay(outlive - waited);
        std::cerr << "still alive" << std::endl;
    }
    ProbeScreen home{"Home"};
    ui::CUIMenu debug{"Отладка...", 0, 32};
    ui::CUIScreen* tests = nullptr;
};

}  // namespace kelvo::test
