/*
 * Builds the KLUB-U link from the ini settings, starts it and shuts it down, all through one
 * KlubDriver that the layer reaches by a stateless part. Set-up goes from adapter to CANopen link
 * to input unit, SAUT store and parameter reader, and the finished units are published last.
 * Writes by other nodes to the "saut" record pass through a dictionary entry into the store. The
 * order is init, start, shutdown; shutdown takes the units down before the link they work on.
 */
#include "drivers/klub/klub_driver.h"

#include <iostream>

#include "canopen/dictionary/od_value.h"
#include "canopen/node/canopen_drv.h"
#include "drivers/klub/klub_in.h"
#include "drivers/klub/klub_retrans.h"
#include "drivers/klub/saut_value_store.h"
#include "drivers/layer/driver_ini.h"
#include "drivers/layer/driver_layer.h"
#include "drivers/layer/layer_part.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"

namespace driver {
namespace {

constexpr const char* kLinkName = "klub:can";
constexpr const char* kDriverName = "KLUBu:canopen";

// Changes ASCII letters only, whatever the locale; other bytes pass through as they are.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

/// One SAUT value that other nodes write into the link's dictionary: it keeps the last value for reads and passes
/// each write on to the store.
template <canopen::dict::DataType T>
class SautEntry final : public canopen::IODVar<T> {
public:
    using value_type = typename canopen::IODVar<T>::value_type;
    using Setter = void (SautValueStore::*)(std::uint32_t);

    // The entry keeps a reference, so the store must outlive the dictionary. swapBytes suits a
    // two-byte value only: with U8 the swap would turn each value into 0.
    SautEntry(SautValueStore& store, Setter setter, bool swapBytes)
        : _store(store), _setter(setter), _swapBytes(swapBytes) {}

