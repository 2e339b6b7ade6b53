#pragma once
/// A process data object of one node: what transmit and receive PDOs share. Its communication and mapping
/// parameters come from the node's dictionary (`CCanoPdo::InitOdPDO`), and where its mapped objects lie in its 8
/// data bytes is described by `PdoMapEntry`.
///
/// Threads: configured once, on the thread that constructs the stack, before the PDO is enabled; afterwards the
/// configuration is only read. The data bytes are guarded by the lock of the kind (cano_pdo.h).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "canopen/can/can_types.h"

namespace canopen {

class CCanoStack;

/// One mapped object and where it lies in the PDO's data bytes.
struct PdoMapEntry {
    std::uint32_t index = 0;
    std::uint32_t subIndex = 0;
    std::int32_t byteOffset = 0;  ///< the data byte in which the object starts
    std::int32_t bitOffset = 0;   ///< 0..7, the bit of that byte at which it starts (0 least significant)
    std::uint32_t aligned = 1;    ///< the object occupies whole bytes; 0 for a bit field
    std::uint32_t bitLength = 0;
    std::int32_t byteLength = 0;  ///< (bitLength + 7) / 8
    std::uint32_t spanBytes = 0;  ///< the data bytes the object touches

    /// Bytes exchanged with the dictionary object: a 3-byte mapping is one of a 32-bit object.
    std::int32_t exchangeSize() const { return byteLength == 3 ? 4 : byteLength; }
};

class CPdo {
public:
    static constexpr std::size_t kMaxSize = 8;
    static constexpr std::uint32_t kDefaultTransType = 254;

    CPdo(CCanoStack& owner, std::uint32_t commIndex) : _owner(owner), _commIndex(commIndex) {}
    virtual ~CPdo() = default;
    CPdo(const CPdo&) = delete;
    CPdo& operator=(const CPdo&) = delete;

    /// Registers the PDO with its table.
    virtual void enable() = 0;
    virtual void disable() = 0;
    /// The COB-ID entry's value: bit 31 invalid, bit 30 no remote requests, bit 29 extended (refused), the
    /// identifier. The last step of a configuration: a PDO that is now valid is enabled.
    virtual void setCobId(std::uint32_t value);
    virtual void setTransType(std::uint32_t transType);
    /// @param seconds  0 for none
    virtual void setInhibitTime(double seconds) { _inhibitTime = seconds; }
    /// @param seconds  0 for none
    virtual void setEventTimer(double seconds) { _eventTimer = seconds; }
    virtual void setMapping(std::vector<PdoMapEntry> mapping, std::int32_t size);
    /// The checks of the mapped objects against the dictionary, run when the PDOs start.
    virtual void checkMapping();

    CanId cobId() const { return _cobId; }
    bool isInvalid() const { return _invalid; }
    bool isRtrNotAllowed() const { return _rtrNotAllowed; }
    std::uint32_t transType() const { return _transType; }
    double inhibitTime() const { return _inhibitTime; }
    double eventTimer() const { return _eventTimer; }
    std::int32_t size() const { return _size; }
    std::uint32_t commIndex() const { return _commIndex; }
    std::uint32_t mapIndex() const { return _mapIndex; }
    const std::string& name() const { return _name; }
    const std::vector<PdoMapEntry>& mapping() const { return _mapping; }
    void setMapIndex(std::uint32_t index) { _mapIndex = index; }
    void setName(std::string name) { _name = std::move(name); }
    PdoInfo info() const { return {_name, _commIndex, _cobId, _transType, _inhibitTime, _eventTimer}; }

protected:
    CCanoStack& _owner;
    bool _invalid = true;
    bool _rtrNotAllowed = false;
    CanId _cobId;
    bool _extended = false;
    std::uint32_t _transType = kDefaultTransType;
    double _inhibitTime = 0.0;
    double _eventTimer = 0.0;
    std::int32_t _size = 0;
    std::array<std::uint8_t, kMaxSize> _data{};
    std::vector<PdoMapEntry> _mapping;
    std::uint32_t _commIndex;
    std::uint32_t _mapIndex = 0;
    std::string _name;
};

}  // namespace canopen
