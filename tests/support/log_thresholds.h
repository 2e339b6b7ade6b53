#pragma once
/// Keeps the thresholds of every log category for its lifetime: what a test sets goes back when it ends, so the
/// next test of the process finds them as they were.
#include <array>

#include "kernel/logs/levels.h"
#include "kernel/logs/log_stream.h"

namespace kelvo::test {

class KeptLogThresholds {
public:
    KeptLogThresholds() {
        for (int category = 0; category < logs::kCategoryCount; ++category)
            _thresholds[category] = logs::get(category).getThreshold();
    }
    ~KeptLogThresholds() {
        for (int category = 0; category < logs::kCategoryCount; ++category)
            logs::get(category).setThreshold(_thresholds[category]);
    }
    KeptLogThresholds(const KeptLogThresholds&) = delete;
    KeptLogThresholds& operator=(const KeptLogThresholds&) = delete;

private:
    std::array<int, logs::kCategoryCount> _thresholds{};
};

}  // namespace kelvo::test
