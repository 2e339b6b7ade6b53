// The description of the on-board route database, for the layers below that report it.
#include <algorithm>

#include "facades/storage.h"
#include "storage/current/route_db.h"
#include "storage/loading/database.h"

namespace storage {

DbDescription dbDescription() {
    DbDescription description;
    description.type = getDatabaseId().type();
    const std::array<std::int32_t, 5> numbers = data_loader::descriptions();
    std::copy_n(numbers.begin(), description.numbers.size(), description.numbers.begin());
    return description;
}

}  // namespace storage
