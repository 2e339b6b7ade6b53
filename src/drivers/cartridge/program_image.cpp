#include "drivers/cartridge/program_image.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "canopen/node/icanopen.h"
#include "drivers/cartridge/cu200_monitor.h"
#include "drivers/cartridge/sdo_access.h"
#include "kernel/error.h"
#include "kernel/files/file_utils.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/paths.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "platform/files.h"
#include "platform/thread.h"

namespace driver {

std::optional<ProgramImageLayout> ProgramImageLayout::of(std::uint32_t address, std::uint32_t size) {
    ProgramImageLayout layout;
    layout.address = address;
    layout.size = size;
    const std::uint64_t records = (layout.size + kPayloadSize - 1) / kPayloadSize;
    layout.end = layout.address + records * kRecordSize;
    if (layout.end > kMemoryEnd) return std::nullopt;
    layout.firstSector = layout.address - layout.address % kSectorSize;
    layout.sectors = (layout.end - layout.firstSector + kSectorSize - 1) / kSectorSize;
    return layout;
}

std::uint64_t ProgramImageLayout::bytesNeeded(std::uint64_t i) const {
    return std::min(kSectorSize, end - sectorAddress(i));
}

namespace {

constexpr std::int32_t kModeIndex = 0x4080;
constexpr std::int32_t kModeCommand = 1;
constexpr std::int32_t kModeState = 2;
constexpr std::int32_t kImageIndex = 0x4081;
constexpr std::int32_t kImageAddress = 1;
constexpr std::int32_t kImageSize = 2;
constexpr std::int32_t kImageVersion = 3;
constexpr std::int32_t kSectorIndex = 0x4082;
constexpr std::int32_t kSectorAddress = 1;
constexpr std::int32_t kSectorData = 2;

constexpr std::uint32_t kReadMode = 0x52454144;    // "DAER" on the wire
constexpr std::uint32_t kNormalMode = 0x574F524B;  // "KROW" on the wire
constexpr std::uint8_t kInReadMode = 1;

constexpr double kCommandTimeout = 1.0;  // s
constexpr double kAnswerTimeout = 0.0;   // s beyond the link's own
constexpr double kModeSettle = 0.5;      // s
constexpr double kRetryPause = 0.001;    // s
constexpr int kSectorRetries = 3;
constexpr double kNoChannelLimit = std::numeric_limits<double>::infinity();  // s: waiting for the channel
constexpr std::uint32_t kFirstProgress = 5;
constexpr std::int64_t kFailureOffset = 512;  // the byte a broken sector is reported at, within it

constexpr std::string_view kTempName = "_cartrig.tmp";

std::string unknownFailure() {
    return std::string("Неизвестная ошибка"_cp);
}

logs::CLogStream& log() {
    return logs::get(logs::Drv);
}

std::array<std::uint8_t, 4> littleEndian(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::uint32_t fromLittleEndian(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

/// Whether two paths of the system name one file ("_cartrig.tmp" and ".\\_cartrig.tmp"): a rename onto itself fails.
bool sameFile(std::string_view a, std::string_view b) {
    const auto plain = [](std::string_view path) {
        std::string host = platform::fs::hostPath(path);
        while (host.starts_with("./")) host.erase(0, 2);
        return host;
    };
    return plain(a) == plain(b);
}

/// One read of the image into the temporary file.
class ImageRead {
public:
    ImageRead(canopen::ICanopen& link, std::int32_t node, ICartridgeLoadProgress* progress, std::string temp)
        : _link(link), _node(node), _progress(progress), _temp(std::move(temp)) {}

    void run(std::uint32_t version) {
        log() << "(CARTRUPD): write 0x4080:1 READMODE" << std::endl;
        const auto readMode = littleEndian(kReadMode);
        sdoDownload(_link, _node, kModeIndex, kModeCommand, readMode.data(), readMode.size(), noAccess(),
                    kCommandTimeout);
        os::delay(kModeSettle);
        if (_uploadObject(kModeIndex, kModeState, 1)[0] != kInReadMode)
            throw kernel::Error(std::string("картридж остается в режиме записи"_cp));
        log() << "(CARTRUPD): READMODE ok" << std::endl;

        if (fromLittleEndian(_uploadObject(kImageIndex, kImageVersion, 4).data()) <= (version & 0xFFFFu))
            throw kernel::Error(std::string("на картридже старая версия"_cp));
        const std::uint32_t address = fromLittleEndian(_uploadObject(kImageIndex, kImageAddress, 4).data());
        log() << "(CARTRUPD): ProgAddr = " << address << std::endl;
        const std::uint32_t size = fromLittleEndian(_uploadObject(kImageIndex, kImageSize, 4).data());
        log() << "(CARTRUPD): ProgSize = " << size << std::endl;
        if (size == 0) throw kernel::Error(std::string("размер прошивки  = 0"_cp));
        const std::optional<ProgramImageLayout> layout = ProgramImageLayout::of(address, size);
        if (!layout) throw kernel::Error(noAccess());

        _report(kFirstProgress, size);
        if (!_file.open(_temp, platform::fs::File::Mode::Write)) throw kernel::Error(writeFailure());
        for (std::uint64_t i = 0; i < layout->sectors; ++i) {
            if (_progress != nullptr && _progress->isStopRequested()) throw kernel::Error("the load was stopped");
            _readSector(*layout, i);
            _report(static_cast<std::uint32_t>(_written), size);
        }
        if (!_file.close()) throw kernel::Error(writeFailure());
        log() << "(CARTRUPD): FINISH file:" << _temp << std::endl;
        log() << "(CARTRUPD): FILE LENGTH = " << _written << std::endl;
    }

    /// Closes what is open, so that the file can go.
    void abandon() { _file.close(); }

    static std::string noAccess() { return std::string("нет доступа к картриджу"_cp); }
    static std::string writeFailure() { return std::string("ошибка записи файла"_cp); }

private:
    /// An object of the image's description or mode: short answers are failed transfers.
    std::vector<std::uint8_t> _uploadObject(std::int32_t index, std::int32_t subIndex, std::size_t needed) {
        std::vector<std::uint8_t> buffer(ProgramImageLayout::kSectorSize);
        const std::int32_t received =
            sdoUpload(_link, _node, index, subIndex, buffer.data(), static_cast<std::int32_t>(buffer.size()),
                      canopen::sdo_transfer::kAutoNormal, noAccess(), kAnswerTimeout);
        if (received < static_cast<std::int32_t>(needed)) throw kernel::Error(noAccess());
        return buffer;
    }

    /// Runs a transfer until it succeeds, retried after each failure up to kSectorRetries times.
    template <class Transfer>
    void _retried(Transfer transfer, const char* retryLine, const std::string& errorText) {
        for (int attempt = 0;; ++attempt) {
            if (transfer()) return;
            if (attempt == kSectorRetries) throw kernel::Error(errorText);
            log() << logs::Warn << retryLine << std::endl;
            os::delay(kRetryPause);
        }
    }

    void _readSector(const ProgramImageLayout& layout, std::uint64_t i) {
        const std::uint64_t sector = layout.sectorAddress(i);
        const std::int64_t reportedAt = static_cast<std::int64_t>(i) * 1024 + kFailureOffset;
        const auto addressBytes = littleEndian(static_cast<std::uint32_t>(sector));
        _retried(
            [&] {
                return _link.sdoDownload(_node, kSectorIndex, kSectorAddress, addressBytes.data(),
                                         static_cast<std::int32_t>(addressBytes.size()),
                                         canopen::sdo_transfer::kAutoNormal, kCommandTimeout, kNoChannelLimit) == 0;
            },
            "!(CARTRUPD): ADR DOWNLOAD FAILURE. RETRY...",
            util::format(std::string("обрыв связи(I)\nна %lld байте"_cp).c_str(), static_cast<long long>(reportedAt)));
        log() << "(CARTRUPD): READ NEXT CARTRIGE SECTOR( " << i << " ) to buffer: " << sector << std::endl;

        std::array<std::uint8_t, ProgramImageLayout::kSectorSize> buffer{};
        const std::uint64_t needed = layout.bytesNeeded(i);
        _retried(
            [&] {
                std::int32_t received = 0;
                const std::int32_t result = _link.sdoUpload(
                    _node, kSectorIndex, kSectorData, buffer.data(), static_cast<std::int32_t>(buffer.size()),
                    &received, canopen::sdo_transfer::kBlock, kAnswerTimeout, kNoChannelLimit);
                // A short sector would leave the bytes of the one before in the image.
                return result == 0 && received >= 0 && static_cast<std::uint64_t>(received) >= needed;
            },
            "!(CARTRUPD): UPLOAD FAILURE. RETRY...",
            util::format(std::string("обрыв связи(II)\nна %lld байте"_cp).c_str(), static_cast<long long>(reportedAt)));
        _append(layout, sector, buffer.data());
    }

    /// Appends the image bytes of a sector: bytes 1-29 of each record from ProgAddr on, up to ProgSize.
    void _append(const ProgramImageLayout& layout, std::uint64_t sector, const std::uint8_t* bytes) {
        std::vector<std::uint8_t> payload;
        payload.reserve(ProgramImageLayout::kSectorSize);
        const std::uint64_t from = std::max(sector, layout.address);
        const std::uint64_t to = std::min(sector + ProgramImageLayout::kSectorSize, layout.end);
        for (std::uint64_t a = from; a < to && _written + payload.size() < layout.size; ++a) {
            const std::uint64_t inRecord = (a - layout.address) % ProgramImageLayout::kRecordSize;
            if (inRecord >= ProgramImageLayout::kPayloadBegin &&
                inRecord < ProgramImageLayout::kPayloadBegin + ProgramImageLayout::kPayloadSize)
                payload.push_back(bytes[a - sector]);
        }
        if (!_file.write(payload.data(), payload.size())) throw kernel::Error(writeFailure());
        _written += payload.size();
    }

    void _report(std::uint32_t done, std::uint32_t total) {
        if (_progress != nullptr) _progress->progress(done, total);
    }

    canopen::ICanopen& _link;
    std::int32_t _node;
    ICartridgeLoadProgress* _progress;
    std::string _temp;
    platform::fs::File _file;
    std::uint64_t _written = 0;
};

}  // namespace

bool cuTovu200::loadNewProgramVersionFromCartrigeDataImage(std::uint32_t version, const std::string& target,
                                                           std::string& error, ICartridgeLoadProgress* progress) {
    error.clear();
    const std::string temp = kernel::getPath(kernel::kPathCartridgeTemp) + std::string(kTempName);
    log() << "(CARTRUPD): cuTovu200::loadNewProgramVersionFromCartrigeDataImage ver=" << version << " file:" << temp
          << std::endl;
    ImageRead read(_link, kNode, progress, temp);
    bool ok = false;
    try {
        read.run(version);
        ok = true;
    } catch (const platform::Cancelled&) {
        // No transfer can run on a cancelled thread: the unit is left to its own time-out.
        read.abandon();
        platform::fs::removeFile(temp);
        throw;
    } catch (const kernel::Error& e) {
        error = e.what();
    } catch (const std::exception& e) {
        error = unknownFailure();
        log() << logs::Error << "(CARTRUPD): " << e.what() << std::endl;
    } catch (...) {
        // Whatever it was, the unit must not stay in read mode nor the link deaf.
        error = unknownFailure();
    }
    if (!ok) {
        read.abandon();
        log() << logs::Error << "(CARTRUPD): error = " << error << std::endl;
    }

    const auto normalMode = littleEndian(kNormalMode);
    try {
        sdoDownload(_link, kNode, kModeIndex, kModeCommand, normalMode.data(), normalMode.size(), ImageRead::noAccess(),
                    kCommandTimeout);
    } catch (const kernel::Error&) {
        // The unit falls back to normal mode by itself; the load's result stands.
    }
    log() << "(CARTRUPD): write 0x4080:1 NORMALMODE" << std::endl;

    if (ok && !sameFile(target, temp) && !os::moveFile(temp, target)) {
        ok = false;
        error = ImageRead::writeFailure();
        log() << logs::Error << "(CARTRUPD): error = " << error << std::endl;
    }
    if (!ok) platform::fs::removeFile(temp);
    return ok;
}

}  // namespace driver
