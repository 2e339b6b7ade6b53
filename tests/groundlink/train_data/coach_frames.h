#pragma once
// The per-coach loading as the ground modem sends it in "ASOUP_TRAIN_COACHES" messages.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "groundlink/modem/modem_fixture.h"

namespace groundlink::test {

using Coach = std::array<std::uint8_t, 5>;  // kind code (LE), weight t, length x 100, flags

inline Coach coach(std::uint16_t kind, std::uint8_t weight, std::uint8_t length100, std::uint8_t flags = 0) {
    return {static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(kind >> 8), weight, length100, flags};
}

/// The messages of a coach list: coach 1 in record 0, the others packed over bytes 1-7 of the later records.
inline std::vector<Bytes> coachFrames(std::uint8_t id, const std::vector<Coach>& coaches, int announced = -1) {
    const auto n = static_cast<std::uint8_t>(announced < 0 ? static_cast<int>(coaches.size()) : announced);
    Bytes first{0, n, id};
    if (!coaches.empty()) first.insert(first.end(), coaches[0].begin(), coaches[0].end());
    std::vector<Bytes> frames{first};
    Bytes rest;
    for (std::size_t i = 1; i < coaches.size(); ++i) rest.insert(rest.end(), coaches[i].begin(), coaches[i].end());
    for (std::size_t at = 0, k = 1; at < rest.size(); at += 7, ++k) {
        Bytes f{static_cast<std::uint8_t>(k)};
        f.insert(f.end(), rest.begin() + static_cast<long>(at),
                 rest.begin() + static_cast<long>(std::min(at + 7, rest.size())));
        frames.push_back(f);
    }
    return frames;
}

}  // namespace groundlink::test
