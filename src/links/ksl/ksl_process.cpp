/*
 * Holds the settings and the two message queues behind the KSL interface in one process object.
 * Callers store the settings through init, put messages in with queueForSend and wait for received
 * ones in takeReceived. These calls run in the callers' threads, while the process's own step only
 * sleeps.
 */
#include "links/ksl/ksl_process.h"

#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "platform/thread.h"

// The object is built at the first call, and the language makes that safe when several threads
// arrive together.
CKslProcess& CKslProcess::instance() {
    static CKslProcess processor;
    return processor;
}

CKslProcess::CKslProcess() : LoopProcess(0, "KslProcess", 245760, 13) {}

ksl::Result CKslProcess::init(const ksl::Settings& settings) {
    // The event stays down while the settings are replaced and rises only after they are stored
    // and logged.
    _initialized.reset();
    Setup setup;
    setup.initialised = true;
    setup.master = settings.master != 0;
    // The casts keep only the low bits: 16 for the network and 8 for the others, so a node of 300
    // would be stored as 44.
    setup.network = static_cast<std::uint16_t>(settings.network);
    setup.node = static_cast<std::uint8_t>(settings.node);
    setup.nodesCount = static_cast<std::uint8_t>(settings.nodesCount);
    setup.frequency = static_cast<std::uint8_t>(settings.frequency);
    {
        // The whole set is assigned under the lock, so setup() returns either the old settings or
        // the new ones, not a mixture.
        os::Lock lock(_lock);
        _setup = setup;
    }
    auto& log = logs::get(logs::Ksl);
    log << logs::Info << "*************************************" << std::endl;
    log << logs::Info << "* KSL PROCESSOR INIT:" << std::endl;
    // An 8-bit value would print as a character, hence the conversion to unsigned.
    log << logs::Info << "* [KSL}: frequency=" << unsigned(setup.frequency) << std::endl;
    log << logs::Info << "* [KSL}: netadr=" << setup.network << std::endl;
    log << logs::Info << "* [KSL}: adr=" << unsigned(setup.node) << std::endl;
    log << logs::Info << "* [KSL}: master=" << (setup.master ? "true" : "false") << std::endl;
    log << logs::Info << "* [KSL}: nodesCount=" << unsigned(setup.nodesCount) << std::endl;
    _initialized.set();
    _sendFinished.reset();
    return ksl::Result::Okey;
}

CKslProcess::Setup CKslProcess::setup() const {
    os::Lock lock(_lock);
    return _setup;
}

ksl::Result CKslProcess::queueForSend(std::uint32_t destination, const std::uint8_t* data, std::uint32_t length,
                                      std::uint32_t kind, std::uint16_t tag) {
    // The source address comes from the interface's settings, not from the copy that init stored.
    const ksl::Settings own = ksl::getSettings();
    ksl::Message message{
        .source = ksl::nodeAddress(static_cast<std::uint16_t>(own.network), static_cast<std::uint8_t>(own.node)),
        .destination = destination,
        .data = std::vector<std::uint8_t>(data, data + length),
        .kind = kind,
        .tag = tag};
    // One message waits at most: a newer one replaces it.
    if (!_output.isEmpty()) _output.clear();
    // Another caller can fill the single place between the clearing above and this call, and the
    // message is then refused.
    if (_output.tryPut(message)) return ksl::Result::Okey;
    _sendFinished.reset();
    return ksl::Result::OutputQueueFull;
}

bool CKslProcess::takeReceived(ksl::Message& message, double seconds) {
    return _input.getFor(message, seconds);
}

void CKslProcess::clearQueues() {
    _output.clear();
    _input.clear();
}

void CKslProcess::code() {
    constexpr double kStep = 2.0, kAfterFailure = 1.0;  // s
    try {
        os::delay(kStep);
    } catch (...) {
        // Must come first in the handler: catch (...) also stops the unwinding of a cancelled
        // thread, which has to continue instead of being logged as a failure.
        platform::rethrowIfCancelled();
        logs::get(logs::Ksl) << logs::Info << "[ksl.process] Unhandled exception in iteration" << std::endl;
        os::delay(kAfterFailure);
    }
}
