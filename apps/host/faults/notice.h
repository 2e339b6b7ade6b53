#pragma once
/// A notice on the screen, read once it has stood long enough for the driver to read it: one that goes at once
/// tells nothing. No lock; the faulted run's thread.
#include <optional>

namespace host::faults {

/// Program s a notice stands on the screen before the driver has read it.
constexpr double kNoticeRead = 1.0;

struct Notice {
    std::optional<double> since;  ///< program s, since when it stands
    /// @param t      program s
    /// @param shown  whether it stands at `t`
    /// @return whether it has stood `kNoticeRead` by `t`
    bool read(double t, bool shown) {
        if (!shown) since.reset();
        if (shown && !since) since = t;
        return since && t - *since >= kNoticeRead;
    }
};

}  // namespace host::faults
