#include <ostream>
#include <string>

#include "facades/links.h"

namespace rt {

std::string netAddressText(const NetAddress& address) {
    return std::to_string(address.address) + "." + std::to_string(address.kind);
}

std::ostream& operator<<(std::ostream& out, const NetAddress& address) {
    return out << address.address << '\n' << static_cast<unsigned>(address.kind);
}

}  // namespace rt
