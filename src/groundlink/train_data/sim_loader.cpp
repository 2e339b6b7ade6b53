/*
 * Takes the train data that the ground receiver left in the store into the train in force, or
 * notes that the driver must confirm it. Events choose the path: automatic loading, noting the
 * data for later, or the slave's own variant. Each path first calls the store's update() and goes
 * on only if it reports waiting data, then compares the pending composition with the train, since
 * loading is allowed just for a match. This work runs under `_lock`; popups and the rebuilding of
 * limits and curves follow after its release.
 */
#include "groundlink/train_data/sim_loader.h"

#include <string>
#include <string_view>

#include "controller/functions.h"
#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "facades/ui.h"
#include "groundlink/modem/receivers.h"
#include "groundlink/modem/sim_event_server.h"
#include "groundlink/train_data/sim_data.h"
#include "groundlink/train_data/train_sim.h"
#include "integrator/train/train.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/loading/schedule_acceptance.h"

namespace groundlink {

namespace {

/// The further arguments of the loader's popups: life in paints, caption marked, also to the display unit.
constexpr int kPopupLife = 7;
/// The master's and the single locomotive's take-over notice is shorter.
constexpr int kAutoLoadPopupLife = 3;
/// The parameter source that `CTrain::logParamSource` records for a per-coach loading taken from "Train.dat".
constexpr int kSourcePerCoachLoading = 7;

// Logged when the store's update() finds no data waiting to be taken.
constexpr std::string_view kNothingPending = " state TrainSim.dat != SC_WAIT_LOAD ";

logs::CLogStream& simLog() {
    return logs::get(logs::Sim);
}

void popup(std::string_view caption, std::string_view text, int life = kPopupLife) {
    ui::message(caption, text, life, 1, 1, 0);
}

std::string timeOfDay() {
    return util::signedTimeToString(os::dayTime(), 0, false, true, true);
}

TrainSim& store() {
    return TrainSim::instance();
}

/// The train in force, and the own train.
CTrain& trainInForce() {
    return integrator::train::main();
}
CTrain& ownTrain() {
    return integrator::train::single();
}

// The composition must agree in coach count, length, weight and axes before a per-coach loading
// may be put into the train.
bool matchesPendingCoaches(const CTrain& train) {
    return store().isEqualPendingCoaches(train.getCoachCount(), train.consistLength(), train.consistWeight(),
                                         train.getAxes());
}
// The same comparison against the general parameters, which can arrive without a list of coaches.
bool matchesPendingInfo(const CTrain& train) {
    return store().isEqualPendingInfo(train.getCoachCount(), train.consistLength(), train.consistWeight(),
                                      train.getAxes());
}

/// What follows every change of the train record: the speed limits and the braking curves are rebuilt for it.
void followTrainChange() {
    storage::vlims::mergeVLims(false);
    storage::recalcIntegratorCurves(true, 0.0, 0.0);
}

}  // namespace

CSimLoader* CSimLoader::instance() {
    // The object is created at the first call and then lives until the program ends, so the
    // pointer given to the event server stays valid.
    static CSimLoader loader;
    return &loader;
}

void CSimLoader::subscribe(bool on) {
    if (on)
        CSimEventServer::instance()->addListener(this);
    else
        CSimEventServer::instance()->removeListener(this);
}

void CSimLoader::onSimEvent(int event) {
    // Each handled event opens a line of the "sim" log that the step's later messages continue.
    const auto announce = [](std::string_view logText, std::string_view dataLogText) {
        simLog() << logs::Warn << logText;
        LogSimWriter::write(dataLogText);
    };
    switch (event) {
        case evTrainCoachesChange:
            announce(" *event CoachesChange* ", "evTrainCoachesChange");
            // With automatic loading off the condition is false, but the check has then already
            // noted the received coaches for later.
            if (checkConditionsLoadTrain()) tryLoadCoaches();
            break;
        case evScheduleAutoUpdate:
            onScheduleAutoUpdate();
            break;
        case evAutoLoadTrainEnable:
            announce(" *evAutoLoadTrainEnable* ", "evAutoLoadTrainEnable");
            // Loading needs both a stored composition and permission for automatic loading.
            // Otherwise the waiting data is just looked at again and its state set.
            if (controller::isTrainSimStored() && controller::isTrainAutoLoad())
                tryLoadCoachesOrGeneralParam();
            else
                checkRestoreTrainSim(false);
            break;
        case evLoadSimCoaches:
            announce(" *evLoadSimCoaches* ", "evLoadSimCoaches");
            // This request skips the checks of the menu and of automatic loading, but loadCoaches
            // still demands a matching composition.
            loadCoaches();
            break;
        case evCheckRestoreTrainSim:
            announce(" *evCheckRestoreTrainSim* ", "evCheckRestoreTrainSim");
            checkRestoreTrainSim(true);
            break;
        case evEnterMenuConfirmParamTrain:
            announce(" *evEnterMenuConfirmParamTrain* ", "Enter menu confirm");
            // While the driver is in this menu, checkConditionsLoadTrain refuses, so newly
            // received coaches do not change the train under the driver's hands.
            _inConfirmMenu = true;
            break;
        case evExitMenuConfirmParamTrain:
            announce(" *evExitMenuConfirmParamTrain* ", "Exit menu confirm");
            _inConfirmMenu = false;
            if (controller::isTrainSimStored()) tryLoadCoachesOrGeneralParam();
            break;
        case evCheckNewParamTrainAndTrainSim:
            announce(" *evCheckNewParamTrainAndTrainSim* ", "Exit menu edit train");
            if (controller::isTrainSimStored()) tryLoadCoachesOrGeneralParam();
            break;
        default:
            break;
    }
}

void CSimLoader::onScheduleAutoUpdate() {
    if (!controller::isScheduleAutoLoad()) return;
    // Any result other than zero ends the update here, without a notice to the driver.
    if (storage::tryToLoadSchedule(std::string("Выкл.Автов./Маневр."_cp), true) != 0) return;
    // When the schedule is switched on automatically but checkNext() fails, the schedule is
    // switched off and the setting is written at once.
    if (controller::isScheduleAutoEnable() && !controller::checkNext()) {
        controller::setScheduleEnabled(false);
        controller::writeSettings();
    }
    simLog() << logs::Trace << " Schedule update " << std::endl;
    const SimData* receiver = SimData::instance();
    // Without a receiver the notice still appears, with a blank in place of the train number.
    const std::string number = receiver != nullptr ? receiver->getTrainNumberText() : std::string(" ");
    popup(std::string("Поезд N "_cp) + number, "Выполн расп обновлено"_cp);
}

// True means that loading may start now. With automatic loading off it returns false, but on the
// way notes a waiting composition and tells the driver about it. In the confirmation menu, or
// before the storage is constructed, it does neither.
bool CSimLoader::checkConditionsLoadTrain() {
    simLog() << logs::Warn << " checkConditionsLoadTrain... ";
    bool result = false;
    // The notice is remembered here and shown after the block, so no popup is opened while the
    // lock is held.
    bool announceReceived = false;
    {
        os::Lock guard(_lock);
        if (storage::isConstructed() && !_inConfirmMenu) {
            if (controller::isTrainAutoLoad())
                result = true;
            else if (store().update())
                announceReceived = noteCoachesReceived();
            else
                LogSimWriter::write(" state != SC_WAIT_LOAD \n ");
        }
    }
    if (announceReceived) popup("Получ.загруз.состава"_cp, "Обновлен.составаВыкл"_cp);
    return result;
}

// Expects `_lock` to be held and the store just updated. A matching composition waits for loading,
// another one for the driver's confirmation. The stored flag set here is what later lets the menu
// events try the load.
bool CSimLoader::noteCoachesReceived() {
    if (!store().isCoachesUpdatePending()) return false;
    controller::setTrainDataState(matchesPendingCoaches(trainInForce()) ? TrainSim::SC_WAIT_LOAD
                                                                        : TrainSim::SC_WAIT_CONFIRM);
    LogSimWriter::write("Получена повагонная загрузка, Обновлен.состава Выкл"_cp);
    controller::setTrainSimStored(true);
    return true;
}

// Counterpart for the general parameters: a match needs no further action and becomes SC_EQUAL.
// The stored flag is not set, as there are no coaches to load.
bool CSimLoader::noteInfoReceived() {
    if (!store().isInfoUpdatePending()) return false;
    controller::setTrainDataState(matchesPendingInfo(trainInForce()) ? TrainSim::SC_EQUAL : TrainSim::SC_WAIT_CONFIRM);
    LogSimWriter::write("Получены осн.параметры состава, Обновлен.состава Выкл"_cp);
    return true;
}

// Three cases: a locomotive that is not a slave loads normally, a slave uses its own comparison,
// and a slave whose master is in automatic drive does nothing.
void CSimLoader::tryLoadCoaches() {
    simLog() << logs::All << " try load Coaches..." << std::endl;
    if (!rt::isSlave())
        loadCoaches();
    else if (!rt::isMasterAutoDrive())
        loadForSlave();
}

void CSimLoader::loadCoaches() {
    LogSimWriter::write(timeOfDay() + std::string(" Попытка обновл. вагонов состава... "_cp));
    simLog() << logs::Warn << " Try Load Coaches...";
    bool loaded = false;
    {
        os::Lock guard(_lock);
        if (!store().update()) {
            simLog() << logs::Warn << kNothingPending << std::endl;
        } else if (store().isCoachesUpdatePending()) {
            // A mismatch leaves the train untouched and asks for confirmation. A match can still
            // fail inside loadIntoTrain, and then no notice follows.
            if (matchesPendingCoaches(trainInForce()))
                loaded = loadIntoTrain();
            else
                controller::setTrainDataState(TrainSim::SC_WAIT_CONFIRM);
        }
    }
    // The notice also rebuilds the limits and curves, so it waits until the lock has been
    // released.
    if (loaded) messageAboutAutoLoad();
    simLog() << logs::Warn << "...end Try Load Coaches." << std::endl;
}

void CSimLoader::checkRestoreTrainSim(bool restore) {
    const std::string text = timeOfDay() + " Check RestoreTrainSim: ";
    os::Lock guard(_lock);
    if (!store().update()) {
        simLog() << logs::Warn << kNothingPending << std::endl;
    } else {
        // This state is provisional: the next line replaces it if coaches or general parameters
        // are pending, and it stays if neither is.
        controller::setTrainDataState(restore ? TrainSim::SC_RESTORED : TrainSim::SC_WAIT_CONFIRM);
        // Coaches take precedence; the general parameters are looked at just when no coaches are
        // pending.
        if (!noteCoachesReceived()) noteInfoReceived();
    }
    simLog() << logs::Warn << text << " ...end check" << std::endl;
    LogSimWriter::write(text);
}

// Coaches are loaded at most once without the driver: a second event that finds SC_WAIT_LOAD keeps
// that state. General parameters are never loaded here; a difference merely asks for confirmation.
void CSimLoader::tryLoadCoachesOrGeneralParam() {
    const std::string text = timeOfDay() + " Try Load Coaches or GeneralParam TrainSim: ";
    bool loaded = false;
    {
        os::Lock guard(_lock);
        const CTrain& train = trainInForce();
        if (!store().update()) {
            simLog() << logs::Warn << kNothingPending << std::endl;
        } else if (store().isCoachesUpdatePending()) {
            if (!matchesPendingCoaches(train)) {
                controller::setTrainDataState(TrainSim::SC_WAIT_CONFIRM);
            } else {
                // A composition already noted as matching, or restored after a restart, waits for the driver.
                const int state = controller::getTrainDataState();
                if (state != TrainSim::SC_RESTORED && state != TrainSim::SC_WAIT_LOAD && controller::isTrainAutoLoad())
                    loaded = loadIntoTrain();
                else
                    controller::setTrainDataState(TrainSim::SC_WAIT_LOAD);
            }
        } else if (store().isInfoUpdatePending() && !matchesPendingInfo(train)) {
            controller::setTrainDataState(TrainSim::SC_WAIT_CONFIRM);
        }
    }
    if (loaded) messageAboutAutoLoad();
    simLog() << logs::Warn << text << " ...end Coaches Or General Param load" << std::endl;
    LogSimWriter::write(text);
}

// Must be called with `_lock` held and after a comparison with the train in force. False means
// that the caller must not report a load.
bool CSimLoader::loadIntoTrain() {
    if (!store().isCoachesUpdatePending()) return false;
    CTrain& inForce = trainInForce();
    if (rt::isMaster()) {
        simLog() << logs::Warn << " Load train::single()...";
        CTrain& own = ownTrain();
        // A master has a second record, its own train, which must also fit the received data;
        // otherwise neither record is touched.
        if (!store().isEqualMaster(own.getCoachCount(), own.consistWeight())) {
            controller::setTrainDataState(TrainSim::SC_WAIT_CONFIRM);
            return false;
        }
        // The coupled train takes every received coach, the own part as many of the first as it has.
        if (!inForce.loadSimCoaches(false)) return false;
        inForce.save();
        // If the own train refuses, its record is not saved, yet the load still counts, since the
        // train in force has already been changed and saved.
        if (own.loadSimCoaches(true)) own.save();
        return true;
    }
    simLog() << logs::Warn << " Load train::main()...";
    // A record that the train refuses (a coach type outside its table) changes nothing and is not reported as taken.
    if (!inForce.loadSimCoaches(false)) return false;
    inForce.save();
    return true;
}

// Completes a successful load: tells the driver, records the source and the new state, then
// rebuilds what depends on the train.
void CSimLoader::messageAboutAutoLoad() {
    popup("Внимание!"_cp, "Обновл.ПоВагон.Загрузка"_cp, kAutoLoadPopupLife);
    controller::setTrainDataState(TrainSim::SC_AUTO_UPDATED);
    trainInForce().logParamSource(kSourcePerCoachLoading);
    // The record was written with SC_WAIT_LOAD; the new status marks it as taken, so it is not
    // offered for loading again.
    store().saveStatus(TrainSim::SC_AUTO_UPDATED);
    // Clearing the flag keeps the menu events from trying the same load once more.
    controller::setTrainSimStored(false);
    LogSimWriter::write("   *** Обновлена по вагон.загрузка ***   "_cp);
    simLog() << logs::Warn << " message AboutAutoLoad ..." << std::endl;
    followTrainChange();
}

// A slave has no confirmation step: the data either fits and is taken at once, or is cancelled. It
// compares the whole train's length, the coach count and the weight in tonnes instead of using the
// pending-composition check.
void CSimLoader::loadForSlave() {
    std::string text = timeOfDay() + " Try Load TrainSim  for SLAVE...";
    simLog() << logs::Warn << " Try Load TrainSim  for SLAVE..." << std::endl;
    bool taken = false;
    {
        os::Lock guard(_lock);
        if (store().update()) {
            text += " data exist, ";
            CTrain& train = trainInForce();
            if (store().isCoachesUpdatePending()) {
                const auto wholeLength = train.wholeTrainUsl();
                const auto coaches = static_cast<std::uint8_t>(train.getCoachCount());
                // The division brings the train's weight to the unit of the received data:
                // 4,800,000 becomes 4800.
                const auto tonnes = util::toInt<std::uint16_t>(train.consistWeight() / 1000.0);
                // The order matters, because the second call changes the train and must run only
                // after the comparison has succeeded.
                if (store().isEqualSlave(wholeLength, coaches, tonnes) && train.LoadingInSlaveTrainOnlyParamCoaches()) {
                    controller::setTrainDataState(TrainSim::SC_AUTO_UPDATED);
                    store().saveStatus(TrainSim::SC_AUTO_UPDATED);
                    text += " AUTO Update train! ";
                    taken = true;
                } else {
                    // The cancelled status replaces the waiting one, so data that does not fit
                    // this train is not tried again at the next event.
                    store().saveStatus(TrainSim::SC_CANCELLED);
                }
            } else {
                text += " Coaches is not ";
            }
        } else {
            text += " data is NOT exist, ";
        }
    }
    // As in the other paths, the popup and the rebuilding wait for the lock to be released. The
    // popup stays for the longer default life here.
    if (taken) {
        popup("Внимание!"_cp, "Обновл.ПоВагон.Загрузка"_cp);
        followTrainChange();
    }
    text += "\n";
    LogSimWriter::write(text);
    simLog() << logs::Warn << text << std::endl;
}

namespace receivers {
void subscribeLoader() {
    CSimLoader::instance()->subscribe(true);
}
}  // namespace receivers

}  // namespace groundlink
