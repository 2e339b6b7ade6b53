#include "kernel/util/printable.h"

#include <ostream>

namespace printable {

void CPrintable::Print(std::ostream& out, int indent) const {
    tab(out, indent);
    print(out, indent);
}

std::ostream& tab(std::ostream& out, int n) {
    for (int i = 0; i < n; ++i) out << '\t';
    return out;
}

std::ostream& newLine(std::ostream& out, int n, std::string_view text) {
    return tab(out, n) << text << '\n';
}

}  // namespace printable
