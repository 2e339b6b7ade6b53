#pragma once
// The locomotive control system's state and command exchange on the demo node, stepped by the test: one exchange
// step at a time, the control system's answers each with a new sequence byte, the hello that makes the exchange
// ready, and the state record that reports its control unit in automatic.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/demo_node.h"
#include "drivers/vora/vora_cmd_exch.h"
#include "drivers/vora/vora_state.h"
#include "kernel/time/clock.h"

namespace kelvo::test {

using Bytes = std::vector<std::uint8_t>;

class VoraBench : public DemoNode {
protected:
    void SetUp() override {
        DemoNode::SetUp();
        state = std::make_unique<driver::VORAState>(*driver);
        state->init();
        state->publish();
        exchange = std::make_unique<driver::CVORACmdExch>(*driver);
        exchange->init();
        exchange->publish();
    }
    void TearDown() override {
        exchange.reset();
        state.reset();
        DemoNode::TearDown();
    }

    /// One exchange step 0.1 s after the last; the record it sent (empty for none).
    Bytes step() {
        os::delay(driver::CVORACmdExch::kPeriod);
        can->clear();
        exchange->code();
        const auto frames = sentOn(0x18AF);
        return frames.empty() ? Bytes{} : frames.back();
    }
    /// The control system's answer, with a new sequence byte each time.
    void answer(std::uint8_t b0, std::uint8_t b4, std::uint8_t counter, std::uint8_t b7) {
        exchange->receive({b0, 0, 0, 0, b4, ++sequence, counter, b7});
    }
    void answerHello() { answer(0x3F, 0, 0, 0xFF); }
    /// The hello answered: the exchange is ready for a request.
    void reachReady() {
        step();
        answerHello();
        step();
        ASSERT_EQ(exchange->mode(), driver::CVORACmdExch::kReady);
    }
    /// The control system reports that its control unit works in automatic.
    void reportAuto() { state->receive({0x08, 0x40, 0, 0, 0, 0, 0, 0}); }

    std::unique_ptr<driver::VORAState> state;
    std::unique_ptr<driver::CVORACmdExch> exchange;
    std::uint8_t sequence = 0;
};

}  // namespace kelvo::test
