#pragma once
/// Helpers of the radio-modem drivers over their receive queues.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace os {

/// Copies a received block into the destination when its length is the expected one; otherwise throws
/// EComPort "Recv block overflow" and copies nothing. The block is freed either way.
void unpackBlock(std::unique_ptr<std::vector<std::uint8_t>> block, void* destination, std::size_t expected);

/// Stops a radio-modem driver and deletes it (nothing for none).
template <class Modem>
void destroyModem(Modem* modem) {
    if (modem == nullptr) return;
    modem->stop();
    delete modem;
}

}  // namespace os
