#pragma once
/// The VEBR / M-Link radio modem on a serial port ("ВЕБР"): link identifier 3, and the same modem in its CQPSK mode,
/// identifier 6. The link's task sets the modem up with text commands, sends the working and syncro messages as
/// fixed-length frames (20 bytes, 28 in CQPSK mode), reads the modem's replies and the frames received over the
/// air, measures the antenna and the channel between messages, and carries data blocks (route databases) in frames
/// of their own. A pass writes at most one thing to the modem: a command, a message or a block frame.
///
/// The task ("vebrProcess", "cqpskProcess") is the only thread that reads and writes the port and that changes the
/// cycle's state; the communicators, the screens, the recorder and the settings reader call the operations of
/// `CRTLink` and the switches. What they see is atomic or under its own lock: the pending command ("VebrCommand"),
/// the mode pair ("VebrMode"), the queued block ("VebrSendDataBlock") and the receive progress
/// ("VebrRecvDataProgr"). The block transfer runs under the connection's read lock, so a change of its mode never
/// falls inside one step of it.
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "links/transports/link_base.h"
#include "links/transports/link_message.h"
#include "links/vebr/cicl_bufer.h"
#include "links/vebr/modem_replies.h"
#include "rt/connection/sync_object.h"

namespace links {

/// The serial line between a VEBR link and its modem: the port of the link's channel in service.
class ModemLine {
public:
    /// Reads exactly `count` bytes. @param timeout  s; a serial port applies its own time-outs
    virtual ReadResult read(std::uint8_t* into, std::uint32_t count, double timeout) = 0;
    /// @return false when the port failed
    virtual bool write(const std::uint8_t* bytes, std::size_t count) = 0;

protected:
    ~ModemLine() = default;
};

}  // namespace links

class CVebrLink final : public LoopProcess, public CRTLinkBase, public rt::CRTSyncObject {
public:
    static CVebrLink& instance();
    static CVebrLink& cqpskInstance();

    enum Result : int { kDone = 0, kFailed = 2, kNoChannel = 2, kDropped = 3, kRefused = 4 };

    /// The first bytes of the frames: a message, and the four kinds of data-block frame.
    enum FrameStart : std::uint8_t {
        kMessageFrame = 0x2B,    ///< "+"
        kBlockHeader = 0x2C,     ///< ","
        kBlockHeaderAck = 0x2D,  ///< "-"
        kBlockData = 0x2E,       ///< "."
        kBlockDataAck = 0x2F,    ///< "/"
        kBlockLastData = 0x3E,   ///< ">": the last message of a block
    };
    /// The block sender's states.
    enum SendState : int { kSendIdle = 0, kHeaderDue = 1, kAwaitingHeaderAck = 2, kDataDue = 3, kAwaitingDataAck = 4 };
    /// The block receiver's states.
    enum RecvState : int { kRecvIdle = 0, kHeaderAckDue = 2, kReceivingData = 3, kDataAckDue = 4, kRepeatedAckDue = 5 };
    /// The kinds of data-block frame as `sendBlockFrame` and `receiveBlockFrame` take them.
    enum BlockFrame : int { kHeader = 1, kHeaderAck = 2, kData = 3, kDataAck = 4, kRepeatedAck = 5 };

    static constexpr std::size_t kVebrFrameLength = 20;
    static constexpr std::size_t kCqpskFrameLength = 28;
    static constexpr std::uint8_t kMessageLength = 12;
    static constexpr std::size_t kBlockMessage = 13;  ///< data bytes of one block message
    static constexpr std::uint32_t kMessagesPerBlock = 96;
    static constexpr std::uint32_t kMostMessagesPerBlock = 104;  ///< bits of an acknowledgement's bitmap
    /// The largest data block taken from the air, bytes: the route transfer's largest block.
    static constexpr std::uint32_t kLargestBlock = 65536;
    /// XORed over bytes 4 to 17 of every block frame: the same on every locomotive.
    static constexpr std::array<std::uint8_t, 14> kWhitening = {0x5A, 0xC3, 0x96, 0x3C, 0xA5, 0x69, 0x0F,
                                                                0xE1, 0x78, 0xB4, 0x1E, 0xD2, 0x4B, 0x87};

    /// The modem commands of the service screen's menu, queued by `queueModemCommand`; the link resets the modem
    /// with entry 6.
    static constexpr std::array<std::string_view, 16> kModemCommands = {
        "+test",           "+ch01",           "+ch02",           "+prot",
        "+pron",           "+numn",           "+mrst",           "+vswr",
        "+numm1234567800", "+nums1234567800", "+numm1134567800", "+nums1134567800",
        "+numm1234567810", "+nums1234567810", "+numm1234567820", "+nums1234567820"};
    static constexpr std::size_t kResetCommand = 6;
    /// The CQPSK rates that the service screen offers: name, short name, mode command, mode reply.
    struct CqpskRate {
        std::string_view name, shortName, command, reply;
    };
    static constexpr std::array<CqpskRate, 3> kCqpskRates = {CqpskRate{"CQPSK 10.4", "10.4", "+cpmh", "CPMH OK"},
                                                             CqpskRate{"CQPSK 5.2", "5.2", "+cpmm", "CPMM OK"},
                                                             CqpskRate{"CQPSK 2.6", "2.6", "+cpml", "CPML OK"}};

