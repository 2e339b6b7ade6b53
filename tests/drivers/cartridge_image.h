#pragma once
// The registration unit (the rig's node 1) with a program image on its cartridge: the image lies in the cartridge
// memory as the unit keeps it, 29 bytes in bytes 1-29 of each 32-byte record, and the unit serves that memory by
// sectors (0x4082:1 selects one, 0x4082:2 gives its 1024 bytes) beside its mode and description objects (0x4080,
// 0x4081). Frames are read and built here, not with the system's code.
#include <cstdint>
#include <map>
#include <vector>

#include "rig/sdo_peer.h"

namespace driver::test {

inline rig::Bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

class CartridgeImage {
public:
    static constexpr std::uint32_t kSector = 1024;  // bytes
    static constexpr std::uint32_t kVersion = 7;    // of the stored image

    explicit CartridgeImage(rig::SdoServerNode& unit) : _unit(unit) {}

    /// Puts the unit in read mode on request and makes it answer sector reads from `memory`; call once the unit is on
    /// the bus.
    void serve() {
        _unit.set(0x4080, 2, {1});
        _unit.set(0x4081, 3, le32(kVersion));
        _unit.script([this](const rig::BusFrame& request) -> std::optional<std::vector<rig::BusFrame>> {
            const rig::Bytes& d = request.data;
            if (d.size() == 8 && d[1] == 0x82 && d[2] == 0x40 && d[3] == 2) {
                const rig::Bytes a = _unit.value(0x4082, 1);
                const std::uint32_t sector = a.size() == 4 ? a[0] | a[1] << 8 | a[2] << 16 | a[3] << 24 : 0;
                rig::Bytes bytes(kSector, 0xEE);
                for (std::uint32_t i = 0; i < kSector; ++i)
                    if (const auto at = memory.find(sector + i); at != memory.end()) bytes[i] = at->second;
                if (shortSectors) bytes.resize(100);
                _unit.set(0x4082, 2, bytes);
            }
            if (silentSectors && d.size() == 8 && d[1] == 0x82 && d[2] == 0x40 && d[3] == 1)
                return std::vector<rig::BusFrame>{};
            return std::nullopt;
        });
    }

    /// Stores the image at `address` and describes it; bytes 0, 30 and 31 of each record are noise.
    void store(std::uint32_t address, const rig::Bytes& image) {
        _unit.set(0x4081, 1, le32(address));
        _unit.set(0x4081, 2, le32(static_cast<std::uint32_t>(image.size())));
        for (std::size_t k = 0; k * 29 < image.size(); ++k) {
            const std::uint32_t record = address + static_cast<std::uint32_t>(k * 32);
            memory[record] = 0xA5;
            for (std::size_t j = 0; j < 29; ++j)
                memory[record + 1 + j] = k * 29 + j < image.size() ? image[k * 29 + j] : 0x5A;
            memory[record + 30] = 0xC3;
            memory[record + 31] = 0x3C;
        }
    }

    /// The data of every expedited download the unit heard to an object.
    std::vector<rig::Bytes> downloadsTo(std::uint16_t index, std::uint8_t subIndex) const {
        std::vector<rig::Bytes> found;
        for (const auto& heard : _unit.heard()) {
            const rig::Bytes& d = heard.frame.data;
            if (d.size() == 8 && (d[0] & 0xE3) == 0x23 && d[1] == (index & 0xFF) && d[2] == index >> 8 &&
                d[3] == subIndex)
                found.emplace_back(d.begin() + 4, d.end());
        }
        return found;
    }

    std::map<std::uint32_t, std::uint8_t> memory;
    bool shortSectors = false;   ///< sectors come 100 bytes long
    bool silentSectors = false;  ///< sector selections go unanswered

private:
    rig::SdoServerNode& _unit;
};

}  // namespace driver::test
