// Route loading is not built yet: the start-up preload reads nothing and no route loads. The file goes when the
// route loading comes.
#include "facades/storage.h"

namespace storage {

void preload() {}
void loadRoute(const RouteListItem&) {
    throw "Routes not loaded";
}

}  // namespace storage