    // CRTLink
    void start() override;
    void stop() override { terminate(); }
    os::CComPortSettings portSettings() const override;
    void resetModem() override { _needReset.set(); }
    void reconfigure() override;
    bool supportsDataBlocks() const override;
    void sendDataBlock(std::uint32_t kind, const std::uint8_t* data, std::uint32_t size) override;
    bool isSendingBlock() const override { return _sendState != kSendIdle; }
    int sendingBlockKind() const override;
    bool isReceivingBlock() const override { return _recvState != kRecvIdle; }
    int receivingBlockKind() const override;
    double receiveProgress() const override;
    std::uint8_t messageKind() const override { return 0; }
    std::uint8_t frameStart() const override { return kMessageFrame; }
    CRTLinkParams params() const override;
    int status() const override;
    double vswr() const override { return _vswr; }
    int testResult() const override { return _testResult; }
    int signalStrength() const override { return _signal; }
    int noiseLevel() const override { return _noise; }
    void lastCounters(std::uint32_t& sent, std::uint32_t& received) const override;

    /// The connection entered its work mode: block transfers in either direction stop, a queued block is dropped.
    void reset(const rt::SRTPartner& partner) override;

    /// The cycle period, s: the VEBR period tuning value when set, else that of `params`.
    double period() const;
    std::size_t frameLength() const { return _cqpsk ? kCqpskFrameLength : kVebrFrameLength; }
    bool isCqpsk() const { return _cqpsk; }

    // The modem dialogue.
    /// Stores the command for the next pass; a command not yet written is replaced.
    void queueCommand(std::string_view text);
    /// Entry `index` of `kModemCommands`; other indexes queue nothing.
    void queueModemCommand(std::size_t index);
    /// A switch set to a value other than its own resets the modem; the same value does nothing.
    bool isAdaptive() const { return _adaptive; }
    void setAdaptive(bool on);
    bool isProt() const { return _prot; }
    void setProt(bool on);
    bool isPrxt() const { return _prxt; }
    void setPrxt(bool on);
    /// The mode command and its expected reply (the CQPSK instance's come from the settings).
    void setMode(std::string_view command, std::string_view reply);
    std::string modeCommand() const;
    std::string modeReply() const;
    int modemState() const { return _modemState; }
    /// "[из]" (outgoing) or "[вх]" and the state's name; "неизвестная" for a value outside the table.
    static std::string stateText(int state, bool outgoing);
    /// "+ch08", "+ch05", "+ch07", "+ch06" for the address modulo 4.
    static std::string channelCommand(std::uint16_t address);
    /// "+num", "m" or "s", the address twice in four digits, 1 for an odd and 2 for an even address, and 0.
    static std::string adaptiveCommand(std::uint16_t address, bool master);
    /// The command that keys the transmitter for the standing-wave measurement.
    std::string transmitterOnCommand() const;
    /// The M-Link hang watch on a noise reading: five readings equal to this one and no data message for more than
    /// 300 s warn the driver.
    void checkHang(std::uint32_t value);

    // One pass of the task, on the given line (null: the link has no channel).
    void runStep(links::ModemLine* line);
    /// The line of the pass in progress; null without a channel.
    void setLine(links::ModemLine* line) { _line = line; }
    /// Frames and writes one message. @return kDone or kFailed
    int send(const CRTMessage& message);
    /// The frame of a message, its CRC included (frame-length bytes).
    std::vector<std::uint8_t> frame(const CRTMessage& message);
    /// Writes frame-length bytes of the frame. @return kDone or kFailed
    int writeFrame(const std::vector<std::uint8_t>& frame);
    /// Reads one line or frame from the modem. @return kDone when something was accepted, kNoChannel, or kRefused
    /// for nothing or a refused line
    int readInput();
    /// A frame of radio data, by its first byte. @return kDone, kNoChannel, kDropped or kRefused
    int dispatchFrame(const std::uint8_t* frame, std::size_t length);
    int receiveMessage(const std::uint8_t* frame);

    // The data-block transfer.
    void superviseBlocks();
    int sendBlockFrame(int kind);
    /// @return kDone when handled, kRefused when the frame fails its checks or fits no state
    int receiveBlockFrame(const std::uint8_t* frame, int kind);
    int blockSendState() const { return _sendState; }
    int blockReceiveState() const { return _recvState; }

protected:
    void code() override;
    bool transmit(const CRTMessage& message) override { return send(message) == kDone; }

private:
    CVebrLink(std::string_view processName, std::string_view modeCommand, std::string_view modeReply, bool cqpsk);

