/*
 * Keeps the received composition, a coach record and a general record, in one shared store,
 * mirrors it in a data file with a separate check file, and decides which record may update the
 * train model. update() reloads the pair, picks at most one record and sets the pending flags that
 * the comparisons with entered values rely on. The first line of the data file is a status, and
 * records come back only while it is SC_WAIT_LOAD, so changing the status ends the offer. The
 * store's lock is taken before the file lock.
 */
#include "groundlink/train_data/train_sim.h"

#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <string_view>

#include "controller/settings/controller_settings.h"
#include "facades/rt.h"
#include "groundlink/train_data/train_records.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/crc.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace groundlink {

namespace {

// load() accepts only this exact token, so changing it makes files already written unreadable.
constexpr std::string_view kVersion = "ver1.0";
// Written and read back as a single token, so it must not contain white space; the same holds for
// the other labels.
constexpr std::string_view kCoachLinesLabel = "asoup_ozemb_ax_L_W_E_overLoad";
/// A coach count that the receiver could never have stored (its count travels below 255).
constexpr int kMaxStoredCoaches = 254;

logs::CLogStream& simLog() {
    return logs::get(logs::Sim);
}

/// Both stores use the one file pair: every operation on it holds this lock, inside its store's own.
os::CMutex& fileLock() {
    // load() and saveStatus() hold this lock while calling checkCrc() and writeCrc(), which take
    // it again, so it has to be recursive.
    static os::CMutex lock{"TrainSim::mxFiles"};
    return lock;
}

// The classic locale fixes the decimal point and leaves out digit grouping whatever the global
// locale is, so the numbers written can be read back by the streams in load().
std::ostringstream textStream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

// An unknown status gives an empty text, which load() takes as the signal to log the number
// instead.
std::string_view statusText(int status) {
    switch (status) {
        case TrainSim::SC_WAIT_LOAD:
            return " повагонная загрузка получена, но не принята "_cp;
        case TrainSim::SC_WAIT_CONFIRM:
            return " ожидание подтверждения обновления  "_cp;
        case TrainSim::SC_CANCELLED:
            return " обновл. парам.состава отменено "_cp;
        case TrainSim::SC_CONFIRMED:
            return " обновл. парам.состава подтвержлено "_cp;
        case TrainSim::SC_AUTO_UPDATED:
            return " парам.состава обновл. автомат. "_cp;
        case TrainSim::SC_NO_DATA:
            return " данных о парам. состава нет "_cp;
        case TrainSim::SC_EQUAL:
            return " введенный и полученный состав равны "_cp;
        case TrainSim::SC_SLAVE_SYNCED:
            return " на ведомом парам.состава обновлены после синхрониз."_cp;
        case TrainSim::SC_RESTORED:
            return " данные восстановлены"_cp;
        default:
            return {};
    }
}

// Writer and checker both go through here, which keeps the start value and byte order the same.
// The cast stops bytes above 127 from being sign-extended where char is signed.
std::uint32_t checkValue(std::string_view bytes) {
    std::uint32_t crc = 0;
    for (char c : bytes) crc = util::crc16Step(crc, static_cast<std::uint8_t>(c));
    return crc;
}

/// A label line and its value line, each ending in a tab.
template <class T>
void field(std::ostream& out, std::string_view label, const T& value) {
    out << label << "\t\r\n" << value << "\t\r\n";
}

// The order of the fields is the file format: readCoachesBlock() expects the same labels in the
// same sequence, so both must be changed together.
void writeCoachesBlock(std::ostream& out, const TrainSimCoaches& c) {
    out << "Coaches:\t\r\n";
    os::dateTimeToString(out, c.time) << "\t\r\n";
    field(out, "id", static_cast<int>(c.id));
    field(out, "Total_length", c.Total_length);
    field(out, "Total_loading", c.Total_loading);
    field(out, "Total_axes", c.Total_axes);
    // Writes the length of the list, not the record's own total, so after a reload the total
    // agrees with the number of coach lines.
    field(out, "Total_coaches", c.coaches.size());
    field(out, "Total_empty", c.Total_empty);
    field(out, "Train_type", c.Train_type);
    out << kCoachLinesLabel << "\t\r\n" << c.coaches.size() << "\r\n";
    // Both flags are reduced to 0 or 1, since the reader rejects the whole block on any other
    // value.
    for (const TrainSimCoach& k : c.coaches)
        out << k.asoup << '\t' << k.ozemb << '\t' << k.ax << '\t' << k.L << '\t' << k.W << '\t' << (k.E ? 1 : 0) << '\t'
            << (k.overLoad ? 1 : 0) << "\t\r\n";
    out << "\r\n";
}

// Must stay in step with readInfoBlock(), label by label.
void writeInfoBlock(std::ostream& out, const TrainSimInfo& i) {
    out << "Train:\t\r\n";
    os::dateTimeToString(out, i.time) << "\t\r\n";
    field(out, "id", static_cast<int>(i.id));
    field(out, "TrainN", i.TrainN);
    field(out, "LocN", i.LocN);
    field(out, "Loc_ser", i.Loc_ser);
    field(out, "Length", i.Length);
    field(out, "Weight", i.Weight);
    field(out, "Coach", i.Coach);
    field(out, "Coach_w.br.", i.CoachWithoutBrakes);
    field(out, "Axes", i.Axes);
    field(out, "Vmax", i.Vmax);
    out << "\r\n";
}

/// The next token equals the label and the value after it reads.
template <class T>
bool labelled(std::istream& in, std::string_view label, T& value) {
    // Reading stops at the first failure, so a missing, renamed or misplaced field fails the block
    // instead of shifting values into the wrong members.
    std::string token;
    return in >> token && token == label && in >> value;
}

// Fills local values first and replaces the caller's record only once every coach line has been
// read, so a false result leaves it unchanged.
bool readCoachesBlock(std::istream& in, TrainSimCoaches& record) {
    std::string token;
    if (!(in >> token) || token != "Coaches:") return false;
    datetime::STimeStamp time;
    if (!os::readDateTime(in, time)) return false;
    // The byte-sized id is read through an int, because extraction into an 8-bit character type
    // would take one character: "7" would become 55. The two flags of each coach are read through
    // ints for the same reason.
    int id = 0, loading = 0, axes = 0, count = 0, empty = 0, type = 0;
    float length = 0.0f;
    if (!labelled(in, "id", id) || !labelled(in, "Total_length", length) || !labelled(in, "Total_loading", loading) ||
        !labelled(in, "Total_axes", axes) || !labelled(in, "Total_coaches", count) ||
        !labelled(in, "Total_empty", empty) || !labelled(in, "Train_type", type))
        return false;
    int lines = 0;
    // The bound is checked before the loop, so a damaged count cannot make the list grow beyond
    // what a receiver can store.
    if (!labelled(in, kCoachLinesLabel, lines) || lines < 0 || lines > kMaxStoredCoaches) return false;
    TrainSimCoaches result;
    result.set(static_cast<std::uint8_t>(id), count, empty, loading, length, axes, type, time);
    for (int n = 0; n < lines; ++n) {
        TrainSimCoach k;
        int e = 0, over = 0;
        // Type, axles and overload mark are taken as stored; calcTotals() is not run again after
        // reading.
        if (!(in >> k.asoup >> k.ozemb >> k.ax >> k.L >> k.W >> e >> over) || (e != 0 && e != 1) ||
            (over != 0 && over != 1))
            return false;
        k.E = static_cast<std::uint8_t>(e);
        k.overLoad = static_cast<std::uint8_t>(over);
        result.coaches.push_back(k);
    }
    record = std::move(result);
    return true;
}

// Like the coach block, it changes the caller's record only on full success.
bool readInfoBlock(std::istream& in, TrainSimInfo& record) {
    std::string token;
    if (!(in >> token) || token != "Train:") return false;
    datetime::STimeStamp time;
    if (!os::readDateTime(in, time)) return false;
    int id = 0, trainN = 0, locN = 0, locSer = 0, length = 0, weight = 0, coach = 0, withoutBrakes = 0, axes = 0,
        vmax = 0;
    if (!labelled(in, "id", id) || !labelled(in, "TrainN", trainN) || !labelled(in, "LocN", locN) ||
        !labelled(in, "Loc_ser", locSer) || !labelled(in, "Length", length) || !labelled(in, "Weight", weight) ||
        !labelled(in, "Coach", coach) || !labelled(in, "Coach_w.br.", withoutBrakes) || !labelled(in, "Axes", axes) ||
        !labelled(in, "Vmax", vmax))
        return false;
    TrainSimInfo result = record;  // the section is not stored: it stays
    // The series is read as int and narrowed here to the 16 bits of the record.
    result.set(static_cast<std::uint8_t>(id), trainN, locN, static_cast<std::int16_t>(locSer), length, weight, coach,
               withoutBrakes, axes, vmax, time);
    record = result;
    return true;
}

}  // namespace

