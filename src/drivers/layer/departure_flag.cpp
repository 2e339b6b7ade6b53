#include "drivers/layer/departure_flag.h"

#include <atomic>

#include "facades/drivers.h"

namespace driver {
namespace {
std::atomic<bool> departed{false};
}

void setDepartedFirstStation(bool flag) {
    departed.store(flag);
}

bool isDepartedFirstStation() {
    return departed.load();
}

// The route database records the departure from the first station through this name.
void setScheduleDepartureFlag(std::uint8_t flag) {
    setDepartedFirstStation(flag != 0);
}

}  // namespace driver
