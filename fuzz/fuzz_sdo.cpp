// The SDO layer's handling of whatever a peer sends: the node's server serving requests, and the node's client in
// each transfer kind, with the peer's frames taken from the input. The peer answers each frame the node sends with
// the next frame of the input, so nothing waits: the clock runs a hundred thousand times faster than real time.
//
// Input: one byte of mode (bit 0: server or client; bits 1 to 3: the client's transfer kind; bit 4: upload or
// download), one byte of size, then records of 9 bytes: a routing byte (bits 0 and 1: the frame's identifier, the
// node's own transmit identifier, another one or a remote frame; bit 2: 7 data bytes instead of 8) and 8 data bytes.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "canopen/sdo/cano_sdo.h"
#include "canopen/sdo/sdo_download.h"
#include "canopen/sdo/sdo_upload.h"
#include "kernel/time/clock.h"

namespace {

using namespace canopen;

constexpr const char* kDictionary =
    "1004h\t*\tvar\tu32\tro\t3\tnode\n"
    "1008h\t*\tvar\tvs\tro\tkelvo locomotive unit\tname\n"
    "1018h\t*\trecord\t*\t*\t*\tidentity\n"
    "1018h\t0\tvar\tu8\tro\t4\tcount\n"
    "1018h\t4\tvar\tu32\tro\t3\tserial\n"
    "1200h\t*\tsdo\t*\t*\t*\tserver\n"
    "1200h\t1\tvar\tu32\tro\t603h\trx\n"
    "1200h\t2\tvar\tu32\tro\t583h\ttx\n"
    "1280h\t*\tsdo\t*\t*\t*\tclient\n"
    "1280h\t1\tvar\tu32\trw\t605h\ttx\n"
    "1280h\t2\tvar\tu32\trw\t585h\trx\n"
    "1280h\t3\tvar\tu8\trw\t5\tserver\n"
    "2000h\t*\tvar\tu32\trw\t0\tword\n"
    "2001h\t*\tdomain\tdmn\trw\tx\tblob\n"
    "2002h\t*\tvar\tvs\trw\tabc\ttext\n"
    "2003h\t*\tvar\tu8\trw\t1\tbyte\n";

class Peer final : public ISdoStack {
public:
    Peer(std::span<const std::uint8_t> records, CanId peerId, CanId ownId)
        : _records(records), _peerId(peerId), _ownId(ownId) {
        resetValues();
    }

    CObjectDictionary& dictionary() override { return sharedDictionary(); }
    bool send(const CanObj&, int) override {
        deliverNext();
        return true;
    }
    const std::string& name() const override { return _name; }
    int priority() const override { return 0; }

    /// Hands the next record of the input to the service, as the receive thread would. One thread at a time: the
    /// caller's before the server starts, then the server's.
    void deliverNext() {
        const std::size_t at = _offset.load();
        if (at + 9 > _records.size() || _sdo == nullptr) return;
        const std::span<const std::uint8_t> record = _records.subspan(at, 9);
        _offset.store(at + 9);
        const std::uint8_t route = record[0];
        CanObj frame;
        const CanId ids[] = {_peerId, _ownId, CanId(0x700), _peerId};
        frame.canid = ids[route & 0x03];
        frame.rtr = (route & 0x03) == 3;
        frame.candata.len = (route & 0x04) != 0 ? 7 : 8;
        std::copy_n(record.begin() + 1, 8, frame.candata.data);
        _sdo->onCanFrame(frame);
    }
    bool exhausted() const { return _offset.load() + 9 > _records.size(); }
    std::size_t offset() const { return _offset.load(); }
    void attach(CCanoSdo* sdo) { _sdo = sdo; }

private:
    // Loading a dictionary costs more than a run: one serves them all, its writable values set back each time.
    static CObjectDictionary& sharedDictionary() {
        static CObjectDictionary* const dictionary = [] {
            auto* d = new CObjectDictionary;
            d->load(kDictionary);
            return d;
        }();
        return *dictionary;
    }
    static void resetValues() {
        CObjectDictionary& d = sharedDictionary();
        const std::uint8_t zero[4] = {};
        const std::uint8_t one = 1;
        d.write(0x2000, 0, zero, 4, dict::DataType::Any, ODSource::Local);
        d.write(0x2001, 0, "x", 1, dict::DataType::Any, ODSource::Local);
        d.write(0x2002, 0, "abc", 3, dict::DataType::Any, ODSource::Local);
        d.write(0x2003, 0, &one, 1, dict::DataType::Any, ODSource::Local);
    }

    std::span<const std::uint8_t> _records;
    std::atomic<std::size_t> _offset{0};
    CanId _peerId;
    CanId _ownId;
    std::string _name = "fuzz";
    CCanoSdo* _sdo = nullptr;
};

void runServer(std::span<const std::uint8_t> records) {
    Peer peer(records, 0x603, 0x583);
    CCanoSdo sdo(peer);
    sdo.construct();
    peer.attach(&sdo);
    peer.deliverNext();
    sdo.start();
    // Each answer of the server brings the next record; once none comes for a while, the server waits for a
    // request that will not come.
    std::size_t offset = peer.offset();
    for (int still = 0; still < 10 && !peer.exhausted(); ++still) {
        os::delay(1.0);
        if (peer.offset() != offset) {
            offset = peer.offset();
            still = 0;
        }
    }
    os::delay(20.0);
    sdo.stop();
    peer.attach(nullptr);
}

void runClient(std::uint8_t mode, std::uint8_t sizeByte, std::span<const std::uint8_t> records) {
    Peer peer(records, 0x585, 0x605);
    CCanoSdo sdo(peer);
    sdo.construct();
    peer.attach(&sdo);
    const auto kind = static_cast<sdo::TransferKind>(((mode >> 1) & 0x07) % 5);
    const std::int32_t size = 1 + sizeByte * 8;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size), 0x5A);
    if ((mode & 0x10) != 0) {
        std::int32_t received = -2;
        CSDOu upload(sdo, 5, 0x605, 0x585);
        const canopen_errors result = upload.upload(0x2000, 0, buffer.data(), size, &received, kind, 0.0);
        // Whatever the server says, the buffer is never overrun and a success reports a size that fits.
        if (result == canopen_errors::Done && (received < 0 || received > size)) std::abort();
    } else {
        CSDOd download(sdo, 5, 0x605, 0x585);
        const std::int32_t length = kind == sdo::TransferKind::Expedited ? 1 + sizeByte % 4 : size;
        download.download(0x2000, 0, buffer.data(), length, kind, 0.0);
    }
    peer.attach(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        os::setTimeScale(100000.0);
        os::startClock();
        return true;
    }();
    (void)started;
    if (size < 2) return 0;
    const std::span<const std::uint8_t> records(data + 2, size - 2);
    if ((data[0] & 0x01) != 0)
        runServer(records);
    else
        runClient(data[0], data[1], records);
    return 0;
}
