#pragma once
/// Two companions of the KLUB-U input unit.
///
/// `CKLUBRetran` passes each coordinate message MM_ALT_LONG of the KLUB-U, unchanged, to the system's main link as
/// "KLUBRetransAltLong". The KLUB-U link's receive thread hands the bytes over; the retransmitter's own thread
/// ("KlubRetrans") sends them. `_lock` ("CKLUBRetran::m_mxSync") guards the buffer, which always holds the latest
/// message; the event tells of new data and is reset before the copy, so a message that comes during a send goes
/// out next.
///
/// `KlubParams` asks the KLUB-U every 20 s, in turn, for the driver's table number (data id 2) and the train number
/// (3), and keeps the valid answers as the system's numbers. Its own thread queries; the answers come through its
/// subscription on the KLUB-U link's receive thread.
#include <array>
#include <cstdint>

#include "canopen/pdo/user_pdo.h"
#include "drivers/klub/klub_in.h"
#include "drivers/layer/module_registry.h"
#include "facades/drivers.h"
#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"

namespace driver {

class CKLUBRetran final : public LayerPart, public ModuleDescriptorBase, public LoopProcess {
public:
    using Half = std::array<std::uint8_t, 4>;

    explicit CKLUBRetran(canopen::ICanopen& mainLink);
    ~CKLUBRetran() override;

    void init() override;
    void publish() override { setInstance(this); }
    void enable() override { start(); }
    void stop() override;

    static CKLUBRetran* instance();
    static void setInstance(CKLUBRetran* retransmitter);

    /// The two halves of one MM_ALT_LONG, in their order on the wire.
    void retransmit(const Half& first, const Half& last);

protected:
    std::string moduleName() override { return "CKLUBRetrans_2zi4d"; }
    std::string modulePrint(const std::string&) override { return {}; }
    void code() override;

private:
    os::CEvent _newData{false};
    os::CMutex _lock{"CKLUBRetran::m_mxSync"};
    /// An MM_ALT_LONG whose coordinates are not valid, until the first one comes.
    std::array<std::uint8_t, 8> _buffer{0, 0, 0, 0, 0, 0, 0, 0x80};
    canopen::CUserTpdo<std::array<std::uint8_t, 8>> _tpdo;
};

class KlubParams final : public DiscrProcess, public IKlubDataListener {
public:
    static constexpr double kPeriod = 20.0;  ///< s
    static constexpr std::uint32_t kTableNumberId = 2;
    static constexpr std::uint32_t kTrainNumberId = 3;

    explicit KlubParams(KLUBuIn& unit);
    ~KlubParams() override;

    static KlubParams* instance();
    static void setInstance(KlubParams* reader);

    void subscribe();
    void onKlubData(const KlubDataEvent& event) override { takeValue(event.dataId, event.value); }
    /// Keeps a valid table or train number and marks it as the KLUB-U's; an invalid one only clears the mark.
    void takeValue(std::uint32_t dataId, std::uint32_t value);

protected:
    void code() override;

private:
    static constexpr std::int32_t kDataIds[] = {kTableNumberId, kTrainNumberId, -1};

    KLUBuIn& _unit;
    std::size_t _position = 0;
};

}  // namespace driver
