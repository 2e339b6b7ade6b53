/*
 * Builds a table of the network's nodes, fills in their identity over SDO and sends the result as
 * checksummed 28-byte records. `code` is one step of the process thread: `_rebuild` takes the node
 * list from the driver, `_poll` reads the nodes one after another, and the finished table is
 * copied to `_published` and `_screenCopy` under `_mxSynchro`. `_broadcast` looks up type codes
 * for `_published` in the entries of the node list file, and `_sendRecord` cuts the records into
 * frames. `init` has to run before the thread starts, since it sets the clock and the mode that
 * `code` tests.
 */
#include "canopen/node/node_info.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>

#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/crc.h"
#include "kernel/version.h"
#include "platform/files.h"

namespace canopen {

namespace {

constexpr std::string_view kNodeListFile = "id_types_2zi5d.txt";
constexpr std::string_view kNodeListVersion = "version_1.0";
constexpr unsigned kDataDirectory = 1;
constexpr std::int32_t kDeviceNameIndex = 0x1008;
constexpr std::int32_t kHardwareVersionIndex = 0x1009;
constexpr std::int32_t kSoftwareVersionIndex = 0x100A;
constexpr std::int32_t kIdentityIndex = 0x1018;
constexpr std::int32_t kSerialSubIndex = 4;
constexpr double kReadChannelWait = 1.0;  // s
constexpr std::int32_t kReadTries = 3;
constexpr std::size_t kTextBuffer = 32;
constexpr std::uint32_t kBroadcastSelector = 1;
constexpr std::uint16_t kSystemTypeCode = 0x2001;
constexpr std::uint16_t kRouteDbTypeCode = 0x5000;  // the type code of a route database of type 1
constexpr std::size_t kNameLength = 8;
// The CRC covers bytes 0 to 25 and is stored low byte first in bytes 26 and 27, so `seal` must run
// after the other fields are set.
constexpr std::size_t kCrcOffset = 26;

std::atomic<CNodeInfo*> g_instance{nullptr};

void putU32(CNodeInfo::Record& record, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) record[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putName(CNodeInfo::Record& record, std::string_view name) {
    for (std::size_t i = 0; i < kNameLength; ++i)
        record[1 + i] = i < name.size() ? static_cast<std::uint8_t>(name[i]) : ' ';
}

void seal(CNodeInfo::Record& record) {
    const std::uint32_t crc = util::crc16(record.data(), kCrcOffset);
    record[kCrcOffset] = static_cast<std::uint8_t>(crc);
    record[kCrcOffset + 1] = static_cast<std::uint8_t>(crc >> 8);
}

/// The decimal value of the leading digits of a part; 0 without any.
std::uint32_t partValue(std::string_view part) {
    std::uint64_t value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') break;
        // Capping after each digit keeps the next multiplication inside 64 bits, so a long run of
        // digits ends at 0xFFFFFFFF instead of wrapping round.
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), 0xFFFFFFFF);
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::int32_t sdoReadString(ICanopen& driver, std::int32_t node, std::int32_t index, std::int32_t subIndex,
                           std::string& text, std::int32_t type, double timeout, double channelWait,
                           std::int32_t tries) {
    char buffer[kTextBuffer] = {};
    std::int32_t size = 0;
    const std::int32_t result =
        driver.sdoUploadRetry(node, index, subIndex, buffer, kTextBuffer, &size, type, timeout, channelWait, tries);
    if (result != 0) return result;
    // The reported size is forced into 0 to 32 before use. Counting bytes instead of looking for a
    // terminator lets a text fill the whole buffer.
    std::size_t length = std::clamp<std::int32_t>(size, 0, kTextBuffer);
    while (length > 0 && buffer[length - 1] == '\0') --length;
    text.assign(buffer, length);
    return 0;
}

bool TNodeInfo::isUnknown() const {
    // Relies on `_poll` leaving the defaults in place where a read fails; a field that reads back
    // equal to its default still counts as unread.
    return deviceName == "--------" && serial == 0 && swVersion == kNoVersion && hwVersion == kNoVersion;
}

CNodeInfo::CNodeInfo(ICanopen* driver, int priority)
    : DiscrProcess(priority, "CNodeInfo", kPeriod, kStackSize),
      _driver(driver),
      _nodesTpdo(kTpdoIndex, kWholePdo, "OZEMB_NODES", driver) {
    const std::string path = kernel::getPath(kDataDirectory) + std::string(kNodeListFile);
    // A file that cannot be read leaves `_nodeList` empty: `_broadcast` then sends nothing, while
    // polling and the screen table still work.
    if (const std::optional<std::string> text = platform::fs::readFile(path)) _nodeList = parseNodeList(*text);
}

CNodeInfo::~CNodeInfo() {
    terminate();  // the thread uses the members
    CNodeInfo* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

void CNodeInfo::init() {
    _lastBroadcast = os::time();
    _nodesTpdo.init();
    _standMode = kernel::isIniPresent("stand");
}

void CNodeInfo::setInstance(CNodeInfo* instance) {
    g_instance.store(instance);
}

CNodeInfo* CNodeInfo::instance() {
    return g_instance.load();
}

// The copy is made under the lock, so the caller gets one finished pass, or an empty table while a
// refresh is pending.
void CNodeInfo::getNodes(Table& nodes) {
    os::Lock lock(_mxSynchro);
    nodes = _screenCopy;
}

bool CNodeInfo::requestRefresh() {
    os::Lock lock(_mxSynchro);
    // Clearing the copy keeps old values off the screen until the process thread has taken up
    // `_request` and polled again.
    _screenCopy.clear();
    _request = true;
    return true;
}

void CNodeInfo::standModeText(std::string& text, bool& isStand) const {
    if (!_standMode) {
        text.clear();
        return;
    }
    text = "SDO обмен данными\nневозможен.\nВключен режим стенда\nstand.ini\n"_cp;
    isStand = true;
}

// Tokens are split at white space, so line ends have no meaning and a name cannot contain a blank.
// Reading ends at the first malformed entry, and those before it are kept. "version_1.0 2001 5 ABC
// 1" gives one entry: type code 0x2001, node 5, selector 1.
std::vector<NodeListEntry> CNodeInfo::parseNodeList(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string token;
    std::vector<NodeListEntry> entries;
    if (!(in >> token) || token != kNodeListVersion) return entries;
    for (;;) {
        NodeListEntry entry;
        if (!(in >> std::hex >> entry.typeCode >> std::dec >> entry.nodeId >> entry.name >> entry.selector)) break;
        entries.push_back(entry);
    }
    return entries;
}

TNodeInfo::Version CNodeInfo::parseVersion(std::string_view text) {
    TNodeInfo::Version b = {0, 0, 0, 0};
    const auto cut = [](std::string_view rest) {
        const std::size_t dot = rest.find('.');
        return std::pair{rest.substr(0, dot), dot};
    };
    // Parts 1 to 3: a value above 255 fills every byte from its own on, most significant first.
    std::string_view rest = text;
    for (std::size_t part = 0; part < 3; ++part) {
        const auto [piece, dot] = cut(rest);
        const std::uint32_t v = partValue(piece);
        if (v > 255) {
            // With "1.300.2" the first byte is 1, and 300 (0x12C) then fills the other three as 0,
            // 1, 44; the rest of the text is ignored.
            for (std::size_t i = part; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
            return b;
        }
        b[part] = static_cast<std::uint8_t>(v);
        if (dot == std::string_view::npos) return b;
        rest = rest.substr(dot + 1);
    }
    // The fourth part is one character.
    if (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') b[3] = static_cast<std::uint8_t>(rest[0] - '0');
    return b;
}

CNodeInfo::Record CNodeInfo::nodeRecord(const TNodeInfo& node, std::uint32_t typeCode) {
    Record r{};
    r[0] = node.nodeId;
    putName(r, node.deviceName);
    putU32(r, 9, node.serial);
    for (std::size_t i = 0; i < 4; ++i) {
        r[13 + i] = node.swVersion[3 - i];
        r[17 + i] = node.hwVersion[3 - i];
    }
    r[21] = static_cast<std::uint8_t>(node.state);
    r[22] = node.flags;
    r[23] = static_cast<std::uint8_t>(typeCode);
    r[24] = static_cast<std::uint8_t>(typeCode >> 8);
    r[25] = node.spare[2];
    seal(r);
    return r;
}

namespace {

CNodeInfo::Record ownRecord(std::string_view name, const std::array<std::uint32_t, 4>& numbers, std::uint16_t type) {
    CNodeInfo::Record r{};
    r.fill(0xFF);
    putName(r, name);
    // The numbers go out last first, the low byte of each.
    for (std::size_t i = 0; i < 4; ++i) r[13 + i] = static_cast<std::uint8_t>(numbers[3 - i]);
    r[22] = 0x80;
    r[23] = static_cast<std::uint8_t>(type);
    r[24] = static_cast<std::uint8_t>(type >> 8);
    seal(r);
    return r;
}

}  // namespace

CNodeInfo::Record CNodeInfo::systemRecord() {
    const kernel::CVersion& v = kernel::theVersion;
    return ownRecord("EZEMBRT ",
                     {static_cast<std::uint32_t>(v.major), static_cast<std::uint32_t>(v.minor),
                      static_cast<std::uint32_t>(v.build), static_cast<std::uint32_t>(v.revision)},
                     kSystemTypeCode);
}

CNodeInfo::Record CNodeInfo::routeDbRecord(const storage::DbDescription& db) {
    const auto type = static_cast<std::uint16_t>(db.type == 1 ? kRouteDbTypeCode : db.type);
    std::array<std::uint32_t, 4> numbers{};
    std::transform(db.numbers.begin(), db.numbers.end(), numbers.begin(),
                   [](std::int32_t n) { return static_cast<std::uint32_t>(n); });
    return ownRecord("BBD     ", numbers, type);
}

std::array<CNodeInfo::Frame, 4> CNodeInfo::frames(const Record& record) {
    std::array<Frame, 4> result{};
    for (std::size_t f = 0; f < result.size(); ++f) {
        result[f][0] = static_cast<std::uint8_t>(f);
        for (std::size_t i = 0; i < 7; ++i) result[f][1 + i] = record[7 * f + i];
    }
    return result;
}

void CNodeInfo::code() {
    if (!_standMode) {
        bool requested;
        {
            // Taken and cleared at once: a refresh asked for during the pass gets a pass of its own.
            os::Lock lock(_mxSynchro);
            requested = _request;
            _request = false;
        }
        // `abs` makes a clock that was set back by more than the interval count as elapsed too, so
        // the broadcasts do not pause until the old time returns.
        if (std::abs(os::time() - _lastBroadcast) > kBroadcastInterval || requested) {
            // The pauses alone make polling take two seconds per node, so it works on `_working`
            // without the lock, and the screen is served from `_screenCopy` meanwhile.
            _rebuild();
            _poll();
            {
                os::Lock lock(_mxSynchro);
                _published = _working;
                _screenCopy = _working;
            }
            if (!_sentOnce || requested) _broadcast();
            if (std::abs(os::time() - _lastBroadcast) > kBroadcastInterval) {
                _broadcast();
                _lastBroadcast = os::time();
            }
        }
    }
    os::delay(kIdlePause);
}

void CNodeInfo::_rebuild() {
    std::vector<NmtNodeRecord> nodes;
    // The driver is asked before the lock is taken, so a slow answer does not hold up the screen
    // thread.
    _driver->getNodeList(nodes);
    os::Lock lock(_mxSynchro);
    _working.clear();
    int position = 1;
    for (const NmtNodeRecord& node : nodes) {
        TNodeInfo info;
        info.nodeId = static_cast<std::uint8_t>(node.nodeId);
        info.nmtName = node.name;
        info.state = node.state;
        _working[position++] = info;
    }
}

void CNodeInfo::_poll() {
    for (auto& [position, entry] : _working) {
        // Starting from a fresh object means that a failed read leaves its placeholder in the
        // field, whatever the other reads gave; one silent node does not end the pass.
        TNodeInfo r;
        const std::int32_t node = entry.nodeId;
        std::string text;
        if (sdoReadString(*_driver, node, kDeviceNameIndex, 0, text, sdo_transfer::kAutoNormal, 0.0, kReadChannelWait,
                          kReadTries) == 0)
            r.deviceName = text;
        os::delay(kReadPause);
        std::uint8_t serial[4] = {};
        if (_driver->sdoUpload(node, kIdentityIndex, kSerialSubIndex, serial, 4, nullptr, sdo_transfer::kAutoNormal,
                               0.0, kReadChannelWait) == 0)
            r.serial = detail::loadLittleEndian<std::uint32_t>(serial);
        os::delay(kReadPause);
        text.clear();
        // An empty version text keeps the dashes, whereas parsing it would give 0.0.0.0.
        if (sdoReadString(*_driver, node, kSoftwareVersionIndex, 0, text, sdo_transfer::kAutoNormal, 0.0,
                          kReadChannelWait, kReadTries) == 0 &&
            !text.empty())
            r.swVersion = parseVersion(text);
        os::delay(kReadPause);
        text.clear();
        if (sdoReadString(*_driver, node, kHardwareVersionIndex, 0, text, sdo_transfer::kAutoNormal, 0.0,
                          kReadChannelWait, kReadTries) == 0 &&
            !text.empty())
            r.hwVersion = parseVersion(text);
        r.nodeId = entry.nodeId;
        r.nmtName = entry.nmtName;
        entry = r;
        os::delay(kReadPause);
    }
}

void CNodeInfo::_broadcast() {
    // Returning before `_sentOnce` is set leaves the broadcast after start owed to a later pass.
    // `_published` is read without the lock because this same thread is its only writer.
    if (_published.empty() || _nodeList.empty()) return;
    _sentOnce = true;
    for (const auto& [position, node] : _published) {
        if (node.isUnknown()) continue;
        const std::uint32_t id = node.nodeId;
        const auto listed = std::find_if(_nodeList.begin(), _nodeList.end(), [id](const NodeListEntry& e) {
            return e.nodeId == id && e.selector == kBroadcastSelector;
        });
        if (listed == _nodeList.end()) continue;
        _sendRecord(nodeRecord(node, listed->typeCode));
    }
    _sendRecord(systemRecord());
    _sendRecord(routeDbRecord(storage::dbDescription()));
}

// The four frames go through the same TPDO and are told apart by the number in their first byte.
// The pauses make a record take at least 0.6 s: four times 0.1 s and 0.2 s at the end.
void CNodeInfo::_sendRecord(const Record& record) {
    for (const Frame& frame : frames(record)) {
        _nodesTpdo.set(frame);
        os::delay(kFramePause);
    }
    os::delay(kRecordPause);
}

}  // namespace canopen