    /// The cycle-time statistics, whose running sums both instances share.
    enum Statistic : int { kCycle, kSendCycle, kReceiveCycle, kDataCycle, kReplyDelay };
    void _count(Statistic statistic);
    void _noteReplyDelayStart();

    void _setUp();
    void _queueSetUpCommand();
    void _resetModem();
    void _decideSending(bool& sendNow, bool& blockNow, bool& testNow);
    void _measure(bool testNow);
    bool _writePendingCommand();
    void _sendMessage();
    void _sendBlock();
    void _applyReply(const links::vebr::Reading& reply);
    int _readRadioData(const links::vebr::Reading& data, const std::uint8_t* read, std::size_t readCount);
    void _setModemState(int state) { _modemState = state; }
    bool _setSwitch(std::atomic<bool>& value, bool on);
    double _sendGap() const;
    bool _isSlowCqpsk() const;

    // Data blocks.
    void _whiten(std::uint8_t* frame) const;
    std::vector<std::uint8_t> _blockFrame(std::uint8_t start, std::uint8_t index) const;
    std::uint32_t _messagesInSendBlock() const;
    std::uint32_t _messagesInRecvBlock() const;
    void _resetSendMarks();
    void _resetRecvMarks();
    void _setReceiveProgress(double value);
    void _endReception(std::uint32_t blockNo, std::uint32_t result);
    int _receiveHeader(const std::uint8_t* payload, std::uint8_t index);
    int _receiveHeaderAck(const std::uint8_t* payload, std::uint8_t index);
    int _receiveData(const std::uint8_t* payload, std::uint8_t index, bool last);
    int _receiveDataAck(const std::uint8_t* payload, std::uint8_t index);
    void _stopBlocks(const char* why);

    static constexpr double kNever = std::numeric_limits<double>::infinity();

    const bool _cqpsk;
    links::ModemLine* _line = nullptr;  // the pass's line; the task's own

    os::CMutex _commandLock{"VebrCommand"};
    std::string _pendingCommand;  // guarded by _commandLock
    mutable os::CMutex _modeLock{"VebrMode"};
    std::string _modeCmd, _modeRsp;  // guarded by _modeLock

    std::atomic<int> _modemState{links::vebr::Restarted};
    os::CEvent _initialized{false, "vebr:evInitialized"};
    os::CEvent _needReset{false, "vebr:evNeedReset"};
    std::atomic<bool> _adaptive{false};
    std::atomic<bool> _prot{true};
    std::atomic<bool> _prxt;
    std::atomic<double> _vswr{0.0};
    std::atomic<int> _testResult{0}, _signal{0}, _noise{0};

    // Program times, s; the task's own unless atomic.
    double _commandTime = -kNever;                    ///< the last modem command written
    double _replyTime = -kNever;                      ///< the last modem reply read
    double _measureTime = -kNever;                    ///< the last measurement command queued
    std::atomic<double> _blockActivityTime{-kNever};  ///< a block transfer last held working messages back
    int _measurePhase = 0;
    CCiclBufer _noiseHistory{5};

    // The block sender.
    os::CMutex _queueLock{"VebrSendDataBlock"};
    struct QueuedBlock {
        std::uint32_t kind = 0;
        std::vector<std::uint8_t> data;
        bool pending = false;
    } _queued;  // guarded by _queueLock
    std::atomic<int> _sendState{kSendIdle};
    std::atomic<std::uint32_t> _sendKind{0};
    std::vector<std::uint8_t> _sendData;
    std::uint32_t _sendBase = 0, _sendMsgIdx = 0, _sendBlockNo = 0;
    int _sendRetries = 0, _sendRestarts = 0;
    std::array<bool, kMessagesPerBlock> _ackedMarks{};
    double _blockSendTime = -kNever, _ackRecvTime = -kNever;

    // The block receiver.
    std::atomic<int> _recvState{kRecvIdle};
    std::atomic<std::uint32_t> _recvKind{0};
    std::vector<std::uint8_t> _recvData;
    std::uint32_t _recvBase = 0, _recvBytes = 0, _recvMsgsPerBlock = 0, _recvBlockNo = 0;
    std::uint16_t _recvCrc = 0xFFFF;
    bool _recvAllInBlock = false;
    std::vector<bool> _receivedMarks;
    mutable os::CMutex _progressLock{"VebrRecvDataProgr"};
    double _recvProgress = 0.0;  // guarded by _progressLock
    double _lastRecvEndTime = -kNever;
    std::uint32_t _lastRecvBlockNo = 0, _lastRecvResult = 0;
    double _blockRecvTime = -kNever, _blockAddrErrTime = -kNever;
    double _waitStartTime = -kNever;  ///< the last block frame sent that waits for an answer
};