// Built on the first call; the language guarantees that threads calling at the same time get the
// one finished object.
TrainSim& TrainSim::instance() {
    static TrainSim store;
    return store;
}

TrainSim::TrainSim() = default;

// The path is put together once, on the first call, and later changes of the data directory
// setting have no effect on it.
const std::string& TrainSim::dataPath() {
    static const std::string path = kernel::getPath(kernel::kPathData) + "TrainSim.dat";
    return path;
}

const std::string& TrainSim::crcPath() {
    static const std::string path = kernel::getPath(kernel::kPathData) + "TrainSim.crc";
    return path;
}

// Returns a copy made under the lock, so the caller sees a whole record but none of the later
// changes.
TrainSimCoaches TrainSim::getCoaches() const {
    os::Lock lock(_lock);
    return _coaches;
}

// Changes memory only: the file and the pending flags stay as they are until
// writeTrainAndCoahesToFile() and update() are called.
void TrainSim::setCoaches(const TrainSimCoaches& record) {
    os::Lock lock(_lock);
    _coaches = record;
}

TrainSimInfo TrainSim::getInfo() const {
    os::Lock lock(_lock);
    return _info;
}

void TrainSim::setInfo(const TrainSimInfo& record) {
    os::Lock lock(_lock);
    _info = record;
}

