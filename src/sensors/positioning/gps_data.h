#pragma once
/// One satellite fix as a unit delivers it: source, position in radians, validity, date and time. A plain record,
/// copied whole; no lock of its own.
#include <cstdint>

namespace sensors {

class GPSData {
public:
    /// Who made the fix.
    enum Source : std::uint32_t {
        Nobody = 0,
        Modem = 1,  ///< the ground-link data modem
        Klub = 2,   ///< the KLUB-U
    };
    /// The day number of 2002-01-01, which every record carries: no unit sets the date.
    static constexpr std::uint32_t kDefaultDate = 2452276;

    std::uint32_t getSource() const { return _source; }
    double getLatitude() const { return _latitude; }    ///< rad
    double getLongitude() const { return _longitude; }  ///< rad
    bool isValid() const { return _valid == 1; }
    double getValue1() const { return _values[0]; }
    double getValue2() const { return _values[1]; }
    double getValue3() const { return _values[2]; }
    std::uint32_t getDate() const { return _date; }  ///< Julian day number
    std::uint32_t getTime() const { return _time; }  ///< ms since midnight

    void setSource(std::uint32_t source) { _source = source; }
    void setLatitude(double radians) { _latitude = radians; }
    void setLongitude(double radians) { _longitude = radians; }
    void setValid(bool valid) { _valid = valid ? 1 : 0; }
    /// The raw valid field; only 1 counts as valid.
    void setValidField(std::uint32_t value) { _valid = value; }
    void setValue1(double value) { _values[0] = value; }
    void setValue2(double value) { _values[1] = value; }
    void setValue3(double value) { _values[2] = value; }
    void setDate(std::uint32_t dayNumber) { _date = dayNumber; }
    void setTime(std::uint32_t ms) { _time = ms; }

    /// The GPS speed of the ground-link modem's input; 0.0 without a modem.
    static double getSpeed();
    /// m, the modem input's altitude; its input of this system supplies none, so 0.0.
    static float getAltitude() { return 0.0F; }

private:
    std::uint32_t _source = Nobody;
    double _latitude = 0.0;
    double _longitude = 0.0;
    std::uint32_t _valid = 0;
    double _values[3] = {0.0, 0.0, 0.0};
    std::uint32_t _date = kDefaultDate;
    std::uint32_t _time = 0;
};

}  // namespace sensors
