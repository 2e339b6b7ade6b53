#include "canopen/node/cano_sync.h"

#include <atomic>
#include <limits>

#include "canopen/node/cano_stack.h"
#include "canopen/node/parameter_read.h"
#include "kernel/error.h"
#include "kernel/process/process.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"

namespace canopen {

namespace {

constexpr std::uint32_t kSyncCobIdIndex = 0x1005;
constexpr std::uint32_t kCyclePeriodIndex = 0x1006;
constexpr double kMillisecond = 0.001;  // s

/// The time of the last SYNC of any node: the statistics of every node start anew after a pause of the whole system.
std::atomic<double> g_previousSync{0.0};

}  // namespace

class CCanoSync::Producer final : public DiscrProcess {
public:
    Producer(CCanoSync& sync, int priority, std::string name, double period)
        : DiscrProcess(priority, std::move(name), period, CCanoSync::kStackSize), _sync(sync) {}
    // The thread ends before this part of the object goes: it calls `code`.
    ~Producer() override { terminate(); }

private:
    void code() override {
        _sync._run.wait();
        CanObj frame;
        frame.canid = _sync._cobId;
        _sync._stack.send(frame, 0);
        _sync.onSync();
    }
    CCanoSync& _sync;
};

CCanoSync::CCanoSync(CCanoStack& stack) : _stack(stack), _lastTime(-std::numeric_limits<double>::infinity()) {}

CCanoSync::~CCanoSync() {
    _producer.reset();
}

void CCanoSync::construct() {
    const CObjectDictionary& dictionary = _stack.dictionary();
    _cobId = readParameter(dictionary, kSyncCobIdIndex, 0, dict::DataType::U32);
    if (_stack.config().syncMode != NodeConfig::kSyncProducer) return;
    const double period = readParameter(dictionary, kCyclePeriodIndex, 0, dict::DataType::U32) * kMillisecond;
    _producer.reset();
    try {
        _producer = std::make_unique<Producer>(*this, static_cast<std::int16_t>(_stack.priority()),
                                               _stack.name() + ":nmt:sync", period);
    } catch (const kernel::Error&) {
        throw kernel::Error("Error in CCanoSync::construct");  // a period of 0
    }
}

void CCanoSync::start() {
    if (!_producer) return;
    _run.set();
    _producer->start();
}

void CCanoSync::stop() {
    _run.reset();
}

void CCanoSync::end() {
    stop();
    if (_producer) _producer->terminate();
}

bool CCanoSync::onFrame(const CanObj& frame) {
    if (_stack.config().syncMode != NodeConfig::kSyncConsumer || frame.canid != _cobId) return false;
    onSync();
    return true;
}

void CCanoSync::onSync() {
    const double now = os::time();
    {
        os::Lock lock(_lock);
        _lastTime = now;
        if (_firstTime > 0.0) {
            if (now - g_previousSync.load() > kStatisticsGap) {
                _firstTime = now;
                _count = 0;
            }
        } else {
            _firstTime = now;
        }
        g_previousSync.store(now);
        ++_count;
    }
    _stack.onSync();
}

std::int32_t CCanoSync::rate() const {
    os::Lock lock(_lock);
    if (!(_firstTime > 0.0)) return _count;
    const double seconds = os::time() - _firstTime;
    if (!(seconds > 0.0)) return _count;  // no time has passed: a rate would divide by zero
    return static_cast<std::int32_t>(_count / seconds);
}

std::int32_t CCanoSync::count() const {
    os::Lock lock(_lock);
    return _count;
}

double CCanoSync::lastTime() const {
    os::Lock lock(_lock);
    return _lastTime;
}

}  // namespace canopen
