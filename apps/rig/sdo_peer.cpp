/*
 * Implements both ends of a CANopen SDO transfer, expedited, segmented and by blocks,
 * independently of each other. `SdoServerNode` is a state machine driven by incoming requests:
 * `onFrame` records each one, lets a script answer in place of `_serve`, and sends the answers
 * once the lock is free. `_mode` says which frame is expected next, while `_data`, `_position`,
 * `_sequence` and `_toggle` carry the one transfer in progress. `SdoClient` works the other way
 * round: its calls send a request and wait in `_expect` for the answers that `onFrame` queues.
 * Multi-byte numbers travel low byte first.
 */
#include "rig/sdo_peer.h"

#include <algorithm>

#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"

namespace rig {

namespace {

std::uint8_t lo(std::uint32_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t hi(std::uint32_t v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
std::uint32_t u32(const Bytes& d, std::size_t at) {
    // Needs four bytes from `at` on. The top byte is widened to unsigned before its shift, so a
    // value of 0x80 or more does not run into the sign bit of an int.
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}
std::uint8_t ccs(const BusFrame& f) {
    // The command specifier is the top three bits of the first byte: 0x40 gives 2, 0x23 gives 1,
    // 0xC6 gives 6.
    return static_cast<std::uint8_t>(f.data.at(0) >> 5);
}
std::uint16_t indexOf(const BusFrame& f) {
    return static_cast<std::uint16_t>(f.data[1] | f.data[2] << 8);
}

constexpr std::uint32_t kNoObject = 0x06020000;
constexpr std::uint32_t kUnknownCommand = 0x05040001;
constexpr std::uint32_t kToggle = 0x05030000;
constexpr std::uint32_t kCrc = 0x05040004;
constexpr std::uint32_t kLength = 0x06070010;

}  // namespace

// The CRC with polynomial 0x1021, highest bit first, starting from 0; empty data therefore gives
// 0. Block transfers run it over the object's bytes alone, without the padding of the last
// segment.
std::uint16_t sdoCrc(const Bytes& data) {
    std::uint16_t crc = 0;
    for (std::uint8_t byte : data) {
        crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::uint32_t abortCode(const BusFrame& frame) {
    return u32(frame.data, 4);
}

// Bytes 3, 10, 17 and so on. The run repeats only after 256 bytes, and neighbouring segments
// differ by 49 at each place, so a lost, doubled or swapped segment shows in a comparison.
Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

// At most 8 bytes may be given; those left out stay 0, as the unused bytes of an SDO frame do.
BusFrame sdoFrame(std::uint32_t id, std::initializer_list<std::uint8_t> bytes) {
    BusFrame frame{id, false, false, Bytes(8, 0)};
    std::copy(bytes.begin(), bytes.end(), frame.data.begin());
    return frame;
}

// --- SdoServerNode ---

void SdoServerNode::set(std::uint16_t index, std::uint8_t subIndex, Bytes value) {
    os::Lock hold(_lock);
    _objects[{index, subIndex}] = std::move(value);
}

// An unknown object and one stored empty both come back as empty bytes.
Bytes SdoServerNode::value(std::uint16_t index, std::uint8_t subIndex) const {
    os::Lock hold(_lock);
    const auto it = _objects.find({index, subIndex});
    return it != _objects.end() ? it->second : Bytes{};
}

void SdoServerNode::script(Script script) {
    os::Lock hold(_lock);
    _script = std::move(script);
}

void SdoServerNode::setBlockSize(std::uint8_t size) {
    os::Lock hold(_lock);
    _blockSize = size;
}

std::vector<SdoServerNode::Heard> SdoServerNode::heard() const {
    os::Lock hold(_lock);
    return _heard;
}

void SdoServerNode::onFrame(const BusFrame& frame, CanGateway& bus) {
    // The size test is what lets `_serve` index the request's eight bytes without checks.
    if (frame.id != requestId() || frame.rtr || frame.data.size() != 8) return;
    std::vector<BusFrame> answers;
    Sender sender;
    {
        os::Lock hold(_lock);
        _heard.push_back({os::time(), frame});
        std::optional<std::vector<BusFrame>> scripted;
        if (_script) scripted = _script(frame);
        // A script that returns nothing leaves the request to `_serve`; an empty list means
        // silence. A request the script answers does not touch the transfer state. The script runs
        // with `_lock` held.
        answers = scripted ? std::move(*scripted) : _serve(frame);
        sender = _sender;
    }
    // Sent after the lock is released, so whatever the sending sets off can call this node again.
    for (const BusFrame& answer : answers) {
        if (sender)
            sender(answer);
        else
            bus.send(answer, this);
    }
}

void SdoServerNode::setSender(Sender sender) {
    os::Lock hold(_lock);
    _sender = std::move(sender);
}

// Ends the transfer and names the object it concerned, so `_index` and `_subIndex` must already be
// those of the request being refused.
std::vector<BusFrame> SdoServerNode::_abort(std::uint32_t code) {
    _mode = Mode::Idle;
    return {_answer({0x80, lo(_index), hi(_index), _subIndex, lo(code), hi(code), lo(code >> 16), hi(code >> 16)})};
}

std::vector<BusFrame> SdoServerNode::_subBlock() {
    // Sends the segments of the sub-block at _position from _sequence + 1 on, keeping their numbers.
    std::vector<BusFrame> out;
    for (std::uint32_t seq = _sequence + 1u; seq <= _clientBlock; ++seq) {
        // Numbers start at 1 and `_position` stays at the sub-block's start. With `_sequence` 3
        // the first segment sent is number 4, from 21 bytes past `_position`. An empty object
        // still gives one segment, without data and marked final.
        const std::size_t offset = _position + 7 * (seq - 1);
        const std::size_t n = std::min<std::size_t>(7, _data.size() - offset);
        const bool final = offset + n == _data.size();
        BusFrame f = _answer({static_cast<std::uint8_t>((final ? 0x80 : 0) | seq)});
        std::copy_n(_data.begin() + static_cast<std::ptrdiff_t>(offset), n, f.data.begin() + 1);
        out.push_back(f);
        if (final) break;
    }
    return out;
}

// Called with `_lock` held. Each mode takes the one kind of frame it waits for and returns; any
// other frame leaves the switch and is treated as a fresh request below.
std::vector<BusFrame> SdoServerNode::_serve(const BusFrame& request) {
    const Bytes& d = request.data;
    const std::uint8_t b0 = d[0];
    // Inside a sub-block a final segment has the abort's specifier; only 0x80 itself (sequence 0) is an abort.
    if (_mode == Mode::BlockDownload ? b0 == 0x80 : ccs(request) == 4) {
        _mode = Mode::Idle;
        return {};
    }
    switch (_mode) {
        case Mode::UploadSegments:
            if (ccs(request) != 3) break;
            // The toggle bit must alternate from 0 on, so a repeated or skipped request is noticed
            // and the transfer aborted.
            if (((b0 >> 4) & 1) != _toggle) return _abort(kToggle);
            {
                const std::size_t n = std::min<std::size_t>(7, _data.size() - _position);
                const bool c = _position + n == _data.size();
                // The header holds the toggle, the number of unused bytes and the last mark. An
                // object of 20 bytes goes out in segments of 7, 7 and 6 bytes with headers 0x00,
                // 0x10 and 0x03.
                BusFrame f = _answer({static_cast<std::uint8_t>(_toggle << 4 | (7 - n) << 1 | (c ? 1 : 0))});
                std::copy_n(_data.begin() + static_cast<std::ptrdiff_t>(_position), n, f.data.begin() + 1);
                _position += n;
                _toggle ^= 1;
                if (c) _mode = Mode::Idle;
                return {f};
            }
        case Mode::DownloadSegments:
            if (ccs(request) != 0) break;
            if (((b0 >> 4) & 1) != _toggle) return _abort(kToggle);
            {
                const std::size_t n = 7 - ((b0 >> 1) & 7);
                _data.insert(_data.end(), d.begin() + 1, d.begin() + 1 + static_cast<std::ptrdiff_t>(n));
                // Built before the toggle flips, because the answer repeats the bit of the segment
                // it confirms.
                BusFrame f = _answer({static_cast<std::uint8_t>(0x20 | _toggle << 4)});
                _toggle ^= 1;
                if ((b0 & 1) != 0) {
                    // The object is stored only when the whole transfer matches the size announced
                    // at its start; until then the old value stays readable.
                    if (_data.size() != _size) return _abort(kLength);
                    _objects[{_index, _subIndex}] = _data;
                    _mode = Mode::Idle;
                }
                return {f};
            }
        case Mode::BlockDownload: {
            const std::uint8_t seq = b0 & 0x7F;
            if (seq == _sequence + 1) {
                // All seven bytes are kept, padding too: how many of the last segment count is
                // known only from the end frame.
                _data.insert(_data.end(), d.begin() + 1, d.end());
                _sequence = seq;
                _blockFinal = (b0 & 0x80) != 0;
            }
            if (_sequence != _blockSize && !_blockFinal) return {};
            BusFrame ack = _answer({0xA2, _sequence, _blockSize});
            // Each sub-block numbers its segments from 1 again.
            _sequence = 0;
            if (_blockFinal) _mode = Mode::BlockDownloadEnd;
            return {ack};
        }
        case Mode::BlockDownloadEnd: {
            if (ccs(request) != 6 || (b0 & 1) == 0) break;
            const std::size_t n = (b0 >> 2) & 7;
            // Ten bytes arrive as two segments, 14 bytes, and the end frame tells of 4 unused.
            // This mode is reached only after a final segment was stored, so there are at least 7
            // bytes to cut from. The cut must precede both the size and the checksum test.
            _data.resize(_data.size() - n);
            if (_data.size() != _size) return _abort(kLength);
            if (static_cast<std::uint16_t>(d[1] | d[2] << 8) != sdoCrc(_data)) return _abort(kCrc);
            _objects[{_index, _subIndex}] = _data;
            _mode = Mode::Idle;
            return {_answer({0xA1})};
        }
        case Mode::BlockUploadStart:
            if (b0 != 0xA3) break;
            _mode = Mode::BlockUploadAck;
            _sequence = 0;
            return _subBlock();
        case Mode::BlockUploadAck: {
            if (b0 != 0xA2) break;
            // Segments still to be confirmed, rounded up: 20 bytes left make 3. The sub-block held
            // that many or the client's block size, whichever is less, and at least the one empty
            // segment of an empty object.
            const std::size_t left = (_data.size() - _position + 6) / 7;
            const std::size_t count = std::max<std::size_t>(1, std::min<std::size_t>(_clientBlock, left));
            // The client missed something: sending resumes after the last number it confirms, with
            // position and numbers unchanged.
            if (d[1] < count) {
                _sequence = d[1];
                return _subBlock();
            }
            if (left <= _clientBlock) {
                // Length of the last segment: 20 bytes leave 6, while 14 leave 7 and not 0, which
                // is why 1 is taken off before the division. For 20 bytes the end frame starts
                // with 0xC5, one byte unused.
                const std::size_t lastLength = _data.empty() ? 0 : _data.size() - 7 * ((_data.size() - 1) / 7);
                const std::uint16_t crc = sdoCrc(_data);
                _mode = Mode::BlockUploadEnd;
                return {_answer({static_cast<std::uint8_t>(0xC1 | (7 - lastLength) << 2), lo(crc), hi(crc)})};
            }
            _position += 7 * count;
            // The client may choose a new block size with each confirmed sub-block; it holds from
            // the next one.
            _clientBlock = d[2];
            _sequence = 0;
            return _subBlock();
        }
        case Mode::BlockUploadEnd:
            if (b0 != 0xA1) break;
            _mode = Mode::Idle;
            return {};
        case Mode::Idle:
            break;
    }
    // A new request, also one that breaks off a running transfer.
    _mode = Mode::Idle;
    // Set before any check below, since `_abort` puts them into its answer.
    _index = indexOf(request);
    _subIndex = d[3];
    const auto object = _objects.find({_index, _subIndex});
    switch (ccs(request)) {
        case 2:
        case 5: {
            if (ccs(request) == 5 && (b0 & 3) != 0) return _abort(kUnknownCommand);
            if (object == _objects.end()) return _abort(kNoObject);
            _data = object->second;
            // Byte 5 is the client's threshold: an object no larger than it is served by the
            // ordinary upload instead. With 0 the transfer stays a block transfer.
            const bool block = ccs(request) == 5 && !(d[5] != 0 && _data.size() <= d[5]);
            if (block) {
                _clientBlock = d[4];
                _position = 0;
                _mode = Mode::BlockUploadStart;
                // Nothing but the size is sent yet; the segments wait for the client's start
                // frame, 0xA3.
                const auto size = static_cast<std::uint32_t>(_data.size());
                return {_answer(
                    {0xC6, lo(_index), hi(_index), _subIndex, lo(size), hi(size), lo(size >> 16), hi(size >> 16)})};
            }
            if (_data.size() <= 4) {
                BusFrame f = _answer(
                    {static_cast<std::uint8_t>(0x43 | (4 - _data.size()) << 2), lo(_index), hi(_index), _subIndex});
                std::copy(_data.begin(), _data.end(), f.data.begin() + 4);
                return {f};
            }
            const auto size = static_cast<std::uint32_t>(_data.size());
            _position = 0;
            _toggle = 0;
            _mode = Mode::UploadSegments;
            return {
                _answer({0x41, lo(_index), hi(_index), _subIndex, lo(size), hi(size), lo(size >> 16), hi(size >> 16)})};
        }
        case 1:
            if ((b0 & 2) != 0) {
                // The count of unused bytes holds only when bit 0 is set; otherwise all four bytes
                // are data.
                const std::size_t n = (b0 & 1) != 0 ? 4 - ((b0 >> 2) & 3) : 4;
                _objects[{_index, _subIndex}] = Bytes(d.begin() + 4, d.begin() + 4 + static_cast<std::ptrdiff_t>(n));
            } else {
                // Only noted here; the last segment's branch compares it with what arrived.
                _size = u32(d, 4);
                _data.clear();
                _toggle = 0;
                _mode = Mode::DownloadSegments;
            }
            return {_answer({0x60, lo(_index), hi(_index), _subIndex})};
        case 6:
            if ((b0 & 1) != 0) return _abort(kUnknownCommand);
            _size = u32(d, 4);
            _data.clear();
            _sequence = 0;
            _blockFinal = false;
            _mode = Mode::BlockDownload;
            // Announces the block size for the first sub-block; each acknowledgement repeats it
            // for the following one.
            return {_answer({0xA4, lo(_index), hi(_index), _subIndex, _blockSize})};
        default:
            return _abort(kUnknownCommand);
    }
}

// --- SdoClient ---

SdoClient::SdoClient(CanGateway& bus, std::uint8_t server) : _bus(bus), _server(server) {
    _bus.attach(this);
}

SdoClient::~SdoClient() {
    _bus.detach(this);
}

void SdoClient::onFrame(const BusFrame& frame, CanGateway&) {
    // Runs for whatever frame the bus delivers, so it only keeps this server's answers and leaves
    // their reading to `next`.
    if (frame.id == 0x580u + _server && !frame.rtr) _answers.tryPut(frame);
}

void SdoClient::sendFrame(const BusFrame& frame) {
    _bus.send(frame, this);
}

void SdoClient::send(std::initializer_list<std::uint8_t> bytes) {
    sendFrame(sdoFrame(0x600u + _server, bytes));
}

std::optional<BusFrame> SdoClient::next(double seconds) {
    BusFrame frame;
    if (!_answers.getFor(frame, seconds)) return std::nullopt;
    return frame;
}

// Returns a frame only when the transfer may go on. Otherwise the cause is in `result`: `answered`
// false when no answer came in time, or the server's code in `abort`. Callers then return at once
// with the data gathered so far.
std::optional<BusFrame> SdoClient::_expect(Result& result) {
    std::optional<BusFrame> answer = next();
    if (!answer) {
        result.answered = false;
        return std::nullopt;
    }
    // Compared as a whole byte, not by its top three bits: a final block segment such as 0x83 has
    // the same top bits, but its number is never 0.
    if (answer->data[0] == 0x80) {
        result.abort = u32(answer->data, 4);
        return std::nullopt;
    }
    return answer;
}

SdoClient::Result SdoClient::upload(std::uint16_t index, std::uint8_t subIndex) {
    Result r;
    send({0x40, lo(index), hi(index), subIndex});
    const std::optional<BusFrame> first = _expect(r);
    if (!first) return r;
    const std::uint8_t b0 = first->data[0];
    // Bit 1 marks an expedited answer, whose data is already in bytes 4 to 7.
    if ((b0 & 2) != 0) {
        const std::size_t n = (b0 & 1) != 0 ? 4 - ((b0 >> 2) & 3) : 4;
        r.data.assign(first->data.begin() + 4, first->data.begin() + 4 + static_cast<std::ptrdiff_t>(n));
        return r;
    }
    // Each request asks for one segment and flips the toggle, giving 0x60, 0x70, 0x60 and so on,
    // until the server marks a segment as last.
    for (std::uint8_t toggle = 0;; toggle ^= 1) {
        send({static_cast<std::uint8_t>(0x60 | toggle << 4)});
        const std::optional<BusFrame> segment = _expect(r);
        if (!segment) return r;
        const std::uint8_t s0 = segment->data[0];
        const std::size_t n = 7 - ((s0 >> 1) & 7);
        r.data.insert(r.data.end(), segment->data.begin() + 1,
                      segment->data.begin() + 1 + static_cast<std::ptrdiff_t>(n));
        if ((s0 & 1) != 0) return r;
    }
}

SdoClient::Result SdoClient::download(std::uint16_t index, std::uint8_t subIndex, const Bytes& data) {
    Result r;
    if (data.size() <= 4) {
        // Two bytes of data make the command 0x2B: expedited, size given, two bytes unused.
        BusFrame f = sdoFrame(0x600u + _server, {static_cast<std::uint8_t>(0x23 | (4 - data.size()) << 2), lo(index),
                                                 hi(index), subIndex});
        std::copy(data.begin(), data.end(), f.data.begin() + 4);
        sendFrame(f);
        _expect(r);
        return r;
    }
    const auto size = static_cast<std::uint32_t>(data.size());
    send({0x21, lo(index), hi(index), subIndex, lo(size), hi(size), lo(size >> 16), hi(size >> 16)});
    if (!_expect(r)) return r;
    std::uint8_t toggle = 0;
    for (std::size_t position = 0; position < data.size(); position += 7, toggle ^= 1) {
        const std::size_t n = std::min<std::size_t>(7, data.size() - position);
        const bool last = position + n == data.size();
        // Ten bytes go as a full segment with header 0x00, then 3 bytes with 0x19: toggle 1, 4
        // unused, last. The next one leaves only after the server has confirmed the one before.
        BusFrame f =
            sdoFrame(0x600u + _server, {static_cast<std::uint8_t>(toggle << 4 | (7 - n) << 1 | (last ? 1 : 0))});
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(position), n, f.data.begin() + 1);
        sendFrame(f);
        if (!_expect(r)) return r;
    }
    return r;
}

SdoClient::Result SdoClient::blockUpload(std::uint16_t index, std::uint8_t subIndex, std::uint8_t blockSize) {
    Result r;
    // The threshold in byte 5 is 0, so the server is not invited to fall back to an ordinary
    // upload.
    send({0xA4, lo(index), hi(index), subIndex, blockSize, 0});
    const std::optional<BusFrame> initiate = _expect(r);
    if (!initiate) return r;
    const std::uint32_t size = u32(initiate->data, 4);
    send({0xA3});
    std::uint8_t expected = 1;
    for (;;) {
        const std::optional<BusFrame> segment = _expect(r);
        if (!segment) return r;
        const std::uint8_t seq = segment->data[0] & 0x7F;
        const bool final = (segment->data[0] & 0x80) != 0;
        // Data is taken only in number order. With a block size of 4, an object of 40 bytes comes
        // as segments 1 to 4, confirmed with 4, then 1 and 2, the second marked final and
        // confirmed with 2.
        if (seq == expected) {
            r.data.insert(r.data.end(), segment->data.begin() + 1, segment->data.end());
            ++expected;
        }
        if (seq == blockSize || final) {
            send({0xA2, static_cast<std::uint8_t>(expected - 1), blockSize});
            expected = 1;
            if (final) break;
        }
    }
    const std::optional<BusFrame> end = _expect(r);
    if (!end) return r;
    // Six segments hold 42 bytes for an object of 40; the end frame tells of 2 unused. They must
    // go before the size and the checksum are compared.
    r.data.resize(r.data.size() - ((end->data[0] >> 2) & 7));
    // A wrong length is reported under the same code as a wrong checksum, and in both cases the
    // closing confirmation stays unsent.
    if (r.data.size() != size || static_cast<std::uint16_t>(end->data[1] | end->data[2] << 8) != sdoCrc(r.data)) {
        r.abort = kCrc;
        return r;
    }
    send({0xA1});
    return r;
}

SdoClient::Result SdoClient::blockDownload(std::uint16_t index, std::uint8_t subIndex, const Bytes& data,
                                           const BlockDownloadWay& way) {
    Result r;
    const auto size = static_cast<std::uint32_t>(data.size());
    send({0xC6, lo(index), hi(index), subIndex, lo(size), hi(size), lo(size >> 16), hi(size >> 16)});
    const std::optional<BusFrame> initiate = _expect(r);
    if (!initiate) return r;
    std::size_t blockSize = initiate->data[4];
    std::size_t position = 0;
    std::size_t lastLength = 0;
    std::size_t first = 1;  // the sub-block's first segment to send
    int round = 0;          // sendings of this sub-block so far
    for (;;) {
        bool finalSent = false;
        std::size_t sent = 0;
        for (std::size_t seq = first; seq <= blockSize; ++seq) {
            const std::size_t offset = position + 7 * (seq - 1);
            const std::size_t n = std::min<std::size_t>(7, data.size() - offset);
            finalSent = offset + n == data.size();
            BusFrame f = sdoFrame(0x600u + _server, {static_cast<std::uint8_t>((finalSent ? 0x80 : 0) | seq)});
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), n, f.data.begin() + 1);
            // A segment that the callback holds back still counts as sent, which is how a test
            // makes the server see a gap. The callback gets the round, 0 for the first sending,
            // and the segment's number.
            if (!way.onSegment || way.onSegment(round, seq)) sendFrame(f);
            lastLength = n;
            sent = seq;
            if (finalSent) break;
        }
        const std::optional<BusFrame> ack = _expect(r);
        if (!ack) return r;
        ++round;
        // Fewer confirmed than sent means a gap. If 2 of 4 are confirmed, `Kept` repeats segments
        // 3 and 4 under their numbers from the same position; the other way moves on by 14 bytes
        // and numbers what follows from 1, in a sub-block of the size just received.
        if (ack->data[1] < sent) {
            if (way.numbering == BlockDownloadWay::Numbering::Kept) {
                first = ack->data[1] + 1u;
            } else {
                position += 7u * ack->data[1];
                blockSize = ack->data[2];
                first = 1;
            }
            continue;
        }
        if (finalSent) break;
        // Reached only when the sub-block was confirmed in full and data remains, so it held
        // exactly `blockSize` segments of 7 bytes.
        position += 7 * blockSize;
        blockSize = ack->data[2];
        first = 1;
        round = 0;
    }
    const std::uint16_t crc = sdoCrc(data);
    // The last segment's length gives the unused bytes, 7 for empty data, which went out as one
    // segment without content. The checksum covers the data as given, whatever was repeated on the
    // way.
    send({static_cast<std::uint8_t>(0xC1 | (7 - lastLength) << 2), lo(crc), hi(crc)});
    _expect(r);
    return r;
}

}  // namespace rig
