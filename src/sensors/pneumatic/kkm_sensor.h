#pragma once
/// The position of the driver's brake valve and the one before it. A unit driver writes it; brake control,
/// distributed traction and the screens read it. "SensorMx" guards both; `BrakeValveMoved` is raised after the
/// lock is released, in the setter's thread.
#include <string>

#include "sensors/base/sensor.h"

namespace sensors {

class KkmSensor : public Sensor {
public:
    explicit KkmSensor(Neighbours& world = neighbours()) : Sensor(world) {}

    kkm::Position position() const;
    kkm::Position previousPosition() const;
    void forgetPrevious();
    /// The device's position; ignored in emulation.
    void setPosition(kkm::Position p);
    /// In emulation only.
    void emuSetPosition(kkm::Position p);

private:
    void _set(kkm::Position p, bool emulated);

    kkm::Position _position = kkm::NoData;
    kkm::Position _previous = kkm::NoData;
};

KkmSensor& theKkmSensor();

namespace kkm {
/// The position's name ("Поездное"; "Нет данных" for no data), code page 1251.
std::string positionAsString(Position p);
/// The position's text of the language table; "?????" for no data.
std::string positionAsText(Position p);
/// The group of the position ("Поездное, Отпуск", ...; "Нет данных" otherwise).
std::string positionGroupAsString(Position p);
}  // namespace kkm

}  // namespace sensors
