// The processing step of the timetable receiver: the two complete lists checked against the loaded route, and the
// timetable accepted (stored, applied, announced) or rejected with its code.
#include <algorithm>
#include <iostream>
#include <sstream>

#include "controller/functions.h"
#include "facades/controller.h"
#include "facades/recorder.h"
#include "facades/rt.h"
#include "facades/ui.h"
#include "groundlink/modem/lork_io_device.h"
#include "groundlink/modem/out_device.h"
#include "groundlink/modem/sim_event_server.h"
#include "groundlink/timetable/sim_schedule.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "storage/current/route_db.h"
#include "storage/loading/schedule_acceptance.h"
#include "storage/loading/timetable.h"

namespace groundlink {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kLongestLeg = 43200.0;  // s: neither a dwell nor a run may last more than 12 h

/// A rejection's code: every code but "accepted" and "a list is being received".
bool isFailure(int code) {
    return code != SimSchedule::kAccepted && code != SimSchedule::kReceiving;
}

/// The file could not be written or read back: the timetable must be taken anew when the server sends it again.
bool isFileError(int code) {
    return code == SimSchedule::kCrcFileError || code == SimSchedule::kDataFileError ||
           code == SimSchedule::kCrcMismatch;
}

/// A span of time that may pass midnight.
double forward(double from, double to) {
    // From 86100 (23:55) to 600 (0:10) the difference is -85500, and a day added gives 900 s.
    // Equal times give 0, not a whole day, and a step back of a few minutes comes out as nearly 24
    // h.
    const double span = to - from;
    return span < 0.0 ? span + kSecondsPerDay : span;
}

bool equalTimes(const SchedStation& a, const SchedStation& b) {
    // Exact comparison of doubles works because both sides come from the same conversion in
    // timeToSeconds().
    return a.arrival == b.arrival && a.departure == b.departure;
}

int routeNumber() {
    return data_loader::timetableState().routeId;
}

int routeStationId(std::uint32_t esr) {
    const storage::RouteRef route = storage::getCurrentWd();
    return data_loader::routeStationIdByCode(route.get(), static_cast<int>(esr));
}

/// Appends a found station with its times in seconds of the day. @param end  the first or the last station, where XX
/// stands for no time  @return false when a time is invalid
bool matchedStation(const SchedStop& stop, int id, bool end, std::vector<SchedStation>& matched) {
    // Both times are converted before anything is appended, so a false return leaves the list as
    // it was.
    double arrival = 0.0;
    double departure = 0.0;
    if (!SimSchedule::timeToSeconds(stop.arrival, end, arrival) ||
        !SimSchedule::timeToSeconds(stop.departure, end, departure))
        return false;
    matched.push_back({stop.esr, true, arrival, departure, static_cast<std::uint32_t>(id), {}});
    return true;
}

}  // namespace

