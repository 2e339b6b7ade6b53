#include "kernel/util/printable.h"

namespace printable {

// Out of line, so that the library emits (and exports) the class's vtable once, in every build.
CPrintable::~CPrintable() = default;

}  // namespace printable
