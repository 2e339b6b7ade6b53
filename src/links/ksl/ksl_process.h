#pragma once
/// The KSL processor: the task behind the KSL interface, with its copy of the settings and the queues of outgoing
/// (one message) and received (three) messages. Its step only waits: the frame layer of the modem's line is not
/// driven, so nothing moves between the queues and the line.
///
/// The queues lock themselves; `init` runs in the caller's thread and `_lock` guards the settings it stores.
#include <cstdint>
#include <vector>

#include "kernel/process/process.h"
#include "kernel/sync/bounded_queue.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "links/ksl/ksl.h"

class CKslProcess final : public LoopProcess {
public:
    static CKslProcess& instance();

    /// The processor's settings as `init` stores them.
    struct Setup {
        bool initialised = false;
        bool master = false;
        std::uint16_t network = 0;
        std::uint8_t node = 0;
        std::uint8_t nodesCount = 0;
        std::uint8_t frequency = 0;
    };

    /// Stores the settings (the two extra values are not used) and logs them; the initialisation is then pending.
    ksl::Result init(const ksl::Settings& settings);
    Setup setup() const;
    /// Queues a copy of the message from the own node, dropping an older unsent one.
    ksl::Result queueForSend(std::uint32_t destination, const std::uint8_t* data, std::uint32_t length,
                             std::uint32_t kind, std::uint16_t tag);
    /// The oldest received message, waiting at most `seconds` (negative: without limit).
    bool takeReceived(ksl::Message& message, double seconds);
    void clearQueues();
    /// The last queued message was delivered ("evKslSf").
    bool isSendFinished() { return _sendFinished.test(); }
    std::uint32_t inputQueueSize() const { return _input.size(); }
    std::uint32_t outputQueueSize() const { return _output.size(); }

protected:
    void code() override;

private:
    CKslProcess();

    os::CEvent _initialized{false, "Ksl:evInitialized"};
    os::CEvent _sendFinished{false, "evKslSf"};
    mutable os::CMutex _lock{"KslSetup"};
    Setup _setup;  // guarded by _lock
    CBoundedQueue<ksl::Message> _output{1};
    CBoundedQueue<ksl::Message> _input{3};
};