// Reports the choice of the last update() that loaded the file, not whether a record has arrived
// since.
bool TrainSim::isInfoUpdatePending() const {
    os::Lock lock(_lock);
    return _infoUpdatePending;
}

bool TrainSim::isCoachesUpdatePending() const {
    os::Lock lock(_lock);
    return _coachesUpdatePending;
}

// Holds the lock across both blocks, so the text never mixes a coach record with a general record
// set in between. The status must come first, because saveStatus() replaces exactly the first
// line.
std::string TrainSim::fileText(int status) const {
    os::Lock lock(_lock);
    auto out = textStream();
    out << status << "\r\n" << kVersion << "\r\n";
    writeCoachesBlock(out, _coaches);
    writeInfoBlock(out, _info);
    return out.str();
}

// Writes both records, then the check value, and returns true only if both files were written. The
// store stays locked throughout, so the file matches the records in memory at that moment.
bool TrainSim::writeTrainAndCoahesToFile(int status) {
    simLog() << logs::Debug << "writeTrainAndCoahesToFile " << std::endl;
    os::Lock lock(_lock);
    LogSimWriter::write("write Train Or Coaches ToFile \r\n");
    const std::string text = fileText(status);
    os::Lock files(fileLock());
    // The text is whole before the file is touched: a failed write leaves the old pair as it was.
    const bool written = platform::fs::writeFileAtomic(dataPath(), text);
    kernel::noteWrite(dataPath(), written);
    if (!written) {
        simLog() << logs::Debug << " not open " << std::endl;
        return false;
    }
    // The check value is taken from the text in memory, which is what was just written, so the
    // file need not be read again.
    const bool ok = writeCrcOf(text);
    if (ok) {
        simLog() << logs::Debug << " ...ok " << std::endl;
        // Set only after both files are in place; a failure of either leaves the setting as it
        // was.
        controller::setTrainSimStored(true);
    }
    return ok;
}

