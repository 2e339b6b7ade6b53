// The radio timetable file: "SchedEos.dat", CR LF text with TAB-separated fields, and its check value in
// "SchedEos.crc", both in the data directory, written by the timetable receiver and read by the route database.
#include <iostream>
#include <locale>
#include <sstream>

#include "facades/controller.h"
#include "groundlink/timetable/sim_schedule.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/crc.h"
#include "kernel/util/to_int.h"
#include "platform/files.h"
#include "storage/loading/timetable.h"

namespace groundlink {

namespace {

constexpr const char* kLineEnd = "\r\n";

/// What a stored file holds past its check value.
struct StoredFile {
    datetime::STimeStamp written;
    /// Line 4 on: the count and the station lines, as stored.
    std::string stations;
};

std::ostringstream textStream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

/// Skips one line (CR LF or LF).
void skipLine(std::istream& in) {
    std::string ignored;
    std::getline(in, ignored);
}

/// The check value of the bytes as stored: the full 32-bit register.
std::uint32_t checkValue(std::string_view bytes) {
    return util::crc16(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

/// The station part of the file: the count and one line per matched station.
std::string stationLines(std::uint8_t number, const std::vector<SchedStation>& stations) {
    std::ostringstream out = textStream();
    out << stations.size() << kLineEnd;
    for (const SchedStation& s : stations) {
        out << int{number} << '\t' << s.stationId << '\t' << util::toInt<std::int32_t>(s.arrival) << '\t'
            << util::toInt<std::int32_t>(s.departure) << '\t' << 'x' << kLineEnd;
    }
    return out.str();
}

/// Checks the stored pair and reads the header numbers, the writing time and the station part.
std::uint8_t readStored(int& schedNumber, int& trainNumber, int& routeNumber, StoredFile& stored) {
    const auto crcText = platform::fs::readFile(SimSchedule::crcPath());
    if (!crcText) return SimSchedule::kCrcFileError;
    std::istringstream crcIn(*crcText);
    crcIn.imbue(std::locale::classic());
    std::uint32_t expected = 0;
    crcIn >> expected;

    const auto bytes = platform::fs::readFile(SimSchedule::dataPath());
    if (!bytes) return SimSchedule::kDataFileError;
    const std::uint32_t computed = checkValue(*bytes);
    if (computed == 0 || computed != expected) {
        LogSimWriter::write("Error in CRC: calc_crc=" + std::to_string(computed) +
                            " rd_crc=" + std::to_string(expected) + "\n");
        return SimSchedule::kCrcMismatch;
    }

    std::istringstream in(*bytes);
    in.imbue(std::locale::classic());
    skipLine(in);
    os::readDateTime(in, stored.written);
    if (!in) stored.written = {};
    in.clear();
    skipLine(in);
    std::string header;
    std::getline(in, header);
    std::istringstream numbers(header);
    numbers.imbue(std::locale::classic());
    // A number that cannot be read leaves its argument as it was.
    for (int* value : {&schedNumber, &trainNumber, &routeNumber}) {
        int read = 0;
        if (!(numbers >> read)) break;
        *value = read;
    }
    const std::streamoff offset = in.tellg();
    stored.stations = offset >= 0 ? bytes->substr(static_cast<std::size_t>(offset)) : std::string();
    return SimSchedule::kAccepted;
}

}  // namespace

std::uint8_t SimSchedule::readSchedEos(int& schedNumber, int& trainNumber, int& routeNumber) {
    StoredFile stored;
    return readStored(schedNumber, trainNumber, routeNumber, stored);
}

// The stored file is kept only when it holds this very timetable (the same stations and times, not just the same
// number and route) and is still fresh enough for the route database to apply it.
std::uint8_t SimSchedule::trySaveRightSchedule(std::string& note) {
    logs::get(logs::Sim) << logs::Debug << " trySaveRightSchedule " << std::endl;
    os::Lock guard(_lock);
    bool write = true;
    std::uint8_t result = kAccepted;
    int schedNumber = -1;
    int trainNumber = -1;
    int routeNumber = -1;
    StoredFile stored;
    const data_loader::TimetableState state = data_loader::timetableState();
    const datetime::STimeStamp now = datetime::fromSystemTime(os::getLocalTime());
    if (readStored(schedNumber, trainNumber, routeNumber, stored) == kAccepted &&
        state.source != data_loader::RestoredFromRadio && schedNumber == _acceptedNumber &&
        routeNumber == state.routeId && stored.stations == stationLines(_acceptedNumber, _matched) &&
        !os::isOver3Hours(stored.written, now)) {
        write = false;
        if (controller::isAuto() && controller::isScheduleEnabled()) {
            note += "; так.р.прим"_cp;
        } else {
            note += "; так.р.сохр"_cp;
            result = kAlreadyStored;
        }
        std::cout << " write false because sch:" << schedNumber << " tr:" << trainNumber << " route:" << routeNumber
                  << "equal to the current param." << std::endl;
    }
    LogSimWriter::write(std::string("Wr-") + (write ? "T" : "F:") + " sch=" + std::to_string(schedNumber) + " tr=" +
                        std::to_string(trainNumber) + " route=" + std::to_string(routeNumber) + " " + note + "\n");
    if (write) {
        const int train = kernel::mainSettings().getInt("Trail", "TrainNumber", 0);
        data_loader::changeTimetableState([train](data_loader::TimetableState& s) { s.trainNumber = train; });
        const std::uint8_t error = writeSchedEos();
        if (error != kAccepted) {
            result = error;
            note += "; ош.сохр."_cp;
            logs::get(logs::Sim) << logs::Debug << "!Error writing the file SchedEos.dat, error code: " << int{error}
                                 << std::endl;
        }
    }
    return result;
}

// Each file is replaced whole or not at all, and the check value is that of the bytes written: neither an old file
// nor a shortened one can pass the check.
std::uint8_t SimSchedule::writeSchedEos() {
    logs::get(logs::Sim) << logs::Debug << " Write radio schedule in file " << std::endl;
    const data_loader::TimetableState state = data_loader::timetableState();
    std::uint8_t number = 0;
    std::vector<SchedStation> stations;
    {
        os::Lock guard(_lock);
        number = _acceptedNumber;
        stations = _matched;
    }
    std::ostringstream out = textStream();
    out << formatTag() << kLineEnd;
    os::dateTimeToString(out, datetime::fromSystemTime(os::getLocalTime()));
    out << '\t' << kLineEnd;
    out << int{number} << '\t' << state.trainNumber << '\t' << state.routeId << kLineEnd;
    out << stationLines(number, stations);
    const std::string text = out.str();

    // Beyond its answer to the server, a timetable that cannot be stored is the driver's to know.
    const bool dataWritten = platform::fs::writeFileAtomic(dataPath(), text);
    kernel::noteWrite(dataPath(), dataWritten);
    if (!dataWritten) {
        platform::fs::removeFile(dataPath());
        return kDataFileError;
    }
    const bool crcWritten = platform::fs::writeFileAtomic(crcPath(), std::to_string(checkValue(text)));
    kernel::noteWrite(crcPath(), crcWritten);
    if (!crcWritten) {
        platform::fs::removeFile(crcPath());
        return kCrcFileError;
    }
    return kAccepted;
}

}  // namespace groundlink
