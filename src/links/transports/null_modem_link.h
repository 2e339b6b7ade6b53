#pragma once
/// A direct serial line (null-modem cable) between two locomotive computers: link 1 (identifier 4) and link 2
/// (identifier 5). The master sends its working message once a period and each slave answers the message it
/// received, so the master learns from the answers whether the line works. From protocol version 8 the line also
/// carries data blocks (route databases).
///
/// The task ("NullModem", "NullModem2") does all the sending and receiving on the channel's port; the route
/// transfer's thread only queues a block, under "NMSendDataBlockMx".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "facades/rt.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"
#include "links/transports/link_base.h"
#include "links/transports/link_message.h"

class CNullModemLink final : public CRTLinkBase, public LoopProcess {
public:
    /// Line 2 for 2, line 1 for any other number.
    static CNullModemLink& instance(int line);

    /// The `send`, `sendBlock` and `receive` results.
    enum Result : int { kDone = 0, kFailed = 2, kNoChannel = 2, kNothing = 3, kBadFrame = 4 };
    /// The message kinds on the line.
    enum Kind : std::uint8_t { kData = 0, kTest = 1 };

    static constexpr std::uint8_t kFrameStart = 0x9B;
    static constexpr std::uint8_t kBlockStart = 0x42;   ///< the letter B
    static constexpr std::uint8_t kMessageLength = 12;  ///< bytes of every data message
    /// The largest data block accepted from the line, bytes: the route transfer's largest block.
    static constexpr std::uint32_t kLargestBlock = 65536;

    void start() override;
    void stop() override { terminate(); }
    os::CComPortSettings portSettings() const override;
    bool supportsDataBlocks() const override;
    void sendDataBlock(std::uint32_t kind, const std::uint8_t* data, std::uint32_t size) override;
    std::uint8_t messageKind() const override { return kData; }
    std::uint8_t frameStart() const override { return kFrameStart; }
    CRTLinkParams params() const override;
    /// Connected while frames keep coming at least every period + 0.2 s, else lost.
    int status() const override;
    void lastCounters(std::uint32_t& sent, std::uint32_t& received) const override;

    /// "[из]" or "[вх]" and the kind's text ("передача", "тест", "неизвестная").
    static std::string statusText(int kind, bool outgoing);
    int send(const CRTMessage& message);
    int sendBlock(std::uint32_t kind, const std::vector<std::uint8_t>& bytes);
    int receive();
    /// The frame of a message with the own address and, for data at protocol version 5 or more, the next counter.
    std::vector<std::uint8_t> frame(const CRTMessage& message);
    /// The receive path on the bytes of any source.
    int receive(links::ByteSource& in);

protected:
    void code() override;
    bool transmit(const CRTMessage& message) override;

private:
    explicit CNullModemLink(std::string name);

    /// The sending period, s: the tuning value when set, else that of `params`.
    double _period() const;
    bool _isSendDue();
    void _sendPendingBlock();
    int _receiveMessage(links::ByteSource& in);
    int _receiveBlock(links::ByteSource& in);
    int _handleData(const std::uint8_t* frame, std::uint8_t length, std::uint8_t sourceKind);

    struct PendingBlock {
        std::uint32_t kind = 0;
        std::vector<std::uint8_t> bytes;
        bool pending = false;
    };
    os::CMutex _blockLock{"NMSendDataBlockMx"};
    PendingBlock _block;  // guarded by _blockLock
};
