/*
 * Decides whether a radio timetable may go into force, writes its rows to the stations, and
 * records each attempt. tryToLoadSchedule wraps isloadingInProgramSchedulefromModem, which runs
 * the refusal checks, reads the file through loadSchedRadiofromSchedEos and hands the rows to
 * UseNewSched. The shared timetable state takes the new source and schedule id after at least one
 * row has been applied. The outcome and the restored rows are kept in one Results object behind
 * its own lock, from which the query functions return copies.
 */
#include "storage/loading/schedule_acceptance.h"

#include <iostream>

#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/groundlink.h"
#include "facades/sensors.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "storage/queries/route_queries.h"

namespace {

// Every field except the lock itself is read and written with `lock` held. `applied` and
// `lastError` belong to the latest attempt, while `restored` accumulates over attempts.
struct Results {
    os::CMutex lock{"ScheduleAcceptance"};
    bool applied = false;
    std::uint8_t lastError = 0;
    std::vector<data_loader::RestoredStation> restored;
    data_loader::RestoredSummary summary{1, 1, 0, 0, 0};
};

// Built on first use, which the language makes safe against two threads arriving together. The
// reference comes back without the lock, so each caller has to take it before touching a field.
Results& results() {
    static Results instance;
    return instance;
}

constexpr std::uint8_t kRestoredScheduleState = 26;  // the modem's schedule state after a restored timetable
constexpr int kRadioTimetableApplied = 33;           // event of the train-data event server

// Numbers are not padded with zeros: four minutes and nine seconds past seven reads "7:4:9".
std::string localStamp() {
    const platform::LocalTime t = os::getLocalTime();
    return util::format("%d.%d.%d %d:%d:%d", t.day, t.month, t.year, t.hour, t.minute, t.second);
}

std::string timeText(double seconds) {
    return util::signedTimeToString(seconds, 0, false, true, true);
}

/// The source as the account names it.
std::string sourceName(int source) {
    if (source == data_loader::RestoredFromRadio) return std::string("модема, восстан."_cp);
    if (source == data_loader::FromDatabase) return std::string("ББД"_cp);
    return std::string("модема"_cp);
}

// The same mapping as sourceName in the spelling of the attempt report. A value that is neither
// RestoredFromRadio nor FromDatabase reads as the modem in both, so a new source needs a branch in
// each.
std::string reportSourceName(int source) {
    if (source == data_loader::RestoredFromRadio) return std::string("Модема-восстан."_cp);
    if (source == data_loader::FromDatabase) return std::string("ББД"_cp);
    return std::string("Модема"_cp);
}

// Codes without a phrase of their own end in the default branch as a number: 61 gives "61",
// because std::to_string widens the byte to an int instead of treating it as a character.
std::string outcomeText(std::uint8_t error) {
    switch (error) {
        case storage::kSchedOk:
            return std::string("прошла удачно, "_cp);
        case storage::kSchedManual:
            return std::string("Применение графика: Ручное, "_cp);
        case storage::kSchedAlreadyApplied:
            return std::string(" расп.уже обновл.: "_cp);
        case storage::kSchedShunting:
            return std::string("Не прошла, т.к Вкл Маневр, "_cp);
        case storage::kSchedBadCrc:
            return std::string("расп еще не пришло, "_cp);
        case storage::kSchedNoStation:
            return std::string("НЕ нашли ESR станций, "_cp);
        default:
            return std::string(" ош: "_cp) + std::to_string(error);
    }
}

void writeAccount(const std::string& text) {
    logs::get(logs::Sim) << logs::Warn << text;
    LogSimWriter::write(text);
}

}  // namespace

