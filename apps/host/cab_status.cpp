#include "host/cab_status.h"

#include <array>
#include <fmt/format.h>
#include <string_view>

#include "host/screen_text.h"

namespace host {
namespace {

/// The braking director's texts of a wait, each with its English: the rest of the text (a time or a pressure)
/// goes into the English where it has "{}".
struct BrakeWait {
    std::string_view prefix;
    std::string_view english;
};
constexpr std::array<BrakeWait, 6> kBrakeWaits = {{
    {"отпуск", "the brakes to release: {} s of over-charge left"},
    {"завыш", "the brake pipe to fill: over-charged to {} atm"},
    {"перекрыша", "the brake step to settle (lap): {} s left"},
    {"ступень", "the brake step of {} atm"},
    {"ожид. отп", "the brakes to be released"},
    {"запр. отп", "the brakes: no release at this speed"},
}};

}  // namespace

std::string brakesWait(const std::string& directorText) {
    const std::string_view text = trimmed(directorText);
    for (const auto& [prefix, english] : kBrakeWaits) {
        if (!text.starts_with(prefix)) continue;
        std::string_view rest = trimmed(text.substr(prefix.size()));
        if (rest.ends_with('!')) rest.remove_suffix(1);  // the over-charge is recent
        return fmt::format(fmt::runtime(english), rest);
    }
    return {};
}

std::string waitingLine(bool automatic, bool standing, const std::string& directorText) {
    if (!automatic || !standing) return {};
    const std::string wait = brakesWait(directorText);
    if (wait.empty()) return {};
    return fmt::format("waiting for {} ({})", wait, trimmed(directorText));
}

std::string latestMessageLine(const std::optional<CabMessage>& message, double now) {
    if (!message) return "message: none yet";
    const double age = now - message->time;
    return fmt::format("message at {:.0f} s, {:.0f} s ago: {}", message->time, age < 0.0 ? 0.0 : age, message->line);
}

}  // namespace host