// Replaces the status and keeps the stored records byte for byte. With a status other than
// SC_WAIT_LOAD, later calls of load() no longer restore them.
void TrainSim::saveStatus(int status) {
    os::Lock lock(_lock);
    os::Lock files(fileLock());
    if (auto text = platform::fs::readFile(dataPath())) {
        // The whole first line goes: a shorter code must not leave a digit of the old one behind.
        const std::size_t end = text->find('\n');
        // Without a line end the whole text counts as the status line, and nothing is carried
        // over.
        const std::size_t rest = end == std::string::npos ? text->size() : end + 1;
        std::string updated = std::to_string(status) + "\r\n";
        updated.append(*text, rest);
        kernel::noteWrite(dataPath(), platform::fs::writeFileAtomic(dataPath(), updated));
    }
    // The status is part of the checked bytes, so without a new check value load() would refuse
    // the file. The file is read back for this, so the value fits what is on disk even if the
    // write above failed.
    writeCrc();
}

// Renews the check value from the data file as it stands; if that cannot be read, the old check
// file is kept.
bool TrainSim::writeCrc() {
    os::Lock lock(_lock);
    os::Lock files(fileLock());
    const auto text = platform::fs::readFile(dataPath());
    if (!text) {
        simLog() << logs::Debug << " write crc TrainSim.dat...." << std::endl;
        simLog() << logs::Debug << " not open 2 " << std::endl;
        return false;
    }
    return writeCrcOf(*text);
}

// Takes no lock itself: the callers here already hold the store's lock and the file lock.
bool TrainSim::writeCrcOf(std::string_view bytes) {
    simLog() << logs::Debug << " write crc TrainSim.dat...." << std::endl;
    // Stored as decimal text, the form in which checkCrc() extracts it.
    const bool written = platform::fs::writeFileAtomic(crcPath(), std::to_string(checkValue(bytes)));
    kernel::noteWrite(crcPath(), written);
    if (!written) {
        simLog() << logs::Debug << " not open TrainSim.crc " << std::endl;
        return false;
    }
    return true;
}

// A missing check file or data file counts as a failed check, just like a wrong value.
bool TrainSim::checkCrc() {
    os::Lock lock(_lock);
    os::Lock files(fileLock());
    bool ok = false;
    if (const auto stored = platform::fs::readFile(crcPath()); !stored) {
        simLog() << logs::Debug << " not open: " << crcPath() << std::endl;
    } else if (const auto text = platform::fs::readFile(dataPath()); !text) {
        simLog() << logs::Debug << " not open: " << dataPath() << std::endl;
    } else {
        std::istringstream in(*stored);
        in.imbue(std::locale::classic());
        std::uint32_t value = 0;
        // Text that is not a number fails the extraction and so the check, even if the computed
        // value is 0.
        ok = static_cast<bool>(in >> value) && value == checkValue(*text);
    }
    LogSimWriter::write("проверка CRC,"_cp);
    return ok;
}

