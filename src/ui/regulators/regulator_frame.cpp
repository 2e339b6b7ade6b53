/*
 * Formats short marks for the regulator screens, takes a snapshot of the command exchange, and
 * ends a command request in stages. The formatting functions depend only on their arguments, while
 * the rest look up the exchange at each use and accept that there is none. `ZeroThenClose` goes
 * from Idle to Zero to Sent and back to Idle. Its state is shared between the screen's object and
 * a step function registered with the user-interface task, so either may go first.
 */
#include "ui/regulators/regulator_frame.h"

#include "drivers/vora/vora_cmd_exch.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "ui/core/screen.h"
#include "ui/core/ui_process.h"

namespace ui::regulators {

std::string glyph(int digit) {
    // Relies on the digit glyphs having consecutive codes: digit 3 is the base code plus 3. The
    // range is not checked, so callers pass 0 to 9.
    return std::string(1, static_cast<char>(kDigitGlyph0 + digit));
}

std::string exchangeStateText(int state) {
    static constexpr std::string_view kNames[] = {"Sn", "Rd", "SA", "Wk", "Ud"};
    if (state < 0 || state > 4) return "??";
    return std::string(kNames[state]);
}

std::string schemeMark(std::string_view prefix, int scheme) {
    std::string mark(prefix);
    switch (scheme) {
        case 3:
            mark += "Р"_cp;
            break;
        case 2:
            mark += "T";
            break;
        case 0:
            mark += "U";
            break;
        case 1:
            mark += "O";
            break;
        // An unknown scheme adds no letter: prefix "Cr:" gives "Cr:T " for 2 and "Cr: " for 7.
        default:
            break;
    }
    return mark + " ";
}

std::string buAutoMark(bool automatic) {
    return automatic ? "BU:A " : "BU:!a ";
}

std::string fieldLimitMark(bool limited) {
    return limited ? "If:L " : "If:!l ";
}

ExchangeView exchangeView() {
    ExchangeView view;
    driver::CVORACmdExch* exchange = driver::CVORACmdExch::instance();
    if (exchange == nullptr) return view;
    view.state = exchange->getExchangeState();
    view.lastError = exchange->getLastExchError();
    view.curError = exchange->getCurExchError();
    view.result = exchange->getCmdState();
    const auto [code, id] = exchange->getTxInfo();
    view.commandCode = code;
    view.commandId = id;
    view.answer0 = exchange->getAnswerData()[0];
    return view;
}

struct ZeroThenClose::Closing {
    // Zero means the command is still to be accepted, Sent that it was accepted and its sending is
    // awaited.
    enum class Phase { Idle, Zero, Sent };

    std::function<int(driver::CVORACmdExch&)> sendZero;
    Phase phase = Phase::Idle;
    double since = 0.0;
    std::uint8_t counter = 0;  ///< the exchange's command counter when the zero was staged
    bool kept = false;         ///< the user-interface task steps it

    /// @return done: the request is closed, or there is no exchange to close it with
    bool step() {
        driver::CVORACmdExch* exchange = driver::CVORACmdExch::instance();
        if (exchange == nullptr) phase = Phase::Idle;
        if (phase == Phase::Zero) {
            tryZero(*exchange);
        } else if (phase == Phase::Sent) {
            // The counter moves when the exchange puts the staged zero on the wire.
            if (exchange->getTxInfo().second != counter || os::timeSince(since) >= kGiveUp) close(*exchange);
        }
        return phase == Phase::Idle;
    }

    void tryZero(driver::CVORACmdExch& exchange) {
        // A refusal leaves the phase at Zero, so the next step tries again until the time is up.
        if (sendZero(exchange) == driver::CVORACmdExch::kOk) {
            phase = Phase::Sent;
            counter = exchange.getTxInfo().second;
            return;
        }
        if (os::timeSince(since) >= kGiveUp) close(exchange);
    }

    void close(driver::CVORACmdExch& exchange) {
        exchange.stopRequest();
        phase = Phase::Idle;
    }
};

ZeroThenClose::ZeroThenClose(std::function<int(driver::CVORACmdExch&)> sendZero)
    : _closing(std::make_shared<Closing>()) {
    _closing->sendZero = std::move(sendZero);
}

void ZeroThenClose::begin() {
    driver::CVORACmdExch* exchange = driver::CVORACmdExch::instance();
    if (exchange == nullptr) return;
    // A second `begin` during a pending close starts over with a fresh time limit.
    _closing->phase = Closing::Phase::Zero;
    _closing->since = os::time();
    _closing->tryZero(*exchange);
    const auto task = UIProcess::running();
    // No step function is registered when one is already running, when the first attempt has ended
    // the sequence, or when there is no task to run it.
    if (_closing->kept || _closing->phase == Closing::Phase::Idle || !task) return;
    // On the task's own pace, not the screen's paints: the driver may leave the screen at once.
    _closing->kept = true;
    // The captured pointer keeps the state alive after the screen is gone. Returning true asks for
    // another step; once done, `kept` is false again and a later `begin` can register anew.
    task->ui().keepStepping([closing = _closing] {
        closing->kept = !closing->step();
        return !closing->kept;
    });
}

void ZeroThenClose::cancel() {
    // The request itself stays open. A registered step finds Idle at its next call and ends.
    _closing->phase = Closing::Phase::Idle;
}

}  // namespace ui::regulators
