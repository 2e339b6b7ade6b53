#pragma once
/// The discrete inputs of the brake unit BDU of the section in use, as twelve 32-bit words, and the monitors that
/// read them after every update. Word 0 holds the 24 inputs of the input module (bit k is input k + 1); no unit
/// writes the others. Where each signal lies is told by the `BduInputMap` of each notification.
///
/// Threads: the input module writes and notifies on the CAN receive thread; the monitors read the words there
/// without the lock. The lock guards the writes of word 0 and the module's output read-back.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "facades/sensors.h"
#include "kernel/sync/mutex.h"

namespace driver {

class BduInputState;

class BduMonitor {
public:
    virtual void onInputs(BduInputState& state) = 0;

protected:
    ~BduMonitor() = default;
};

/// Where the signals of a section (index = section − 1) lie in the input words.
class BduInputMap {
public:
    struct Signal {
        int word;
        int bit;
        void (*handler)(bool value);
    };
    struct Field {
        int word;
        std::uint32_t mask;
        int shift;
    };
    virtual std::vector<Signal> signalTable(int index) const = 0;
    /// The word and its five cab-signal bits in order of precedence.
    virtual std::pair<int, std::array<int, 5>> alsnTable(int index) const = 0;
    /// The brake valve's code field; none for an index without one.
    virtual bool kkmField(int index, Field& field) const = 0;

protected:
    ~BduInputMap() = default;
};

/// The map of the input module "R300_39_input".
class R300InputMap final : public BduInputMap {
public:
    std::vector<Signal> signalTable(int index) const override;
    std::pair<int, std::array<int, 5>> alsnTable(int index) const override;
    bool kkmField(int index, Field& field) const override;
};

class BduInputState {
public:
    static constexpr int kWords = 12;

    static BduInputState& instance();

    /// Appends a monitor; called while the input module objects are built.
    void addMonitor(BduMonitor* monitor);
    /// Calls every monitor in order, then keeps the words as the previous ones.
    void notify(const BduInputMap& map);

    bool bit(int word, int bit) const;
    /// The bit differs from the one at the end of the last notification.
    bool changed(int word, int bit) const;
    std::uint32_t word(int index) const { return _current[static_cast<std::size_t>(index)]; }
    /// The value of a field of the current words: (word AND mask) shifted right.
    std::uint32_t field(const BduInputMap::Field& f) const;
    const BduInputMap* map() const { return _map; }

    /// The input module's bytes 0..2 into word 0. Under `lock()`.
    void setInputBytes(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2);
    os::CMutex& lock() { return _lock; }
    /// Back to the start: no monitors, all words 0.
    void reset();

private:
    std::array<std::uint32_t, kWords> _previous{};
    std::vector<BduMonitor*> _monitors;
    const BduInputMap* _map = nullptr;
    os::CMutex _lock;
    std::array<std::uint32_t, kWords> _current{};
};

/// Passes single input bits to their handlers while a section is defined.
class BduSignalMonitor final : public BduMonitor {
public:
    static BduSignalMonitor& instance();
    void onInputs(BduInputState& state) override;
};

/// The cab-signal light of the input words.
class BduAlsnMonitor final : public BduMonitor {
public:
    static BduAlsnMonitor& instance();
    void onInputs(BduInputState& state) override;
};

/// The driver's brake valve: its code, translated for the section whose field carries a valid code, gives the
/// position; a gap in the code of under 10 s keeps the last valid position. A change of the code under automatic
/// driving raises `KkmActuated`.
class KkmPositionMonitor final : public BduMonitor {
public:
    static constexpr double kHoldTime = 10.0;  ///< s
    static constexpr std::uint32_t kUndetermined = 170;

    static KkmPositionMonitor& instance();
    void onInputs(BduInputState& state) override;
    static sensors::kkm::Position position(std::uint32_t code);
    /// Back to the start: no section, no code, no position held.
    void reset();

private:
    std::uint32_t _code = 0;
    std::uint32_t _previousCode = 0;
    std::uint32_t _sectionIndex = kUndetermined;
    sensors::kkm::Position _lastPosition = sensors::kkm::NoData;
    double _lastPositionTime = -std::numeric_limits<double>::infinity();
};

/// The BDU key check: input 2 must follow output 1 while input 1 is set; a disagreement of more than 2 s marks the
/// key faulty, raises `BduKeyFault` and opens the relay when the key holds the circuits closed by itself.
class EquipMon final : public BduMonitor {
public:
    static constexpr double kFaultDelay = 2.0;  ///< s

    static EquipMon& instance();
    void onInputs(BduInputState& state) override;
    bool isBduOk();
    std::string print();
    /// Back to the start: sound, no timer.
    void reset();

private:
    os::CMutex _lock{"EquipMon::mxSynchro"};
    bool _ok = true;
    double _faultTimer = 0.0;
};

/// The handlers of the input module's signals: the brake-line bit (with `BrakesActuated` on its rising edge when
/// this system did not brake) and the emergency-braking input.
void onBrakesActuated(bool value);
void onExtrimBrakingInput(bool value);

}  // namespace driver
