/*
 * Checks a received block's length before copying it.
 */
#include "kernel/serial/modem_block.h"

#include <cstring>

#include "kernel/serial/com_errors.h"

namespace os {

void unpackBlock(std::unique_ptr<std::vector<std::uint8_t>> block, void* destination, std::size_t expected) {
    if (!block || block->size() != expected) throw EComPort("Recv block overflow");
    // An empty vector may give a null pointer, which memcpy must not get.
    if (expected > 0) std::memcpy(destination, block->data(), expected);
}

}  // namespace os