// Runs after every frame and gets past the first check only when both lists are complete. With a
// route loaded the lists are then merged, matched, checked for direction, parks and times, and
// accepted; each step needs kAccepted from the one before, and the first other code decides how
// the pass ends.
void SimSchedule::process() {
    OutDevice* out = driver::LorkIODevice::out();
    int code = kAccepted;
    {
        // The lock covers only this look at the states; later steps take _lock themselves. The
        // arrival list is asked first, so a failed departure list is not reported while arrivals
        // are still coming: the code is then kReceiving and the pass ends quietly.
        os::Lock guard(_lock);
        if (_arrival.state != ListState::Complete)
            code = _arrival.error;
        else if (_departure.state != ListState::Complete)
            code = _departure.error;
        else
            code = -1;
    }
    // -1 is this method's own mark for two complete lists; _mergeLists() replaces it before
    // anything is reported.
    if (code != -1) {
        if (isFailure(code)) _reject(code);
        return;
    }

    const bool route = storage::isConstructed();
    const std::uint8_t number = _arrival.number;
    code = _mergeLists();
    if (code == kAccepted) {
        if (out) {
            // _matchRoute() compares the received number with acceptedNumber(), so the device's
            // request id has to be in place before it runs. With no device the number held so far
            // stays.
            const std::uint8_t requestId = out->getSchedRequestId();
            os::Lock guard(_lock);
            _acceptedNumber = requestId;
        }
        if (route) {
            std::vector<int> positions;
            code = _matchRoute(positions);
            if (code == kBadTime && out) out->setSchedAnswer(kBadTime);
            // Counted before _checkParks() may shorten _matched: for a matched timetable this is
            // the number of stations found on the route, not the final length of the list.
            _sequence.stations = static_cast<std::int32_t>(_matched.size());
            if (code == kAccepted) code = _checkDirection(positions);
            {
                os::Lock guard(_lock);
                _twoParks = 0;
            }
            if (code == kAccepted) code = _checkParks();
        } else {
            code = _buildWithoutRoute();
            // _display has to be built before the text counts it and _publish() hands it out. The
            // list is shown whatever code _buildWithoutRoute() gave, also with a bad time or too
            // few known stations.
            _buildDisplayList();
            const std::string text = std::string("Станций"_cp) + std::to_string(_display.size()) +
                                     std::string(" Поезд"_cp) + _serverTrainNumber +
                                     std::string(" \nМаршрут не выбран"_cp);
            _popup(std::string("Получено расписание"_cp), text);
            if (out) out->setShownSched(number);
            _publish(evScheduleReceived);
            LogSimWriter::write(text);
        }

        // A timetable that does not fit the route is shown to the driver once per number.
        if ((code == kNotOnRoute || code == kOppositeDirection) && number != _shownMismatch) {
            std::vector<SchedStation> shown;
            int notOnRoute = 0;
            // _display still holds the list shown last, because it is rebuilt only further down;
            // the new stations are compared with that one.
            getReceivedSchedule(shown, notOnRoute);
            if (_isSameSchedule(shown)) {
                LogSimWriter::write("Повтор неподходящего расписания...\n"_cp);
            } else {
                _shownMismatch = number;
                _buildDisplayList();
                std::string remark = std::string("Маршрут не выбран"_cp);
                int event = evScheduleReceived;
                if (route) {
                    remark = stateText(static_cast<std::uint8_t>(code));
                    event = code == kNotOnRoute ? evScheduleRouteMismatch : evScheduleOppositeDir;
                }
                const std::string text = std::string("Станций"_cp) + std::to_string(_display.size()) +
                                         std::string(" Поезд"_cp) + _serverTrainNumber + remark;
                _popup(std::string("Получено расписание"_cp), text);
                if (out) out->setShownSched(number);
                _publish(event);
                LogSimWriter::write(text + "\n");
            }
        }

        if (code == kAccepted) {
            std::vector<SchedStation> accepted;
            SchedFrameCounters counters;
            std::uint8_t twoParks = 0;
            // The comparison is with the stored list, so the same stations and times under a new
            // number are a repeat and are not saved or loaded again.
            getSchedule(accepted, counters, twoParks);
            if (_isSameSchedule(accepted))
                LogSimWriter::write("Повтор расписания...\n"_cp);  // the lists stay complete: every frame repeats it
            else
                code = _accept();
        }
    }
    // _reject() reports to the modem only when a route is loaded, so without one the answer and
    // the number are given here. This also covers lists that _mergeLists() refused.
    if (!route && out) {
        out->setRequestId(static_cast<int>(RequestIdKind::Schedule), number);
        out->setSchedAnswer(static_cast<std::uint8_t>(code));
        out->setLastReceivedSched(number);
    }
    // A code from _accept() can end here as well, such as kOnSlave: it is reported as a rejection
    // and the lists are reset, but what _storeAccepted() kept stays.
    if (isFailure(code)) _reject(code);
}

