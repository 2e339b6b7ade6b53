#pragma once
/// The other data of the locomotive control system on the main link, each taken by a small receiver that stamps its
/// last reception for the freshness tests of the data monitor: the traction and braking forces, thirty discrete
/// signals (posted to the discrete-input sensor), the armature and field currents and the voltages of the sixteen
/// traction motors (handed to the current and voltage sensors), and the two words that say whether the control
/// system's screen of a cab is in use.
///
/// Threads: receptions on the main link's receive thread; the getters on the sensors', monitor's and display
/// suppliers'. Each object's lock guards its words and its reception time.
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "canopen/pdo/user_pdo.h"
#include "drivers/layer/module_registry.h"
#include "facades/drivers.h"
#include "kernel/sync/mutex.h"

namespace driver {

/// What the receivers share: the 8-byte RPDOs of one table, the lock and the reception time.
class VoraReceiver : public LayerPart, public ModuleDescriptorBase, public canopen::IPdoListener {
public:
    using Record = std::array<std::uint8_t, 8>;
    static constexpr double kFreshLimit = 3.0;  ///< s

    struct Pdo {
        std::uint32_t index;
        const char* name;
    };

    VoraReceiver(canopen::ICanopen& link, const char* moduleName, const char* lockName, std::vector<Pdo> pdos);
    ~VoraReceiver() override;

    void init() override { start(); }
    void start();
    void onPdo(const canopen::CanObjAddr* address) override;
    /// What a received record of PDO k of the table does.
    virtual void receive(std::size_t k, const Record& record) = 0;

protected:
    std::string moduleName() override { return _moduleName; }
    std::string modulePrint(const std::string&) override { return {}; }
    void _stamp();
    /// Fresh while the discrete-input sensor is emulated, else within 3 s of the last stamp.
    bool _freshUnlessEmulated();

    os::CMutex _lock;
    double _lastRxTime;

private:
    const char* _moduleName;
    std::vector<std::unique_ptr<canopen::CUserRpdo<Record>>> _pdos;
    std::vector<std::uint32_t> _indices;
};

class VORAForces final : public VoraReceiver {
public:
    explicit VORAForces(canopen::ICanopen& link);
    void publish() override;
    void stop() override;
    static VORAForces* instance();
    void receive(std::size_t k, const Record& record) override;
    std::uint32_t getTractionForce();  ///< kN; 0 in emulation
    std::uint32_t getBrakeForce();     ///< kN; 0 in emulation
    bool isDataFresh();

private:
    std::uint32_t _traction = 0;
    std::uint32_t _brake = 0;
};

class VORADiscreteSignals final : public VoraReceiver {
public:
    explicit VORADiscreteSignals(canopen::ICanopen& link);
    void publish() override;
    void stop() override;
    static VORADiscreteSignals* instance();
    void receive(std::size_t k, const Record& record) override;
    bool isDataFresh() { return _freshUnlessEmulated(); }
};

class VORAEngsCurrents final : public VoraReceiver {
public:
    explicit VORAEngsCurrents(canopen::ICanopen& link);
    void publish() override;
    void stop() override;
    static VORAEngsCurrents* instance();
    /// Only the PDO of motors 1-2 refreshes the currents.
    void receive(std::size_t k, const Record& record) override;
    bool isDataFresh() { return _freshUnlessEmulated(); }
};

class VORAEngsVoltages final : public VoraReceiver {
public:
    explicit VORAEngsVoltages(canopen::ICanopen& link);
    void publish() override;
    void stop() override;
    static VORAEngsVoltages* instance();
    /// Only the PDO of motors 1-4 refreshes the voltages.
    void receive(std::size_t k, const Record& record) override;
    bool isDataFresh() { return _freshUnlessEmulated(); }
};

class CVORAScreen final : public LayerPart, public ModuleDescriptorBase, public canopen::IPdoListener {
public:
    explicit CVORAScreen(canopen::ICanopen& link);
    ~CVORAScreen() override;
    void init() override { start(); }
    void publish() override;
    void stop() override;
    void start();
    static CVORAScreen* instance();
    void onPdo(const canopen::CanObjAddr* address) override;
    /// @param cab  1 or 2
    void receive(int cab, std::uint16_t word);
    /// The screen of the active section's cab is in use (of either cab while the section is unknown); false
    /// 3 s after the last word.
    bool isScreenActive();
    /// The display asks for its graphic picture: `isScreenActive` of the registered object, false without one.
    static bool getGraphicsFlag();
    /// Copies at most n characters through the cab display's character table, stopping after a terminating zero.
    /// @return the number of characters before the zero
    static int recodeText(std::uint8_t* destination, const std::uint8_t* source, int n);

protected:
    std::string moduleName() override { return "CVORAScreen"; }
    std::string modulePrint(const std::string&) override { return {}; }

private:
    canopen::CUserRpdo<std::array<std::uint8_t, 2>> _cab1;
    canopen::CUserRpdo<std::array<std::uint8_t, 2>> _cab2;
    os::CMutex _lock;
    std::uint16_t _word1 = 0;
    std::uint16_t _word2 = 0;
    double _lastRxTime = -std::numeric_limits<double>::infinity();
};

}  // namespace driver