// Restores the records from the file if the check value fits, the status is SC_WAIT_LOAD and both
// blocks can be read. Any other outcome leaves the records in memory unchanged and returns false.
bool TrainSim::load() {
    os::Lock lock(_lock);
    // Held from the check to the reading, so the bytes parsed are those that were checked, as far
    // as users of this lock are concerned.
    os::Lock files(fileLock());
    std::string log(" open TrainSim.dat, статус сохр. данных: "_cp);
    bool ok = false;
    if (checkCrc()) {
        const auto text = platform::fs::readFile(dataPath());
        if (!text) {
            log += " file not exist ";
        } else {
            std::istringstream in(*text);
            in.imbue(std::locale::classic());
            int status = 0;
            in >> status;
            const std::string_view known = statusText(status);
            log += known.empty() ? std::to_string(status) : std::string(known);
            std::string version;
            TrainSimCoaches coaches;
            // Starts from the current record, because readInfoBlock() carries over the section,
            // which the file does not hold.
            TrainSimInfo info = _info;
            // Both blocks are read into copies: a file that does not read whole changes neither record.
            if (status == SC_WAIT_LOAD && in >> version && version == kVersion && readCoachesBlock(in, coaches) &&
                readInfoBlock(in, info)) {
                _coaches = std::move(coaches);
                _info = info;
                ok = true;
            } else if (status == SC_WAIT_LOAD) {
                // Noted only for SC_WAIT_LOAD; with another status, skipping the records is the
                // normal result and the status text in the log already explains it.
                log += " ERROR: file unreadable";
            }
        }
    }
    log += "\r\n";
    LogSimWriter::write(log);
    return ok;
}

// Reloads the store and chooses which record is to update the train. True means that one is
// pending. Records in memory are replaced by those from the file, so anything set but not written
// before is lost.
bool TrainSim::update() {
    os::Lock lock(_lock);
    // One reading of the clock serves both the log heading and the age limits below.
    const platform::LocalTime now = platform::localTime();
    {
        std::string head = "\r\n" + std::to_string(now.day) + "." + std::to_string(now.month) + "." +
                           std::to_string(now.year) + " " + std::to_string(now.hour) + ":" +
                           std::to_string(now.minute) + ":" + std::to_string(now.second);
        head += " обновление TrainSim: "_cp;
        head += rt::isOff() ? " одиночки"_cp : rt::isMaster() ? " ведущего"_cp : " ведомого"_cp;
        head += "\r\n";
        LogSimWriter::write(head);
    }
    // Returns before the flags are cleared, so after a failed load they keep their earlier values.
    if (!load()) return false;

    _infoUpdatePending = false;
    _coachesUpdatePending = false;
    // A zero id means that no record was received. A single coach without length rules out the
    // whole coach record, since its total length would be wrong.
    const bool coachesPresent = _coaches.id != 0 && !_coaches.hasZeroLengthCoach();
    const bool infoPresent = _info.id != 0;
    bool chooseCoaches = false;
    bool chooseInfo = false;
    std::string text;
    if (coachesPresent && infoPresent) {
        // Equal times count as later here, so two records with the same stamp go through the
        // consistency test.
        const bool infoLater = os::isSameOrLater(_info.time, _coaches.time);
        if (infoLater) {
            text += " info.time > coaches.time. Будем обновлять "_cp;
            // If the later general record agrees with the coaches, the coaches are taken, as they
            // hold the detail; if it disagrees, it describes a different train and is taken
            // itself.
            chooseCoaches = isConsistent();
            chooseInfo = !chooseCoaches;
            text += chooseCoaches ? "вагоны"_cp : " ";
            text += chooseInfo ? "общ.д."_cp : " ";
            text += "\r\n";
        } else {
            // The coach record is the newer one and is taken without a comparison with the general
            // record.
            chooseCoaches = true;
        }
        text += " По вагон.загрузка принята:"_cp;
        text += infoLater ? "второй,"_cp : "первой,"_cp;
    } else {
        chooseCoaches = coachesPresent;
        chooseInfo = infoPresent;
    }
    const datetime::STimeStamp stamp = datetime::fromSystemTime(now);
    // The age is tested after the choice, and the other record does not step in: if the chosen one
    // is too old, nothing is pending.
    if (chooseCoaches && os::isOver3Hours(_coaches.time, stamp)) {
        chooseCoaches = false;
        text += "обновления по вагон.загрузки НЕ будет: Прошло более 3 часов"_cp;
    }
    if (chooseInfo && os::isOver3Hours(_info.time, stamp)) {
        chooseInfo = false;
        text += "обновления общ.д.поезда НЕ будет: Прошло более 3 часов"_cp;
    }
    // The branches above never choose both records, so at most one flag is true from here on.
    _coachesUpdatePending = chooseCoaches;
    _infoUpdatePending = chooseInfo;
    text += "Обновим: "_cp;
    text += chooseCoaches ? "вагоны"_cp : "---";
    text += chooseInfo ? "общ.д."_cp : "---";
    text += "\r\n";
    LogSimWriter::write(text);
    simLog() << logs::Warn << "Update:" << (chooseCoaches ? "Coach loading" : "-")
             << (chooseInfo ? "General param" : "-") << std::endl;
    return chooseCoaches || chooseInfo;
}

