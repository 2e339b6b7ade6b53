// Random payloads of every length in every PDO that the units of the system's own link receive, the units built
// as the driver layer builds them: none may crash a unit or read out of bounds (the sanitizer builds watch that).
// The units of later parts of the system join by their factories.
#include <random>

#include <gtest/gtest.h>

#include "drivers/demo_node.h"
#include "drivers/layer/layer_part.h"

namespace driver {
namespace {

class RandomPayloads : public kelvo::test::DemoNode {};

TEST_F(RandomPayloads, NoUnitFallsOverWhateverItsPdosCarry) {
    std::vector<std::unique_ptr<LayerPart>> parts;
    for (int slot = 0; slot <= static_cast<int>(LayerSlot::NodeTable); ++slot)
        if (auto part = makeLayerPart(static_cast<LayerSlot>(slot), *driver)) {
            part->init();
            parts.push_back(std::move(part));
        }
    std::vector<std::uint32_t> rpdos;
    driver->getRpdoIndexes(rpdos);
    ASSERT_FALSE(rpdos.empty());

    std::mt19937 random(20261228);
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t index = rpdos[random() % rpdos.size()];
        std::vector<std::uint8_t> payload(random() % 9);
        for (std::uint8_t& byte : payload) byte = static_cast<std::uint8_t>(random());
        receive(index, payload);
    }
    parts.clear();
}

}  // namespace
}  // namespace driver
