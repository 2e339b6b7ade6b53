#include "canopen/can/ican.h"

#include <cmath>
#include <fmt/format.h>

#include "canopen/adapters/can_tcp_driver.h"
#include "canopen/adapters/vora_adapter.h"
#include "kernel/error.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"

namespace canopen {

namespace {

constexpr std::string_view kLocalServer = "127.0.0.1";
constexpr std::string_view kTcpWithAddress = "TCP:";
constexpr std::string_view kRule = "--------------------";

}  // namespace

std::unique_ptr<ICan> ICan::create(CCanSettings settings) {
    const std::string type = settings.adapterType;
    if (type == "NO" || type.empty()) return std::make_unique<CDisabledCan>();
    if (type == "TCPVORA") return std::make_unique<VoraAdapter>(std::move(settings));
    if (type == "TCP") return std::make_unique<CanTcpDriver>(std::move(settings), std::string(kLocalServer));
    if (type.starts_with(kTcpWithAddress))
        return std::make_unique<CanTcpDriver>(std::move(settings), type.substr(kTcpWithAddress.size()));
    throw kernel::Error("Unknown CAN-adapter type");
}

void CCanAdapter::_countSent(const CanObj& frame) {
    _sent.fetch_add(1, std::memory_order_relaxed);
    if (frame.rtr) _remoteSent.fetch_add(1, std::memory_order_relaxed);
}

void CCanAdapter::trafficText(std::string& text, int /*level*/, bool reset) {
    if (reset) {
        _sent.store(0, std::memory_order_relaxed);
        _remoteSent.store(0, std::memory_order_relaxed);
        _received.store(0, std::memory_order_relaxed);
    }
    const auto seconds = static_cast<long>(std::floor(os::dayTime()));
    text = fmt::format("can trafic {:02d}:{:02d}:{:02d}\n", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    text += fmt::format("{}\n", kRule);
    text += fmt::format("{}{}\n", "Передано:"_cp, framesSent());
    text += fmt::format("{}{}\n", "  с RTR:"_cp, remoteRequestsSent());
    text += fmt::format("{}{}\n", "Принято:"_cp, framesReceived());
    text += fmt::format("{}\n", kRule);
}

void CWorkingCanAdapter::deliver(const CanObj& frame) {
    _countReceived();
    _consumers.notify([&](IDllConsumer& consumer) {
        const CanIdRange range = consumer.idRange();
        const bool all = range.lo.id == 0 && range.hi.id == 0;
        if (all || (range.lo.id <= frame.canid.id && frame.canid.id <= range.hi.id))
            consumer.dll_on_candata(frame, _settings);
    });
}

bool CDisabledCan::send(const CanObj& frame, int /*flag*/) {
    _countSent(frame);
    return true;
}

void CDisabledCan::statusText(std::string& text, int /*level*/, bool /*reset*/) {
    text = "CAN отключен\n"_cp;
}

}  // namespace canopen