    // Access is never refused: both checks answer Done without looking at the request or the size.
    canopen::canopen_errors canRead(const canopen::ODRequest&) override { return canopen::canopen_errors::Done; }
    canopen::canopen_errors canWrite(const canopen::ODRequest&, std::int32_t) override {
        return canopen::canopen_errors::Done;
    }
    value_type get(const canopen::ODRequest&) override {
        os::Lock lock(_lock);
        return _value;
    }
    // The sender puts the distance's most significant byte first.
    void set(const canopen::ODRequest&, const value_type& value) override {
        // CANopen reads a U16 least significant byte first, so 300 (0x012C) sent as 01 2C arrives
        // as 0x2C01; the swap gives 0x01 << 8 | 0x2C, which is 300 again.
        const value_type taken = _swapBytes ? static_cast<value_type>((value & 0xFF) << 8 | value >> 8) : value;
        {
            // The lock covers the stored value alone and is released before the setter runs, so
            // the store's code does not hold up a reader in get.
            os::Lock lock(_lock);
            _value = taken;
        }
        (_store.*_setter)(taken);
    }

private:
    SautValueStore& _store;
    Setter _setter;
    bool _swapBytes;
    os::CMutex _lock{"SautEntry"};
    value_type _value{};
};

/// The layer's slot of the KLUB-U link.
class KlubLinkPart final : public LayerPart {
public:
    void init() override { KlubDriver::instance().init(); }
    void enable() override { KlubDriver::instance().start(); }
    // Goes to shutdown, because KlubDriver::stop is empty and would leave the threads running.
    void stop() override { KlubDriver::instance().shutdown(); }
};

}  // namespace

// An absent or unreadable value falls back to the slow rate instead of stopping the start: "250"
// gives code 3, while "125" and an empty text give code 7.
std::int32_t klubBitRate(const std::string& value) {
    long number = 0;
    return leadingNumber(value, number) && number == 250 ? KlubLinkSetup::kBitRate250 : KlubLinkSetup::kBitRate25;
}

KlubLinkSetup readKlubLinkSetup() {
    KlubLinkSetup setup;
    // The adapter name is raised to upper case, so its spelling in the ini file may use either
    // case.
    setup.can.setup(upper(readIniValue("adapter_klub")), MainLinkSetup::kFastwellBoard,
                    adapterChannel(readIniValue("adapter_klub_channel")), MainLinkSetup::kOutputControl,
                    klubBitRate(readIniValue("adapter_klub_speed")), MainLinkSetup::kAdapterPriority);
    setup.can.frameFormat = canopen::CCanSettings::kStandardFrames;
    setup.can.name = kLinkName;
    setup.syncRole = syncRole(readIniValue("syncsrv"));
    return setup;
}

// Never destroyed: the units outlive every thread that may still call them.
KlubDriver& KlubDriver::instance() {
    static KlubDriver* const holder = new KlubDriver;
    return *holder;
}

// Meant to run once, before start: a second call would replace the pointers while the earlier
// units still run.
void KlubDriver::init() {
    const KlubLinkSetup setup = readKlubLinkSetup();
    std::cout << "[CAN2] Creating canopen driver." << std::endl;
    auto adapter = canopen::ICan::create(setup.can);
    // release gives up the unique_ptr's ownership, so nothing in this method frees the adapter.
    auto* link =
        new canopen::CCanopenDrv(adapter.release(), linkNodeConfig(setup.syncRole), linkIdentity(),
                                 kernel::getPath(kernel::kPathDictionaries) + kDictionary, 0, kDriverName, false);
    canopen = link;
    std::cout << "[CAN2] CanopenDriver construct." << std::endl;
    link->construct();

    std::cout << "[CAN2] creating KLUBuIn." << std::endl;
    auto* unit = new KLUBuIn(*link);
    input = unit;
    sautStore = new SautValueStore;
    params = new KlubParams(*unit);
    std::cout << "[CAN2] KLUBuIn init." << std::endl;
    unit->init();
    // Needs sautStore, which the entries refer to, and comes before the link is started, so that a
    // write from another node finds its entry in place.
    _createSautEntries();
    params->subscribe();

    // Published only after everything is built; until then instance() gives null and callers such
    // as klubSpeedKmh report no data.
    KLUBuIn::setInstance(unit);
    SautValueStore::setCurrent(sautStore);
    KlubParams::setInstance(params);
}

void KlubDriver::_createSautEntries() {
    using canopen::dict::DataType;
    canopen->createEntry(kSautIndex, "saut");
    canopen->createSubEntry(kSautIndex, kSautAllowedSpeed, "allowedSpeed",
                            canopen::makeVarValue<DataType::U8>(
                                new SautEntry<DataType::U8>(*sautStore, &SautValueStore::setAllowedSpeed, false), true)
                                .release(),
                            true);
    canopen->createSubEntry(kSautIndex, kSautDistance, "distance",
                            canopen::makeVarValue<DataType::U16>(
                                new SautEntry<DataType::U16>(*sautStore, &SautValueStore::setDistance, true), true)
                                .release(),
                            true);
}

void KlubDriver::start() {
    if (!canopen) return;
    std::cout << "[CAN2] CanopenDriver starting." << std::endl;
    // The link runs first because the parameter reader's queries need it to send and to receive
    // answers.
    canopen->start();
    if (params) params->start();
}

// The objects stay: a late caller meets stopped units.
void KlubDriver::shutdown() {
    // The reader goes first, since its thread queries the input unit. Each published pointer is
    // cleared before its unit is stopped, so new callers already find none.
    if (params) {
        KlubParams::setInstance(nullptr);
        params->stop();
        params->terminate();
        params->join(-1.0);
    }
    if (input) {
        KLUBuIn::setInstance(nullptr);
        input->stopUnit();
    }
    if (canopen) canopen->shutdown();
}

std::unique_ptr<LayerPart> makeKlubLink() {
    return std::make_unique<KlubLinkPart>();
}

// The input unit does not reach the retransmitter through this part but through
// CKLUBRetran::instance().
std::unique_ptr<LayerPart> makeKlubRetransmitter(canopen::ICanopen& link) {
    return std::make_unique<CKLUBRetran>(link);
}

// Without a unit kmh keeps the caller's value. With one it is written even when the result is
// false, for example with 0 after the time-out.
bool klubSpeedKmh(std::uint16_t& kmh) {
    KLUBuIn* unit = KLUBuIn::instance();
    return unit && unit->getSpeedKmh(&kmh);
}

// The KLUB-U's messages carry no state of a GPS update.
bool isKlubGpsUpdating() {
    return false;
}

}  // namespace driver
