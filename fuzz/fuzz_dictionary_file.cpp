// The dictionary file reader on any text: it either fills the dictionary or fails with a text, and what it filled can
// be read back through the checked accesses.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "canopen/dictionary/object_dictionary.h"
#include "kernel/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace canopen;
    CObjectDictionary dictionary;
    try {
        dictionary.load(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const kernel::Error&) {
        // a refused file; what was read before the failing line stays and is read below
    }
    std::uint8_t buffer[1024];
    for (std::uint32_t index = 1; index < 0x2100; ++index) {
        if (index == 0x100) index = 0x1000;  // the low data types, then the communication and manufacturer areas
        if (!dictionary.getEntry(index).isPresent()) continue;
        for (std::int64_t sub = -1; sub < 4; ++sub) {
            canopen_errors error{};
            if (!dictionary.checkRead(index, sub, error, dict::DataType::Any, ODSource::Local)) continue;
            std::int32_t got = 0;
            try {
                dictionary.read(index, sub, buffer, sizeof buffer, &got, dict::DataType::Any, ODSource::Local);
            } catch (canopen_errors) {
                // a value longer than the buffer
            }
        }
    }
    (void)dictionary.listTpdo();
    (void)dictionary.listRpdo();
    return 0;
}
