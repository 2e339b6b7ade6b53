#pragma once
/// Units and shared numbers of the brake director, its logic and the electric brake.
namespace brake::units {

constexpr double kAtm = 100000.0;  // Pa

constexpr double kmh(double value) {
    return value / 3.6;
}
constexpr double atm(double value) {
    return value * kAtm;
}

/// Cab-signal lights, values of `sensors::alsn::Light`.
enum Light : int {
    LightNoCode = 0,
    LightWhite = 1,
    LightRedYellow = 2,
    LightYellow = 3,
    LightGreen = 4,
    LightRed = 5,
};

/// Brake-unit states, values of `condevs::PneumoBrkState`.
enum BduState : int {
    BduBraking = 1,
    BduLap = 2,
    BduRelease = 3,
    BduRunning = 4,
};

/// Pneumatic command kinds and sources, values of `condevs::PneumoCmd::Kind` and `PneumoSource`.
constexpr int kStepCommand = 1;
constexpr int kReleaseCommand = 2;
constexpr int kSourceAuto = 0;
constexpr int kSourceManual = 1;

/// Sound messages.
enum Sound : int {
    SoundRecupAssembly = 564,
    SoundAttention = 576,
    SoundInvalidSpeed = 608,
    SoundRecupSpoiled = 611,
    SoundRecupFinished = 625,
    SoundReleaseByDirector = 627,
    SoundStepNear = 656,
    SoundRelease = 657,
    SoundFurtherStep = 658,
};

}  // namespace brake::units
