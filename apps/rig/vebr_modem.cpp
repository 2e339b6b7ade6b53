/*
 * Plays a radio modem on a serial line together with the station at the far end of its air. The
 * modem's task reads the port, tells text commands from binary frames, answers the commands itself
 * and passes the frames to the callback set by setAir(). What a peer sends comes back through
 * deliver(), which puts a receive line before it on the port. One peer answers as the slave and
 * collects blocks of data; the other is a task that sends a block as the master and repeats what
 * was not acknowledged. Each peer sets the callback when built and clears it when destroyed, so a
 * modem serves one peer at a time and must outlive it.
 */
#include "rig/vebr_modem.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "kernel/time/clock.h"
#include "rig/rt_peer.h"

namespace rig {

namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
// kPollMs bounds the wait for a first byte, kByteMs each read inside a command or frame that has
// begun.
constexpr std::int64_t kPollMs = 20, kByteMs = 100;
constexpr std::size_t kLongestLine = 64;

// The block frames: start character, address field, index byte, 13 payload bytes, CRC.
constexpr std::uint8_t kHeader = 0x2C, kHeaderAck = 0x2D, kData = 0x2E, kDataAck = 0x2F, kLastData = 0x3E;
// One byte for each of the 14 bytes that follow the address field: the index and the 13 payload
// bytes. XOR undoes itself, so the same loop whitens and restores.
constexpr std::array<std::uint8_t, 14> kWhitening = {0x5A, 0xC3, 0x96, 0x3C, 0xA5, 0x69, 0x0F,
                                                     0xE1, 0x78, 0xB4, 0x1E, 0xD2, 0x4B, 0x87};
constexpr std::uint8_t kMessageFrame = 0x2B;
constexpr std::uint8_t kSlaveToMaster = 0x21;  // source kind 2, destination kind 1
constexpr int kCounterValues = 248;

// The low byte goes first: a CRC of 0x1234 is sent as 34 12.
void appendCrc(VebrModem::Bytes& frame) {
    const std::uint16_t crc = modbusCrc(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

// Checks the two bytes after the first `length`, so the frame must hold at least length + 2 bytes.
bool crcGood(const VebrModem::Bytes& frame, std::size_t length) {
    const std::uint16_t crc = modbusCrc(frame.data(), length);
    return frame[length] == (crc & 0xFF) && frame[length + 1] == (crc >> 8);
}

std::uint16_t crcOf(const VebrModem::Bytes& data) {
    return modbusCrc(data.data(), data.size());
}

}  // namespace

VebrModem::VebrModem(int port, bool cqpsk) : Task(0, "rig.vebrModem"), _cqpsk(cqpsk), _portNumber(port) {}

VebrModem::~VebrModem() {
    // The task must end here, while the port and the locks it uses still exist; members are
    // destroyed before the base class.
    terminate();
}

void VebrModem::startTask() {
    // A task on a line that never opened would find it closed at once, read after read, and spin.
    platform::serial::Settings settings;
    settings.baud = 9600;
    // The port is opened only when the task is not running and the port is closed. If opening
    // fails the task stays unstarted, and a later call tries again.
    if (!isRunning() && !_port.isOpen() && !_port.open(_portNumber, settings)) return;
    Task::startTask();
}

void VebrModem::setAir(std::function<void(const Bytes&)> air) {
    std::lock_guard lock(_lock);
    _air = std::move(air);
}

void VebrModem::setAnswering(bool on) {
    std::lock_guard lock(_lock);
    _answering = on;
}

void VebrModem::setVswrReply(std::string reply) {
    std::lock_guard lock(_lock);
    _vswrReply = std::move(reply);
}

void VebrModem::setRssiReply(std::string reply) {
    std::lock_guard lock(_lock);
    _rssiReply = std::move(reply);
}

void VebrModem::setLoss(int percent) {
    std::lock_guard lock(_lock);
    _loss = percent;
}

// Both directions draw from this one sequence, and it advances even with a loss of 0. The draw is
// 0 to 99, taken from the upper bits because the low bits of such a generator repeat after few
// steps. With a loss of 30, draws 0 to 29 lose the frame.
bool VebrModem::_lost() {
    std::lock_guard lock(_lock);
    _random = _random * 1103515245u + 12345u;  // a fixed sequence: runs repeat
    return _loss > 0 && static_cast<int>((_random >> 16) % 100) < _loss;
}

std::vector<VebrModem::Heard> VebrModem::heard() const {
    std::lock_guard lock(_lock);
    return _heard;
}

std::vector<VebrModem::Heard> VebrModem::commands() const {
    // heard() copies the list under the lock, so the filtering needs none.
    auto all = heard();
    std::erase_if(all, [](const Heard& h) { return !h.command; });
    return all;
}

std::vector<VebrModem::Heard> VebrModem::frames() const {
    auto all = heard();
    std::erase_if(all, [](const Heard& h) { return h.command; });
    return all;
}

void VebrModem::_write(const Bytes& bytes) {
    std::lock_guard lock(_writeLock);
    _port.write(bytes.data(), bytes.size());
}

void VebrModem::sendRaw(const Bytes& bytes) {
    _write(bytes);
}

// A lost frame leaves no trace on the port, not even its receive line.
void VebrModem::deliver(const Bytes& frame) {
    if (_lost()) return;
    const std::string line = _cqpsk ? "RXP: 28 057\r" : "RXP: 20\r";
    Bytes bytes(line.begin(), line.end());
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    // Pads the frame with zeros, or cuts it, to the modem's frame length, since the reader of the
    // port expects that many bytes after the line.
    bytes.resize(line.size() + frameLength(), 0);
    // Line and frame go in one write, so that a command's reply from another thread cannot land
    // between them.
    _write(bytes);
}

// The time limit holds for each read, not for the whole count. On failure the bytes already read
// are gone from the port, and the caller drops the frame or ends the command.
bool VebrModem::_readExactly(std::uint8_t* into, std::size_t count) {
    while (count > 0) {
        const auto r = _port.read(into, count, kByteMs);
        if (r.status != platform::net::IoStatus::Ok || r.bytes == 0) return false;
        into += r.bytes;
        count -= r.bytes;
    }
    return true;
}

void VebrModem::body() {
    for (;;) {
        std::uint8_t first = 0;
        const auto r = _port.read(&first, 1, kPollMs);
        restAfterFailedRead(r.status);
        if (r.status != platform::net::IoStatus::Ok || r.bytes == 0) continue;
        Bytes bytes = {first};
        std::uint8_t second = 0;
        // "+" is 0x2B, the same byte as kMessageFrame, so the first byte alone cannot tell a
        // command from a message frame. A small letter in second place makes it a command; the
        // length 12 of a message frame is no letter.
        const bool commandStart = first == '*' || first == '+';
        if (commandStart && !_readExactly(&second, 1)) continue;
        if (commandStart) bytes.push_back(second);
        // A command is text after "+" (or the transmitter pattern after "*"); a frame's second byte is its length.
        if (first == '*' || (first == '+' && second >= 'a' && second <= 'z')) {
            std::uint8_t next = 0;
            // A command ends at the carriage return, which is not stored, at 64 bytes, or when no
            // byte comes for kByteMs. In the last two cases what has been read still counts as a
            // command.
            while (bytes.size() < kLongestLine && _readExactly(&next, 1) && next != kCarriageReturn)
                bytes.push_back(next);
            {
                std::lock_guard lock(_lock);
                _heard.push_back({os::time(), bytes, true});
            }
            _onCommand({bytes.begin(), bytes.end()});
            continue;
        }
        // A byte that can start nothing is dropped alone, so the reader finds the next start by
        // itself after noise or a broken frame.
        if (first != kMessageFrame && (first < kHeader || first > kDataAck) && first != kLastData) continue;
        bytes.resize(frameLength());
        // A message frame has had its second byte read already by the command test; block frames
        // have only their start byte.
        const std::size_t have = commandStart ? 2 : 1;
        if (!_readExactly(&bytes[have], frameLength() - have)) continue;
        std::function<void(const Bytes&)> air;
        {
            std::lock_guard lock(_lock);
            // Recorded before the loss is drawn: the list shows what the port sent, including
            // frames that never reach the peer.
            _heard.push_back({os::time(), bytes, false});
            air = _air;
        }
        // Called on a copy, outside `_lock`. The peer answers through deliver(), which takes
        // `_lock` again, and the master peer calls deliver() with its own lock held, so holding
        // `_lock` here could block both tasks for good.
        if (air && !_lost()) air(bytes);
    }
}

// The reply is chosen under the lock and written after it. A channel command is echoed, so "+ch05"
// gets "CH05", and an empty VSWR or RSSI reply still goes out as a lone carriage return.
void VebrModem::_onCommand(const std::string& text) {
    std::string reply;
    {
        std::lock_guard lock(_lock);
        if (!_answering) return;
        if (text == "+prot")
            reply = "PROT OK";
        else if (text == "+prxt")
            reply = "PRXT OK";
        else if (text == "+cpmh")
            reply = "CPMH OK";
        else if (text == "+cpmm")
            reply = "CPMM OK";
        else if (text == "+cpml")
            reply = "CPML OK";
        else if (text.starts_with("+ch"))
            reply = "CH" + text.substr(3);
        else if (text == "+mrst")
            reply = "MDM RST";
        else if (text == "+test")
            reply = "TEST OK";
        else if (text == "+vswr")
            reply = _vswrReply;
        else if (text == "+rssi")
            reply = _rssiReply;
        else if (text.starts_with("+numm"))
            reply = "NUMM OK";
        else if (text.starts_with("+nums"))
            reply = "NUMS OK";
        else
            return;  // the transmitter pattern and unknown commands
    }
    reply += '\r';
    _write({reply.begin(), reply.end()});
}

VebrPartner::VebrPartner(VebrModem& modem, std::uint16_t address) : _modem(modem), _address(address) {
    _modem.setAir([this](const Bytes& frame) { _onAir(frame); });
}

VebrPartner::~VebrPartner() {
    _modem.setAir(nullptr);
}

std::vector<VebrPartner::Block> VebrPartner::blocks() const {
    std::lock_guard lock(_lock);
    return _blocks;
}

int VebrPartner::repeatedAcks() const {
    std::lock_guard lock(_lock);
    return _repeatedAcks;
}

// Works once: the next block to complete is stored but not acknowledged. The sender then repeats
// its last message, which _onBlockFrame() answers from the kept result and counts in
// `_repeatedAcks`.
void VebrPartner::loseNextFinalAck() {
    std::lock_guard lock(_lock);
    _loseFinalAck = true;
}

std::vector<VebrPartner::Bytes> VebrPartner::blockFrames() const {
    std::lock_guard lock(_lock);
    return _blockFrames;
}

// Bytes 0 to 4 are start, address low and high, direction and index; 5 to 17 are the payload, 18
// and 19 the CRC. A short payload is filled with zeros, a long one cut.
VebrPartner::Bytes VebrPartner::blockFrame(std::uint16_t address, std::uint8_t start, std::uint8_t index,
                                           const Bytes& payload) {
    Bytes frame = {start, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8), kSlaveToMaster,
                   index};
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.resize(18, 0);
    for (std::size_t i = 0; i < kWhitening.size(); ++i) frame[4 + i] ^= kWhitening[i];
    // The CRC covers the whitened bytes, so a receiver must check it before it removes the
    // whitening.
    appendCrc(frame);
    return frame;
}

void VebrPartner::_onAir(const Bytes& frame) {
    if (frame[0] == kMessageFrame) {
        if (crcGood(frame, 18)) _answerWorkingFrame();
        return;
    }
    if (frame.size() >= 20 && crcGood(frame, 18)) _onBlockFrame(frame);
}

void VebrPartner::_answerWorkingFrame() {
    Bytes frame = {
        kMessageFrame,  12,      static_cast<std::uint8_t>(_address), static_cast<std::uint8_t>(_address >> 8),
        kSlaveToMaster, _counter};
    // The counter runs from 0 to 247 and then starts at 0 again.
    _counter = static_cast<std::uint8_t>((_counter + 1) % kCounterValues);
    frame.resize(18, 0);
    appendCrc(frame);
    _modem.deliver(frame);
}

// Runs on the modem's task. The transfer's own state, such as `_data`, `_marks` and `_base`, is
// used without a lock; `_lock` covers the lists and counts that other threads read.
void VebrPartner::_onBlockFrame(const Bytes& whitened) {
    Bytes frame(whitened.begin(), whitened.begin() + 18);
    for (std::size_t i = 0; i < kWhitening.size(); ++i) frame[4 + i] ^= kWhitening[i];
    {
        std::lock_guard lock(_lock);
        _blockFrames.push_back(frame);
    }
    const std::uint8_t index = frame[4];
    const std::uint8_t* payload = &frame[5];
    switch (frame[0]) {
        // A header starts the transfer afresh, even in the middle of one; what had been collected
        // is dropped.
        case kHeader: {
            _receiving = true;
            _kind = index;
            // The size comes low byte first: E8 03 00 00 is 1000 bytes. The top byte is widened to
            // unsigned before its shift, which could otherwise reach the sign bit of an int.
            const std::uint32_t size =
                payload[0] | (payload[1] << 8) | (payload[2] << 16) | (static_cast<std::uint32_t>(payload[3]) << 24);
            _data.assign(size, 0);
            _crc = static_cast<std::uint16_t>(payload[4] | (payload[5] << 8));
            _perBlock = payload[6];
            _base = 0;
            _blockNo = 0;
            _marks.assign(_perBlock, false);
            // The answer repeats the kind and the CRC, by which the sender knows that this very
            // transfer was accepted.
            _modem.deliver(blockFrame(_address, kHeaderAck, _kind, {payload[4], payload[5]}));
            return;
        }
        case kData:
        case kLastData: {
            const bool last = frame[0] == kLastData;
            // The top bit is the block number, 0 and 1 in turn, and the low seven bits the message
            // within the block: 0x83 is message 3 of block 1.
            const std::uint32_t block = index >> 7, message = index & 0x7F;
            if (!_receiving) {
                // Finished already: the acknowledgement was lost, and the last result goes again.
                if (!last) return;
                {
                    std::lock_guard lock(_lock);
                    ++_repeatedAcks;
                }
                // A bitmap of all ones reports nothing missing, so the sender can finish.
                _modem.deliver(blockFrame(
                    _address, kDataAck, static_cast<std::uint8_t>((_lastBlockNo << 7) | _lastResult), Bytes(13, 0xFF)));
                return;
            }
            // One bit is enough because the sender moves on only when the whole block is
            // acknowledged: a changed bit means the next block. With 96 messages the base moves by
            // 1248 bytes.
            if (block != _blockNo) {
                _base += _perBlock * 13;
                _blockNo = block;
                _marks.assign(_perBlock, false);
            }
            if (message >= _perBlock) return;
            // The last message of the data is cut to what is left: of 30 bytes, message 2 starts
            // at 26 and brings 4.
            const std::size_t offset = _base + message * 13;
            if (offset < _data.size())
                std::copy_n(payload, std::min<std::size_t>(13, _data.size() - offset), _data.begin() + offset);
            _marks[message] = true;
            // Messages are answered only when marked as last; until then they are just noted in
            // `_marks`.
            if (!last) return;
            const std::size_t left = _data.size() > _base ? _data.size() - _base : 0;
            // The messages this block really needs, rounded up: 30 bytes left give (30 + 12) / 13
            // = 3. Without this a short final block would seem to lack messages.
            const std::uint32_t m = std::min<std::uint32_t>(_perBlock, static_cast<std::uint32_t>((left + 12) / 13));
            Bytes bitmap(13, 0);
            bool all = true;
            for (std::uint32_t i = 0; i < m; ++i) {
                if (_marks[i])
                    bitmap[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
                else
                    all = false;
            }
            std::uint8_t result = 0;
            // The CRC covers the whole data, so it is checked only when the final block is full.
            // For 3000 bytes at 96 messages a block, that is the third, whose base is 2496.
            if (all && _base + _perBlock * 13 >= _data.size()) {
                if (crcOf(_data) == _crc) {
                    _receiving = false;
                    // Kept for a repeated last message, which arrives when `_receiving` is already
                    // false.
                    _lastBlockNo = _blockNo;
                    _lastResult = 0;
                    std::lock_guard lock(_lock);
                    _blocks.push_back({_kind, _data, _crc});
                    if (_loseFinalAck) {
                        _loseFinalAck = false;
                        return;
                    }
                } else {
                    // A wrong CRC leaves `_receiving` set; the master peer takes the non-zero
                    // result as a call to begin again with the header.
                    result = 1;
                }
            }
            // Also sent for a block with gaps: the result is then 0 and the clear bits of the
            // bitmap name the messages to repeat.
            _modem.deliver(blockFrame(_address, kDataAck, static_cast<std::uint8_t>((_blockNo << 7) | result), bitmap));
            return;
        }
        default:
            return;
    }
}

namespace {
constexpr std::uint8_t kMasterToSlave = 0x12;  // source kind 1, destination kind 2
constexpr std::uint8_t kMasterToEvery = 0x1F;  // source kind 1, every locomotive
constexpr double kMessageSpacing = 0.3;        // s
constexpr double kAnswerWait = 2.0;            // s
constexpr double kSyncroPeriod = 1.0;          // s
// Must fit both the seven-bit message number and the 104 bits of the acknowledgement's 13-byte
// bitmap.
constexpr std::uint32_t kPerBlock = 96;

// The same layout and whitening as VebrPartner::blockFrame(), but with the master's direction
// byte.
VebrModem::Bytes masterBlockFrame(std::uint16_t address, std::uint8_t start, std::uint8_t index,
                                  const VebrModem::Bytes& payload) {
    VebrModem::Bytes frame = {start, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                              kMasterToEvery, index};
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.resize(18, 0);
    for (std::size_t i = 0; i < kWhitening.size(); ++i) frame[4 + i] ^= kWhitening[i];
    appendCrc(frame);
    return frame;
}
}  // namespace

VebrMasterPeer::VebrMasterPeer(VebrModem& modem, std::uint16_t address)
    : Task(0, "rig.vebrMaster"), _modem(modem), _address(address) {
    _modem.setAir([this](const Bytes& frame) { _onAir(frame); });
}

VebrMasterPeer::~VebrMasterPeer() {
    _modem.setAir(nullptr);
    terminate();
}

// Replaces a transfer under way. The zero time lets the header go on the task's next pass once the
// clock is past kAnswerWait. `_results` is not cleared and runs on over several transfers.
void VebrMasterPeer::sendBlock(std::uint8_t kind, Bytes data) {
    std::lock_guard lock(_lock);
    _kind = kind;
    _data = std::move(data);
    _state = State::Header;
    _lastFrameTime = 0.0;
}

bool VebrMasterPeer::isDone() const {
    std::lock_guard lock(_lock);
    return _state == State::Done;
}

std::vector<int> VebrMasterPeer::ackResults() const {
    std::lock_guard lock(_lock);
    return _results;
}

// Called with `_lock` held. For 1300 bytes the first block owes 96 messages and the second, with
// 52 bytes left, 4.
void VebrMasterPeer::_startBlock() {
    const std::size_t left = _data.size() > _base ? _data.size() - _base : 0;
    const std::uint32_t m = std::min<std::uint32_t>(kPerBlock, static_cast<std::uint32_t>((left + 12) / 13));
    _owed.clear();
    // Empty data still owes one message: the receiver answers only a last message, and the Data
    // state needs a non-empty `_owed`.
    for (std::uint32_t i = 0; i < std::max<std::uint32_t>(m, 1); ++i) _owed.push_back(i);
    _state = State::Data;
}

void VebrMasterPeer::_sendMessage(std::uint32_t index, bool last) {
    Bytes payload(13, 0);
    const std::size_t offset = _base + index * 13;
    if (offset < _data.size())
        std::copy_n(_data.begin() + offset, std::min<std::size_t>(13, _data.size() - offset), payload.begin());
    _modem.deliver(masterBlockFrame(_address, last ? kLastData : kData,
                                    static_cast<std::uint8_t>(index | (_blockNo << 7)), payload));
    // Remembered so that the same message can be repeated if no acknowledgement comes.
    _lastSent = index;
}

void VebrMasterPeer::body() {
    for (;;) {
        os::delay(0.05);
        // Held for the whole pass, sending included, so that an answer heard on the modem's task
        // cannot change the state halfway.
        std::lock_guard lock(_lock);
        const double now = os::time();
        // The regular frame is held back while data messages are going out and follows on the
        // first pass after them. It takes the whole pass, so at most one frame is sent per pass.
        if (now - _lastSyncroTime >= kSyncroPeriod && _state != State::Data) {
            Bytes frame = {
                kMessageFrame,  12,  static_cast<std::uint8_t>(_address), static_cast<std::uint8_t>(_address >> 8),
                kMasterToEvery, 0xFD};
            frame.resize(18, 0);
            appendCrc(frame);
            _modem.deliver(frame);
            _lastSyncroTime = now;
            continue;
        }
        switch (_state) {
            case State::Header:
                // Without an answer the header is repeated every two seconds, with no limit on the
                // number of tries.
                if (now - _lastFrameTime < kAnswerWait) break;
                {
                    const std::uint32_t size = static_cast<std::uint32_t>(_data.size());
                    const std::uint16_t crc = crcOf(_data);
                    _modem.deliver(masterBlockFrame(
                        _address, kHeader, _kind,
                        {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                         static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24),
                         static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8), kPerBlock}));
                }
                _lastFrameTime = now;
                break;
            case State::Data:
                if (now - _lastFrameTime < kMessageSpacing) break;
                // The final message owed carries the last mark, whatever its number: if 3 and 7
                // are repeated, 7 asks for the acknowledgement.
                _sendMessage(_owed.front(), _owed.size() == 1);
                _owed.erase(_owed.begin());
                _lastFrameTime = now;
                if (_owed.empty()) _state = State::AwaitingAck;
                break;
            case State::AwaitingAck:
                if (now - _lastFrameTime < kAnswerWait) break;
                _sendMessage(_lastSent, true);  // the acknowledgement was lost
                _lastFrameTime = now;
                break;
            default:
                break;
        }
    }
}

