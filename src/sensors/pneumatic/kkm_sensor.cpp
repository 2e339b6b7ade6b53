/*
 * Keeps the brake valve's present and former position behind one lock and turns positions into
 * texts. The device and the emulation write through the same private setter, which drops a write
 * that does not match the current mode. The text functions work on the value passed in and need
 * neither the sensor nor its lock.
 */
#include "sensors/pneumatic/kkm_sensor.h"

#include "facades/ui.h"
#include "kernel/util/cp1251.h"

namespace sensors {

kkm::Position KkmSensor::position() const {
    os::Lock lock(_lock);
    return _position;
}
kkm::Position KkmSensor::previousPosition() const {
    os::Lock lock(_lock);
    return _previous;
}
// Makes both positions equal, so that a reader comparing them sees no move until a different
// position is written.
void KkmSensor::forgetPrevious() {
    os::Lock lock(_lock);
    _previous = _position;
}

void KkmSensor::_set(kkm::Position p, bool emulated) {
    bool moved = false;
    {
        os::Lock lock(_lock);
        // Checked under the same lock as the store. On a mismatch neither position changes and no
        // event is raised.
        if (_emulation != emulated) return;
        moved = p != _position;
        _previous = _position;
        _position = p;
    }
    // Writing the same position again raises no event.
    if (moved) _informListeners(SensorEvent::BrakeValveMoved);
}

void KkmSensor::setPosition(kkm::Position p) {
    _set(p, false);
}
void KkmSensor::emuSetPosition(kkm::Position p) {
    _set(p, true);
}

KkmSensor& theKkmSensor() {
    static KkmSensor sensor;
    return sensor;
}

namespace kkm {

std::string positionAsString(Position p) {
    switch (p) {
        case Release:
            return std::string("Отпуск"_cp);
        case Running:
            return std::string("Поездное"_cp);
        case Lap:
            return std::string("Перекрыша"_cp);
        case LapWithFeed:
            return std::string("Перекр.с пит."_cp);
        case Service:
            return std::string("Служебное"_cp);
        case ServiceSlowRelease:
            return std::string("Служ.с замед."_cp);
        case Emergency:
            return std::string("Экстренное"_cp);
        default:
            return std::string("Нет данных"_cp);
    }
}

std::string positionAsText(Position p) {
    switch (p) {
        case Release:
            return lang::getString(96);
        case Running:
            return lang::getString(98);
        case Lap:
            return lang::getString(133);
        case LapWithFeed:
            return lang::getString(97);
        case Service:
            return lang::getString(95);
        case ServiceSlowRelease:
            return lang::getString(134);
        case Emergency:
            return lang::getString(135);
        default:
            return "?????";
    }
}

// Four positions have a group text; Release, Lap and ServiceSlowRelease get the same text as
// missing data.
std::string positionGroupAsString(Position p) {
    switch (p) {
        case Running:
            return std::string("Поездное, Отпуск"_cp);
        case LapWithFeed:
            return std::string("Перекрыша БП, СП"_cp);
        case Service:
            return std::string("Торм. служ, зам"_cp);
        case Emergency:
            return std::string("Экстренное"_cp);
        default:
            return std::string("Нет данных"_cp);
    }
}

}  // namespace kkm

}  // namespace sensors