// Tells whether both records describe the same train; the number of coaches must match exactly.
bool TrainSim::isConsistent() const {
    os::Lock lock(_lock);
    if (_info.Coach != _coaches.Total_coaches) return false;
    const double cars = static_cast<double>(static_cast<std::int64_t>(_coaches.Total_length));
    // The difference is cut to whole cars before the test, so anything below 2 passes: 820 m is
    // about 58.57 cars, against 57 that leaves 1.57, cut to 1.
    if (static_cast<std::int64_t>(std::fabs(_info.Length / kConventionalCar - cars)) > 1) return false;
    return std::llabs(static_cast<long long>(_info.Weight) - _coaches.Total_loading) <= 500LL * _info.Coach;
}

// Builds the list of differences afresh on each call, for getMismatchCodes() to hand out. Unlike
// isConsistent() it goes on after the first difference and collects them all.
void TrainSim::checkMismatch() {
    os::Lock lock(_lock);
    _mismatch.clear();
    if (_info.id == 0) {
        // Without a general record there is nothing to compare, so this is the only code, and no
        // report is written.
        _mismatch.push_back(MM_NO_INFO);
        return;
    }
    const platform::LocalTime now = platform::localTime();
    auto report = textStream();
    report << "\r\n";
    report.fill('0');
    // The width applies to the next output only, while the fill character stays, so it is set
    // again before each number: 7 is written as 07.
    report.width(2);
    report << now.hour << ':';
    report.width(2);
    report << now.minute << ':';
    report.width(2);
    report << now.second << "Mismatching in Info/Coaches:";
    if (!_info.isValid()) _mismatch.push_back(MM_INFO_INVALID);
    if (_info.Coach != _coaches.Total_coaches) {
        _mismatch.push_back(MM_COACHES);
        report << " Coaches I:" << _info.Coach << "/" << _coaches.Total_coaches;
    }
    // Turns conventional cars back into metres, cut to whole ones: 57.5 cars give 805 m. The test
    // below wants exact equality, which is stricter than the tolerance in isConsistent().
    const auto length = static_cast<std::int64_t>(_coaches.Total_length * kConventionalCar);
    if (_info.Length != length) {
        _mismatch.push_back(MM_LENGTH);
        report << ", Len I:" << _info.Length << "/" << length;
    }
    if (std::llabs(static_cast<long long>(_info.Weight) - _coaches.Total_loading) > 500LL * _info.Coach) {
        _mismatch.push_back(MM_WEIGHT);
        report << ", Weight I:" << _info.Weight << "/" << _coaches.Total_loading;
    }
    if (_info.Axes != _coaches.Total_axes) {
        _mismatch.push_back(MM_AXES);
        report << ", Axis I:" << _info.Axes << "/" << _coaches.Total_axes;
    }
    // The first condition keeps the division from running with zero axles. This is the average of
    // the whole train: 4320 on 160 axles is 27 and is reported, 4160 gives 26 and is not.
    if (_coaches.Total_axes != 0 && _coaches.Total_loading / _coaches.Total_axes > 26) {
        _mismatch.push_back(MM_AXLE_LOAD);
        report << ", Over max ax.load !";
    }
    report << "\r\n";
    LogSimWriter::write(report.str());
}

