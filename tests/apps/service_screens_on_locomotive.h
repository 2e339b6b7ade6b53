#pragma once
// The whole system on the simulated locomotive with the service engineer's ways in: a screen opened along its menu
// titles, the screen's text and numbers, and the control system's command records as the locomotive heard them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "apps/trip_on_locomotive.h"
#include "kernel/util/cp1251.h"
#include "ui/core/screen.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"

namespace host::test {

using Heard = rig::SimulatedLocomotive::Heard;

// The control system's command record: code, armature set-point low and high byte, stage or speed, send counter,
// command counter, field set-point or speed low and high byte.
constexpr std::uint8_t kTraction = 0x2F;
constexpr std::uint8_t kRegenerative = 0x32;
constexpr std::uint8_t kLeaveAutomatic = 0x1A;

inline int armature(const Heard& heard) {
    return heard.data[1] | heard.data[2] << 8;
}
inline int field(const Heard& heard) {
    return heard.data[6] | heard.data[7] << 8;
}

class ServiceScreensOnLocomotive : public TripOnLocomotive {
protected:
    using TripOnLocomotive::TripOnLocomotive;

    static ui::UserInterface& interface() { return ui::UIProcess::running()->ui(); }

    void press(ui::Key key, double settle = kKeySettle) {
        cab.postKey(key);
        cab.advance(settle);
    }
    /// From the main menu along the titles, each line chosen as the arrow keys would and entered.
    void open(std::initializer_list<std::string_view> path) {
        interface().setCurrent(interface().getMainMenu());
        cab.advance(kKeySettle);
        for (const std::string_view title : path) {
            ui::CUIScreen* menu = interface().current();
            ASSERT_NE(menu, nullptr);
            // The line of that title, or else a switch of that label (its title adds ":" and its state).
            int line = -1;
            int exact = -1;
            int begins = -1;
            for (const auto& item : menu->items()) {
                if (!item->isVisible()) continue;
                ++line;
                const std::string shownTitle = util::cp1251::toUtf8(item->getTitle());
                if (shownTitle == title) {
                    exact = line;
                    break;
                }
                if (begins < 0 && shownTitle.starts_with(std::string(title) + ":")) begins = line;
            }
            line = exact >= 0 ? exact : begins;
            ASSERT_GE(line, 0) << title << " is not a line of " << util::cp1251::toUtf8(menu->getTitle());
            menu->setCursor(line, line);
            press(ui::Key::Enter);
        }
    }
    /// The whole title of the current menu's line that begins with `label` (a switch's, with its state), UTF-8.
    std::string titleOf(std::string_view label) {
        if (ui::CUIScreen* menu = interface().current())
            for (const auto& item : menu->items())
                if (const std::string title = util::cp1251::toUtf8(item->getTitle()); title.starts_with(label))
                    return title;
        return {};
    }
    /// The screen shows the text, wherever its lines were broken and however its blanks were padded.
    bool shows(std::string_view text) {
        const auto squeezed = [](std::string_view from) {
            std::string to;
            for (const char c : from)
                if (c != ' ' && c != '\n') to += c;
            return to;
        };
        return squeezed(shown()).find(squeezed(text)) != std::string::npos;
    }
    std::string shown() {
        std::string text;
        for (const auto& row : cab.screen()) text += row + "\n";
        return text;
    }
    /// The number after `label` on the screen, or NaN.
    double number(std::string_view label) {
        const std::string text = shown();
        const std::size_t at = text.find(label);
        if (at == std::string::npos) return std::nan("");
        return std::strtod(text.c_str() + at + label.size(), nullptr);
    }
    /// The command records from `since` on whose code or counter differ from the record before (the exchange
    /// repeats its last record every 0.1 s), the records before `since` included.
    std::vector<Heard> commandsSince(double since) {
        std::vector<Heard> found;
        const Heard* previous = nullptr;
        const std::vector<Heard> heard = loco.heard(rig::cob::kCommand);
        for (const Heard& record : heard) {
            if (record.data.size() < 8) continue;
            const bool repeated =
                previous != nullptr && previous->data[0] == record.data[0] && previous->data[5] == record.data[5];
            previous = &record;
            if (record.time >= since && !repeated) found.push_back(record);
        }
        return found;
    }
};

}  // namespace host::test
