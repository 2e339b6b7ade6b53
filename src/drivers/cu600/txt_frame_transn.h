#pragma once
/// Text frames of the cab display unit's own picture: a text of fixed size goes to the unit as 8-byte frames on one
/// TPDO (begin, highlight off, then data and highlight frames, end). Between the periodic full transmissions (every
/// 4.5 s, one timer for every transmitter) a masked text goes only from its first changed character or mark.
///
/// Threads: `transmit` and `resize` under the transmitter's mutex; callers hold their frame's mutex first.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "canopen/pdo/user_pdo.h"
#include "kernel/sync/mutex.h"

namespace canopen {
class ICanopen;
}

namespace driver {

class TxtFrameTransn {
public:
    virtual ~TxtFrameTransn() = default;
    /// Sends `size` characters of `text`; `mask` (size bytes, "*" marks a highlighted character) or null.
    virtual void transmit(const std::uint8_t* text, const std::uint8_t* mask) = 0;
    virtual void resize(unsigned size) = 0;
};

class Cu600TxtFrameTransn final : public TxtFrameTransn {
public:
    using Frame = std::array<std::uint8_t, 8>;
    static constexpr double kFullRefresh = 4.5;  ///< s between full transmissions, shared by all transmitters
    static constexpr int kRunLength = 7;
    static constexpr Frame kBegin{0xA9, 0x01};
    static constexpr Frame kEnd{0xA9, 0x00};
    static constexpr Frame kHighlightOn{0xA6, 0x01, 0x01};
    static constexpr Frame kHighlightOff{0xA6, 0x00};

    Cu600TxtFrameTransn(std::uint32_t pdoIndex, std::string name, canopen::ICanopen& link);

    /// Binds the TPDO and checks its size (8 bytes).
    void init();
    void transmit(const std::uint8_t* text, const std::uint8_t* mask) override;
    void resize(unsigned size) override;

    unsigned size() const { return _size; }

private:
    unsigned _firstChange(const std::uint8_t* text, const std::uint8_t* mask) const;
    std::vector<Frame> _buildFrames(unsigned start) const;

    unsigned _size = 0;
    std::vector<std::uint8_t> _sentText;
    std::vector<bool> _sentMask;
    canopen::CUserTpdo<Frame> _tpdo;
    mutable os::CMutex _lock{"Cu600TxtFrameTransn::mxSynchro"};
};

}  // namespace driver
