#pragma once
/// Restart recovery: while the system runs, the process "antizavison" rewrites every second the restart record
/// (route, coordinate, speed, time of day, settings copy, automatic driving and shunting) in the file "antizavis";
/// after a restart the start sequence reads it back and, when it is fresh, resumes on the same route without the
/// driver.
///
/// The record's image is 20 bytes of byte-aligned bit fields with a CRC-16; the file holds one decimal number per
/// byte and line, and is written to a temporary name and renamed, so a cut never leaves half a record. The record
/// lock guards the image and the file, the route lock the loaded route's numbers; the route lock is never held
/// while the record lock is taken.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "facades/system.h"

namespace antizavison {

constexpr std::size_t kImageSize = 20;
using Image = std::array<std::uint8_t, kImageSize>;

/// The route number that marks a route not from the on-board database (a route file, the partner's route, none).
constexpr std::uint32_t kForeignRoute = 254;
/// s: how far the record's time of day may lie from the present one for a resumption. Kept at 0, so a restart
/// practically always goes through the wizard and the driver restores the route himself.
constexpr double kFreshnessGap = 0.0;

/// The record packed into its image, with the CRC over bytes 0-11.
Image pack(const Record& record);
/// The record of an image; nothing when its CRC does not match.
std::optional<Record> unpack(const Image& image);
/// The file text: 20 lines, each the decimal value of one byte.
std::string toFileText(const Image& image);
/// The image of a file text; nothing when it holds fewer than 20 numbers or a number that is no byte.
std::optional<Image> fromFileText(std::string_view text);

/// The route numbers of a route-list entry. Throws the text "Invalid route database type" for kind 2 or above 5.
std::pair<std::uint32_t, std::uint32_t> routeNumbersOf(const storage::RouteListItem& item);
/// The route to load for the numbers of a record; nothing when there is none.
std::optional<storage::RouteListItem> routeToLoad(std::uint32_t rid, std::uint32_t wid);

/// The record's copy number when it is valid, else 0.
std::uint8_t copyNumber();
/// Removes the temporary files that a killed writer of the record left, starts the process and enables the
/// periodic writing.
void start();
/// Asks the process to stop, ends its wait for the enabling (writing nothing), and joins it.
void stop();
/// After the process has stopped: the settings' last save of the shut-down may have moved them to the other copy,
/// which the record then names, so that the next start reads what was saved. The rest of the record stays.
void keepSettingsCopy();
/// The recovery at start-up. @return true when the route was restored and the wizard can be skipped
bool loadAttempt();

}  // namespace antizavison
