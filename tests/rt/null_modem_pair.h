#pragma once
// What the tests of distributed traction against a rig partner on a null-modem pair share: the settings that put
// null-modem link 1 on channel 1 and leave channel 2 to the empty link, and waits and counts on simulated time.
#include <functional>
#include <string>

#include "facades/controller.h"
#include "facades/links.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "platform/simulation.h"

namespace kelvo::test {

/// Connects the two serial ports and gives channel 1 null-modem link 1 on the first of them.
inline void useNullModemPair(int computerPort, int peerPort) {
    platform::sim::connectPorts(computerPort, peerPort);
    auto& settings = kernel::mainSettings();
    settings.setInt("RT", "PrimaryChannelCOMDEV", static_cast<int>(links::LinkId::NullModem1));
    settings.setInt("RT", "PrimaryChannelCOMType", 0);
    settings.setInt("RT", "PrimaryChannelCOM", computerPort);
    settings.setInt("RT", "SecondaryChannelCOMDEV", 7);  // no link of its own
    controller::readSettings();
}

/// Waits in steps of 0.05 s until the condition holds, at most `limit` s. @return the time it took, or -1
inline double timeUntil(const std::function<bool()>& condition, double limit) {
    const double begin = os::time();
    while (os::timeSince(begin) <= limit) {
        if (condition()) return os::timeSince(begin);
        os::delay(0.05);
    }
    return -1.0;
}

/// How often `part` occurs in `text`.
inline int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace kelvo::test
