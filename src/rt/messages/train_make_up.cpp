#include "rt/messages/train_make_up.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <locale>
#include <optional>
#include <sstream>
#include <string_view>

#include "facades/rt.h"
#include "facades/storage.h"
#include "integrator/train/train.h"
#include "kernel/files/file_faults.h"
#include "kernel/settings/delayed_writer.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "platform/files.h"

namespace rt {

namespace {

constexpr std::string_view kMasterFile = "master.swp";
constexpr std::string_view kSlaveFile = "slave.swp";
constexpr std::string_view kTail = "tail";
constexpr std::string_view kFront = "front";
constexpr std::uint8_t kHighestKind = 15;
/// The network-address screen's change reaches the file this long after it, s.
constexpr double kSaveDelay = 1.0;

/// The whitespace-separated tokens of a file, read one after the other as a text stream reads them; the first one
/// that is missing or malformed stops the reading, so that it and every later field keep their defaults.
class TokenReader {
public:
    explicit TokenReader(const std::string& text) : _in(text) { _in.imbue(std::locale::classic()); }

    bool word(std::string* out = nullptr) {
        std::string token;
        if (!(_in >> token)) return false;
        if (out) *out = std::move(token);
        return true;
    }

    template <class T>
    std::optional<T> number() {
        std::string token;
        if (!(_in >> token)) return std::nullopt;
        T value{};
        const char* end = token.data() + token.size();
        const auto [at, error] = std::from_chars(token.data(), end, value);
        if (error != std::errc() || at != end) return _stop();
        if constexpr (std::is_floating_point_v<T>)
            if (!std::isfinite(value)) return _stop();
        return value;
    }

    /// The address and the kind in the network address's own text form. @return both were read
    bool address(NetAddress& address) { return static_cast<bool>(_in >> address); }

private:
    std::nullopt_t _stop() {
        _in.setstate(std::ios::failbit);
        return std::nullopt;
    }

    std::istringstream _in;
};

/// "<loco>", the address, the kind, the distance (six significant digits) and "tail" or "front", one a line.
void writeRecord(std::ostream& out, const CTrainRT::LocoRecord& record) {
    out << "<loco>\n"
        << record.address.address << '\n'
        << int{record.address.kind} << '\n'
        << record.distance << '\n'
        << (record.end == 1 ? kTail : kFront);
}

/// Reads a record over `record`, whose kind is the default for a kind that is not read or lies outside 1 to 15.
void readRecord(TokenReader& in, CTrainRT::LocoRecord& record) {
    if (!in.word()) return;  // "<loco>", not checked
    NetAddress address{record.address.address, 0};
    const bool read = in.address(address);
    record.address.address = address.address;
    if (address.kind >= 1 && address.kind <= kHighestKind) record.address.kind = address.kind;
    if (!read) return;
    const auto distance = in.number<double>();
    if (!distance) return;
    record.distance = *distance;
    std::string end;
    if (in.word(&end)) record.end = end == kTail ? 1 : 0;
}

std::string filePath(bool slave) {
    return storage::makeDataPath(slave ? kSlaveFile : kMasterFile);
}

}  // namespace

CTrainRT& CTrainRT::master() {
    static CTrainRT object(false);
    return object;
}

CTrainRT& CTrainRT::slave() {
    static CTrainRT object(true);
    return object;
}

CTrainRT& CTrainRT::current() {
    return isSlave() ? slave() : master();
}

CTrainRT::LocoRecord CTrainRT::own() const {
    os::Lock lock(_lock);
    return _own;
}

void CTrainRT::setOwn(const LocoRecord& record) {
    os::Lock lock(_lock);
    _own = record;
}

NetAddress CTrainRT::ownAddress() const {
    os::Lock lock(_lock);
    return _own.address;
}

void CTrainRT::setOwnAddress(const NetAddress& address) {
    os::Lock lock(_lock);
    _own.address = address;
}

CTrainRT::LocoRecord CTrainRT::masterRecord() const {
    os::Lock lock(_lock);
    return _master;
}

void CTrainRT::setMasterRecord(const LocoRecord& record) {
    os::Lock lock(_lock);
    _master = record;
}

void CTrainRT::setMasterDistance(double distance) {
    os::Lock lock(_lock);
    _master.distance = distance;
}

std::int32_t CTrainRT::slaves() const {
    os::Lock lock(_lock);
    return _slaves;
}

void CTrainRT::setSlaves(std::int32_t count) {
    os::Lock lock(_lock);
    _slaves = count;
}

CTrain& CTrainRT::train() {
    return integrator::train::rt();
}

void CTrainRT::reset() {
    os::Lock lock(_lock);
    _reset();
}

void CTrainRT::_reset() {
    _own = {};
    if (_isSlave) _master = {};
}

void CTrainRT::_stampRole() {
    _own.address = {0, _isSlave ? kSlaveKind : kMasterKind};
    if (_isSlave) _master.address = {0, kMasterKind};
}

std::string CTrainRT::fileText() const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    os::Lock lock(_lock);
    if (_isSlave) {
        writeRecord(out, _own);
        out << '\n';
        writeRecord(out, _master);
        out << '\n';
    } else {
        out << "<MASTER>\n";
        writeRecord(out, _own);
        out << "\n<slaves>\n" << _slaves << '\n';
    }
    return out.str();
}

