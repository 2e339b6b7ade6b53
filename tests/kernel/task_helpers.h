#pragma once
// Tasks and processes whose work is given by the test.
#include <functional>
#include <string>
#include <utility>

#include "kernel/process/process.h"
#include "kernel/process/task.h"

namespace kelvo::test {

class FunctionTask : public Task {
public:
    explicit FunctionTask(std::function<void()> work, std::string name = "test-task", int priority = 0)
        : Task(priority, std::move(name)), _work(std::move(work)) {}
    ~FunctionTask() override {
        if (isRunning()) terminate();  // before _work goes
    }

protected:
    void body() override { _work(); }

private:
    std::function<void()> _work;
};

/// A process of any run kind whose step is given by the test.
template <class Kind>
class FunctionProcess : public Kind {
public:
    template <class... Args>
    explicit FunctionProcess(std::function<void()> step, Args&&... args)
        : Kind(std::forward<Args>(args)...), _step(std::move(step)) {}
    ~FunctionProcess() override {
        if (this->isRunning()) this->terminate();
    }

protected:
    void code() override { _step(); }

private:
    std::function<void()> _step;
};

}  // namespace kelvo::test
