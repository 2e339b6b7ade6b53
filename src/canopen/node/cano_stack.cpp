#include "canopen/node/cano_stack.h"

#include <fmt/format.h>
#include <iostream>

#include "canopen/node/cano_nmt.h"
#include "canopen/node/cano_sync.h"
#include "canopen/node/cano_time.h"
#include "canopen/node/icanopen.h"
#include "canopen/node/node_info.h"
#include "canopen/node/parameter_read.h"
#include "canopen/pdo/cano_pdo.h"
#include "kernel/error.h"
#include "kernel/util/cp1251.h"
#include "platform/thread.h"

namespace canopen {

namespace {

constexpr std::uint32_t kNodeIdIndex = 0x1004;
constexpr std::uint32_t kSyncCobIdIndex = 0x1005;
constexpr std::uint32_t kTimeCobIdIndex = 0x1012;
constexpr std::uint32_t kIdentityIndex = 0x1018;
constexpr std::uint32_t kSerialSubIndex = 4;
constexpr std::uint32_t kSoftwareVersionIndex = 0x100A;
constexpr std::uint32_t kDeviceNameIndex = 0x1008;
constexpr double kViewChannelWait = 1.0;  // s
constexpr int kViewTries = 1;

constexpr bool inRange(std::uint32_t id, std::uint32_t first, std::uint32_t last) {
    return id >= first && id <= last;
}

std::string_view resultText(std::int32_t code) {
    switch (code) {
        case 1:
            return " ош. запр."_cp;
        case 2:
            return " непр. с/н"_cp;
        case 3:
            return " ош. CAN"_cp;
        case 4:
            return " не отвеч"_cp;
        case 5:
            return " ошибка (1)"_cp;
        case 6:
            return " ош. узла"_cp;
        case 7:
            return " ошибка (2)"_cp;
        case 8:
            return " нет с/н"_cp;
        case 9:
            return " занят"_cp;
        case 10:
            return " ошибка (3)"_cp;
        default:
            return " ошибка (4)"_cp;
    }
}

}  // namespace

CCanoStack::CCanoStack(ICan* adapter, NodeConfig config, NodeIdentity identity, std::string dictionaryPath,
                       int tpdoPriority, std::string name, bool sharedAdapter)
    : _config(config),
      _identity(identity),
      _dictionaryPath(std::move(dictionaryPath)),
      _sharedAdapter(sharedAdapter),
      _adapter(adapter),
      _ownedAdapter(sharedAdapter ? nullptr : adapter),
      _priority(tpdoPriority),
      _name(std::move(name)) {
    _nmt = std::make_unique<CCanoNmt>(*this, _name + ":nmt");
    _pdo = std::make_unique<CCanoPdo>(*this);
    _sdo = std::make_unique<CCanoSdo>(*this);
    _lss = std::make_unique<CCanoLss>(*this, _identity);
    _time = std::make_unique<CCanoTime>(*this);
    _sync = std::make_unique<CCanoSync>(*this);
}

CCanoStack::~CCanoStack() {
    // No frame may reach the services once they start to go, also not on an adapter that outlives the stack.
    if (_registered && _adapter != nullptr) _adapter->unregisterDllConsumer(this);
    if (isConstructed()) {
        try {
            stop();
        } catch (...) {
            platform::rethrowIfCancelled();
            std::cout << _name << ": stop failed: " << kernel::currentExceptionText("unknown") << std::endl;
        }
    }
    // The services' threads end with them; the adapter they send through goes last.
    _sync.reset();
    _time.reset();
    _lss.reset();
    _sdo.reset();
    _pdo.reset();
    _nmt.reset();
    _ownedAdapter.reset();
}

void CCanoStack::construct(ICanopen* owner) {
    _owner = owner;
    _dictionary.construct(_dictionaryPath, this, owner);
    _config.nodeId = readParameter(_dictionary, kNodeIdIndex, 0, dict::DataType::Any);
    if (!_sharedAdapter) _adapter->open();
    const auto step = [](const char* text, auto&& action) {
        try {
            action();
        } catch (const std::runtime_error&) {
            throw;  // a text failure passes on unchanged
        } catch (...) {
            platform::rethrowIfCancelled();
            throw kernel::Error(text);
        }
    };
    step("Error in CCanoNmt::construct", [&] { _nmt->construct(); });
    step("Error in CCanoPdo::construct", [&] { _pdo->construct(); });
    step("Error in CCanoSdo::construct", [&] { _sdo->construct(); });
    step("Error in CCanoLss::construct", [&] { _lss->construct(); });
    step("Error in ICan::registerDllConsumer", [&] {
        _adapter->registerDllConsumer(this);
        _registered = true;
    });
    step("Error in CCanoTime::construct", [&] { _time->construct(); });
    step("Error in CCanoSync::construct", [&] { _sync->construct(); });
    _constructed.set();
}

void CCanoStack::start() {
    if (!isConstructed()) return;
    if (!_sharedAdapter) _adapter->start();
    _nmt->start();
    _pdo->start();
    _sdo->start();
    _sync->start();
}

void CCanoStack::stop() {
    if (!_sharedAdapter) _adapter->stop();
    _nmt->stop();
    _pdo->stop();
    if (isConstructed()) _sdo->stop();  // the SDO service refuses to stop what it never built
    _sync->stop();
}

void CCanoStack::shutdown() {
    stop();
    _nmt->end();
    _pdo->end();
    _sync->end();
}

void CCanoStack::reinitNmt(const NodeConfig& config) {
    _config = config;
    _nmt->stop();
    _nmt.reset();
    _nmt = std::make_unique<CCanoNmt>(*this, "caopenrein:nmt");
    _nmt->construct();
    _nmt->stop();
}

std::uint32_t CCanoStack::nodeId() const {
    try {
        return readParameter(_dictionary, kNodeIdIndex, 0, dict::DataType::Any);
    } catch (const canopen_errors&) {
        return _config.nodeId;
    }
}

bool CCanoStack::_readCobId(std::uint32_t index, std::uint32_t& value) const {
    try {
        if (!hasEntry(_dictionary, index)) return false;
        value = readParameter(_dictionary, index, 0, dict::DataType::Any);
        return true;
    } catch (const canopen_errors&) {
        return false;
    }
}

bool CCanoStack::isAllowed(CanId canId, std::uint32_t state) const {
    const std::uint32_t id = canId.id;
    const auto s = static_cast<CanOpenState>(state);
    const bool operational = s == CanOpenState::Operational;
    const bool preOrOperational = operational || s == CanOpenState::PreOperational;
    const bool managed = preOrOperational || s == CanOpenState::Stopped;
    if (operational) return true;
    if (id == 0x7E4 || id == 0x7E5) return true;
    if (managed && (id == 0 || inRange(id, 0x701, 0x77F))) return true;
    if (!preOrOperational) return false;
    if (inRange(id, 0x81, 0xFF) || inRange(id, 0x581, 0x5FF) || inRange(id, 0x601, 0x67F)) return true;
    std::uint32_t value = 0;
    if (_readCobId(kSyncCobIdIndex, value) && value == id) return true;
    if (_readCobId(kTimeCobIdIndex, value) && value == id) return true;
    return false;
}

void CCanoStack::dll_on_candata(const CanObj& frame, const CCanSettings& /*settings*/) {
    if (!isAllowed(frame.canid, state())) return;
    try {
        _dispatch(frame);
    } catch (const std::exception& e) {
        std::cout << "ERROR in(canopen:dll_on_candata):" << e.what() << std::endl;
    } catch (...) {
        platform::rethrowIfCancelled();
        std::cout << "ERROR in(canopen:dll_on_candata): unknown" << std::endl;
    }
}

void CCanoStack::_dispatch(const CanObj& frame) {
    if (_sync->onFrame(frame)) return;
    if (_time->onFrame(frame)) return;
    if (_nmt->onFrame(frame)) return;
    if (_lss->onFrame(frame)) return;
    if (_pdo->onFrame(frame)) return;
    _sdo->onCanFrame(frame);
}

bool CCanoStack::send(const CanObj& frame, int flag) {
    if (!isAllowed(frame.canid, state())) return false;
    return _adapter->send(frame, flag);
}

void CCanoStack::onSync() {
    if (state() == stateNumber(CanOpenState::Operational)) _pdo->onSync();
    _syncEvent.pulse();
}

bool CCanoStack::waitSync(double seconds) {
    return _syncEvent.waitFor(seconds);
}

void CCanoStack::info(std::string& text, int view, int level, bool reset) {
    text.clear();
    switch (view) {
        case 1:
            text = stateName(state());
            break;
        case 2:
            _adapter->trafficText(text, level, reset);
            if (level >= 1)
                text += fmt::format("--------------------\nsync:{}\nsync:{} Hz", _sync->count(), _sync->rate());
            break;
        case 3:
            _adapter->statusText(text, level, reset);
            break;
        case 4:
            text = _dictionary.listTpdo();
            break;
        case 5:
            text = _dictionary.listRpdo();
            break;
        case 6:
            text = _pdo->printTpdos(level >= 1);
            break;
        case 7:
            text = _pdo->printRpdos(level >= 1);
            break;
        case 8:
            text = _nmt->printNodes();
            break;
        case 9:
        case 11:
        case 12:
            _nodeLines(text, view);
            break;
        default:
            break;
    }
}

void CCanoStack::_nodeLines(std::string& text, int view) {
    for (const NmtNodeRecord& node : _nmt->copyNodes()) {
        text += std::to_string(node.nodeId);
        if (node.state >= stateNumber(CanOpenState::NoCommonState) || _owner == nullptr) {
            text += " отсутствует"_cp;
        } else {
            std::int32_t result = 0;
            std::string value;
            if (view == 9) {
                std::uint8_t serial[4] = {};
                result = _owner->sdoUpload(static_cast<std::int32_t>(node.nodeId), kIdentityIndex, kSerialSubIndex,
                                           serial, 4, nullptr, sdo_transfer::kAutoNormal, 0.0, kViewChannelWait);
                value = std::to_string(detail::loadLittleEndian<std::uint32_t>(serial));
            } else {
                result = sdoReadString(*_owner, static_cast<std::int32_t>(node.nodeId),
                                       view == 11 ? kSoftwareVersionIndex : kDeviceNameIndex, 0, value,
                                       sdo_transfer::kAutoNormal, 0.0, kViewChannelWait, kViewTries);
            }
            text += result == 0 ? "=" + value : std::string(resultText(result));
        }
        text += "\n";
    }
}

}  // namespace canopen
