#include "drivers/cartridge/sdo_access.h"

#include <iostream>
#include <limits>

#include "canopen/node/icanopen.h"
#include "kernel/error.h"

namespace driver {
namespace {
constexpr std::int32_t kTries = 3;
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

void report(const char* what, const char* reasonLine, std::int32_t node, std::int32_t index, std::int32_t subIndex,
            std::int32_t result) {
    std::cout << "SDO fail to " << what << " from nid:" << node << " idx:" << index << " sidx:" << subIndex
              << std::endl;
    std::cout << reasonLine << canopen::errorText(result) << std::endl;
}
}  // namespace

std::int32_t sdoUpload(canopen::ICanopen& link, std::int32_t node, std::int32_t index, std::int32_t subIndex,
                       void* buffer, std::int32_t bufferSize, std::int32_t transferType, const std::string& errorText,
                       double timeout) {
    std::int32_t received = 0;
    const std::int32_t result = link.sdoUploadRetry(node, index, subIndex, buffer, bufferSize, &received, transferType,
                                                    timeout, kNoLimit, kTries);
    if (result != 0) {
        report("upload", "SDO uplaod error reason: ", node, index, subIndex, result);
        throw kernel::Error(errorText);
    }
    return received;
}

void sdoDownload(canopen::ICanopen& link, std::int32_t node, std::int32_t index, std::int32_t subIndex,
                 const void* data, std::int32_t size, const std::string& errorText, double timeout) {
    const std::int32_t result = link.sdoDownloadRetry(node, index, subIndex, data, size,
                                                      canopen::sdo_transfer::kAutoNormal, timeout, kNoLimit, kTries);
    if (result != 0) {
        report("download", "SDO download error reason: ", node, index, subIndex, result);
        throw kernel::Error(errorText);
    }
}

}  // namespace driver