void CTrainRT::readFileText(const std::string& text) {
    TokenReader in(text);
    os::Lock lock(_lock);
    _reset();
    _stampRole();
    if (_isSlave) {
        readRecord(in, _own);
        readRecord(in, _master);
        return;
    }
    if (!in.word()) return;  // "<MASTER>", not checked
    readRecord(in, _own);
    if (!in.word()) return;  // "<slaves>"
    if (const auto slaves = in.number<std::int32_t>()) _slaves = *slaves;
}

void initTrainRTRoles() {
    if (isMaster()) {
        CTrainRT::master().setOwnAddress({0, kMasterKind});
        return;
    }
    CTrainRT& slave = CTrainRT::slave();
    slave.setOwnAddress({0, kSlaveKind});
    CTrainRT::LocoRecord master = slave.masterRecord();
    master.address = {0, kMasterKind};
    slave.setMasterRecord(master);
}

void loadTrainRT() {
    if (isOff()) return;
    const bool slave = isSlave();
    if (const auto text = platform::fs::readFile(filePath(slave))) {
        if (!slave) std::cout << "LOADING MASTER TRAIN..." << std::endl;
        CTrainRT::current().readFileText(*text);
        if (!slave) std::cout << "OK" << std::endl;
    }
    onParametersUpdated();
}

bool saveTrainRT() {
    if (isOff()) return true;
    const bool slave = isSlave();
    const std::string path = filePath(slave);
    const bool written = platform::fs::writeFileAtomic(path, CTrainRT::current().fileText());
    // Reported as every kept file's write: once per episode in the journal, on the driver's screen while it lasts.
    kernel::noteWrite(path, written);
    return written;
}

void saveTrainRTLater() {
    // A save that failed (a full disk) is queued again: the make-up is only in memory, and without a later change
    // nothing else would write it before a power cut.
    DWriter::add(
        DWriter::kTrainMakeUpItem,
        [] {
            if (!saveTrainRT()) saveTrainRTLater();
        },
        kSaveDelay);
}

std::string netKindName(int kind) {
    switch (kind) {
        case 0:
            return "(?\?\?)  ";
        case 1:
            return std::string("ведущий"_cp);
        case 2:
            return std::string("ведомый"_cp);
        case 3:
            return std::string("ведом.2"_cp);
        case 4:
            return std::string("ведом.3"_cp);
        case 5:
            return std::string("ведом.4"_cp);
        case kHighestKind:
            return "*******";
        default:
            return "(" + std::to_string(kind) + ")";
    }
}

}  // namespace rt
