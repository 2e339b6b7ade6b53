#pragma once
/// The journal's message slots, their queue and the process that writes them to the file.
///
/// `jou::write` takes a free slot of the pool under `_poolLock`, fills it and puts its index into the ring, which has
/// a lock of its own; the writer's thread takes up to 50 indices at a time, formats and frees each slot, then writes.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "kernel/logs/lost_lines.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace jou {

/// One message slot.
struct Packet {
    static constexpr std::size_t kTextSize = 100;  ///< with the terminating zero
    static constexpr std::uint32_t kInUse = 128;

    platform::LocalTime stamp{};
    std::uint32_t flags = 0;  ///< kInUse or-ed with the format code
    std::array<char, kTextSize> text{};
};

/// A bounded first-in-first-out queue of slot indices. Putting into a full ring drops the oldest index (returned to
/// the caller, which frees its slot) and counts an overflow.
class Ring {
public:
    static constexpr std::size_t kCapacity = 400;

    /// @return the dropped index when the ring was full
    std::optional<std::uint16_t> put(std::uint16_t index);
    /// Takes up to `max` indices into `out`. @return how many
    std::size_t take(std::uint16_t* out, std::size_t max);
    std::size_t highest() const;
    std::uint32_t overflows() const;

private:
    mutable os::CMutex _lock{"jou::Ring"};
    std::array<std::uint16_t, kCapacity> _items{};
    std::size_t _read = 0;
    std::size_t _count = 0;
    std::size_t _highest = 0;
    std::uint32_t _overflows = 0;
};

class JouWriter : public LoopProcess {
public:
    static constexpr std::size_t kPoolSize = 400;
    static constexpr std::size_t kBatch = 50;
    static constexpr std::uint64_t kRotateSize = 5242880;  // bytes: 5 MiB
    static constexpr std::int64_t kReserve = 500000;       // bytes kept free of the budget
    static constexpr int kRenameAttempts = 3;
    static constexpr int kStatisticsSteps = 300;

    /// Starts its thread at once. @param startSize  bytes already counted for the journal
    explicit JouWriter(std::uint32_t startSize);

    /// Queues a message (see jou::write).
    bool accept(std::string_view text, std::uint32_t format);
    void requestDelete() { _deleteRequest = true; }
    void requestRename() { _renameRequest.store(1); }
    std::uint32_t size() const { return _size.load(); }

protected:
    void code() override;

private:
    void _handleRequests();
    void _writeBatch(const std::uint16_t* indices, std::size_t count);
    void _writeStatistics();
    void _writeLine(std::string_view line);
    bool _openFile();
    void _free(std::uint16_t index);

    os::CMutex _poolLock{"jou::Pool"};
    std::array<Packet, kPoolSize> _pool{};
    int _inUse = 0;         ///< guarded by _poolLock
    int _highestInUse = 0;  ///< guarded by _poolLock
    Ring _ring;

    std::atomic<bool> _deleteRequest{false};
    std::atomic<int> _renameRequest{0};  ///< 0 none, else 1 + failed attempts
    std::atomic<std::uint32_t> _refused{0};
    std::atomic<std::uint32_t> _accepted{0};
    std::atomic<std::uint32_t> _cut{0};
    std::atomic<std::uint32_t> _size;
    std::uint32_t _acceptedAtStatistics = 0;  ///< writer thread only
    int _steps = 0;                           ///< writer thread only
    platform::fs::File _file;                 ///< writer thread only
    logs::LostLines _lost{"\r\n"};            ///< writer thread only
    /// The stamp of the message written last, or the writer's start: the time the journal has reached in its own
    /// order. Writer thread only, after construction.
    platform::LocalTime _reached;
};

}  // namespace jou
