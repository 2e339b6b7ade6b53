// Reading the program image from the registration unit (node 1) over SDO: the image comes out byte for byte from an
// aligned and an unaligned start, and every failure leaves the unit in normal mode and no temporary file behind.
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "canopen/frame_log.h"
#include "canopen/node/icanopen.h"
#include "drivers/cartridge_image.h"
#include "drivers/layer/driver_facade.h"
#include "drivers/layer/section_state.h"
#include "drivers/layer_on_gateway.h"
#include "kernel/util/cp1251.h"
#include "rig/sdo_peer.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(ProgramImage);

namespace driver {
namespace {

using rig::Bytes;
using test::CartridgeImage;
using test::le32;

// Records what the loader reports and can break into a load at a chosen report. The counters are
// updated before the hook runs, so a report whose hook throws is still counted.
class Progress final : public ICartridgeLoadProgress {
public:
    void progress(std::uint32_t d, std::uint32_t t) override {
        done = d;
        total = t;
        ++reports;
        // The hook runs inside the loader's own call, so a frame it sends or a value it throws
        // lands in the middle of the load. Calling an empty std::function would throw by itself,
        // hence the check.
        if (duringLoad) duringLoad();
    }
    std::function<void()> duringLoad;
    // With stopAfter = 2 the answer is false after the first report and true from the second on.
    // The default of 1 << 30 lies far beyond the reports of these loads.
    bool isStopRequested() const override { return reports >= stopAfter; }
    std::uint32_t done = 0;
    std::uint32_t total = 0;
    int reports = 0;
    int stopAfter = 1 << 30;
};

// Each test stores an image in the cartridge, runs the load through the layer started on node 1,
// then checks the file, the error text and the downloads the cartridge has recorded.
class ProgramImage : public test::LayerOnGateway {
protected:
    void SetUp() override {
        LayerOnGateway::SetUp();
        startLayer(1);
        cartridge.serve();
    }
    void TearDown() override {
        stopLayer();
        LayerOnGateway::TearDown();
    }

    // The same progress object goes into each load, so a test sets its hook or stop limit
    // beforehand and reads the totals afterwards.
    bool load(std::string& error) { return loadProgramFromCartridge(0, "_cartrig.tmp", error, &progress); }

    // Looks at the downloads recorded over the whole test, not just the last load. The ASSERT
    // keeps front() and back() off an empty list, but it ends only this helper and not the calling
    // test.
    void expectNormalModeLast() const {
        const std::vector<Bytes> modes = downloadsTo(0x4080, 1);
        ASSERT_FALSE(modes.empty());
        EXPECT_EQ(modes.front(), (Bytes{0x44, 0x41, 0x45, 0x52})) << "read mode first";
        EXPECT_EQ(modes.back(), (Bytes{0x4B, 0x52, 0x4F, 0x57})) << "normal mode last";
    }

    std::filesystem::path temp() const { return programDir() / "_cartrig.tmp"; }

    void store(std::uint32_t address, const Bytes& image) { cartridge.store(address, image); }
    std::vector<Bytes> downloadsTo(std::uint16_t index, std::uint8_t subIndex) const {
        return cartridge.downloadsTo(index, subIndex);
    }

