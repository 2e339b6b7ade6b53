#pragma once
/// The last SAUT distance and allowed speed that other nodes write into the KLUB-U link's dictionary, each with its
/// reception time; a value is handed out only while it is at most 3 s old. The KLUB-U link's thread writes, the
/// display text supplier reads: each value and its time are atomic.
#include <atomic>
#include <cstdint>
#include <limits>

namespace driver {

class SautValueStore {
public:
    static constexpr double kValidity = 3.0;  ///< s

    void setDistance(std::uint32_t value);
    void setAllowedSpeed(std::uint32_t value);
    /// @return false, leaving `value` as it is, when the value is older than 3 s or never came
    bool getDistance(std::uint32_t& value) const;
    bool getAllowedSpeed(std::uint32_t& value) const;
    /// Nothing writes this value: always false.
    bool getByteValue(std::uint8_t& value) const;

    /// The store in use; null until the KLUB-U link sets it.
    static void setCurrent(SautValueStore* store);
    static SautValueStore* current();

private:
    struct Stamped {
        std::atomic<std::uint32_t> value{0};
        std::atomic<double> time{-std::numeric_limits<double>::infinity()};
    };
    static void _set(Stamped& stamped, std::uint32_t value);
    static bool _get(const Stamped& stamped, std::uint32_t& value);

    Stamped _distance;
    Stamped _allowedSpeed;
    Stamped _byteValue;
};

}  // namespace driver
