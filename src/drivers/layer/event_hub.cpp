#include "drivers/layer/event_hub.h"

#include "facades/condevs.h"
#include "facades/drivers.h"
#include "kernel/util/listener_list.h"

namespace driver {
namespace {

util::ListenerList<IDriverListener>& listeners() {
    static util::ListenerList<IDriverListener> list;
    return list;
}

template <class Call>
void broadcast(Call&& call) {
    if (TrainEmu::isActive()) return;  // the emulated locomotive raises no driver events
    listeners().notify(call);
}

}  // namespace

void registerListener(IDriverListener* listener) {
    listeners().add(listener);
}

void removeListener(IDriverListener* listener) {
    listeners().remove(listener);
}

void raiseCriticalError(std::int32_t code, const std::string& text) {
    broadcast([&](IDriverListener& listener) { listener.evDriverCriticalError(code, text); });
}

void notifySection(int section) {
    const std::string value = section > 0 ? std::to_string(section) : "undef";
    broadcast([&](IDriverListener& listener) { listener.evDriverEvent("section", value); });
}

void notifyOffCause(std::int32_t cause) {
    broadcast([&](IDriverListener& listener) { listener.evDriverOffCause(cause); });
}

void onRelayState(bool closed) {
    if (TrainEmu::isActive()) return;
    condevs::notifyConnectListeners(closed);
    if (!closed) raiseCriticalError(DriverEvent::RelayGroupOpened, {});
}

}  // namespace driver
