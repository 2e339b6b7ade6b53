#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "facades/storage.h"

namespace ui {

/// The driving screen's header is painted twice a second, each time after the painting thread slept: a formatter's
/// code and tables are then cold. These fields of it are written by hand, byte for byte as their owners' texts.

/// Appends the speed in km/h as `util::speedToString(speed, 4, 1, true)` writes it ("%-4.1f" of speed · 3.6).
/// @param speed  m/s
void appendSpeedText(std::string& out, double speed);

/// Appends km/h as "%-4.1f" writes it: rounded to tenths half to even on the exact value, a minus for any negative
/// value (also one that rounds to zero), left-aligned in 4 columns.
void appendKmhText(std::string& out, double kmh);

/// A position's kilometre and picket as `storage::formatKmPiket` writes it: "%d.%d", or "xxx.xx" when not valid.
class KmPicketText {
public:
    explicit KmPicketText(const storage::KmPiket& position);
    std::string_view view() const { return {_text, _size}; }

private:
    char _text[24];  // two 32-bit numbers with their signs and the point
    std::size_t _size = 0;
};

}  // namespace ui
