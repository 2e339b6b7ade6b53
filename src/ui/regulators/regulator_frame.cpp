#include "ui/regulators/regulator_frame.h"

#include "drivers/vora/vora_cmd_exch.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "ui/core/screen.h"

namespace ui::regulators {

std::string glyph(int digit) {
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

ZeroThenClose::ZeroThenClose(std::function<int(driver::CVORACmdExch&)> sendZero) : _sendZero(std::move(sendZero)) {}

void ZeroThenClose::begin() {
    driver::CVORACmdExch* exchange = driver::CVORACmdExch::instance();
    if (exchange == nullptr) return;
    _phase = Phase::Zero;
    _since = os::time();
    _tryZero(*exchange);
}

void ZeroThenClose::poll() {
    driver::CVORACmdExch* exchange = driver::CVORACmdExch::instance();
    if (_phase == Phase::Idle || exchange == nullptr) return;
    if (_phase == Phase::Zero) {
        _tryZero(*exchange);
        return;
    }
    // The counter moves when the exchange puts the staged zero on the wire.
    if (exchange->getTxInfo().second != _counter || os::timeSince(_since) >= kGiveUp) _close(*exchange);
}

void ZeroThenClose::_tryZero(driver::CVORACmdExch& exchange) {
    if (_sendZero(exchange) == driver::CVORACmdExch::kOk) {
        _phase = Phase::Sent;
        _counter = exchange.getTxInfo().second;
        return;
    }
    if (os::timeSince(_since) >= kGiveUp) _close(exchange);
}

void ZeroThenClose::_close(driver::CVORACmdExch& exchange) {
    exchange.stopRequest();
    _phase = Phase::Idle;
}

}  // namespace ui::regulators
