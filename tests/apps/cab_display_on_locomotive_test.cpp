// The control system's display picture as the cab unit on the main link receives it from the whole system on
// simulated time: the frame manager's record, the message frame of the RT button, the text records every 0.5 s, and
// the figures of the picture with their refresh markers, which come every 0.5 s while the display asks for them
// ("voraScreen") and every 3 s otherwise; the distances in the figures as the train runs, and a new route chosen on
// the way.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/trip_on_locomotive.h"
#include "facades/sensors.h"
#include "support/own_process.h"
#include "ui/core/keys.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(CabDisplayOnLocomotive);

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

// The demo route's first station, "Озёрная", in the unit's letters ("ё" is 0xF8).
constexpr const char* kOzernaya = "\x8E\xA7\xF8\xE0\xAD\xA0\xEF";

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

/// A record of the obj figure: a point object of the route, its distance from the train and its label.
struct PointObject {
    int kind;      // 0 signal, 1 station, 4 level crossing, ...
    int distance;  // m, signed
    std::string label;
};

/// The records of an obj figure sent in numbered frames of seven bytes: the u16 count of record bytes, then per
/// record kind (u8), distance (i16), text length (u8) and the text. Empty when a frame is missing or out of order, or
/// the records overrun the count.
std::optional<std::vector<PointObject>> decodeObjects(const std::vector<Heard>& frames) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        if (frames[k].data.size() != 8 || frames[k].data[0] != static_cast<std::uint8_t>(k)) return std::nullopt;
        bytes.insert(bytes.end(), frames[k].data.begin() + 1, frames[k].data.end());
    }
    if (bytes.size() < 2) return std::nullopt;
    const std::size_t end = 2u + (bytes[0] | bytes[1] << 8);
    if (end > bytes.size()) return std::nullopt;
    std::vector<PointObject> objects;
    for (std::size_t at = 2; at < end;) {
        if (at + 4 > end || at + 4 + bytes[at + 3] > end) return std::nullopt;
        const auto distance = static_cast<std::int16_t>(bytes[at + 1] | bytes[at + 2] << 8);
        const auto text = bytes.begin() + static_cast<std::ptrdiff_t>(at + 4);
        objects.push_back({bytes[at], distance, std::string(text, text + bytes[at + 3])});
        at += 4u + bytes[at + 3];
    }
    return objects;
}

/// The name in a signal's or station's label. The second signal ahead adds to its name " - " (when it has a name),
/// the gap to the first one in metres and the unit's "м" 0xAC.
std::string nameOf(const PointObject& object) {
    std::string name = object.label;
    if (object.kind != 0 || name.empty() || name.back() != '\xAC') return name;
    name.pop_back();
    while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
    if (name.ends_with(" - ")) name.resize(name.size() - 3);
    return name;
}

/// The signals and stations of a picture whose names it holds once, by kind and name.
std::vector<PointObject> namedOnce(const std::vector<PointObject>& objects) {
    std::vector<PointObject> once;
    for (const PointObject& o : objects) {
        if ((o.kind != 0 && o.kind != 1) || nameOf(o).empty()) continue;
        const auto same = std::count_if(objects.begin(), objects.end(), [&](const PointObject& p) {
            return p.kind == o.kind && nameOf(p) == nameOf(o);
        });
        if (same == 1) once.push_back(o);
    }
    return once;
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

    /// The point objects of the last whole picture that began at `since` or later.
    std::vector<PointObject> lastObjects(double since) {
        const auto markers = after(loco.heard(kFigRefresh), since);
        for (std::size_t i = markers.size(); i-- > 1;) {
            if (markers[i].data != Bytes{0x01, 0x00} || markers[i - 1].data != Bytes{0x00, 0x00}) continue;
            std::vector<Heard> frames;
            for (const Heard& h : after(loco.heard(kObjects), markers[i - 1].time))
                if (h.time <= markers[i].time) frames.push_back(h);
            const auto objects = decodeObjects(frames);
            EXPECT_TRUE(objects) << "the obj figure of the picture at " << markers[i - 1].time << " does not decode";
            return objects.value_or(std::vector<PointObject>{});
        }
        ADD_FAILURE() << "no whole picture since " << since;
        return {};
    }

    /// Opens the line of the current menu whose text holds `text` by the digit the menu shows before it.
    void openLine(const std::string& text) {
        for (const std::string& row : cab.screen()) {
            if (row.find(text) == std::string::npos) continue;
            // The digit-key symbols: ⓪ (U+24EA) and ① to ⑨ (U+2460 on), three bytes each in UTF-8.
            int digit = -1;
            if (row.find("\u24EA") != std::string::npos) digit = 0;
            if (const auto at = row.find("\xE2\x91"); at != std::string::npos && at + 2 < row.size())
                digit = static_cast<std::uint8_t>(row[at + 2]) - 0xA0 + 1;
            ASSERT_TRUE(digit >= 0 && digit <= 9) << row;
            cab.postKey(ui::digitKey(digit));
            cab.advance(1.0);
            return;
        }
        FAIL() << "no line \"" << text << "\"\n" << failureReport();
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
    EXPECT_NE(objects.find(kOzernaya), std::string::npos) << "Озёрная";
    EXPECT_NE(objects.find("1900\xAC"), std::string::npos);
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], 0.5, 0.05);
}