namespace storage {

// Works in two passes: the first resolves station codes and looks for a usable row, the second
// writes. `error` is left alone on success and set to 59 whenever no row was applied.
int UseNewSched(const CPersSet<CSched>& records, std::uint8_t& error) {
    logs::get(logs::Sim) << logs::Warn << "UseNewSched" << std::endl;
    const data_loader::TimetableState state = data_loader::timetableState();

    // Nothing is wiped unless a row will be applied.
    std::vector<int> codes;
    // `codes` gets one entry per record, unknown ids included as 0, so that codes[i] belongs to
    // records[i] in the second pass.
    bool anyApplies = false;
    for (const CSched& r : records) {
        codes.push_back(data_loader::stationCodeById(r.StatId));
        if (codes.back() != 0 && checkStationSchedule(codes.back())) anyApplies = true;
    }

    int total = 0;
    int missing = 0;
    // The && keeps the clearing from running when no row fits the route. If the clearing reports
    // no station, the loop is skipped, total and missing stay 0, and the 17 set here is replaced
    // by 59 further down.
    if (anyApplies && !clearStationScheduleUnactual(state.scheduleId, sensors::dps::x())) {
        error = kSchedNoStationAhead;
        logs::get(logs::Sim) << logs::Error << " No one Station do not find near xcur = sensors::dps::x()" << std::endl;
    } else {
        // Runs before the rows are written, and touches just a departure of exactly 0.0; a value
        // already set is kept.
        if (anyApplies && getDepartureFromFirstStation() == 0.0) {
            setDepartureFromFirstStation(1.0);
            driver::setScheduleDepartureFlag(1);
        }
        // Without a usable row the loop still runs, so that each row gets its account;
        // updateStationSchedule is then not called and every row counts as missing.
        for (std::size_t i = 0; i < records.size(); ++i) {
            const CSched& r = records[i];
            const int code = codes[i];
            ++total;
            std::string account;
            if (code == 0) {
                ++missing;
                account = "Id" + std::to_string(r.StatId) + "not find\n";
            } else if (!anyApplies || !updateStationSchedule(r.SchedId, code, r.Arriv, r.Departure, 1)) {
                ++missing;
                account = "not find St: ";
            }
            account += "esr " + std::to_string(code) + " id" + std::to_string(r.StatId) + " " + timeText(r.Arriv) +
                       "/" + timeText(r.Departure) + "\n";
            writeAccount(account);
        }
        if (anyApplies) groundlink::informListeners(kRadioTimetableApplied);
        // With 5 rows, one of unknown id and one refused by updateStationSchedule, total is 5,
        // missing is 2 and 3 is returned.
        const int applied = total - missing;
        if (applied > 0) return applied;
    }
    const int applied = total - missing;
    writeAccount(util::format("found stations=%d not find %d all %d\n", applied, missing, total));
    error = kSchedNoStation;
    std::cout << " not find no one ESR!!!" << std::endl;
    return applied;
}

// `error` is input as well as output: a value other than 0 on entry that no check replaces still
// prevents the load. The settings are read anew on each call, so a changed train number reaches
// the state even when the attempt is then refused.
bool isloadingInProgramSchedulefromModem(std::uint8_t& error, bool respectAuto, bool respectShunting,
                                         bool respectAutoLoad) {
    logs::get(logs::Sim) << logs::Info << "isloadingInProgramSchedulefromModem " << std::endl;
    const data_loader::TimetableState before = data_loader::timetableState();
    std::cout << "Try load schedule from modem, current source: "
              << (before.source == data_loader::FromDatabase ? "BD " : "Modem ") << ", route:" << before.routeId
              << std::endl;
    std::string account = localStamp();
    const int train = kernel::mainSettings().getInt("Trail", "TrainNumber", 0);
    data_loader::changeTimetableState([train](data_loader::TimetableState& s) { s.trainNumber = train; });

    // The first check that refuses decides the code, so with automatic loading off and shunting on
    // the caller gets 11, not 28. A check whose `respect` flag is false is passed over.
    if (respectAutoLoad && !controller::isScheduleAutoLoad()) {
        error = kSchedManual;
    } else if (respectAuto && controller::isAuto()) {
        error = kSchedAutoOn;
    } else if (respectShunting && controller::isShuntingMode()) {
        error = kSchedShunting;
    }

    bool applied = false;
    if (error == kSchedOk) {
        CPersSet<CSched> records;
        const int id = loadSchedRadiofromSchedEos(records, error);
        account += " shedId=" + std::to_string(id) + " er=" + std::to_string(error) + " ";
        logs::get(logs::Sim) << logs::Warn << account << std::endl;
        // The id is tested first, so the stations are not touched after a failed read (-1) or for
        // a schedule id of 0. UseNewSched may still turn a good read into error 59.
        if (id > 0 && UseNewSched(records, error) >= 1) {
            applied = true;
            data_loader::TimetableState state;
            // The pending source is taken and the id stored in one step under the state's lock, so
            // a source set by another thread just before is the one used. The copy in `state`
            // gives the log, the modem and the account below one consistent set of values.
            data_loader::changeTimetableState([&](data_loader::TimetableState& s) {
                s.source = s.pendingSource;
                s.scheduleId = id;
                state = s;
            });
            logs::get(logs::Sim) << logs::Warn << "Schedule N " << id << " from "
                                 << (state.pendingSource == data_loader::FromModem ? "modem" : "file") << " load ok"
                                 << std::endl;
            account += std::string(" по маршр."_cp) + std::to_string(state.routeId) +
                       std::string(" обновлено Расп.N"_cp) + std::to_string(id) + std::string(" от "_cp) +
                       sourceName(state.source) + "\n";
            if (state.source == data_loader::RestoredFromRadio) data_loader::keepRestoredStations(records);
            if (groundlink::hasModem()) {
                groundlink::setScheduleState(state.source == data_loader::RestoredFromRadio ? kRestoredScheduleState
                                                                                            : 0);
                // The modem interface takes single bytes, so larger numbers wrap: schedule 300 is
                // sent as 44, and so is route 300.
                groundlink::setScheduleInfo(static_cast<std::uint8_t>(state.source), static_cast<std::uint8_t>(id),
                                            static_cast<std::uint8_t>(state.routeId & 0xFF));
            }
            // Makes up for loadTimetable, which disables the schedule when the database timetable
            // is chosen.
            if (controller::isScheduleAutoEnable()) {
                controller::setScheduleEnabled(true);
                controller::writeSettings();
                logs::get(logs::Sim) << logs::Trace << " set enabled schedule True " << std::endl;
            }
        }
    }
    // The cast matters: a std::uint8_t goes to a stream as a character, so 59 would print as ";".
    std::cout << "...error load: " << static_cast<int>(error) << std::endl;
    LogSimWriter::write(account);
    Results& r = results();
    // Taken this late on purpose of order: keepRestoredStations, called above, locks the same
    // mutex, so a guard held from the start would make this thread lock it twice.
    os::Lock guard(r.lock);
    r.applied = applied;
    r.lastError = error;
    return applied;
}

// Automatic driving and shunting do not block this path, since both flags are passed as false; the
// automatic-loading setting does if the caller asks for it.
std::uint8_t tryToLoadSchedule(const std::string& reason, bool respectAutoLoad) {
    logs::get(logs::Sim) << logs::Debug << "tryToLoadSchedule " << reason << std::endl;
    const data_loader::TimetableState before = data_loader::timetableState();
    std::string report = "\n" + timeText(os::dayTime()) + std::string(" Поезд "_cp) +
                         std::to_string(before.trainNumber) + std::string(" маршрут "_cp) +
                         std::to_string(before.routeId) + std::string(", попытка обновления расп.: "_cp) + reason +
                         "   ";
    std::uint8_t error = kSchedOk;
    if (!isRadioTimetableApplied()) {
        isloadingInProgramSchedulefromModem(error, false, false, respectAutoLoad);
        report += outcomeText(error);
    } else {
        std::cout << "Schedule from modem load already" << std::endl;
        // This refusal is returned and reported but not stored, so lastAcceptanceError keeps the
        // code of the attempt that really ran.
        error = kSchedAlreadyApplied;
        report += outcomeText(error);
    }
    // Read again because the attempt may have changed the schedule id and source; the head of the
    // report shows the train and route from before it.
    const data_loader::TimetableState s = data_loader::timetableState();
    report +=
        std::string("Р.N"_cp) + std::to_string(s.scheduleId) + std::string(" от "_cp) + reportSourceName(s.source);
    if (groundlink::hasModem()) {
        std::uint8_t scheduleState = 0;
        const std::uint8_t lastReceived = groundlink::getScheduleState(scheduleState);
        report += "\n" + std::string(" Последн. принятое Р.N"_cp) + std::to_string(lastReceived) +
                  std::string(" статус:"_cp) + std::to_string(scheduleState) + std::string(" Верное Р.N"_cp) +
                  std::to_string(groundlink::getScheduleLoadFlag()) + std::string(" для поезда "_cp) +
                  std::to_string(s.receivedTrainNumber) + std::string(", маршрут "_cp) +
                  std::to_string(s.receivedRouteId) + "\n" + std::string(" Код выдачи Р. из М.="_cp) +
                  std::to_string(groundlink::getScheduleIssueCode()) + "\n";
    }
    LogSimWriter::write(report);
    return error;
}

bool isRadioTimetableApplied() {
    Results& r = results();
    os::Lock guard(r.lock);
    return r.applied;
}

std::uint8_t lastAcceptanceError() {
    Results& r = results();
    os::Lock guard(r.lock);
    return r.lastError;
}

}  // namespace storage

namespace data_loader {

// Rows are collected before the results lock is taken, so the station-name look-ups, which use a
// lock of their own, do not run under it.
void keepRestoredStations(const storage::CPersSet<CSched>& records) {
    std::vector<RestoredStation> rows;
    std::int32_t found = 0;
    for (const CSched& r : records) {
        RestoredStation s;
        s.ECP = stationCodeById(r.StatId);
        s.found = s.ECP != 0;
        s.arrival = r.Arriv;
        s.departure = r.Departure;
        s.stationId = r.StatId;
        if (s.found) ++found;
        rows.push_back(s);
    }
    Results& res = results();
    os::Lock guard(res.lock);
    // Rows are appended but the count is replaced: after 10 rows with 8 known stations and then 6
    // rows with 6 known, the list holds 16 rows and summary[4] is 6.
    res.restored.insert(res.restored.end(), rows.begin(), rows.end());
    res.summary[4] = found;
}

// Rows and summary are copied under one lock, so a timetable being added meanwhile appears in both
// or in neither.
std::vector<RestoredStation> getRestoredStations(RestoredSummary& summary) {
    Results& r = results();
    os::Lock guard(r.lock);
    summary = r.summary;
    return r.restored;
}

}  // namespace data_loader