void VebrMasterPeer::_onAir(const Bytes& whitened) {
    if (whitened[0] == kMessageFrame || !crcGood(whitened, 18)) return;
    Bytes frame(whitened.begin(), whitened.begin() + 18);
    for (std::size_t i = 0; i < kWhitening.size(); ++i) frame[4 + i] ^= kWhitening[i];
    std::lock_guard lock(_lock);
    // An acknowledgement counts only while the header is waiting for one and if it echoes this
    // kind and CRC; a late one from another transfer does not start the data.
    if (frame[0] == kHeaderAck && _state == State::Header) {
        if (frame[4] == _kind && (frame[5] | (frame[6] << 8)) == crcOf(_data)) {
            _base = 0;
            _blockNo = 0;
            _startBlock();
            _lastFrameTime = 0.0;
        }
        return;
    }
    if (frame[0] != kDataAck || _state != State::AwaitingAck) return;
    const int result = frame[4] & 0x7F;
    _results.push_back(result);
    if (result != 0) {
        _state = State::Header;  // the whole transfer again
        _lastFrameTime = 0.0;
        return;
    }
    const std::size_t left = _data.size() > _base ? _data.size() - _base : 0;
    const std::uint32_t m = std::min<std::uint32_t>(kPerBlock, static_cast<std::uint32_t>((left + 12) / 13));
    _owed.clear();
    for (std::uint32_t i = 0; i < m; ++i)
        if (!((frame[5 + i / 8] >> (i % 8)) & 1)) _owed.push_back(i);
    if (!_owed.empty()) {
        _state = State::Data;
    } else if (_base + kPerBlock * 13 < _data.size()) {
        // Nothing is missing but data remains beyond this block, so the base moves on and the
        // block bit flips, by which the receiver sees the change.
        _base += kPerBlock * 13;
        _blockNo = 1 - _blockNo;
        _startBlock();
    } else {
        _state = State::Done;
    }
    // The next pass then sends without waiting out the spacing.
    _lastFrameTime = 0.0;
}

}  // namespace rig
