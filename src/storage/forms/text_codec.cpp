/*
 * Writes and reads strings and reals for the text form, and bounds the room reserved for a record
 * count. Failures are reported through the stream's state, so a caller checks the stream after
 * reading.
 */
#include "storage/forms/text_codec.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

namespace storage {

namespace {
constexpr std::size_t kMinRecordChars = 2;
}

void printString(std::ostream& os, const std::string& text) {
    os << text.size() << '\t';
    os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void scanString(std::istream& is, std::string& text) {
    long long length = -1;
    is >> length;
    text.clear();
    if (!is || length < 0) {
        is.setstate(std::ios::failbit);
        return;
    }
    std::string read;
    // Byte by byte: a length from a damaged file must not reserve or keep more than is there.
    for (long long i = 0; i <= length; ++i) {
        // Runs to length inclusive because the separating tab is counted in: for "3", a tab and
        // "abc" it takes four bytes and the tab is dropped below.
        const int c = is.get();
        if (c == std::char_traits<char>::eof()) {
            is.setstate(std::ios::failbit);
            return;
        }
        read.push_back(static_cast<char>(c));
    }
    const std::size_t first = read.find_first_not_of('\t');
    if (first != std::string::npos) text = read.substr(first);
}

void printReal(std::ostream& os, double value) {
    const auto floatField = os.flags() & std::ios::floatfield;
    const std::streamsize precision = os.precision();
    const auto significant = static_cast<double>(std::max<std::streamsize>(precision, 1));
    // With the default precision of 6, 1234567 would come out as 1.23457e+06; it goes through the
    // fixed branch instead, which then restores the caller's flags and precision.
    if (floatField == std::ios::fmtflags{} && std::isfinite(value) && std::fabs(value) >= std::pow(10.0, significant)) {
        const auto flags = os.flags();
        os << std::fixed;
        os.precision(0);
        os << value;
        os.flags(flags);
        os.precision(precision);
        return;
    }
    os << value;
}

std::size_t reservableRecords(std::istream& is, long long count) {
    if (count <= 0 || !is) return 0;
    const auto here = is.tellg();
    if (here == std::streampos(-1)) return 0;
    is.seekg(0, std::ios::end);
    const auto end = is.tellg();
    // Measuring moved the position to the end; reading must go on from where it stood.
    is.seekg(here);
    if (end == std::streampos(-1) || end < here) return 0;
    const auto left = static_cast<std::size_t>(end - here);
    // A count of 1000 with 50 characters left gives 25.
    return std::min(static_cast<std::size_t>(count), left / kMinRecordChars);
}

}  // namespace storage