    CartridgeImage cartridge{unit};
    Progress progress;
};

TEST_F(ProgramImage, TheImageComesOutByteForByteFromAnAlignedAndAnUnalignedStart) {
    for (const std::uint32_t address : {0x1000u, 0x1234u}) {
        // The two images overlap in memory (0x1000 to 0x1BB8 and 0x1234 to 0x1DEC), so bytes left
        // from the first could hide a wrong read in the second.
        cartridge.memory.clear();
        const Bytes image = rig::pattern(3000);  // over three sectors
        store(address, image);
        // A load that succeeds must also clear the text the caller passed in.
        std::string error = "stale";
        ASSERT_TRUE(load(error)) << std::hex << address << ": " << error;
        EXPECT_EQ(error, "");
        const std::string file = contentOf("bin/_cartrig.tmp");
        EXPECT_EQ(file, std::string(image.begin(), image.end())) << std::hex << address;
        EXPECT_EQ(progress.done, 3000u);
        EXPECT_EQ(progress.total, 3000u);
        expectNormalModeLast();
    }
    // 0x1234 + 104 records × 32 ends at 0x1F34: four sectors, 0x1000 to 0x1C00.
    const std::vector<Bytes> sectors = downloadsTo(0x4082, 1);
    // Only the last entry is compared, because the list also holds the sectors of the aligned
    // load.
    ASSERT_FALSE(sectors.empty());
    EXPECT_EQ(sectors.back(), le32(0x1C00));
}

TEST_F(ProgramImage, ASmallImageAtASectorStartTakesOneSector) {
    const Bytes image = rig::pattern(100);
    store(0x2000, image);
    std::string error;
    ASSERT_TRUE(load(error)) << error;
    EXPECT_EQ(contentOf("bin/_cartrig.tmp"), std::string(image.begin(), image.end()));
    // Comparing the complete list shows that no second sector was asked for: 100 bytes from 0x2000
    // end at 0x2064, well before the next sector at 0x2400.
    EXPECT_EQ(downloadsTo(0x4082, 1), (std::vector<Bytes>{le32(0x2000)}));
}

TEST_F(ProgramImage, DuringTheLoadOnlyItsOwnPdosReachTheUnits) {
    store(0x1000, rig::pattern(3000));
    const rig::BusFrame cartridgeInSection2{getCanNode()->getRpdoInfo(0x1421).cobId.id, false, false, {0x01}};
    // The frame goes out at every report, while the filter should be in force.
    progress.duringLoad = [&] { gateway.send(cartridgeInSection2); };
    std::string error;
    ASSERT_TRUE(load(error)) << error;
    EXPECT_NE(SectionState::instance().getSection(), 2) << "the cartridge PDO passed the filter";
    // The same frame must work after the load. This shows that the filter is gone, and also that
    // the earlier check did not pass merely because the frame was malformed.
    gateway.send(cartridgeInSection2);
    EXPECT_TRUE(canopen::test::eventually([] { return SectionState::instance().getSection() == 2; }, 1.0))
        << "the filter stayed";
}

TEST_F(ProgramImage, EachFailureLeavesTheUnitInNormalModeAndNoFile) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"empty image", [this] { store(0x1000, {}); }, std::string("размер прошивки  = 0"_cp)},
        {"write mode",
         [this] {
             store(0x1000, rig::pattern(50));
             unit.set(0x4080, 2, {0});
         },
         std::string("картридж остается в режиме записи"_cp)},
        {"old version",
         [this] {
             store(0x1000, rig::pattern(50));
             // The loop sets 7 here before each case, so the zero alone makes this one fail.
             unit.set(0x4081, 3, le32(0));
         },
         std::string("на картридже старая версия"_cp)},
        {"short size answer",
         [this] {
             store(0x1000, rig::pattern(50));
             // One byte instead of the four that le32 gives; the value 50 itself would be right.
             unit.set(0x4081, 2, {50});
         },
         std::string("нет доступа к картриджу"_cp)},
        {"past the memory's end",
         [this] {
             store(0x1000, rig::pattern(50));
             // The sum of start and size does not fit in 32 bits: 0xFFFFFF00 + 0x10000000 wraps to
             // 0x0FFFFF00, which would look like a valid end.
             unit.set(0x4081, 1, le32(0xFFFFFF00u));
             unit.set(0x4081, 2, le32(0x10000000u));
         },
         std::string("нет доступа к картриджу"_cp)},
        {"short sectors",
         [this] {
             store(0x1000, rig::pattern(500));
             cartridge.shortSectors = true;
         },
         std::string("обрыв связи(II)\nна 512 байте"_cp)},
        {"unexpected exception",
         [this] {
             store(0x1000, rig::pattern(3000));
             progress.duringLoad = [] { throw 42; };  // not even a std::exception
         },
         std::string("Неизвестная ошибка"_cp)},
        {"stopped",
         [this] {
             store(0x1000, rig::pattern(3000));
             progress.stopAfter = 2;
         },
         "the load was stopped"},
    };
    for (const Case& c : cases) {
        cartridge.memory.clear();
        unit.set(0x4080, 2, {1});
        unit.set(0x4081, 3, le32(7));
        cartridge.shortSectors = false;
        // Replaces the whole object, which drops the hook and the stop limit of the case before.
        progress = Progress();
        // A file from an earlier load must be gone too, even when the load fails before it reads a
        // sector.
        put("bin/_cartrig.tmp", "stale");
        c.arrange();
        // The recorded downloads grow from case to case, so each case is measured from its own
        // starting count.
        const std::size_t modes = downloadsTo(0x4080, 1).size();
        std::string error;
        EXPECT_FALSE(load(error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(downloadsTo(0x4080, 1).size(), modes + 2) << c.name << ": read mode, then normal mode";
        expectNormalModeLast();
        EXPECT_FALSE(std::filesystem::exists(temp())) << c.name;
    }
}

TEST_F(ProgramImage, AnUnwritableTemporaryFileFailsTheLoad) {
    store(0x1000, rig::pattern(500));
    // A directory of that name cannot be opened as a file for writing, so the load fails there.
    std::filesystem::create_directory(temp());  // where the file should be written
    std::string error;
    EXPECT_FALSE(load(error));
    EXPECT_EQ(error, std::string("ошибка записи файла"_cp));
    expectNormalModeLast();
    EXPECT_TRUE(downloadsTo(0x4082, 1).empty()) << "no sector is read without a file to take it";
}

TEST_F(ProgramImage, ASilentUnitFailsTheSectorAfterFourTries) {
    store(0x1000, rig::pattern(500));
    cartridge.silentSectors = true;
    std::string error;
    EXPECT_FALSE(load(error));
    EXPECT_EQ(error, std::string("обрыв связи(I)\nна 512 байте"_cp));
    // Each try repeats the sector request, so four entries mean one request and three repeats.
    EXPECT_EQ(downloadsTo(0x4082, 1).size(), 4u);
    expectNormalModeLast();
    EXPECT_FALSE(std::filesystem::exists(temp()));
}

}  // namespace
}  // namespace driver
