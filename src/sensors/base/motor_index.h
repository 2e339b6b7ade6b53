#pragma once
/// Where a traction motor's values lie in the 16-entry tables of the current, voltage and speed sensors: motor m
/// (1..4) of physical section s (1..N) is entry (s - 1) * 4 + m - 1, and a table holds n = min(4 N, 16) entries in
/// use. Readers name the section relative to the cab: the own section (0) and the other end (1).
#include <array>

#include "facades/sensors.h"

namespace sensors {

constexpr int kMotorsPerSection = 4;
constexpr int kMotorEntries = 16;

/// The section count as the tables use it: at least 1, so that a count of 0 or below from the settings never
/// leaves a mean without motors or an index below the table.
constexpr int sectionsInUse(int sections) {
    return sections < 1 ? 1 : sections;
}

/// The entries in use for N sections.
constexpr int motorsInUse(int sections) {
    const int n = sectionsInUse(sections) * kMotorsPerSection;
    return n < kMotorEntries ? n : kMotorEntries;
}

/// The entry of motor 1..4 of the own or other section when the cab is in the first (`cabSecond` false) or second
/// physical section; -1 for a bad motor or section.
constexpr int relativeMotorIndex(int section, int motor, bool cabSecond, int inUse) {
    if (motor < 1 || motor > kMotorsPerSection) return -1;
    if (section != consts::OwnSection && section != consts::OtherSection) return -1;
    const bool front = (section == consts::OwnSection) != cabSecond;
    const int index = front ? motor - 1 : inUse - kMotorsPerSection + motor - 1;
    return index >= 0 && index < kMotorEntries ? index : -1;
}

/// The entry of motor 1..4 of the own or other section with the cab-section flag of the locomotive control system
/// (0 first, 1 second section); -1 for any other flag or a bad motor or section.
constexpr int cabMotorIndex(int section, int motor, int cabFlag, int sections) {
    if (cabFlag != 0 && cabFlag != 1) return -1;
    return relativeMotorIndex(section, motor, cabFlag == 1, motorsInUse(sections));
}

/// The entry of motor 1..4 of physical section 1..N; -1 outside.
constexpr int physicalMotorIndex(int section, int motor, int sections) {
    if (section < 1 || section > sectionsInUse(sections) || motor < 1 || motor > kMotorsPerSection) return -1;
    const int index = section * kMotorsPerSection + motor - 5;
    return index >= 0 && index < kMotorEntries ? index : -1;
}

/// The largest (`max` true) or smallest of the first `n` entries, scanning from entry 0 and replacing the running
/// value only by a strictly larger (smaller) one; entry 0 when n is 0.
inline double extremeOf(const std::array<double, kMotorEntries>& table, int n, bool max) {
    double value = table[0];
    for (int i = 1; i < n; ++i)
        if (max ? table[i] > value : table[i] < value) value = table[i];
    return value;
}

}  // namespace sensors
