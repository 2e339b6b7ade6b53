// The figure transmitter and the data sender of the control system's display picture, byte for byte on the demo
// link as the driver layer builds them.
#include "ui/cabdisplay/vora_transmitters.h"

#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/demo_node.h"
#include "facades/drivers.h"
#include "facades/ui.h"

namespace ui {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Frames = std::vector<Bytes>;

// The tests call the two senders through their interfaces and read the frames back from the demo
// link by object index. Both pointers are borrowed: the objects belong to the driver part.
class VoraTransmitters : public kelvo::test::DemoNode {
protected:
    void SetUp() override {
        DemoNode::SetUp();
        // The part is made from the base fixture's driver, so DemoNode::SetUp() has to come first.
        // The two instances are asked for only after init() and publish().
        parts = makeCabDisplayParts(*driver);
        parts->init();
        parts->publish();
        figures = GuiVora_FigTrans::instance();
        data = scrDataSender::instance();
        ASSERT_NE(figures, nullptr);
        ASSERT_NE(data, nullptr);
        // Drops what the start itself put on the link, so that sentOn() and sent() hold the frames
        // of the test alone.
        can->clear();
    }
    void TearDown() override {
        // The reverse of SetUp: the part is stopped and destroyed while the driver it was made
        // from still exists.
        parts->stop();
        parts.reset();
        DemoNode::TearDown();
    }

    std::unique_ptr<driver::LayerPart> parts;
    IGuiVora_FigTrans* figures = nullptr;
    IscrDataSender* data = nullptr;
};

// Gives 100, 101, 102 and so on, so a byte's value tells its place: byte 84 of a figure is 184. Up
// to 156 bytes the values do not wrap.
Bytes counting(int n) {
    Bytes bytes(static_cast<std::size_t>(n));
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{100});
    return bytes;
}

TEST_F(VoraTransmitters, AFigureGoesAsNumberedFramesWhoseLastKeepsThePreviousTail) {
    const Bytes prof = counting(85);
    figures->sendFigure(0, prof.data(), 85);
    const Frames frames = sentOn(0x18B0);
    // A frame is its number and 7 data bytes: 85 bytes fill 12 frames and leave one byte for a
    // thirteenth.
    ASSERT_EQ(frames.size(), 13u);
    for (std::size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(frames[k][0], k);
        EXPECT_EQ(Bytes(frames[k].begin() + 1, frames[k].end()), Bytes(prof.begin() + 7 * k, prof.begin() + 7 * k + 7))
            << "frame " << k;
    }
    // Byte 84 in byte 1, then bytes 78..83 still there from frame 11.
    EXPECT_EQ(frames[12], (Bytes{12, 184, 178, 179, 180, 181, 182, 183}));

    const Bytes shortFigure{1, 2, 3};
    // The tail is zero although the figure before ended with 178 to 183 there: leftovers pass from
    // frame to frame within a figure, not from one figure to the next.
    figures->sendFigure(10, shortFigure.data(), 3);
    EXPECT_EQ(sentOn(0x18A4), (Frames{{0, 1, 2, 3, 0, 0, 0, 0}}));
}

TEST_F(VoraTransmitters, EachFigureIdHasItsOwnObjectAndEmptyOrUnknownFiguresSendNothing) {
    // The objects do not follow the ids in order: id 2 has 0x18BA and id 3 has 0x18B2, so the
    // whole table is spelled out.
    const std::pair<int, std::uint32_t> ids[] = {{0, 0x18B0}, {1, 0x18B1}, {2, 0x18BA}, {3, 0x18B2},
                                                 {4, 0x18B3}, {5, 0x18BB}, {6, 0x18BC}, {7, 0x18B4},
                                                 {8, 0x18B6}, {9, 0x18B7}, {10, 0x18A4}};
    const Bytes one{static_cast<std::uint8_t>(7)};
    for (const auto& [id, index] : ids) {
        can->clear();
        figures->sendFigure(id, one.data(), 1);
        EXPECT_EQ(sentOn(index), (Frames{{0, 7, 0, 0, 0, 0, 0, 0}})) << "figure " << id;
        // Exactly one frame on the whole link, so the figure did not also go out on another
        // object.
        EXPECT_EQ(can->sent().size(), 1u) << "figure " << id;
    }
    can->clear();
    figures->sendFigure(5, one.data(), 0);
    figures->sendFigure(11, one.data(), 1);
    figures->sendFigure(-1, one.data(), 1);
    EXPECT_TRUE(can->sent().empty());
}

TEST_F(VoraTransmitters, OperatingLimitAndRefreshMarker) {
    figures->sendOperVlim(60, 700);
    figures->sendFigRefresh(false, 5);
    figures->sendFigRefresh(true, 0);
    // 700 is 0x02BC and goes low byte first, as BC 02. In the refresh marker the 5 given with
    // false does not appear: its second byte is 0.
    EXPECT_EQ(sentOn(0x18B5), (Frames{{60, 0xBC, 0x02}}));
    EXPECT_EQ(sentOn(0x1890), (Frames{{0, 0}, {1, 0}}));
}

