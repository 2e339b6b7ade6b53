// The receive paths of the null-modem line and the SULR radio against any bytes on the line: the first input byte
// picks the link and whether this locomotive is the master; the rest is what the line delivers, read frame after
// frame until it is used up. Nothing the line says may read or write out of bounds, allocate beyond the largest
// block, or make a receive report a result outside its list.
#include <cstddef>
#include <cstdint>

#include "links/transports/link_tuning.h"
#include "links/transports/null_modem_link.h"
#include "links/transports/sulr_link.h"

namespace {

class FuzzLine final : public links::ByteSource {
public:
    FuzzLine(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    links::ReadResult read(std::uint8_t* into, std::uint32_t count) override {
        std::uint32_t i = 0;
        for (; i < count && _at < _size; ++i) into[i] = _data[_at++];
        return i == count ? links::ReadResult::Ok : links::ReadResult::Timeout;
    }
    bool usedUp() const { return _at >= _size; }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

template <class Link>
void receiveAll(Link& link, FuzzLine& line) {
    while (!line.usedUp()) {
        const int result = link.receive(line);
        if (result != 0 && result != 3 && result != 4) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    auto& tune = links::tuning();
    tune.pauseAfterReceive = 0;
    tune.idlePause = 0;
    const bool master = (data[0] & 2) != 0;
    const CRTLink::NetAddressRecord own{{0, static_cast<std::uint8_t>(master ? 1 : 2)},
                                        static_cast<std::uint8_t>(master ? 1 : 0)};
    FuzzLine line(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        auto& link = CNullModemLink::instance(1);
        link.setNetAddress(own);
        receiveAll(link, line);
    } else {
        auto& link = CSulrLink::instance();
        link.setNetAddress(own);
        receiveAll(link, line);
    }
    return 0;
}
