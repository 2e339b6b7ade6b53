// The receiving end of the block data link against any bytes on the line: the first input byte picks the block
// size (1 to 64 bytes), the rest is what the line delivers. Nothing the line says may read or write out of bounds
// or allocate beyond what its announced size allows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/link/data_link.h"

namespace {

class FuzzLine : public os::IComDevice {
public:
    FuzzLine(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    void read(void* buffer, std::uint32_t count, double) override {
        if (_size - _at < count) {
            _at = _size;
            throw os::EComPortTimeout();
        }
        auto* into = static_cast<std::uint8_t*>(buffer);
        for (std::uint32_t i = 0; i < count; ++i) into[i] = _data[_at++];
    }
    void write(const void*, std::uint32_t count) override {
        // Every seventh answer fails, so that the failed-answer path runs too.
        if (count > 0 && ++_writes % 7 == 0) throw os::EComPortError();
    }
    void purge() override {}
    bool open(int, os::CComPortSettings) override { return true; }
    void close() override {}
    int port() const override { return 0; }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
    unsigned _writes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::int32_t blockSize = 1 + data[0] % 64;
    {
        FuzzLine line(data + 1, size - 1);
        CDataLink link(&line, blockSize);
        CDataTransfer transfer(&link);
        std::vector<std::uint8_t> buffer;
        std::uint32_t received = 0;
        if (transfer.receiveData(buffer, received) && received != buffer.size()) __builtin_trap();
        (void)link.errorRatio();
    }
    {
        FuzzLine line(data + 1, size - 1);
        CDataLink link(&line, blockSize);
        std::vector<std::uint8_t> into(static_cast<std::size_t>(blockSize));
        std::int32_t length = 0, number = 0;
        for (std::int32_t wanted : {blockSize, blockSize / 2})
            if (link.ReceiveBlock(into.data(), wanted, length, number) == CDataLink::Done &&
                (length < 0 || length > blockSize))
                __builtin_trap();
    }
    return 0;
}
