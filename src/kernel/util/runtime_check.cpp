#include "kernel/util/runtime_check.h"

#include <ostream>

#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/util/format.h"

namespace util {

void runtimeCheckFailed(const char* condition, const char* file, int line, const char* failure) {
    logs::get(logs::App) << logs::Fatal << format("Runtime check failed: %s, file %s, line %d", condition, file, line)
                         << std::endl;
    throw kernel::Error(failure);
}

}  // namespace util
