#pragma once
// The ground-link modem device on the system's own node built from the demo dictionary: what the modem sends is
// recorded per PDO, what the test "receives" reaches the modem input on the test's thread. The modem's processes
// start only when a test asks.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "drivers/demo_node.h"
#include "facades/groundlink.h"
#include "groundlink/modem/lork_io_device.h"
#include "groundlink/modem/sim_event_server.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"

namespace groundlink::test {

using Bytes = std::vector<std::uint8_t>;

class ModemOnNode : public kelvo::test::DemoNode {
protected:
    void SetUp() override {
        DemoNode::SetUp();
        device = driver::createLorkIODevice(*driver, -1);
        device->input()->init();
        device->output()->init();
        driver::LorkIODevice::setInstance(device.get());
    }
    void TearDown() override {
        driver::LorkIODevice::setInstance(nullptr);
        device.reset();
        DemoNode::TearDown();
    }
    void startModem() {
        device->input()->start();
        device->output()->start();
    }
    LorkIn& in() { return device->lorkIn(); }
    LorkOut& out() { return device->lorkOut(); }
    /// A PDO from the modem.
    void fromModem(std::uint32_t index, Bytes data) {
        data.resize(8, 0);
        receive(index, std::move(data));
    }

    std::unique_ptr<driver::LorkIODevice> device;
};

/// Records the event numbers of the event server, with the frame of each timetable event; the modem's threads write,
/// the test reads copies.
class EventLog : public ISimEventListener {
public:
    EventLog() { CSimEventServer::instance()->addListener(this); }
    ~EventLog() override { CSimEventServer::instance()->removeListener(this); }
    void onSimEvent(int event) override {
        os::Lock guard(_lock);
        _events.push_back(event);
        if (event == evSchedArrivalFrame) _arrivals.push_back(CSimEventServer::instance()->getArrivalFrame());
        if (event == evSchedDepartureFrame) _departures.push_back(CSimEventServer::instance()->getDepartureFrame());
    }
    std::vector<int> all() const {
        os::Lock guard(_lock);
        return _events;
    }
    int count(int event) const {
        const std::vector<int> e = all();
        return static_cast<int>(std::count(e.begin(), e.end(), event));
    }
    std::vector<SchedFrame> arrivals() const {
        os::Lock guard(_lock);
        return _arrivals;
    }
    std::vector<SchedFrame> departures() const {
        os::Lock guard(_lock);
        return _departures;
    }

private:
    mutable os::CMutex _lock{"EventLog"};
    std::vector<int> _events;
    std::vector<SchedFrame> _arrivals;
    std::vector<SchedFrame> _departures;
};

}  // namespace groundlink::test
