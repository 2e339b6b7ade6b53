#pragma once
/// The packed records of the units and the program: the tail brake unit (kind 3), the ground link (kind 7), the
/// passed route objects (kind 8), the program version (kind 14) and the KLUB-U (kind 21). Builders over values that
/// the registrator read, in its thread.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "recorder/trip_records/trip_record.h"

namespace recorder {

/// Kind 3: the common fields, the in-use flag, the fields the unit may set cleared; then, when a tail unit exists,
/// `fillByUnit` writes the unit's fields into the payload (record bytes 1-29).
void buildTailUnit(RegRecord& record, bool inUse, const std::function<void(std::span<std::uint8_t>)>& fillByUnit);

/// What kind 7 records of the data modem and the ground data; every value of an object that does not exist is 0.
struct GroundLinkValues {
    bool inputStampFresh = false;
    bool outputFlag = false;
    std::uint32_t inputByte = 0;
    std::uint32_t groundValueA = 0, groundValueB = 0;
    std::uint32_t tableNumber = 0;
    std::uint32_t outputNumber1 = 0, outputNumber2 = 0;
    std::uint32_t outputByte = 0;
    std::uint32_t trainNumber = 0;
    std::uint32_t linkValue = 0, linkDetail1 = 0, linkDetail2 = 0;
    std::uint32_t scheduleRequestNumber = 0;
    std::uint32_t scheduleNumber = 0;
    std::uint32_t inputValue3 = 0;
    bool inputValue4 = false;
    std::uint32_t inputValue5 = 0;
    std::array<std::uint32_t, 3> inputRecord{};
    std::uint32_t dataTestState = 0;
    std::uint32_t scheduleSourceKind = 0;
};
void buildGroundLink(RegRecord& record, const GroundLinkValues& values);

/// Kind 8: `collect` fills the 26 object bytes and gives how many objects it took; with none only the common
/// fields are written.
void buildRouteObjects(RegRecord& record, const std::function<int(std::uint8_t*)>& collect);

/// Kind 14. @param identifier  the program's software identifier: its first 7 characters as hexadecimal digits (any
/// other character gives 0)
void buildVersion(RegRecord& record, const std::array<int, 4>& version, std::string_view identifier);
/// The value of a hexadecimal digit, 0 for any other character.
int hexDigit(char c);

/// What kind 21 copies of the KLUB-U's last messages.
struct KlubValues {
    std::uint32_t dayNumber = 0;  ///< the device's date
    std::uint32_t ms = 0;         ///< its time of day
    std::uint32_t ipdLow = 0, ipdHigh = 0;
    std::array<bool, 6> mcoFlags{};
    bool ipdFlag = false;
    double speed = 0.0, permittedSpeed = 0.0, targetSpeed = 0.0;  ///< m/s
    double targetDistance = 0.0;                                  ///< m
    std::uint32_t mcoCode1 = 0, mcoCode2 = 0;
    std::int32_t latitude = 0, longitude = 0;  ///< raw, 1e-8 rad
    bool coordinatesValid = false;
};
/// Without the driver (nothing) only the common fields are written.
void buildKlub(RegRecord& record, const std::optional<KlubValues>& values);

namespace klub {
constexpr Field kYear{{2, 7, 0}, {3, 7, 0}};
constexpr Field kMonth = byteField(4);
constexpr Field kDay = byteField(5);
constexpr Field kHours = byteField(6);
constexpr Field kMinutes = byteField(7);
constexpr Field kSeconds = byteField(8);
constexpr Field kIpdLow{{9, 3, 0}};
constexpr Field kIpdHigh{{9, 7, 4}};
constexpr std::array<Field, 6> kMcoFlags{flagField(10, 0), flagField(10, 1), flagField(10, 2),
                                         flagField(10, 3), flagField(10, 4), flagField(10, 5)};
constexpr Field kIpdFlag = flagField(10, 7);
constexpr Field kSpeed{{10, 6, 6}, {11, 7, 0}};
constexpr Field kPermittedSpeed{{12, 7, 7}, {13, 7, 0}};
constexpr Field kTargetSpeed{{12, 6, 6}, {14, 7, 0}};
constexpr Field kTargetDistance{{12, 4, 0}, {16, 7, 0}};
constexpr Field kMcoCode1{{15, 3, 0}};
constexpr Field kMcoCode2{{15, 7, 4}};
constexpr Field kLatitude{{17, 7, 0}, {18, 7, 0}, {19, 7, 0}, {20, 7, 0}};
constexpr Field kNoCoordinates = flagField(21, 7);
constexpr Field kLongitude{{21, 6, 0}, {22, 7, 0}, {23, 7, 0}, {24, 7, 0}};
}  // namespace klub

}  // namespace recorder
