#include "host/library_cab.h"

#include <cmath>

namespace host {
namespace {

constexpr std::uint32_t kNameSize = 128;
/// The message frame's caption and text: four rows of 20 characters hold less.
constexpr std::uint32_t kMessageSize = 128;

}  // namespace

void LibraryCab::postKey(ui::Key key) {
    kelvo::mdevs_kbd_update(key);
}

void LibraryCab::advance(double seconds) {
    kelvo::os_delay(seconds);
}

double LibraryCab::time() {
    return kelvo::os_time();
}

double LibraryCab::x() {
    return kelvo::getX();
}

double LibraryCab::v() {
    return kelvo::getV();
}

double LibraryCab::traction() {
    double traction = 0.0;
    double others = 0.0;
    kelvo::getPartsForces(traction, others);
    return traction;
}

void LibraryCab::connectDevices(bool on) {
    if (on)
        kelvo::condevs_conect();
    else
        kelvo::condevs_disconect();
}

std::optional<double> LibraryCab::stationAhead(double x) {
    const auto station = stationInfoAhead(x);
    return station ? std::optional(station->x) : std::nullopt;
}

std::optional<StationAhead> LibraryCab::stationInfoAhead(double x) {
    char name[kNameSize] = {};
    StationAhead station;
    bool controlPoint = false;
    if (!kelvo::storage_stations_findNearestForward(x, name, sizeof name, station.x, controlPoint, station.departure,
                                                    station.arrival))
        return std::nullopt;
    station.name = textToUtf8(name);
    return station;
}

std::array<std::string, kScreenRows> LibraryCab::screen() {
    const auto image = kelvo::getScreenBuffer();
    return screenRows(image.text);
}

driver::CabScreen LibraryCab::screenImage() {
    return kelvo::getScreenBuffer();
}

TraceSample LibraryCab::sample() {
    TraceSample s;
    s.t = kelvo::os_time();
    s.x = kelvo::getX();
    s.v = kelvo::getV();
    double others = 0.0;
    kelvo::getPartsForces(s.traction, others);
    s.brake = std::abs(others);
    return s;
}

std::string LibraryCab::controllerState() {
    char name[kNameSize] = {};
    kelvo::controller_getStateName(name, sizeof name);
    return textToUtf8(name);
}

std::string LibraryCab::tractionText() {
    char text[kNameSize] = {};
    kelvo::tractor_getLastOperDescr(text, sizeof text);
    return textToUtf8(text);
}

std::string LibraryCab::brakesText() {
    char text[kNameSize] = {};
    kelvo::controlBrake_asString(text, sizeof text);
    return textToUtf8(text);
}

std::optional<CabMessage> LibraryCab::latestMessage() {
    char caption[kMessageSize] = {};
    char text[kMessageSize] = {};
    double time = 0.0;
    if (!kelvo::ui_getLatestMessage(caption, sizeof caption, text, sizeof text, time)) return std::nullopt;
    return CabMessage{messageLine(caption, text), time};
}

TrainSummary LibraryCab::train() {
    TrainSummary train;
    train.mass = kelvo::getTrainWeight_singletrain();
    train.coaches = kelvo::getCoacheCount_singletrain();
    train.length = kelvo::getTrainLength_singletrain();
    return train;
}

RunningSystem::RunningSystem() : _system(newObject()) {
    kelvo::createScreenBufferMutex();
    _system->start();
}

RunningSystem::~RunningSystem() {
    kelvo::destroy_kelvo();
    _system->stop();
}

}  // namespace host
