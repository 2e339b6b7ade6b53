#pragma once
/// The program image on the trip cartridge: where its bytes lie in the cartridge memory, and what the loader is told
/// while it is read. The image starts at byte ProgAddr and is stored 29 bytes to a 32-byte record (bytes 1-29 of
/// each); the memory is read in sectors of 1024 bytes, which are one byte stream, so a record may straddle two.
#include <cstdint>
#include <optional>

namespace driver {

/// Told by the image read as it goes; asked between sectors whether to stop. Called on the loading thread.
class ICartridgeLoadProgress {
public:
    virtual ~ICartridgeLoadProgress() = default;
    /// @param done   bytes of the image written so far
    /// @param total  bytes of the image
    virtual void progress(std::uint32_t done, std::uint32_t total) = 0;
    /// The load is to end (its screen goes): it ends as a failure.
    virtual bool isStopRequested() const { return false; }
};

/// The sectors that hold an image.
struct ProgramImageLayout {
    static constexpr std::uint64_t kSectorSize = 1024;
    static constexpr std::uint64_t kRecordSize = 32;
    static constexpr std::uint64_t kPayloadSize = 29;        ///< image bytes per record
    static constexpr std::uint64_t kPayloadBegin = 1;        ///< the first image byte of a record
    static constexpr std::uint64_t kMemoryEnd = 1ULL << 32;  ///< the unit addresses its memory in 32 bits

    std::uint64_t address = 0;  ///< ProgAddr
    std::uint64_t size = 0;     ///< ProgSize, bytes of the image
    std::uint64_t end = 0;      ///< one past the last record
    std::uint64_t firstSector = 0;
    std::uint64_t sectors = 0;

    /// @return nothing when the records would pass the end of the unit's memory
    static std::optional<ProgramImageLayout> of(std::uint32_t address, std::uint32_t size);
    std::uint64_t sectorAddress(std::uint64_t i) const { return firstSector + i * kSectorSize; }
    /// The bytes the unit must give of sector i: up to the last record.
    std::uint64_t bytesNeeded(std::uint64_t i) const;
};

}  // namespace driver
