// The control system's display picture as the cab unit on the main link receives it from the whole system on
// simulated time: the frame manager's record, the message frame of the RT button, the text records every 0.5 s, and
// the figures of the picture with their refresh markers, which come every 0.5 s while the display asks for them
// ("voraScreen") and every 3 s otherwise.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/trip_on_locomotive.h"

namespace host::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Heard = rig::SimulatedLocomotive::Heard;

// Identifiers on the main link (docs/cob_ids.md).
constexpr std::uint32_t kVoraScreen = 0x1E6;  // RPDO 14FDh, from the display
constexpr std::uint32_t kMsgFrame = 0x3A5;    // TPDO 1864h
constexpr std::uint32_t kFrameMgr = 0x3AA;    // TPDO 18A5h
constexpr std::uint32_t kFigRefresh = 0x3AB;  // TPDO 1890h
constexpr std::uint32_t kProfile = 0x3BA;     // TPDO 18B0h, the figure "prof"
constexpr std::uint32_t kObjects = 0x3BE;     // TPDO 18B4h, the figure "obj"
constexpr std::uint32_t kCoordinate = 0x3B1;  // TPDO 1897h, a record of the text supplier's every step

constexpr std::uint8_t kCharacterScreenBit = 0x80;  // byte 0 of the frame manager's record
constexpr std::uint8_t kRtButtonBit = 0x20;

std::vector<Heard> after(const std::vector<Heard>& frames, double since) {
    std::vector<Heard> later;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(later),
                 [&](const Heard& h) { return h.time >= since; });
    return later;
}

/// The message frame's three rows of 20 as its frames lay them out: each text frame gives the position of its first
/// character, then up to seven characters; the frames of 0xA9 (begin, end) and 0xA6 (highlight) carry none.
std::string messageText(const std::vector<Heard>& frames) {
    constexpr std::size_t kCells = 60;
    constexpr std::uint8_t kMarker = 0xA6;  // and above: markers
    std::string text(kCells, ' ');
    for (const Heard& frame : frames) {
        if (frame.data.empty() || frame.data[0] >= kMarker) continue;
        for (std::size_t k = 1; k < frame.data.size() && frame.data[0] + k - 1 < kCells; ++k)
            if (frame.data[k] != 0) text[frame.data[0] + k - 1] = static_cast<char>(frame.data[k]);
    }
    return text;
}

class CabDisplayOnLocomotive : public TripOnLocomotive {
protected:
    /// Lets program time pass while the display asks for figures every second, as it does while it shows them.
    void feedVoraScreen(double seconds) {
        for (double t = 0.0; t < seconds; t += 1.0) {
            bus.send(rig::BusFrame{kVoraScreen, false, false, {0x01, 0x00}});
            cab.advance(1.0);
        }
    }
};

TEST_F(CabDisplayOnLocomotive, TheFrameManagerStartsOnTheCharacterScreenAndFollowsKeyThreeAndTheRtButton) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    const auto first = loco.heard(kFrameMgr);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().data, (Bytes{0x88, 0x32, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}));

    // Key 3 on the driving screen: the unit's own picture.
    double since = cab.time();
    cab.postKey(ui::Key::Enter);
    cab.advance(1.0);
    auto records = after(loco.heard(kFrameMgr), since);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().data[0] & kCharacterScreenBit, 0) << failureReport();

    // The RT button: its message on the message frame, and the record's bit for about 3 s.
    since = cab.time();
    cab.postKey(ui::Key::RtButton);
    cab.advance(6.0);
    // The unit's letters are those of code page 866: "Тест кнопки" on row 0, "Кнопка РТ" on row 2.
    const std::string message = messageText(after(loco.heard(kMsgFrame), since));
    EXPECT_EQ(message.substr(0, 11), "\x92\xA5\xE1\xE2 \xAA\xAD\xAE\xAF\xAA\xA8");
    EXPECT_EQ(message.substr(40, 9), "\x8A\xAD\xAE\xAF\xAA\xA0 \x90\x92");
    records = after(loco.heard(kFrameMgr), since);
    const auto set =
        std::find_if(records.begin(), records.end(), [](const Heard& h) { return h.data[0] & kRtButtonBit; });
    ASSERT_NE(set, records.end()) << "the RT bit was never set";
    const auto cleared = std::find_if(set, records.end(), [](const Heard& h) { return !(h.data[0] & kRtButtonBit); });
    ASSERT_NE(cleared, records.end()) << "the RT bit stayed set";
    EXPECT_NEAR(cleared->time - set->time, 3.0, 0.6);
}

TEST_F(CabDisplayOnLocomotive, TheTextRecordsComeEveryHalfSecond) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    const double since = cab.time();
    cab.advance(5.0);
    const auto records = after(loco.heard(kCoordinate), since);
    ASSERT_GE(records.size(), 9u);
    for (std::size_t i = 1; i < records.size(); ++i)
        EXPECT_NEAR(records[i].time - records[i - 1].time, 0.5, 0.05) << "at " << records[i].time;
}

TEST_F(CabDisplayOnLocomotive,
       FiguresComeEveryHalfSecondBetweenTheirMarkersWhileTheDisplayAsksAndEvery3SecondsOtherwise) {
    chooseTheRoute();
    if (HasFatalFailure()) return;

    // Unasked: a refresh every 3 s.
    double since = cab.time();
    cab.advance(12.0);
    std::vector<double> starts;
    for (const Heard& h : after(loco.heard(kFigRefresh), since))
        if (h.data == Bytes{0x00, 0x00}) starts.push_back(h.time);
    ASSERT_GE(starts.size(), 3u);
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], 3.0, 0.1);

    // Asked: every 0.5 s the start marker, the figures, the end marker.
    feedVoraScreen(3.0);
    since = cab.time();
    feedVoraScreen(5.0);
    const auto markers = after(loco.heard(kFigRefresh), since);
    ASSERT_GE(markers.size(), 16u);
    starts.clear();
    for (std::size_t i = 0; i + 1 < markers.size(); ++i) {
        if (markers[i].data != Bytes{0x00, 0x00}) continue;
        ASSERT_EQ(markers[i + 1].data, (Bytes{0x01, 0x00})) << "at " << markers[i].time;
        starts.push_back(markers[i].time);
        // Between the markers the route's profile and objects, each frame 1 ms or more after the one before.
        for (const std::uint32_t figure : {kProfile, kObjects}) {
            std::vector<double> times;
            for (const Heard& h : after(loco.heard(figure), markers[i].time))
                if (h.time <= markers[i + 1].time) times.push_back(h.time);
            ASSERT_FALSE(times.empty()) << std::hex << figure << " at " << markers[i].time;
            for (std::size_t k = 1; k < times.size(); ++k) EXPECT_GE(times[k] - times[k - 1], 0.001);
        }
    }
    ASSERT_GE(starts.size(), 8u);

    // The objects of the last picture decode to the demo route ahead of its first station: the station's name and,
    // for the second signal ahead, the 1900 m from the first (121.7 and 123.6 km), in the unit's letters ("ё" is
    // 0xF8) with its "м" 0xAC.
    std::string objects;
    for (const Heard& h : after(loco.heard(kObjects), markers[markers.size() - 4].time))
        objects.append(h.data.begin() + 1, h.data.end());
    EXPECT_NE(objects.find("\x8E\xA7\xF8\xE0\xAD\xA0\xEF"), std::string::npos) << "Озёрная";
    EXPECT_NE(objects.find("1900\xAC"), std::string::npos);
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], 0.5, 0.05);
}

}  // namespace
}  // namespace host::test
