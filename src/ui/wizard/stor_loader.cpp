/*
 * Carries out one route load at a time on a separate thread. A request is stored and the busy flag
 * claimed under the lock before the thread starts; the thread copies the request, does the work
 * and turns its return or exception into an event. The finished event alone does not mean that a
 * route was read, so callers that depend on it must also ask succeeded.
 */
#include "ui/wizard/stor_loader.h"

#include "facades/controller.h"
#include "facades/rt.h"
#include "facades/system.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "platform/thread.h"
#include "storage/loading/route_list.h"

namespace ui {

namespace {
constexpr int kRefusalLife = 5;  // paints
constexpr int kErrorLife = 60;   // paints
/// s: how long a new load waits for the thread of the previous one, which has already cleared busy, to end.
constexpr double kPreviousThreadJoin = 1.0;
/// The control mode of the train behind that forbids loading a route here: it drives automatically.
constexpr int kAutomaticControl = 2;

logs::CLogStream& log() {
    return logs::get(logs::App);
}
}  // namespace

StorLoader& StorLoader::instance() {
    static StorLoader loader;
    return loader;
}

StorLoader::StorLoader() : Process(kPriority, "StorLoader", kStackSize, 0) {}

StorLoader::~StorLoader() {
    // Joined here because code uses this class's members, which are gone by the time the base
    // destructor runs.
    join(-1.0);
}

bool StorLoader::load(const storage::RouteListItem& item, bool record) {
    {
        os::Lock lock(_lock);
        if (_busy.load()) {
            log() << logs::Warn << "(loadwizard): a route is being loaded, the new choice is ignored" << std::endl;
            return false;
        }
        _item = item;
        _record = record;
        _busy.store(true);
    }
    _finished.reset();
    _canceled.reset();
    join(kPreviousThreadJoin);
    _succeeded.store(false);
    _started.store(true);
    start();
    return true;
}

bool StorLoader::_load(const storage::RouteListItem& item, bool record) {
    if (virtrt::virtrtmaster() && virtrt::isBackwordTrainInfoActual() &&
        virtrt::backwordTrainCtrlMode() == kAutomaticControl) {
        message("Запрещено!"_cp, "След.поезд вирт.сцепки в автоведении"_cp, kRefusalLife, 1, 0, 0);
        return false;
    }
    if (controller::isAuto()) controller::switchOff(false);
    rt::waitRouteManagerIdle();
    // If loadRoute throws, the second setRoute is not reached, so the blank item was the last one
    // handed over. A restore passes record as false and skips both calls.
    if (record) antizavison::setRoute(storage::RouteListItem{});
    storage::loadRoute(item, record);
    if (record) antizavison::setRoute(item);
    return true;
}

void StorLoader::code() {
    storage::RouteListItem item;
    bool record = false;
    {
        // Only the copy is locked: holding the lock through the load would make a second request
        // block instead of being turned down at once.
        os::Lock lock(_lock);
        item = _item;
        record = _record;
    }
    log() << "(loadwizard): (LoadStorProc): loading storage..." << std::endl;
    try {
        if (_load(item, record)) {
            log() << "(loadwizard): (LoadStorProc): loading storage OK" << std::endl;
            // Set before the finished event, because restore reads this flag once the event wakes
            // it and would otherwise take a good load for a failure.
            _succeeded.store(true);
        }
        _finished.set();
        _busy.store(false);
    } catch (const storage::ECancelConstruction&) {
        log() << "(loadwizard): (LoadStorProc): loading storage CANCELED" << std::endl;
        _canceled.set();
        _busy.store(false);
    } catch (...) {
        // Must come first: where ending a thread unwinds it as an exception, catch (...) traps
        // that too, and it has to travel on.
        platform::rethrowIfCancelled();
        _busy.store(false);
        std::string text;
        try {
            // Rethrown to sort it by type. A type not named here, or an empty message, leaves text
            // empty and is reported as an unknown error.
            throw;
        } catch (const char* t) {
            text = t;
        } catch (const std::string& t) {
            text = t;
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
        }
        if (text.empty()) {
            log() << logs::Fatal << "(loadwizard): (LoadStorProc): loading storage FAIL" << std::endl;
            _finished.set();
            message("Ошибка базы"_cp, "Неизвестная ошибка"_cp, kErrorLife, 1, 0, 0);
        } else {
            log() << logs::Fatal << "(loadwizard): (LoadStorProc): loading storage FAIL: " << text << std::endl;
            _finished.set();
            message("Ошибка базы"_cp, text, kErrorLife, 1, 0, 0);
        }
    }
}

}  // namespace ui
