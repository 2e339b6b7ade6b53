#pragma once
// Dictionary lines in tests are written with "|" for the tab that separates the fields.
#include <string>

namespace canopen::test {

inline std::string tabs(std::string text) {
    for (char& c : text)
        if (c == '|') c = '\t';
    return text;
}

}  // namespace canopen::test
