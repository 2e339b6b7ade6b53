#include "canopen/adapters/vora_adapter.h"

#include <atomic>

#include "kernel/error.h"
#include "kernel/util/cp1251.h"

namespace canopen {

namespace {

std::atomic<VoraAdapter*> g_voraAdapter{nullptr};

}  // namespace

VoraAdapter::VoraAdapter(CCanSettings settings) : CWorkingCanAdapter(std::move(settings)) {
    VoraAdapter* none = nullptr;
    if (!g_voraAdapter.compare_exchange_strong(none, this)) throw kernel::Error("Cannot use two VORA adapters");
}

VoraAdapter::~VoraAdapter() {
    _link.reset();
    g_voraAdapter.store(nullptr);
}

void VoraAdapter::open() {
    if (_link != nullptr) return;
    _link = std::make_unique<TcpVoraLink>(settings().priority, kGatewayPort,
                                          [this](const vora::Record& record) { onRecord(record); });
}

bool VoraAdapter::send(const CanObj& frame, int /*flag*/) {
    _countSent(frame);
    return _link != nullptr && _link->sendRecord(vora::recordOf(frame));
}

void VoraAdapter::statusText(std::string& text, int /*level*/, bool /*reset*/) {
    text = "Не поддерживается\n"_cp;
}

void VoraAdapter::onRecord(const vora::Record& record) {
    if (const std::optional<CanObj> frame = vora::frameOf(record)) deliver(*frame);
}

}  // namespace canopen
