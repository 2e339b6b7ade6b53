#pragma once
// The system's node on its own CAN link, built from the demo's dictionary on an adapter that the test drives, and
// operational: what the unit drivers send is recorded, what the test "receives" reaches them on the test's thread.
#include <string>

#include "canopen/node/cano_stack.h"
#include "canopen/node_fixture.h"
#include "platform/files.h"

namespace kelvo::test {

class DemoNode : public canopen::test::NodeFixture {
protected:
    void SetUp() override {
        NodeFixture::SetUp();
        const auto file = platform::fs::readFile(std::string(KELVO_DEMO_DIR) + "/tovuicts/" + dictionaryFile);
        ASSERT_TRUE(file) << "the demo dictionary is missing";
        const std::string lines = *file;
        canopen::NodeConfig config;
        config.syncMode = canopen::NodeConfig::kSyncConsumer;
        make(lines, config);
        stack().storeState(6);
    }

    /// The demo dictionary the node is built from; a fixture may name another before `SetUp`.
    std::string dictionaryFile = "tovu_2zi5d.dic";

    std::uint32_t tpdoId(std::uint32_t index) { return driver->getTpdoInfo(index).cobId.id; }
    std::uint32_t rpdoId(std::uint32_t index) { return driver->getRpdoInfo(index).cobId.id; }
    /// The data bytes of every frame sent on a TPDO, in order.
    std::vector<std::vector<std::uint8_t>> sentOn(std::uint32_t index) {
        std::vector<std::vector<std::uint8_t>> frames;
        for (const canopen::CanObj& frame : can->sentOn(tpdoId(index)))
            frames.emplace_back(frame.candata.data, frame.candata.data + frame.candata.len);
        return frames;
    }
    void receive(std::uint32_t index, std::vector<std::uint8_t> data) { can->receive(rpdoId(index), std::move(data)); }
};

}  // namespace kelvo::test
