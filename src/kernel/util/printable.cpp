#include "kernel/util/printable.h"

namespace printable {

CPrintable::CPrintable() = default;

void CPrintable::Print(std::ostream& out, int indent) const {
    tab(out, indent);
    _print(out, indent);
}

}  // namespace printable
