#pragma once
/// A VEBR radio modem on a serial port, and the partner locomotive behind it, for tests.
///
/// The modem answers the computer's text commands, each ended by a carriage return ("+prot" "PROT OK", "+prxt"
/// "PRXT OK", "+cpmh" "CPMH OK", "+chNN" "CHNN", "+mrst" "MDM RST", "+test" "TEST OK", "+vswr" "SWR=1.2", "+rssi"
/// "RSSI = 95", "+numm…"/"+nums…" "NUMM OK"/"NUMS OK"), puts the computer's radio frames (20 bytes, 28 in CQPSK
/// mode) on the air, and hands frames from the air to the computer as "RXP: 20" CR and the frame (CQPSK:
/// "RXP: 28 057", signal 57). The air may lose frames, each way, with a fixed-seed chance.
///
/// The partner is a slave locomotive: it answers each working frame of the master with a counted frame of its own,
/// and it is the receiving end of the data blocks, with their acknowledgements and bitmaps. It packs and reads the
/// frames on its own, with its own copy of the whitening table, not with the system's code.
///
/// Threads: the modem's task reads the computer's port and runs the partner; any thread hands the modem bytes and
/// reads the records. `_lock` guards the records and the switches, `_writeLock` keeps a line and its frame together.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/process/task.h"
#include "platform/serial.h"
#include "platform/sync.h"

namespace rig {

class VebrModem final : public Task {
public:
    using Bytes = std::vector<std::uint8_t>;
    /// What the computer wrote: a command (its text without the carriage return) or a radio frame.
    struct Heard {
        double time = 0.0;  ///< program seconds
        Bytes bytes;
        bool command = false;
        std::string text() const { return {bytes.begin(), bytes.end()}; }
    };

    /// @param port  the modem's end of the computer's serial line
    VebrModem(int port, bool cqpsk);
    ~VebrModem() override;

    /// Opens the line, then starts the task. A line that does not open (its port unpaired or taken) leaves the modem
    /// off: `isRunning` tells the caller.
    void startTask() override;

    std::size_t frameLength() const { return _cqpsk ? 28 : 20; }
    /// Frames that the computer transmits go to `air` (in the modem's task); without one they go nowhere.
    void setAir(std::function<void(const Bytes&)> air);
    /// A frame from the air, to the computer (unless the air loses it).
    void deliver(const Bytes& frame);
    /// Bytes to the computer as they stand.
    void sendRaw(const Bytes& bytes);
    /// A silent modem answers no command.
    void setAnswering(bool on);
    void setVswrReply(std::string reply);
    void setRssiReply(std::string reply);
    /// Each frame, either way, is lost with this chance, %.
    void setLoss(int percent);
    std::vector<Heard> heard() const;
    std::vector<Heard> commands() const;
    std::vector<Heard> frames() const;

protected:
    void body() override;

private:
    bool _readExactly(std::uint8_t* into, std::size_t count);
    void _onCommand(const std::string& text);
    void _write(const Bytes& bytes);
    bool _lost();

    const bool _cqpsk;
    const int _portNumber;
    platform::serial::Port _port;
    platform::Mutex _writeLock{"rig.vebrModemWrite"};
    mutable platform::Mutex _lock{"rig.vebrModem"};
    std::vector<Heard> _heard;
    std::function<void(const Bytes&)> _air;
    bool _answering = true;
    std::string _vswrReply = "SWR=1.2", _rssiReply = "RSSI = 95";
    int _loss = 0;
    std::uint32_t _random = 12345;
};

/// The slave locomotive behind the modem, as described above.
class VebrPartner {
public:
    using Bytes = std::vector<std::uint8_t>;
    struct Block {
        std::uint8_t kind = 0;
        Bytes data;
        std::uint16_t headerCrc = 0;
    };

    /// @param address  the train's network address
    VebrPartner(VebrModem& modem, std::uint16_t address);
    ~VebrPartner();
    /// Blocks that arrived whole with the CRC of their header.
    std::vector<Block> blocks() const;
    int repeatedAcks() const;
    /// The acknowledgement that completes the next block is not sent.
    void loseNextFinalAck();
    /// The block frames as they arrive from the air, de-whitened: start character and 19 bytes.
    std::vector<Bytes> blockFrames() const;

    /// A block frame as the partner sends it (kind 2 to the master), whitened and with its CRC.
    static Bytes blockFrame(std::uint16_t address, std::uint8_t start, std::uint8_t index, const Bytes& payload);

private:
    void _onAir(const Bytes& frame);
    void _onBlockFrame(const Bytes& frame);
    void _answerWorkingFrame();

    VebrModem& _modem;
    const std::uint16_t _address;
    mutable platform::Mutex _lock{"rig.vebrPartner"};
    std::vector<Block> _blocks;
    std::vector<Bytes> _blockFrames;
    int _repeatedAcks = 0;
    bool _loseFinalAck = false;
    std::uint8_t _counter = 0;
    // The reception, the modem task's own.
    bool _receiving = false;
    std::uint8_t _kind = 0;
    Bytes _data;
    std::uint16_t _crc = 0;
    std::uint32_t _perBlock = 96, _base = 0, _blockNo = 0;
    std::vector<bool> _marks;
    std::uint32_t _lastBlockNo = 0, _lastResult = 0;
};

/// The master locomotive behind the modem, for tests of a slave: it sends a syncro frame once a second and, when
/// asked, a data block: the header until it is acknowledged, then the messages of each block 0.3 s apart, the last
/// as ">", and after the acknowledgement the missing ones again or the next block. An unanswered header or last
/// message goes again after 2 s. It packs and reads its frames on its own.
///
/// Threads: its task sends and keeps the transfer; the modem's task hands it the slave's frames; `_lock` guards the
/// transfer and the record.
class VebrMasterPeer final : public Task {
public:
    using Bytes = std::vector<std::uint8_t>;

    VebrMasterPeer(VebrModem& modem, std::uint16_t address);
    ~VebrMasterPeer() override;
    void sendBlock(std::uint8_t kind, Bytes data);
    /// The transfer ended with the slave's final acknowledgement, result 0.
    bool isDone() const;
    /// The results of the slave's data acknowledgements, in order.
    std::vector<int> ackResults() const;

protected:
    void body() override;

private:
    void _onAir(const Bytes& frame);
    void _sendMessage(std::uint32_t index, bool last);
    void _startBlock();

    enum class State { Idle, Header, Data, AwaitingAck, Done };
    VebrModem& _modem;
    const std::uint16_t _address;
    mutable platform::Mutex _lock{"rig.vebrMaster"};
    State _state = State::Idle;
    std::uint8_t _kind = 0;
    Bytes _data;
    std::uint32_t _base = 0, _blockNo = 0;
    std::vector<std::uint32_t> _owed;  ///< messages of the block still to send
    std::uint32_t _lastSent = 0;
    double _lastFrameTime = 0.0, _lastSyncroTime = 0.0;  ///< program seconds
    std::vector<int> _results;
};

}  // namespace rig
