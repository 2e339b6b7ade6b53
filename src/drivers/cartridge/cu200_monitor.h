#pragma once
/// The cartridge unit monitor: watches the registration unit of each section (node 1 of the main link), which holds
/// the trip cartridge and a clock. It tells its position listeners in which section the cartridge sits (1, 2, or -1
/// for none), forgets a unit that falls silent for more than 4 s, reads and sets the unit's clock and reads the
/// locomotive number.
///
/// Receptions run on the CAN receive thread, the presence check on the monitor's own process; both take `_lock`,
/// and call the listeners under it, so a listener must not call back into the monitor.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "canopen/pdo/user_pdo.h"
#include "drivers/cartridge/program_image.h"
#include "drivers/layer/module_registry.h"
#include "drivers/layer/section_state.h"
#include "facades/drivers.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"
#include "kernel/time/calendar.h"
#include "kernel/util/listener_list.h"

namespace driver {

class cuTovu200 final : public LayerPart,
                        public ModuleDescriptorBase,
                        public canopen::IPdoListener,
                        public DiscrProcess {
public:
    static constexpr double kPeriod = 2.0;           ///< s, half the presence time-out
    static constexpr double kPresenceTimeout = 4.0;  ///< s
    static constexpr std::int32_t kNode = 1;
    static constexpr std::uint32_t kCartridge1 = 0x1420;
    static constexpr std::uint32_t kCartridge2 = 0x1421;
    static constexpr std::uint32_t kTime1 = 0x1422;
    static constexpr std::uint32_t kTime2 = 0x1423;
    static constexpr std::uint32_t kSetTime = 0x1822;
    static constexpr int kNoCartridge = -1;

    using Clock = std::array<std::uint8_t, 6>;     ///< BCD seconds, minutes, hours, day, month, year in the century
    using SetClock = std::array<std::uint8_t, 8>;  ///< the same and two zero bytes

    explicit cuTovu200(canopen::ICanopen& link);
    ~cuTovu200() override;

    /// Binds and checks the five PDOs and subscribes to the four RPDOs.
    void init() override;
    void addModules(ModuleRegistry& registry) override { registry.add(this); }
    /// Starts the presence check, once the section listeners are registered.
    void run() override;
    void stop() override;

    void addPositionListener(ISectionListener* listener) { _positionListeners.add(listener); }

    void onPdo(const canopen::CanObjAddr* address) override;

    /// The unit's clock; 1 January 1970 00:00 before its first clock PDO.
    datetime::CSDateTime getCartridgeTime();
    void setCartridgeTime(std::uint32_t dayNumber, std::uint32_t ms);
    /// Throws kernel::Error "нет доступа к БР" when the unit does not answer.
    std::uint32_t readLocoNumber();
    /// Reads the program image from the cartridge into "_cartrig.tmp" of the working directory, then renames that to
    /// `target`. Only an image of a version above the low 16 bits of `version` is taken. The unit is put back in
    /// normal mode and the temporary file deleted whatever happens, unless the thread is cancelled.
    /// @param error  cleared, then the failure's text
    /// @return whether the whole image was read and written
    bool loadNewProgramVersionFromCartrigeDataImage(std::uint32_t version, const std::string& target,
                                                    std::string& error, ICartridgeLoadProgress* progress);

    std::string getName() const { return "cu200"; }
    std::string getStatus(const std::string& key);

    /// A cartridge state byte reports a cartridge: bits 0-1 equal to 1, or bit 3.
    static bool reportsCartridge(std::uint8_t state);
    static datetime::CSDateTime decodeClock(const Clock& clock);
    static SetClock encodeClock(std::uint32_t dayNumber, std::uint32_t ms);

protected:
    void code() override;
    std::string moduleName() override { return getName(); }
    std::string modulePrint(const std::string& selector) override { return getStatus(selector); }

private:
    struct Unit {
        bool present = false;
        double seen;
        int position;
    };
    void _report(Unit& unit, Unit& other, std::uint8_t state);
    void _tell(int position);
    std::string _sectionText();

    canopen::ICanopen& _link;
    canopen::CUserRpdo<std::uint8_t> _cartridge1;
    canopen::CUserRpdo<std::uint8_t> _cartridge2;
    canopen::CUserRpdo<Clock> _time1;
    canopen::CUserRpdo<Clock> _time2;
    canopen::CUserTpdo<SetClock> _setTime;
    util::ListenerList<ISectionListener> _positionListeners;
    os::CMutex _lock{"cu200Mon"};
    Unit _units[2];
    std::atomic<bool> _timeValid1{false};
    std::atomic<bool> _timeValid2{false};
};

/// Reads the section number, locomotive number and locomotive type from the registration unit every 15 s (an item
/// again after 60 s, or while it is 0) and passes changes into the settings section "Loco". Its process runs from
/// the layer's enable step; each value has its own lock.
class CCu200DataReader final : public LayerPart, public DiscrProcess {
public:
    static constexpr double kPeriod = 15.0;   ///< s
    static constexpr double kRefresh = 60.0;  ///< s after a good read
    static constexpr std::int32_t kNode = 1;
    static constexpr std::int32_t kIdentity = 0x2906;

    explicit CCu200DataReader(canopen::ICanopen& link);
    ~CCu200DataReader() override;

    void publish() override { setInstance(this); }
    void enable() override { start(); }
    void stop() override;

    static void setInstance(CCu200DataReader* reader);
    static CCu200DataReader* instance();

    std::uint8_t getSectNumber();
    std::uint16_t getLocoType();
    std::uint32_t getLocoNumber();

protected:
    void code() override;

private:
    struct Item {
        std::int32_t subIndex;
        std::int32_t size;
        double timeout;  ///< s
        void (*apply)(int value);
        os::CMutex lock;
        std::uint32_t value = 0;
        double readTime = 0.0;
    };
    void _read(Item& item, bool logFailure);
    static std::uint32_t _get(Item& item);

    canopen::ICanopen& _link;
    Item _section;
    Item _number;
    Item _type;
};

}  // namespace driver