std::uint8_t SimSchedule::_accept() {
    OutDevice* out = driver::LorkIODevice::out();
    const std::uint8_t number = _arrival.number;
    std::uint8_t previous = 0;
    {
        // The old number is kept so that it can be put back on a file error. Both lists leave the
        // Complete state here; otherwise a further frame could send the same stops through
        // process() again.
        os::Lock guard(_lock);
        previous = _acceptedNumber;
        _acceptedNumber = number;
        _acceptTime = datetime::fromSystemTime(os::getLocalTime());
        _arrival.state = _departure.state = ListState::Receiving;
        _arrival.error = _departure.error = 0;
    }
    data_loader::setPendingSource(data_loader::FromModem);

    std::string note;
    std::uint8_t code = trySaveRightSchedule(note);
    std::string remark;
    if (code == kAccepted) {
        const std::string caption = std::string(" Поезд N"_cp) + _serverTrainNumber + std::string("Получ Расп"_cp);
        // On a slave the timetable is saved but not loaded. kOnSlave is no file error, so its list
        // and number are still kept below.
        if (rt::isSlave()) {
            code = kOnSlave;
            _popup(caption, "");
        } else {
            std::cout << " Loading Schedule ..." << std::endl;
            logs::get(logs::Sim) << logs::Debug << " Loading Schedule ... " << std::endl;
            // code goes into the load and is tested again after it, so an error set there takes
            // the place of kAccepted and the success text is not shown.
            const bool loaded = storage::isloadingInProgramSchedulefromModem(code, true, true, true);
            if (loaded && controller::isScheduleAutoEnable() && !controller::checkNext()) {
                controller::setScheduleEnabled(false);
                controller::writeSettings();
            }
            if (code == kAccepted)
                _popup(caption, stateText(kAccepted));
            else
                remark = std::string("есть ошибки при обновл. Вып.расп."_cp);
        }
    } else {
        remark = std::string("есть ошибки при записи Получ.расп."_cp);
    }
    LogSimWriter::write(std::string("Получено расписание, "_cp) + remark + note + "\n");

    report(code, number, code == kAccepted);
    if (isFileError(code)) {
        // Nothing was stored: the server's next copy is checked and written anew, not refused as the same number.
        os::Lock guard(_lock);
        _acceptedNumber = previous;
    } else {
        // process() overwrites _acceptedNumber with the device's request id on its next pass, so
        // the number set above would not last unless the device is told as well.
        if (out) out->setRequestId(static_cast<int>(RequestIdKind::Schedule), number);
        _storeAccepted();
    }
    recorder::requestScheduleRecord();
    // Sent for every result; for a failure process() calls _reject() afterwards, and listeners may
    // then get evScheduleRejected too.
    informListeners(evScheduleReceived);
    return code;
}

void SimSchedule::_storeAccepted() {
    os::Lock guard(_lock);
    // List and counters are copied under one lock, so getSchedule() cannot return the stations of
    // one timetable with the counters of another.
    _acceptedList = _matched;
    for (SchedStation& s : _acceptedList) s.name.clear();
    _accepted = _sequence;
}

void SimSchedule::_reject(int code) {
    logs::get(logs::Eos) << logs::Debug << "Shedule Dep. and Ar. rejected! number error: " << code << std::endl;
    if (storage::isConstructed()) {
        // The departure number stands in when the arrival list has none: 0 and 7 report 7.
        // _resetLists() zeroes both, so the report has to come first.
        report(static_cast<std::uint8_t>(code), _arrival.number != 0 ? _arrival.number : _departure.number, false);
        informListeners(evScheduleRejected);
    }
    LogSimWriter::write(std::string(", График отклонен: "_cp) + reasonText(code) + std::string(" код: "_cp) +
                        std::to_string(code) + std::string(" Поезд:"_cp) + _serverTrainNumber + "\n");
    _resetLists();
}

void SimSchedule::_resetLists() {
    os::Lock guard(_lock);
    // The stops are left alone; addFrame() clears them when frame 1 of a new list arrives.
    for (List* list : {&_arrival, &_departure}) {
        list->state = ListState::Receiving;
        list->number = 0;
        list->error = 0;
    }
}

std::uint8_t SimSchedule::_mergeLists() {
    const std::vector<SchedStop>& a = _arrival.stops;
    const std::vector<SchedStop>& d = _departure.stops;
    // Equal lengths are checked first because the loop reads d[i] for each index of a.
    if (a.size() != d.size()) return kListsDiffer;
    if (a.size() < 2) return kTooFewStations;
    _merged.clear();
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Stations must agree place by place: codes 10, 20, 30 against 10, 30, 20 fail at i = 1
        // although both lists hold the same stations.
        if (a[i].esr != d[i].esr) return kListsDiffer;
        _merged.push_back({a[i].arrival, d[i].departure, a[i].esr});
    }
    return kAccepted;
}