// Replaces the caller's list with the result of the last checkMismatch(); it does not run the
// check.
void TrainSim::getMismatchCodes(std::vector<int>& codes) const {
    os::Lock lock(_lock);
    codes = _mismatch;
}

// Reads the record without locking, so the caller must hold the store's lock. Length is in metres
// and weight in kilograms; the axles must match exactly, on top of the tolerances of isEqual().
bool TrainSim::compareCoaches(int count, double length, double weight, int axles) const {
    const bool equal = _coaches.isEqual(count, length, weight) && axles == _coaches.Total_axes;
    auto text = textStream();
    text << " Сравнение составов: подтвержд. парам.: C="_cp << count << ", L=" << wholeCars(length)
         << "usl.v., W=" << weight / 1000.0 << "t;\r\n"
         << " обновление: C="_cp << _coaches.Total_coaches << ", L=" << static_cast<std::int64_t>(_coaches.Total_length)
         << "usl.v., W=" << _coaches.Total_loading << "t;\r\n";
    LogSimWriter::write(text.str());
    simLog() << logs::Warn << ", equal trains:" << (equal ? "==" : "!=") << std::endl;
    return equal;
}

// Same contract as compareCoaches(), for the general record, whose length is in metres and is
// therefore converted for the log.
bool TrainSim::compareInfo(int count, double length, double weight, int axles) const {
    const bool equal = _info.isEqual(count, length, weight) && axles == _info.Axes;
    auto text = textStream();
    text << "Equal trains: \r\n"
         << " current: C=" << count << ", L=" << wholeCars(length) << "usl.v., W=" << weight / 1000.0 << "t;\r\n"
         << " info_new: C=" << _info.Coach << ", L=" << wholeCars(_info.Length) << "usl.v., W=" << _info.Weight << "t;"
         << (equal ? " Равны"_cp : " Не равны"_cp) << "\r\n";
    LogSimWriter::write(text.str());
    return equal;
}

bool TrainSim::isEqualPendingCoaches(int count, double length, double weight, int axles) const {
    os::Lock lock(_lock);
    // When no coach update is pending, the comparison is skipped together with its log entry, and
    // the answer is false.
    return _coachesUpdatePending && compareCoaches(count, length, weight, axles);
}

bool TrainSim::isEqualPendingInfo(int count, double length, double weight, int axles) const {
    os::Lock lock(_lock);
    return _infoUpdatePending && compareInfo(count, length, weight, axles);
}

// Compares with whichever record update() has chosen; false means either a difference or that
// nothing is pending.
bool TrainSim::isEqualPending(int count, double length, double weight, int axles) const {
    os::Lock lock(_lock);
    if (_coachesUpdatePending) return compareCoaches(count, length, weight, axles);
    if (_infoUpdatePending) return compareInfo(count, length, weight, axles);
    return false;
}

// Compares the weight of the first n coaches with the driver's value in kilograms, allowing 500 kg
// per coach: 15,000 kg for 30. If n is negative or not below the list size, the sum stays 0.
bool TrainSim::isEqualMaster(int n, double weight) const {
    os::Lock lock(_lock);
    std::uint16_t sum = 0;
    if (n >= 0 && static_cast<std::size_t>(n) < _coaches.coaches.size())
        for (int i = 0; i < n; ++i)
            sum = static_cast<std::uint16_t>(sum + _coaches.coaches[static_cast<std::size_t>(i)].W);
    // A negative n makes the limit negative, which no difference can meet, so the result is false.
    const bool equal = weightDifference(sum, weight) <= 500LL * n;
    auto text = textStream();
    text << " Парам. ведущего:\r\n"_cp
         << "от машиниста: вагонов="_cp << n << ", вес="_cp << static_cast<std::int64_t>(weight)
         << "kg; обновление: вес="_cp << sum << "t;\r\n";
    LogSimWriter::write(text.str());
    return equal;
}

