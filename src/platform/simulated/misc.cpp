// Sound, the console and the environment on simulated time. Sound is silent, but every file asked to play is
// recorded; the console's input is always empty, so a read waits out its limit; its output goes to the standard
// output.
#include "platform/misc.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/simulated/scheduler.h"
#include "platform/simulation.h"
#include "platform/thread.h"

namespace platform {

namespace {

struct SoundRecord {
    std::mutex lock;
    std::vector<std::string> played;
};

SoundRecord& soundRecord() {
    static SoundRecord record;
    return record;
}

}  // namespace

namespace sim {

std::vector<std::string> playedSounds() {
    SoundRecord& record = soundRecord();
    const std::lock_guard lock(record.lock);
    return record.played;
}

}  // namespace sim

namespace sound {

void play(std::string_view path) {
    SoundRecord& record = soundRecord();
    const std::lock_guard lock(record.lock);
    record.played.emplace_back(path);
}

void stop() {}

}  // namespace sound

namespace console {

bool enterRaw() {
    return true;
}

void restore() {}

std::optional<unsigned char> readByte(std::int64_t timeoutMs) {
    Scheduler& s = Scheduler::instance();
    ThreadState& self = s.current();
    s.checkpoint(self);
    if (s.block(self, {"console read", nullptr, Deadline::afterMs(timeoutMs), true}) == WakeReason::Cancelled)
        throw Cancelled{};
    s.checkpoint(self);
    return std::nullopt;
}

void write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace console

}  // namespace platform
