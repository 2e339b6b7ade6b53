// Random payloads of every length in every PDO that the units of the system's own link receive, the units built
// as the driver layer builds them: none may crash a unit or read out of bounds (the sanitizer builds watch that).
// The units of later parts of the system join by their factories.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "drivers/demo_node.h"
#include "drivers/eks/eks.h"
#include "drivers/klub/klub_in.h"
#include "drivers/layer/layer_part.h"
#include "support/captured_output.h"
#include "support/own_process.h"

// The unit drivers leave their state in the driver layer's singletons, which later tests of the process find: a
// process of its own.
KELVO_TEST_IN_OWN_PROCESS(RandomPayloads);
KELVO_TEST_IN_OWN_PROCESS(RandomKlubPayloads);
KELVO_TEST_IN_OWN_PROCESS(RandomEksPayloads);

namespace driver {
namespace {

class RandomPayloads : public kelvo::test::DemoNode {
protected:
    void sendRandomPayloads(int count) {
        std::vector<std::uint32_t> rpdos;
        driver->getRpdoIndexes(rpdos);
        ASSERT_FALSE(rpdos.empty());
        std::mt19937 random(20261228);
        for (int i = 0; i < count; ++i) {
            const std::uint32_t index = rpdos[random() % rpdos.size()];
            std::vector<std::uint8_t> payload(random() % 9);
            for (std::uint8_t& byte : payload) byte = static_cast<std::uint8_t>(random());
            receive(index, payload);
        }
    }
};

class RandomKlubPayloads : public RandomPayloads {
protected:
    RandomKlubPayloads() { dictionaryFile = "klub_u.dic"; }
};

class RandomEksPayloads : public RandomPayloads {
protected:
    RandomEksPayloads() { dictionaryFile = "eks.dic"; }
};

TEST_F(RandomKlubPayloads, TheKlubUInputUnitDoesNotFallOverAndItsLimitStaysFinite) {
    auto unit = std::make_unique<KLUBuIn>(*driver);
    unit->init();
    sendRandomPayloads(5000);
    double allowed = 0.0;
    unit->getAllowedSpeed(&allowed);
    EXPECT_TRUE(std::isfinite(allowed) && allowed >= 0.0 && allowed <= 511 / 3.6 + 1e-9) << allowed;
    unit.reset();
}

TEST_F(RandomEksPayloads, TheEksInputUnitDoesNotFallOver) {
    auto unit = std::make_unique<EksIn>(*driver);
    unit->init();
    kelvo::test::captureStdout();  // the request bit's listener lines
    sendRandomPayloads(5000);
    kelvo::test::capturedStdout();
    EXPECT_TRUE(std::isfinite(theEksChannelA().allowedSpeed()));
    unit.reset();
}

TEST_F(RandomPayloads, NoUnitFallsOverWhateverItsPdosCarry) {
    std::vector<std::unique_ptr<LayerPart>> parts;
    for (int slot = 0; slot <= static_cast<int>(LayerSlot::NodeTable); ++slot)
        if (auto part = makeLayerPart(static_cast<LayerSlot>(slot), *driver)) {
            part->init();
            parts.push_back(std::move(part));
        }
    sendRandomPayloads(20000);
    parts.clear();
}

}  // namespace
}  // namespace driver
