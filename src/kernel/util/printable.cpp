#include "kernel/util/printable.h"

namespace printable {

CPrintable::CPrintable() = default;

}  // namespace printable
