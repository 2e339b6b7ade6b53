/*
 * Packs and unpacks list records and delivers events to the registered listeners. An event runs
 * through the listeners in the raiser's thread, so a slow listener delays the raiser. The free
 * functions reach the same single server.
 */
#include "groundlink/modem/sim_event_server.h"

#include <algorithm>
#include <exception>

#include "kernel/logs/log_stream.h"
#include "platform/thread.h"

namespace groundlink {

SimListRecord SimListRecord::fromPayload(const Payload& bytes) {
    SimListRecord record;
    record.number = bytes[0];
    // Copies bytes 1 to 7, which exactly fill the 7-byte `data`.
    std::copy(bytes.begin() + 1, bytes.end(), record.data.begin());
    return record;
}

Payload SimListRecord::toPayload() const {
    Payload bytes{};
    bytes[0] = number;
    std::copy(data.begin(), data.end(), bytes.begin() + 1);
    return bytes;
}

// The local static is built on the first call, once even when threads race for it.
CSimEventServer* CSimEventServer::instance() {
    static CSimEventServer server;
    return &server;
}

void CSimEventServer::addListener(ISimEventListener* listener) {
    _listeners.add(listener);
}

void CSimEventServer::removeListener(ISimEventListener* listener) {
    _listeners.remove(listener);
}

void CSimEventServer::_informListeners(int event) {
    constexpr const char* kCatch = "!! Exception: CSimEventServer::_informListeners catch: ";
    // A thrown string literal is no std::exception, so it needs its own handler to get its text
    // into the log.
    try {
        _listeners.notify([event](ISimEventListener& listener) { listener.onSimEvent(event); });
    } catch (const char* text) {
        logs::get(logs::Sim) << kCatch << text << std::endl;
    } catch (const std::exception& e) {
        platform::rethrowIfCancelled();
        logs::get(logs::Sim) << kCatch << e.what() << std::endl;
    } catch (...) {
        // Lets a thread cancellation travel on instead of being logged and swallowed as a
        // listener's error.
        platform::rethrowIfCancelled();
        logs::get(logs::Sim) << kCatch << "unknown" << std::endl;
    }
}

// The event server as the lower subsystems reach it.
void informListeners(int event) {
    CSimEventServer::instance()->_informListeners(event);
}
void addListener(ISimEventListener* listener) {
    CSimEventServer::instance()->addListener(listener);
}
void removeListener(ISimEventListener* listener) {
    CSimEventServer::instance()->removeListener(listener);
}

}  // namespace groundlink
