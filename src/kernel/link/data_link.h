#pragma once
/// A stop-and-wait block protocol over a byte device, the same at both ends of a line. The sender sends a frame of a
/// fixed size and waits for the receiver's acknowledgement:
///
///     frame  0xFF | crc (4) | length (2) | block number (2) | payload, filled with 0xAA to the block size
///     answer 0x00 | 0xFFFF accepted, 0x0000 rejected
///
/// Numbers are little-endian. The CRC is the whole 32-bit register of `util::crc16Block` over the payload (its length
/// counted in 8 bits, alike at both ends, so a payload of 256 bytes is checked over none of its bytes) continued by
/// `util::crc16Step` over the length's high and low byte and the block number's high and low byte.
///
/// Port errors never leave the link: they become result codes and statistics. One thread uses a link at a time.
#include <array>
#include <cstdint>
#include <vector>

#include "kernel/serial/com_device.h"

class CDataLink {
public:
    /// Result codes of the block operations.
    enum Result : int { Done = 0, Failed = 1, Silent = 2 };
    static constexpr std::int32_t kDefaultBlockSize = 1024;  // bytes
    static constexpr std::uint8_t kFrameMarker = 0xFF;
    static constexpr std::uint8_t kAnswerMarker = 0x00;
    static constexpr std::uint8_t kFill = 0xAA;
    static constexpr int kHeaderSize = 8;
    /// Waits for a marker give up at the fifth read time-out; a read waits this long for each byte.
    static constexpr int kSilentTimeouts = 5;
    static constexpr double kByteTimeout = 1.0;  // s, for devices that take the argument
    /// Block sizes beyond the 16-bit length field are cut to it.
    static constexpr std::int32_t kMaxBlockSize = 0xFFFF;

    CDataLink();
    CDataLink(os::IComDevice* device, std::int32_t blockSize);
    virtual ~CDataLink() = default;

    /// Sends one frame and waits for its answer. A length above the block size throws kernel::Error
    /// "CDataLink::SendBlock  length > m_BlockSize".
    int SendBlock(const void* payload, std::int32_t length, std::uint16_t blockNumber);
    /// Receives one frame and answers it; `wanted` bytes of its payload go to the destination, and the header's
    /// length and block number to the two results. A frame whose length exceeds the block size is a bad frame.
    /// `wanted` above the block size throws kernel::Error "CDataLink::ReceiveBlock Requested length > BlockSize".
    int ReceiveBlock(void* destination, std::int32_t wanted, std::int32_t& length, std::int32_t& blockNumber);

    std::int32_t blockSize() const { return m_BlockSize; }
    /// Failed blocks per good block; 0 while there is no good block.
    double errorRatio() const;
    std::uint32_t failedBlocks() const { return _failed; }
    std::uint32_t goodBlocks() const { return _good; }
    /// Entry 0: every good block; entry k (1..9): good blocks after exactly k failed attempts in a row.
    const std::array<std::uint32_t, 10>& goodAfterFailures() const { return _goodAfter; }

private:
    int _waitForMarker(std::uint8_t marker);
    std::uint32_t _crc(const std::uint8_t* payload, std::uint16_t length, std::uint16_t blockNumber) const;
    void _countGood();
    void _countFailed();
    /// Sends an answer. @return false when the device failed
    bool _answer(bool accepted);

    std::int32_t m_BlockSize;
    std::vector<std::uint8_t> _fill;
    std::vector<std::uint8_t> _received;
    os::IComDevice* _device;
    std::uint32_t _failed = 0;
    std::uint32_t _good = 0;
    std::array<std::uint32_t, 10> _goodAfter{};
    std::uint32_t _failedRun = 0;
};

/// A whole buffer of any size over a link: a size block (number 0, the size as 4 bytes) and numbered data blocks,
/// each with a limited number of attempts.
class CDataTransfer {
public:
    static constexpr std::int32_t kAttempts = 10;
    /// Block numbers are 16 bits: a transfer has at most this many data blocks.
    static constexpr std::uint32_t kMaxBlocks = 0xFFFF;
    /// The size block carries the total as 4 bytes, so smaller blocks cannot start a transfer.
    static constexpr std::int32_t kSizeBlock = 4;

    CDataTransfer() = default;
    explicit CDataTransfer(CDataLink* link) : _blockSize(link ? link->blockSize() : 0), _link(link) {}
    virtual ~CDataTransfer() = default;
    /// Replaces the link and keeps the block size.
    void setLink(CDataLink* link) { _link = link; }

    /// Up to 3 attempts; false at once on a silent line.
    bool sendBlock(const void* payload, std::int32_t length, std::uint16_t blockNumber);
    /// Up to 10 attempts; false at once on a silent line.
    bool receiveBlock(void* destination, std::int32_t wanted, std::int32_t& length, std::int32_t& blockNumber);

    /// False without a link, with a block size below 4 (or above the link's), or for more than kMaxBlocks data
    /// blocks.
    bool sendData(const void* buffer, std::uint32_t size);
    /// Receives into `buffer`, which is sized to the announced total first and stays the caller's also when the
    /// transfer fails part way; `size` is set at the end. A size block that is not 4 bytes, a total of more than
    /// kMaxBlocks blocks, a block out of order or of the wrong length ends the transfer with false.
    bool receiveData(std::vector<std::uint8_t>& buffer, std::uint32_t& size);

private:
    bool _canCarry() const;

    std::int32_t _blockSize = 0;
    std::int32_t _attempts = kAttempts;
    CDataLink* _link = nullptr;
};