std::uint8_t SimSchedule::_matchRoute(std::vector<int>& positions) {
    const std::uint8_t number = _arrival.number;
    // Zero is checked before the accepted number, so two lists numbered 0 give kNoNumber even if
    // the accepted number is 0 too. These three returns leave _matched as the previous pass left
    // it.
    if (number != _departure.number) return kNumbersDiffer;
    if (number == 0) return kNoNumber;
    if (number == acceptedNumber()) return kAlreadyAccepted;

    _matched.clear();
    const storage::RouteRef route = storage::getCurrentWd();
    const std::size_t n = _merged.size();
    for (std::size_t i = 0; i < n; ++i) {
        const SchedStop& stop = _merged[i];
        const int id = data_loader::routeStationIdByCode(route.get(), static_cast<int>(stop.esr));
        // A station off the route is skipped, not refused, so a timetable may reach beyond the
        // loaded route.
        const int position = id != 0 ? data_loader::routeStationNumber(route.get(), id) : -1;
        if (id != 0 && position > 0) {
            positions.push_back(position);
            // The ends are those of the received list, not of the matched part. If stations 3 to 6
            // of 8 are on the route, XX at station 3 still gives kBadTime.
            if (!matchedStation(stop, id, i == 0 || i == n - 1, _matched)) return kBadTime;
        }
        logs::get(logs::Eos) << logs::Info << stop.esr << (position > 0 ? " find " : " not find ") << std::endl;
        std::ostringstream line;
        line << i + 1 << ' ' << stop.esr << " id:" << id << " N" << position << "  " << int{stop.arrival.hours} << ' '
             << int{stop.arrival.minutes} << '\n';
        LogSimWriter::write(line.str());
    }
    return _matched.size() > 1 ? kAccepted : kNotOnRoute;
}

// Equal positions pass: the two parks of one station.
std::uint8_t SimSchedule::_checkDirection(const std::vector<int>& positions) const {
    // Positions 4, 7, 7, 9 pass, while 4, 9, 7 fails: one step back anywhere is enough.
    for (std::size_t i = 0; i + 1 < positions.size(); ++i)
        if (positions[i] > positions[i + 1]) return kOppositeDirection;
    return kAccepted;
}

// Two neighbouring stations with equal times are the two parks of one station: the timetable ends at the park that
// lies on the route.
std::uint8_t SimSchedule::_checkParks() {
    const std::size_t n = _matched.size();
    // n stands for "none": here for no equal pair, and in kept for no park on the route.
    std::size_t cut = n;
    // Such a pair has to be dealt with before _checkTimes(). With 10:05 and 10:11 at both parks,
    // the run from 36660 back to 36300 would count as 86040 s and be refused.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (equalTimes(_matched[i], _matched[i + 1])) {
            cut = i;
            break;
        }
    }
    if (cut == n) return _checkTimes();

    std::size_t kept = n;
    if (routeStationId(_matched[cut].esr) != 0) {
        kept = cut;
    } else {
        for (std::size_t j = cut; j + 1 < n && equalTimes(_matched[j], _matched[j + 1]); ++j) {
            if (routeStationId(_matched[j + 1].esr) != 0) {
                kept = j + 1;
                break;
            }
        }
    }
    if (kept != n) {
        std::ostringstream line;
        line << " ! EQUAL TIME for station: it=" << cut << ' ' << _matched[cut].esr << "; station_on_route=" << kept
             << ' ' << (kept != cut ? _matched[kept].esr : 0) << '\n';
        logs::get(logs::Sim) << logs::Warn << line.str() << std::flush;
        LogSimWriter::write(line.str());
    }
    // With five stations, of which 2 and 3 (counted from 0) have equal times, cut is 2; with kept
    // also 2 the new list is 0, 1, 2, and the rest is dropped. The kept station is copied from the
    // old list, so _matched is replaced only afterwards.
    std::vector<SchedStation> cutList(_matched.begin(), _matched.begin() + static_cast<std::ptrdiff_t>(cut));
    if (kept != n) cutList.push_back(_matched[kept]);
    _matched = std::move(cutList);
    {
        os::Lock guard(_lock);
        _twoParks = 1;
    }
    if (_matched.empty()) return kNoStationAfterCut;
    // Happens, for example, when the equal pair opens the list and cut is 0. It is only logged:
    // _checkTimes() then finds no pair to check and returns kAccepted.
    if (_matched.size() == 1) {
        constexpr const char* kOneLeft = " !!! Schedule contain 2 parks, size schedule = 1 !!! ";
        logs::get(logs::Sim) << logs::Warn << kOneLeft << std::endl;
        LogSimWriter::write(std::string(kOneLeft) + "\n");
    }
    return _checkTimes();
}

