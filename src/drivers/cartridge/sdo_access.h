#pragma once
/// SDO reads and writes of the unit drivers that fail loudly: three tries, a console report of the failure with its
/// reason, then the caller's error text thrown as kernel::Error.
#include <cstdint>
#include <string>

namespace canopen {
class ICanopen;
}

namespace driver {

/// @param timeout  s for the transfer; the channel is waited for without limit
/// @return the received size
std::int32_t sdoUpload(canopen::ICanopen& link, std::int32_t node, std::int32_t index, std::int32_t subIndex,
                       void* buffer, std::int32_t bufferSize, std::int32_t transferType, const std::string& errorText,
                       double timeout);
void sdoDownload(canopen::ICanopen& link, std::int32_t node, std::int32_t index, std::int32_t subIndex,
                 const void* data, std::int32_t size, const std::string& errorText, double timeout);

}  // namespace driver