// Compares the slave's values with the stored train. Unlike the master's test there is no
// tolerance: the rounded length of the whole train and the weight of the last coaches must both
// match exactly.
bool TrainSim::isEqualSlave(std::uint8_t wholeLength, std::uint8_t coaches, std::uint16_t weight) const {
    os::Lock lock(_lock);
    // Cut to a byte like the value it is compared with, so a length of 300 is compared as 44 on
    // both sides.
    const auto stored = static_cast<std::uint8_t>(static_cast<std::int64_t>(std::floor(_coaches.Total_length + 0.5)));
    bool equal = false;
    std::uint16_t computed = 0;
    // The weight is summed only if the length fits and the list has enough coaches; otherwise the
    // log shows a slave weight of 0.
    if (stored == wholeLength && _coaches.coaches.size() >= coaches) {
        computed = lastCoachesWeight(coaches);
        equal = computed == weight;
    }
    auto text = textStream();
    text << " Equal: tr.whole L=" << static_cast<int>(wholeLength) << "usl.v., Slave: C=" << static_cast<int>(coaches)
         << "usl.v., W=" << weight << "t;\r\n"
         << " coaches_new tr.whole: L=" << static_cast<std::int64_t>(_coaches.Total_length)
         << "usl.v., C=" << _coaches.coaches.size() << ", slave W=" << computed << "t;\r\n";
    LogSimWriter::write(text.str());
    return equal;
}

std::uint16_t TrainSim::lastCoachesWeight(std::uint8_t n) const {
    os::Lock lock(_lock);
    std::uint16_t sum = 0;
    const std::size_t size = _coaches.coaches.size();
    // The smaller of n and the size is subtracted, because an unsigned difference below zero would
    // wrap. With 60 coaches and n = 20 it sums indices 40 to 59; a larger n takes the whole list.
    for (std::size_t i = size - std::min<std::size_t>(n, size); i < size; ++i)
        sum = static_cast<std::uint16_t>(sum + _coaches.coaches[i].W);
    return sum;
}

// Totals of the first n coaches. An n that is negative or reaches the size of the list gives a
// default Part, so the whole train cannot be asked for here.
TrainSim::Part TrainSim::frontPart(int n) const {
    os::Lock lock(_lock);
    Part part;
    if (n < 0 || static_cast<std::size_t>(n) >= _coaches.coaches.size()) return part;
    std::uint16_t weight = 0;
    double length = 0.0;
    for (int i = 0; i < n; ++i) {
        const TrainSimCoach& c = _coaches.coaches[static_cast<std::size_t>(i)];
        weight = static_cast<std::uint16_t>(weight + c.W);
        length += c.L;
        part.axles += c.ax;
    }
    part.weight = weight;
    // Rounded once after summing, not per coach: 30 coaches of 1.25 give 37.5 and so 38, where
    // rounding each would give 30.
    part.length = static_cast<int>(std::floor(length + 0.5));
    return part;
}

// What the train model and the train screens ask of the shared store.
namespace trainSim {
TrainSimInfo info() {
    return TrainSim::instance().getInfo();
}
TrainSimCoaches coaches() {
    return TrainSim::instance().getCoaches();
}
bool isInfoUpdatePending() {
    return TrainSim::instance().isInfoUpdatePending();
}
bool isCoachesUpdatePending() {
    return TrainSim::instance().isCoachesUpdatePending();
}
void saveStatus(int code) {
    TrainSim::instance().saveStatus(code);
}
// More than a query: it runs update(), which reloads the records from the file and sets the
// pending flags anew.
bool isDataExist() {
    return TrainSim::instance().update();
}
bool isSlavePartEqual(float wholeLength, int slaveCoaches, int weight) {
    // The stored comparison works on the byte and word that the coupled locomotives exchange.
    const auto length = static_cast<std::uint8_t>(static_cast<int>(wholeLength));
    // The casts keep the low bits only, so a coach count of 256 would arrive as 0.
    return TrainSim::instance().isEqualSlave(length, static_cast<std::uint8_t>(slaveCoaches),
                                             static_cast<std::uint16_t>(weight));
}
}  // namespace trainSim

}  // namespace groundlink