std::uint8_t SimSchedule::_checkTimes() const {
    for (std::size_t i = 0; i + 1 < _matched.size(); ++i) {
        const SchedStation& here = _matched[i];
        // The first station's dwell is not checked, as its arrival may be XX and stand at 0: with
        // a departure at 14:00 the dwell would be 50400 s, over the limit. The last station's
        // departure is not looked at either.
        if (i > 0 && forward(here.arrival, here.departure) > kLongestLeg) return kBadTime;
        const double run = forward(here.departure, _matched[i + 1].arrival);
        // A run of 0 s is refused and one of exactly 43200 s passes. An arrival earlier than the
        // departure counts as the next day, so a real step back shows up as a run over 12 h.
        if (!(run > 0.0) || run > kLongestLeg) return kBadTime;
    }
    return kAccepted;
}

std::uint8_t SimSchedule::_buildWithoutRoute() {
    _matched.clear();
    const std::size_t n = _merged.size();
    int known = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const SchedStop& stop = _merged[i];
        // Ids come from stationIdByCode() here, not from the route, and stations with an unknown
        // code are skipped.
        const int id = data_loader::stationIdByCode(static_cast<int>(stop.esr));
        if (id != 0) {
            ++known;
            if (!matchedStation(stop, id, i == 0 || i == n - 1, _matched)) return kNoRouteBadTime;
        }
        LogSimWriter::write(std::to_string(stop.esr) + " id:" + std::to_string(id) + "\n");
    }
    return known < 2 ? kNoRouteTooFew : kNoRoute;
}

void SimSchedule::_buildDisplayList() {
    std::vector<SchedStation> list;
    const std::size_t n = _merged.size();
    for (std::size_t i = 0; i < n; ++i) {
        const SchedStop& stop = _merged[i];
        SchedStation s;
        s.esr = stop.esr;
        const bool noArrival = stop.arrival.hours == SchedFrame::kNoTime && stop.arrival.minutes == SchedFrame::kNoTime;
        const bool noDeparture =
            stop.departure.hours == SchedFrame::kNoTime && stop.departure.minutes == SchedFrame::kNoTime;
        // XX becomes 0 only where a time has no meaning: the arrival at the first station and the
        // departure from the last. No time is refused here, so the list holds every merged stop.
        s.arrival = i == 0 && noArrival ? 0.0 : stop.arrival.toSeconds();
        s.departure = i == n - 1 && noDeparture ? 0.0 : stop.departure.toSeconds();
        s.stationId = static_cast<std::uint32_t>(routeStationId(stop.esr));
        s.onRoute = s.stationId != 0;
        s.name = storage::getStationNameByCode(static_cast<int>(stop.esr));
        if (s.name.empty()) s.name = std::to_string(stop.esr);
        s.name.erase(std::remove(s.name.begin(), s.name.end(), ' '), s.name.end());
        list.push_back(std::move(s));
    }
    // The list is built without the lock and only moved in under it, so a reader gets the whole
    // old list or the whole new one and does not wait for the name lookups.
    os::Lock guard(_lock);
    _display = std::move(list);
}

bool SimSchedule::_isSameSchedule(const std::vector<SchedStation>& other) {
    const int route = routeNumber();
    os::Lock guard(_lock);
    // The first comparison after a change of route says "different" and remembers the new route,
    // so a timetable seen before is handled afresh.
    if (route != _comparedRoute) {
        _comparedRoute = route;
        return false;
    }
    // Only the stations of _matched are looked up, so extra ones in the other list make no
    // difference; _display also holds stations off the route.
    for (const SchedStation& s : _matched) {
        const auto found =
            std::find_if(other.begin(), other.end(), [&](const SchedStation& o) { return o.esr == s.esr; });
        if (found == other.end() || found->arrival != s.arrival || found->departure != s.departure) return false;
    }
    return true;
}

void SimSchedule::_publish(int event) {
    std::vector<SchedStation> shown;
    int notOnRoute = 0;
    // The list is handed over first, so that listeners told of the event already find it at the
    // event server.
    CSimEventServer::instance()->setSchedule(getReceivedSchedule(shown, notOnRoute));
    informListeners(event);
}

void SimSchedule::_popup(const std::string& caption, const std::string& text) {
    ui::message(caption, text, 7, 1, 1, 0);
}

}  // namespace groundlink
