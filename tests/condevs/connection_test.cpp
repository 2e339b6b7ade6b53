// The connection listeners of the control devices.
#include <vector>

#include <gtest/gtest.h>

#include "facades/condevs.h"

namespace {

// Keeps the values in the order heard, so one comparison checks both how many notifications came
// and what each said.
class Recorder final : public condevs::IConnectListener {
public:
    void onConnect(bool connected) override { heard.push_back(connected); }
    std::vector<bool> heard;
};

TEST(ConnectListeners, EverySettingIsToldAndARemovedListenerHearsNothing) {
    Recorder first;
    Recorder second;
    condevs::addConnectListener(&first);
    condevs::addConnectListener(&second);
    // If this added a second entry, the two settings below would give first four values instead of
    // two.
    condevs::addConnectListener(&first);  // once only
    condevs_idrv::emu_setconnect(true);
    // The same value again is still told: listeners hear each setting, not just changes.
    condevs_idrv::emu_setconnect(true);
    condevs::removeConnectListener(&first);
    // Only second is still registered, so it alone gets the false.
    condevs::notifyConnectListeners(false);
    condevs::removeConnectListener(&second);
    condevs::removeConnectListener(&second);  // no longer there: nothing happens
    condevs::notifyConnectListeners(true);
    EXPECT_EQ(first.heard, (std::vector<bool>{true, true}));
    EXPECT_EQ(second.heard, (std::vector<bool>{true, true, false}));
}

}  // namespace
