#pragma once
/// The macro-command transmitter: pneumatic-brake and BDU-key commands reach the locomotive's equipment as 8-byte
/// records on "TMacroCmd". Every command is queued as two records that differ only in the strobe byte (0, then 1),
/// so the equipment sees a rising strobe; the process sends one record every 0.1 s, a command thus takes 0.2 s.
///
/// The queue holds 20 records. When a command does not fit, the oldest command whose records are both still waiting
/// is dropped whole (and logged): the newest command always goes out and the pairs stay together.
///
/// Threads: `send` and `sendDirect` from the brake controller's and the CAN receive thread; the step on its own.
/// `_lock` serialises all of them; the TPDO is written inside it.
#include <array>
#include <cstdint>

#include "canopen/pdo/user_pdo.h"
#include "drivers/layer/cycle_buffer.h"
#include "drivers/layer/module_registry.h"
#include "facades/drivers.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"

namespace driver {

class cmdTransmitter final : public LayerPart, public ModuleDescriptorBase, public DiscrProcess {
public:
    using Record = std::array<std::uint8_t, 8>;
    static constexpr int kQueueRecords = 20;
    static constexpr double kPeriod = 0.1;  ///< s between two records

    /// The results of `send`.
    static constexpr int kQueued = 0;
    static constexpr int kNoSection = 1;
    static constexpr int kNotReady = 3;

    explicit cmdTransmitter(canopen::ICanopen& link);
    ~cmdTransmitter() override;

    void init() override { _tpdo.init(); }
    void addModules(ModuleRegistry& registry) override { registry.add(this); }
    void publish() override { setInstance(this); }
    void run() override { start(); }
    void stop() override;

    static cmdTransmitter* instance();
    static void setInstance(cmdTransmitter* transmitter);

    /// Queues a command of the section in use, or hands it to the train emulator while that runs. Value B becomes 1
    /// for a brake command of code 5 while the largest field current is below 25 A and the largest armature current
    /// below 150 A. Value C is not part of the record. @param forced  also before the driver layer is ready
    /// @return `kQueued`, `kNoSection` (nothing queued) or `kNotReady`
    int send(std::uint8_t kind, std::uint8_t code, std::uint16_t a, std::uint16_t b, std::uint8_t c, bool forced);
    /// Queues a command as it stands. @return `kQueued` or `kNoSection`
    int sendDirect(std::uint8_t kind, std::uint8_t code, std::uint16_t a, std::uint16_t b, std::uint8_t c);

    /// The records waiting.
    int waiting();
    /// Sends the oldest waiting record; the process calls it every 0.1 s.
    void step();

protected:
    void code() override { step(); }
    std::string moduleName() override { return "cmdTransmitter"; }
    std::string modulePrint(const std::string&) override { return {}; }

private:
    /// Under `_lock`.
    int _queue(std::uint8_t kind, std::uint8_t code, std::uint16_t a, std::uint16_t b);
    /// Under `_lock`: makes room for one more command.
    void _dropOldestCommand();

    os::CMutex _lock{"cmdTransmitter::mxSynchro"};
    CycleBuffer<Record, kQueueRecords> _records;
    canopen::CUserTpdo<Record> _tpdo;
};

}  // namespace driver
