#pragma once
// A CANopen node of the system on an adapter that the test drives: frames the node sends are recorded, frames the
// test "receives" go to the node's consumer on the test's thread, and the adapter can refuse to send. Or a node on the
// CAN over TCP adapter to the test gateway.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "canopen/can/ican.h"
#include "canopen/dictionary_text.h"
#include "canopen/frame_log.h"
#include "canopen/node/canopen_drv.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "platform/files.h"
#include "rig/can_gateway.h"
#include "support/installation.h"

namespace canopen::test {

class FakeCan final : public CWorkingCanAdapter {
public:
    FakeCan() : CWorkingCanAdapter(CCanSettings{}) {}
    void open() override { ++opened; }
    void start() override { ++started; }
    void stop() override { ++stopped; }
    bool send(const CanObj& frame, int) override {
        _countSent(frame);
        if (refuse.load()) {
            ++refused;
            return false;
        }
        os::Lock lock(_lock);
        _sent.push_back(frame);
        return true;
    }
    void statusText(std::string& text, int, bool) override { text = "fake"; }

    /// A frame from the bus, delivered on the calling thread.
    void receive(std::uint32_t id, std::vector<std::uint8_t> data, bool rtr = false) {
        CanObj frame;
        frame.canid = id;
        frame.rtr = rtr;
        frame.candata.len = static_cast<std::uint8_t>(data.size());
        std::copy(data.begin(), data.end(), frame.candata.data);
        deliver(frame);
    }
    std::vector<CanObj> sent() const {
        os::Lock lock(_lock);
        return _sent;
    }
    /// The frames sent with one identifier.
    std::vector<CanObj> sentOn(std::uint32_t id) const {
        std::vector<CanObj> result;
        for (const CanObj& frame : sent())
            if (frame.canid.id == id) result.push_back(frame);
        return result;
    }
    void clear() {
        os::Lock lock(_lock);
        _sent.clear();
    }

    std::atomic<bool> refuse{false};
    std::atomic<int> refused{0};
    std::atomic<int> opened{0};
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};

private:
    mutable platform::Mutex _lock{"FakeCan"};
    std::vector<CanObj> _sent;
};

/// The monitored nodes of object 0x1020: number and name of each.
inline std::string nodeList(const std::vector<std::pair<int, std::string>>& nodes) {
    std::string text = "1020h|*|record|*|*|*|nodes\n1020h|0|var|u8|rw|" + std::to_string(nodes.size()) + "|n\n";
    for (std::size_t i = 0; i < nodes.size(); ++i)
        text += "1020h|" + std::to_string(i + 1) + "|var|u8|rw|" + std::to_string(nodes[i].first) + "|" +
                nodes[i].second + "\n";
    return text;
}

/// The SDO server's parameters of a node.
inline std::string sdoServer(int node = 3) {
    return fmt::format("1200h|*|record|*|*|*|server\n1200h|1|var|u32|rw|{:x}h|rx\n1200h|2|var|u32|rw|{:x}h|tx\n",
                       0x600 + node, 0x580 + node);
}

/// Dictionary lines that every test node has, an empty node list among them; "|" stands for the tab.
inline std::string nodeBasics(int node = 3, const std::string& nodes = nodeList({})) {
    return "1004h|*|var|u32|ro|" + std::to_string(node) +
           "|node id\n"
           "1005h|*|var|u32|rw|80h|sync cob id\n"
           "1006h|*|var|u32|rw|50|cycle period\n"
           "1017h|*|var|u16|rw|100|heartbeat time\n" +
           sdoServer(node) + nodes;
}

/// The user TPDO on which the node table broadcasts its records.
inline std::string nodeTableTpdo() {
    return "18cfh|*|record|*|*|*|nodes\n18cfh|1|var|u32|rw|1cfh|cob\n18cfh|2|var|u8|rw|254|type\n"
           "1acfh|*|tpdom|*|*|*|map\n1acfh|0|var|u8|rw|2|n\n1acfh|1|var|u32|rw|0|a\n1acfh|2|var|u32|rw|0|b\n";
}

class NodeFixture : public kelvo::test::InstallationFixture {
protected:
    /// A driver on a fake adapter that it owns, constructed from the dictionary lines.
    void make(const std::string& lines, const NodeConfig& config, bool construct = true) {
        const std::string path = (directory() / "node.dic").string();
        platform::fs::writeFileAtomic(path, tabs(lines));
        auto adapter = std::make_unique<FakeCan>();
        can = adapter.get();
        driver = std::make_unique<CCanopenDrv>(adapter.release(), config, NodeIdentity{0x309, 1, 0, 3}, path, 0,
                                               "tovu:copen", false);
        if (construct) driver->construct();
    }
    void TearDown() override {
        driver.reset();
        kelvo::test::InstallationFixture::TearDown();
    }
    CCanoStack& stack() { return driver->stack(); }

    FakeCan* can = nullptr;
    std::unique_ptr<CCanopenDrv> driver;
};

inline NodeConfig heartbeatNode() {
    NodeConfig config;
    config.heartbeatProducer = true;
    config.autoOperational = true;
    config.monitorNodes = true;
    config.syncMode = NodeConfig::kSyncProducer;
    return config;
}

/// A driver with heartbeats on the CAN over TCP adapter "can0", constructed from the dictionary lines, which go to
/// node.dic in `directory`. The port of channel 0 must be the test gateway's.
inline std::unique_ptr<CCanopenDrv> gatewayNode(const std::filesystem::path& directory, const std::string& lines,
                                                NodeIdentity identity = {}) {
    const std::string path = (directory / "node.dic").string();
    platform::fs::writeFileAtomic(path, tabs(lines));
    CCanSettings settings;
    settings.name = "can0";
    settings.adapterType = "TCP";
    auto driver = std::make_unique<CCanopenDrv>(ICan::create(settings).release(), heartbeatNode(), identity, path, 0,
                                                "tovu:copen", false);
    driver->construct();
    return driver;
}

/// Starts the driver; succeeds once the gateway holds its connection and the node is operational, within program
/// seconds.
inline testing::AssertionResult startOnGateway(CCanopenDrv& driver, rig::CanGateway& gateway) {
    driver.start();
    if (!gateway.waitForConnections(1, 2.0)) return testing::AssertionFailure() << "the adapter did not connect";
    if (!eventually([&] { return driver.getNmtState() == 6; }, 1.0))
        return testing::AssertionFailure() << "the node did not become operational";
    return testing::AssertionSuccess();
}

}  // namespace canopen::test