TEST_F(CabDisplayOnLocomotive, TheDistancesInTheObjectFigureShrinkByTheWayTheTrainRan) {
    chooseTheRoute();
    if (HasFatalFailure()) return;

    // Each picture is taken standing, so that the coordinate of its step is the coordinate read here.
    feedVoraScreen(3.0);
    const double x0 = sensors::dps::x();
    const auto before = lastObjects(cab.time() - 1.0);
    loco.holdSpeed(10.0);
    feedVoraScreen(40.0);
    loco.holdSpeed(0.0);
    feedVoraScreen(3.0);
    const double x1 = sensors::dps::x();
    const auto later = lastObjects(cab.time() - 1.0);
    ASSERT_GT(x1 - x0, 300.0) << failureReport();

    // Every signal and station named once in both pictures has come nearer by the distance run, to the metre the
    // truncation of both distances allows.
    int compared = 0;
    for (const PointObject& first : namedOnce(before))
        for (const PointObject& second : namedOnce(later)) {
            if (second.kind != first.kind || nameOf(second) != nameOf(first)) continue;
            EXPECT_NEAR(first.distance - second.distance, x1 - x0, 1.0) << nameOf(first);
            ++compared;
        }
    EXPECT_GE(compared, 2);
    // The station the train stood at, now behind it.
    const auto station = std::find_if(later.begin(), later.end(),
                                      [](const PointObject& o) { return o.kind == 1 && o.label == kOzernaya; });
    ASSERT_NE(station, later.end()) << "Озёрная";
    EXPECT_LT(station->distance, 0);
}

/// A short line of its own as a route file: the stations "First" at 1000 m and "Second" at 8000 m, the signal "N" at
/// 1900 m.
constexpr const char* kOtherRoute =
    "data\t23\t4\t21\t12\t3\n"
    "6\tSample\n"
    "\t2\n"
    "0\t-250\n"
    "2500\t840\n"
    "\t2\n"
    "0\t0\n"
    "3000\t650\n"
    "\t2\n"
    "0\t6000\t80\t0\n"
    "6000\t10000\t60\t0\n"
    "\t1\n"
    "5000\t5200\n"
    "\t1\n"
    "6000\t6300\n"
    "\t1\n"
    "7000\t8000\t60\t0\t1\n"
    "\t2\n"
    "1900\t0\t100\t2\t1\tN\n"
    "3000\t0\t5\n"
    "\t2\n"
    "1000\t5\tFirst\t0\t0\t1\t1\t100100\n"
    "8000\t6\tSecond\t600\t660\t2\t0\t200200\n"
    "\t1\n"
    "2700\t40\n"
    "\t1\n"
    "100\n"
    "\t1\n"
    "3300\t4\t120\t3\t2\t1\n"
    "\t1\n"
    "4100\n"
    "\t1\n"
    "4200\n"
    "\t1\n"
    "4300\n"
    "\t1\n"
    "4400\n"
    "\t1\n"
    "4500\n"
    "\t1\n"
    "4600\n"
    "\t1\n"
    "4700\n"
    "\t1\n"
    "9000\t9100\n"
    "\t1\n"
    "500\t33600000\t22200000\t90\t150\t1\n"
    "\t2\n"
    "1\n"
    "\t2300\t2450\t4\t12\n"
    "0\t4000\t10\t1\t14\t1\n"
    "0\n"
    "4000\t10000\t120\t1\t114\t1\n";

TEST_F(CabDisplayOnLocomotive, ANewRouteChosenOnTheWayReplacesTheObjectsOfThePicture) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    feedVoraScreen(3.0);
    const auto demo = lastObjects(cab.time() - 1.0);
    const auto named = [](const std::vector<PointObject>& objects, const std::string& name) {
        return std::any_of(objects.begin(), objects.end(), [&](const PointObject& o) { return nameOf(o) == name; });
    };
    ASSERT_TRUE(named(demo, kOzernaya)) << "Озёрная";

    const std::filesystem::path file = _installation.home() / "short.wd";
    std::ofstream(file) << kOtherRoute;
    _installation.addRouteFile(file);

    // Main menu, "Настройка", "Новый маршрут", the route file.
    std::string printed;
    const auto failure = play("key back\nexpect \"Главное меню\"\nkey 1\nexpect \"Новый маршрут\"\n", printed);
    ASSERT_FALSE(failure) << failure->reason << "\n" << printed << failureReport();
    openLine("Новый маршрут");
    if (HasFatalFailure()) return;
    openLine("short.wd");
    if (HasFatalFailure()) return;
    feedVoraScreen(10.0);

    const auto replaced = lastObjects(cab.time() - 1.0);
    EXPECT_FALSE(named(replaced, kOzernaya)) << "Озёрная is still shown\n" << failureReport();
    // The route file's objects, on its own coordinate: the signal "N" 900 m beyond the station "First".
    const auto first = std::find_if(replaced.begin(), replaced.end(),
                                    [](const PointObject& o) { return o.kind == 1 && o.label == "First"; });
    const auto signal = std::find_if(replaced.begin(), replaced.end(),
                                     [](const PointObject& o) { return o.kind == 0 && o.label == "N"; });
    ASSERT_NE(first, replaced.end()) << failureReport();
    ASSERT_NE(signal, replaced.end()) << failureReport();
    EXPECT_EQ(signal->distance - first->distance, 900);
}

}  // namespace
}  // namespace host::test