TEST_F(VoraTransmitters, PlainRecordsAreLittleEndianInTheirFieldOrder) {
    const std::uint8_t codes[] = {1, 2, 3, 4, 5};
    const std::uint8_t text[] = {'1', ':', '2', ' ', ' '};
    data->sendCoordinate(0x1234, 5, 0xFE);
    data->sendSpeedAndAccel(80, 0x0321, 0xFFF6);
    data->sendSpeedLimit(0x0102, 3, 40);
    data->sendCircuitState(50, 30, 150, text);
    data->sendSautData(0xABCD, 0x55, 4);
    data->sendBBlocksATrain(codes, 0xFF, 0xFFFF);
    data->sendStoppingData(1, 2, 3, 4, 5, 6, 7);
    data->sendPressures(52, 50, 0, 0xFFFF);
    data->sendForce(0xFFFFFF9C);
    data->sendForceAndPressRLoco(0xFFFF, 0xFFFF, 0x7FFFFFFF);
    // The order in a record need not be that of the arguments: sendSautData(0xABCD, 0x55, 4) puts
    // 0x55 first, then CD AB, then 4. Negative values go as two's complement: 0xFFFFFF9C is -100
    // and leaves as 9C FF FF FF.
    const std::pair<std::uint32_t, Bytes> expected[] = {
        {0x1897, {0x34, 0x12, 5, 0xFE}},    {0x18A0, {80, 0x21, 0x03, 0xF6, 0xFF}},
        {0x1899, {0x02, 0x01, 3, 40}},      {0x18A3, {50, 30, 150, '1', ':', '2', ' ', ' '}},
        {0x18A8, {0x55, 0xCD, 0xAB, 4}},    {0x18A6, {1, 2, 3, 4, 5, 0xFF, 0xFF, 0xFF}},
        {0x18A9, {1, 2, 3, 4, 5, 6, 7}},    {0x1892, {52, 0, 50, 0, 0, 0, 0xFF, 0xFF}},
        {0x1894, {0x9C, 0xFF, 0xFF, 0xFF}}, {0x1895, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& [index, record] : expected) EXPECT_EQ(sentOn(index), Frames{record}) << std::hex << index;
}

TEST_F(VoraTransmitters, PackedRecordsKeepOnlyTheirBits) {
    data->sendSIMState(9, 5, 2, 7);
    // The arguments have eight set bits between them, the two bytes sent only five: bits too many
    // for a field are cut off.
    EXPECT_EQ(sentOn(0x1896), (Frames{{0x49, 0x03}}));

    const std::uint8_t icons[] = {0x1A, 2, 3, 4, 5, 6, 7, 8, 0x19, 0xDD, ' '};
    data->sendControlIcons(icons, 10);
    EXPECT_TRUE(sentOn(0x1891).empty());
    data->sendControlIcons(icons, 11);
    // The first nine codes are packed two to a byte, low half first, and lose their upper half:
    // 0x1A and 2 give 0x2A, and 0x19 alone gives 0x09. The last two bytes go whole. With a length
    // of 10 nothing is sent.
    EXPECT_EQ(sentOn(0x1891), (Frames{{0x2A, 0x43, 0x65, 0x87, 0x09, 0xDD, ' ', 0}}));

    const std::uint8_t bars[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x1F, 0};
    data->sendCurrentsChart(bars);
    data->sendWheelsSpeedChart(bars);
    // Twelve bars make six bytes: 9 and 10 give 0xA9, 0x1F and 0 give 0x0F. The two bytes left are
    // zero.
    const Bytes chart{0x21, 0x43, 0x65, 0x87, 0xA9, 0x0F, 0, 0};
    EXPECT_EQ(sentOn(0x18AA), Frames{chart});
    EXPECT_EQ(sentOn(0x18AB), Frames{chart});
}

TEST_F(VoraTransmitters, FramedTextsKeepOrClearTheTailOfTheirLastFrame) {
    const Bytes text = counting(10);
    data->sendOperationString(text.data(), 10);
    data->sendBHVState(text.data(), 10);
    data->sendTextLine(text.data(), 10, true);
    data->sendTextLine(text.data(), 3, false);
    data->sendBHVState(text.data(), 0);
    const Bytes first{0, 100, 101, 102, 103, 104, 105, 106};
    EXPECT_EQ(sentOn(0x18A2), (Frames{first, {1, 107, 108, 109, 103, 104, 105, 106}}));
    // Ten bytes need two frames, the second with three of its own. The operation string and the
    // text line keep 103 to 106 from the first frame behind them, the BHV state has zeros there.
    // Its call with length 0 adds no frame.
    EXPECT_EQ(sentOn(0x1893), (Frames{first, {1, 107, 108, 109, 0, 0, 0, 0}}));
    EXPECT_EQ(sentOn(0x18B8), (Frames{first, {1, 107, 108, 109, 103, 104, 105, 106}}));
    EXPECT_EQ(sentOn(0x18B9), (Frames{{0, 100, 101, 102, 0, 0, 0, 0}}));
}

}  // namespace
}  // namespace ui
