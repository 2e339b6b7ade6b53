#pragma once
/// The energy and measurement unit: up to four measuring channels, each with active, reactive and full energy
/// counters, voltage and current, frequency, cos φ and sin φ and the decimals of all of them. The latest records are
/// kept with their reception times; every reception gives the voltage sensor the contact-line voltage (the largest
/// raw U of channels 1..3 over its channel's divisor); the getters scale the values and clear the ones gone stale.
///
/// Threads: receptions on the CAN receive thread, getters on the screens' and the ground link's; the lock guards
/// every field, the voltage sensor is fed while it is held.
#include <array>
#include <cstdint>
#include <string>

#include "canopen/pdo/user_pdo.h"
#include "facades/drivers.h"
#include "kernel/sync/mutex.h"

namespace driver {

class SepptMeter final : public LayerPart, public canopen::IPdoListener {
public:
    using Record = std::array<std::uint8_t, 8>;
    static constexpr int kChannels = 4;
    static constexpr double kStale = 300.0;      ///< s: U, I, frequency, cos and sin are given no longer
    static constexpr double kModeStale = 900.0;  ///< s: the mode text and the valid mask

    explicit SepptMeter(canopen::ICanopen& link);
    ~SepptMeter() override;

    void init() override;
    void publish() override;
    void stop() override;
    static SepptMeter* instance();

    void onPdo(const canopen::CanObjAddr* address) override;

    // c = 0..3 is channel c + 1.
    double getActiveEnergy1(int c);
    double getActiveEnergy2(int c);
    double getReactiveEnergy1(int c);
    double getReactiveEnergy2(int c);
    double getFullEnergy(int c);
    double getU(int c);
    double getI(int c);
    double getFrequency(int c);
    double getCos(int c);
    double getSin(int c);
    /// 0 direct, 1 alternating current, 2 frequency out of range, 255 no converter data, 4 any other; 3 for a bad
    /// index, 5 when stale.
    int getMode(int c);
    std::string frequencyText(int c);
    std::string modeText(int c);
    /// The highest channel whose active energy has arrived; 0 when none.
    int getChannelCount();
    /// Bits 0-1 active, 2-3 reactive, 4-5 UI records fresh, all clear while the frequency or mode says there is no
    /// valid measurement.
    std::uint8_t getValidMask(int c);

private:
    struct Channel {
        Record active{};
        Record reactive{};
        Record ui{};
        Record frequency{};
        std::uint32_t full = 0;
        /// 10 to the U decimals of the first frequency record; a double, since the decimals reach 15.
        double divisor = 1.0;
        double activeTime = 0.0;
        double reactiveTime = 0.0;
        double uiTime = 0.0;
        double frequencyTime = 0.0;
    };
    /// Under `_lock`.
    double _energy(const Channel& channel, std::uint32_t raw) const;
    void _feedUcat();

    os::CMutex _lock;
    std::array<Channel, kChannels> _channels{};
    std::uint8_t _received = 0;
    std::array<canopen::CUserRpdo<Record>, 20> _pdos;
};

}  // namespace driver
