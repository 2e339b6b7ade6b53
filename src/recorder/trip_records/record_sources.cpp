/*
 * Reads the running system for the trip records. Most functions gather the values of one record
 * kind from the facades and singletons and return them as a plain structure, which the builders
 * then pack; helpers hold the rules that several records share, such as whose speed limit a slave
 * records. Some reads consume their source: the CAN events and the coordinate-set flag are cleared
 * as they are read, so a result that is dropped is lost to the next record. Sources that can be
 * absent give defaults, an empty list or an empty optional. Only motion takes a lock itself.
 */
#include "recorder/trip_records/record_sources.h"

#include "brake/director/braker_director.h"
#include "brake/electro/electro_brake_recuper.h"
#include "brake/pneumo/pneumo_brake_controller.h"
#include "canopen/node/icanopen.h"
#include "condevs/connection/connection.h"
#include "condevs/params/named_params.h"
#include "controller/functions.h"
#include "controller/pretrip/brd.h"
#include "controller/settings/brake_settings.h"
#include "drivers/bhv/bhv_device.h"
#include "drivers/bhv/bhv_kkm_braking.h"
#include "drivers/klub/klub_in.h"
#include "drivers/layer/driver_facade.h"
#include "drivers/layer/section_state.h"
#include "facades/brake.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/groundlink.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "facades/virtrt.h"
#include "groundlink/modem/lork_io_device.h"
#include "groundlink/train_data/sim_data.h"
#include "integrator/regime/erg_results.h"
#include "integrator/train/train.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/sync/lock.h"
#include "kernel/time/calendar.h"
#include "kernel/time/clock.h"
#include "kernel/version.h"
#include "links/sync/route_sync.h"
#include "links/sync/units/velocity_sync.h"
#include "links/vebr/vebr_link.h"
#include "rt/communicators/communicator.h"
#include "rt/connection/connection.h"
#include "rt/route_transfer/route_manager.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/export/railway_objects.h"
#include "storage/limits/vlims.h"
#include "storage/loading/timetable.h"
#include "storage/queries/route_queries.h"
#include "virtrt/coupling/coupling.h"

namespace recorder::sources {

namespace {

constexpr int kStabiliseKind = tractor::stabilisate;
/// The entry of the traction regulator's parameters that kind 2 carries (its largest set-point).
constexpr int kRecordedRegulatorParameter = 16;
constexpr int kSecondSection = 2;

// Without a node all flags stay false, so a record cannot tell a missing driver from a quiet one.
CanEvents canEvents(canopen::ICanopen* node) {
    CanEvents events;
    if (node == nullptr) return events;
    auto& flags = node->getAdapterErrors();
    // Each event is cleared by the read, so it shows in one record and the next shows only what
    // happened since.
    for (std::size_t i = 0; i < events.events.size(); ++i) events.events[i] = flags.getAndClear(i) != 0;
    // The standing flag is only tested here, so it can show in record after record while it lasts.
    events.standing0 = (flags.status() & 1u) != 0;
    return events;
}

/// The cab-signal code: on a distributed-traction slave outside shunting whose own light is none or white, the
/// master's light while connected and no code while not.
int recordedSignalCode(bool slave) {
    int light = static_cast<int>(sensors::alsn::light());
    // Lights 0 and 1 are none and white. A slave showing 1 under a master showing 3 records
    // signalCode(3), which is 1; a slave with light 2 of its own records 4 whatever the master
    // shows.
    if (slave && !controller::isShuntingMode() && (light == 0 || light == 1)) {
        if (!rt::isConnected()) return 0;
        light = rt::masterAlsnLight();
    }
    return signalCode(light);
}

// A slave takes the master's limit and ignores x. Elsewhere a place without a limit gives 0, so 0
// in the record does not mean that the train must stand.
double speedLimitAt(double x, bool slave) {
    if (slave) return rt::masterVLim();
    const storage::vlims::elem limit = storage::vlims::findElem(x);
    return limit.found ? limit.vel : 0.0;
}

// A slave has its own target only while its traction command holds a speed. Otherwise it gets the
// master's limit, the same source that speedLimitAt uses for it.
double targetSpeed(bool slave) {
    if (!slave) return controller::getTargetVelocity();
    const tractor::CComand command = tractor::getCurrentCommand();
    return command.kind == kStabiliseKind ? command.speed : rt::masterVLim();
}

/// A channel's link is up; always false while neither distributed traction nor virtual coupling runs.
bool isRtLinkUp(int channel) {
    if (rt::isOff() && !virtrt::virtrtmode()) return false;
    // Status 0 counts as up, every other value as down.
    return rt::channelLinkStatus(channel) == 0;
}

/// The driving regime in force: the speed strategy's mode (coasting, rolling, limit, overspeed; 0 none), which is
/// 0 without the main controller.
int drivingRegime() {
    return controller::getSpeedTargetMode();
}

LocoIdentity identityOf(const LocoIdent& id) {
    return {id.seriesCode, static_cast<std::uint32_t>(id.locoType), static_cast<std::uint32_t>(id.locoNumber),
            static_cast<std::uint32_t>(id.sectionNumber)};
}

// N is the number of slots of the record that asks: three for distributed traction, two for
// coupling. The loop works on a copy of the connection's list. A shorter list leaves zeroed slots
// at the end, and a longer one is cut: with N = 2, the third locomotive is not recorded.
template <std::size_t N>
std::array<LocoIdentity, N> listedLocos() {
    std::array<LocoIdentity, N> locos{};
    const std::vector<rt::SRTLocoInfo> list = rt::CRTConnection::instance().copyLocos();
    for (std::size_t i = 0; i < N && i < list.size(); ++i) locos[i] = identityOf(list[i].id);
    return locos;
}

// All numbers are 0 without a communicator.
CommandNumbers commandNumbers() {
    CommandNumbers numbers;
    rt::CRTCommunicator* communicator = rt::communicator();
    if (communicator == nullptr) return numbers;
    std::vector<int> current, acknowledged, received;
    communicator->getCommandCounters(current, acknowledged, received);
    // The communicator decides the length of its lists, so each copy is bounded by both sizes. One
    // command channel fills entry 0 and leaves entry 1 at 0; a third would be dropped.
    std::copy_n(current.begin(), std::min(current.size(), numbers.current.size()), numbers.current.begin());
    std::copy_n(acknowledged.begin(), std::min(acknowledged.size(), numbers.acknowledged.size()),
                numbers.acknowledged.begin());
    std::copy_n(received.begin(), std::min(received.size(), numbers.received.size()), numbers.received.begin());
    return numbers;
}

// Signal and noise are passed on as the link gives them; levelCode does the scaling for the
// record, for example 48 to 10.
ChannelDiagnostics diagnosticsOf(CRTLink& link) {
    ChannelDiagnostics d;
    d.sentMessages = link.sentDataCount();
    d.receivedMessages = link.receivedDataCount();
    link.lastCounters(d.pairFirst, d.pairSecond);
    d.eventFlag = link.takeEventFlag();
    d.stateFlag1 = link.isSendingBlock();
    d.stateFlag2 = link.isReceivingBlock();
    d.signal = link.signalStrength();
    d.noise = link.noiseLevel();
    return d;
}

// The communicator counts its channels from 1 and the array from 0. Without a communicator both
// entries stay zeroed.
std::array<ChannelDiagnostics, 2> channelDiagnostics() {
    std::array<ChannelDiagnostics, 2> channels{};
    if (rt::CRTCommunicator* communicator = rt::communicator()) {
        channels[0] = diagnosticsOf(communicator->channelLink(1));
        channels[1] = diagnosticsOf(communicator->channelLink(2));
    }
    return channels;
}

}  // namespace

// distributedTraction and couplingState take this value as an argument instead of reading it
// again, so the state they record and their choice to list the locomotives rest on the same
// reading.
int syncroState() {
    return rt::CRTConnection::instance().syncroState();
}

// Gathers both the partner's and the link's side of the state. The logged commands, the queue
// flags and the sent and received counts are not read here; they keep their defaults until the
// caller sets them.
DistributedTractionValues distributedTraction(int syncro) {
    DistributedTractionValues v;
    v.master = rt::isMaster();
    // The flag describes the other side: the slave seen from the master, the master seen from a
    // slave.
    v.partnerAuto = v.master ? rt::isRemoteAutoDrive() : rt::isMasterAutoDrive();
    v.syncro = syncro;
    // In the other states the slots stay zeroed, as the record then has the command block in their
    // place.
    if (isLocoBlock(syncro)) v.locos = listedLocos<3>();
    v.numbers = commandNumbers();
    v.partnerPneumo = rt::remotePneumo();
    v.partnerScheme = rt::remoteSchemeCurrentState();
    v.partnerForce = v.master ? rt::remoteTraction() : rt::remoteTractForce();
    // The route comparison and loading: on the master as the slave reported it, on a slave its own manager's.
    if (v.master) {
        // Needed only because the call returns two values; the progress is not recorded. The same
        // goes for the detail in the other branch.
        std::uint32_t progress = 0;
        links::CRTRouteLoadInfo::instance().state(v.routeState, progress);
    } else {
        std::int32_t state = 0, detail = 0;
        rt::CRtRouteMgr::instance().getState(state, detail);
        v.routeState = static_cast<std::uint32_t>(state);
    }
    // Both branches describe the slave side: the master takes the cause reported to it, a slave
    // its own recent one. Any nonzero cause sets the flag.
    v.switchOffCause = (v.master ? rt::remoteSulCause() : controller::getRecentSulCause()) != 0;
    // Every status other than Equal is recorded as not equal.
    v.routeEqual = rt::isRouteCorrect() == rt::RtRouteStatus::Equal;
    v.correctionDeviation = links::velocitySync().correctionDeviation();
    v.channels = channelDiagnostics();
    return v;
}

// Like distributedTraction, this leaves the logged commands, queue flags and counts at their
// defaults.
CouplingStateValues couplingState(int syncro) {
    CouplingStateValues v;
    v.follows = virtrt::virtrtslave();
    v.syncro = syncro;
    if (isLocoBlock(syncro)) v.locos = listedLocos<2>();
    v.numbers = commandNumbers();
    // The follower records the train ahead, the other side the train behind. Both branches fill
    // the same nine fields, so a field added to one is needed in the other too.
    if (v.follows) {
        v.partnerX = virtrt::forwardTrainX();
        v.partnerV = virtrt::forwardTrainV();
        v.partnerLength = virtrt::forwardTrainLen();
        v.partnerKkm = static_cast<int>(virtrt::forwardTrainKkmPos());
        v.partnerMode = virtrt::forwardTrainCtrlMode();
        v.partnerForce = virtrt::forwardTrainF();
        v.partnerLight = static_cast<int>(virtrt::forwardTrainAlsnLight());
        v.routeEqual = virtrt::isForwardTrainRouteCorrect() == rt::RtRouteStatus::Equal;
        v.partnerBrakeStep = virtrt::forwardTrainBrakeStep();
    } else {
        v.partnerX = virtrt::backwordTrainX();
        v.partnerV = virtrt::backwordTrainV();
        v.partnerLength = virtrt::backwordTrainLen();
        v.partnerKkm = static_cast<int>(virtrt::backwordTrainKkmPos());
        v.partnerMode = virtrt::backwordTrainCtrlMode();
        v.partnerForce = virtrt::backwordTrainF();
        v.partnerLight = static_cast<int>(virtrt::backwordTrainAlsnLight());
        v.routeEqual = virtrt::isBackwordTrainRouteCorrect() == rt::RtRouteStatus::Equal;
        v.partnerBrakeStep = virtrt::backwordTrainBrakeStep();
    }
    v.channels = channelDiagnostics();
    return v;
}

// The partner, the protocol version and the adaptive flag are read without a communicator. The
// rest then keeps its defaults, among them a standing-wave ratio of 0, which swrCode turns into 63
// for not measured.
RadioLinkValues radioLink() {
    RadioLinkValues v;
    const rt::CRTConnection& connection = rt::CRTConnection::instance();
    v.partnerSeries = rt::CRTConnection::instance().getRemoteLoco().seriesCode;
    v.protocolVersion = connection.protocolVersion();
    v.adaptive = CVebrLink::instance().isAdaptive();
    if (rt::CRTCommunicator* communicator = rt::communicator()) {
        CRTLink& one = communicator->channelLink(1);
        CRTLink& two = communicator->channelLink(2);
        // Fetched once, so that the word and the byte come from the same address.
        const CRTLink::NetAddressRecord address = one.getNetAddress();
        v.addressWord = address.net.address;
        v.addressByte = address.net.kind;
        v.swr = one.vswr();
        v.channel1ModemOn = one.status() != CRTLink::kNoModem;
        // Compares the addresses of the two link objects, not their contents: the second channel
        // has no link when the communicator hands out the object that stands under identifier 0.
        v.channel2HasLink = &two != &links::linkById(0);
        v.channel2ModemOn = two.status() != CRTLink::kNoModem;
        v.testResult = one.testResult();
    }
    return v;
}

storage::LoadedRouteId routeId() {
    return storage::getRouteId();
}

// The route is held in a local reference, so the test and the name concern the same route. An
// empty reference gives an empty name, which matches the route number 0 of that case.
std::string routeName() {
    const storage::RouteRef route = storage::getCurrentWd();
    return route ? route->getRouteName() : std::string();
}

// Collects the values in the units of their sources; buildIdentity does the conversions.
IdentityValues identity() {
    IdentityValues v;
    int year = 0, month = 0, day = 0;
    // The three parts of the date come from one day number, so they cannot straddle midnight among
    // themselves.
    os::dayNumberToDate(datetime::todayJulianDay(), year, month, day);
    v.year = year;
    v.month = month;
    v.day = day;
    v.route = routeId();
    v.databaseNumber = storage::dbDescription().numbers[0];
    v.trainNumber = kernel::getTrainNumber();
    v.tableNumber = kernel::getTableNumber();
    v.combinedBraking = controller::isEnabledCombo();
    v.seriesCode = CLocomotiv::getSeriesCode();
    const CTrain& train = integrator::train::main();
    v.consistWeight = train.consistWeight();
    v.trainType = train.trainType();
    v.coaches = train.getCoachCount();
    v.conditionalCoaches = train.getUslVagonCount();
    const auto bandages = integrator::train::single().getLoco().bandages();
    // Section 2 takes the second diameter and any other section number the first, so the list must
    // have an entry for the section in use.
    v.wheelDiameter = bandages[driver::SectionState::instance().getSection() == kSecondSection ? 1 : 0];
    v.currentSetPoint = controller::getIUst();
    v.dayTime = os::dayTime();
    v.x = sensors::dps::x();
    // Distributed traction goes first in this rule, so the coupling flag has an effect only while
    // it is off.
    v.role = roleCode(rt::isOff(), virtrt::virtrtmode(), rt::isMaster());
    v.sections = controller::amountLocoSections();
    return v;
}

// Reads everything the main record needs. Values used more than once, such as the position, the
// slave flag and the traction command, are read into locals or fields first, so that the parts
// derived from them agree.
MotionValues motion(std::atomic<bool>& coordinateSet) {
    CErgResults& regimes = *getErgDataAccessor();
    // Held until the function returns, so all the reads below, the driving regime included, happen
    // under one hold of the lock. Slow calls added here would keep other users of the regime
    // results waiting.
    os::Lock regimeLock(regimes);
    MotionValues v;
    const bool slave = rt::isSlave();
    v.chargingPressure = brake::getPzar();
    v.can = canEvents(driver::getCanNode());
    v.modemCan = canEvents(driver::LorkDriver::instance().driver());
    v.x = sensors::dps::x();
    v.v = sensors::dps::v();
    v.fieldStage = condevs::traction::GetCurOP();
    // Uses the position stored just above, so the limit belongs to the recorded coordinate even if
    // the train moves on meanwhile.
    v.speedLimit = speedLimitAt(v.x, slave);
    v.pers = sensors::pressure::Pers();
    v.plin = sensors::pressure::Plin(consts::OwnSection);
    v.pcyl = sensors::pressure::Pcyl(consts::OwnSection);
    v.dayTime = os::dayTime();
    v.signalCode = recordedSignalCode(slave);
    v.shunting = controller::isShuntingMode();
    v.yellowFlash = controller::isYellowFlashMode();
    v.tractionControl = condevs::traction::GetUBau();
    v.pretripTestNeeded = controller::needPretripTest();
    v.targetSpeed = targetSpeed(slave);
    // Reading and clearing are one atomic step. With a separate load and store, a flag set by
    // another thread in between would be wiped without being recorded.
    v.coordinateSet = coordinateSet.exchange(false);
    v.controlDevicesSilent = !condevs::isconnected();
    v.scheduleEnabled = controller::isScheduleEnabled();
    v.autoDriving = controller::isAuto();
    // One copy serves both the command code here and the commanded speed below, so the two
    // describe the same command.
    const tractor::CComand command = tractor::getCurrentCommand();
    v.tractionCommandCode = tractionCommandCode(command.kind);
    std::uint8_t status[3];
    // Only element 1 of the status record matters here; the local array just gives the call
    // somewhere to write.
    v.tractionDeviceStatus = condevs::traction::getStatusRecord(status)[1] != 0;
    // Both marks and the device state are taken from one snapshot, so they belong together.
    const condevs::IPneumoBrk::State device = condevs::pneumoBdu::stateEX();
    v.brakeMarkBang = device.flag1 != 0;
    v.brakeMarkHash = device.flag2 != 0;
    v.brakeDeviceState = static_cast<int>(device.state);
    v.rtChannel1 = isRtLinkUp(1);
    v.rtChannel2 = isRtLinkUp(2);
    v.brakeUnitKeyFault = !driver::equipMon::isBduOk();
    brake::BrakerDirector& director = brake::theBrakerDirector();
    v.regime = drivingRegime();
    const brake::command task = director.getCommand();
    // Regime 0 with a command of kind 2 gives speed 0 and target 0; the director's task is used
    // only when the regime is not 0.
    const BrakeDirection direction = brakeDirection(command.kind, command.speed, v.regime, task.v, task.x);
    v.commandedSpeed = direction.speed;
    v.brakeTarget = direction.target;
    v.epk = sensors::misc::isEPK();
    v.directorState = director.getState();
    v.brakingDisabled = !controller::isEnabledBraking();
    v.tractionInactive = !condevs::traction::isActive();
    brake::PneumoBrakeController& pneumatic = brake::thePneumoBrakeController();
    v.brakeCommandSource = pneumatic.getSource();
    v.brakeCommandPending = pneumatic.hasNewCommand();
    // Pressure and kind come from the same copy of the command.
    const condevs::PneumoCmd brakeCommand = pneumatic.getCommand();
    v.brakeCommandPressure = brakeCommand.value;
    v.brakeCommandKind = static_cast<int>(brakeCommand.kind);
    // The same number that version returns as its fourth entry; the motion record has seven bits
    // for it, 0 to 127.
    v.versionLast = kernel::theVersion.revision;
    v.emulatorActive = TrainEmu::isActive();
    const int tractionState = condevs::traction::getBrdState();
    // The two states share one bit, so the record does not tell them apart.
    v.tractionState2or4 = tractionState == 2 || tractionState == 4;
    controller::BRD::Verdicts verdicts;
    controller::theBRD().getResult(&verdicts);
    // Only the pneumatic verdict is kept; buildMotion spreads it over two flags.
    v.pretripBrakeVerdict = verdicts.pneumo;
    v.regulatorParameter16 = condevs::tractionRegParams().get(kRecordedRegulatorParameter);
    return v;
}

// The fields are copied even when no station was found, so valid has to be tested before any of
// them is used.
StationValues stationBehind() {
    const storage::stations::elem s = storage::stations::findNearestBackword(sensors::dps::x());
    StationValues v;
    v.valid = s.found;
    v.number = s.rowId;
    v.esr = s.ECP;
    v.arrival = s.timeArrival;
    v.departure = s.timeDeparture;
    v.stop = s.timeReal;
    v.x = s.x;
    v.name = s.name;
    return v;
}

double firstDeparture() {
    return storage::getDepartureFromFirstStation();
}

// One reading of the position serves the station, the kilometre and picket, the limit and the
// gradient, so they all describe the same point of the track.
PositionValues position() {
    PositionValues v;
    v.x = sensors::dps::x();
    const storage::stations::elem station = storage::stations::findNearestBackword(v.x);
    // With no station behind the train, the default number of PositionValues remains; the
    // kilometre and picket below follow the same rule.
    if (station.found) v.stationNumber = station.rowId;
    const storage::KmPiket kp = storage::FindKmPiketByCoord(v.x);
    if (kp.valid) {
        v.km = kp.km;
        v.pk = kp.pk;
    }
    const bool slave = rt::isSlave();
    v.v = sensors::dps::v();
    v.speedLimit = speedLimitAt(v.x, slave);
    v.targetSpeed = targetSpeed(slave);
    v.gradient = storage::profile::findElem(v.x).U;
    brake::BrakerDirector& director = brake::theBrakerDirector();
    v.directorState = director.getState();
    v.directorSubState = director.getEState();
    v.recuperationScheme = static_cast<int>(condevs::recup::getSchemeState());
    // State 0 also covers the case that no electric brake is active.
    v.electroBrakeState = brake::activeElectroBrake != nullptr ? brake::activeElectroBrake->stateCode() : 0;
    v.pneumaticEnabled = controller::isEnabledPneumatic();
    v.electroEnabled = controller::isEnabledElectro();
    return v;
}

// An empty result means that the ground link has no driver record, which differs from a record
// with an empty name.
std::optional<DriverValues> driver() {
    const std::optional<groundlink::DriverRecord> record = groundlink::driverRecord();
    if (!record) return std::nullopt;
    return DriverValues{record->name, record->tableNumber};
}

// An empty result means that there is no unit. Otherwise the values are fetched one by one through
// output arguments, so they are not a single snapshot of the unit.
std::optional<KlubValues> klub() {
    driver::KLUBuIn* unit = driver::KLUBuIn::instance();
    if (unit == nullptr) return std::nullopt;
    KlubValues v;
    datetime::CSDateTime date;
    // Day number and milliseconds come from one call and so belong to the same moment.
    unit->getDate(&date);
    v.dayNumber = date.day;
    v.ms = date.milliseconds;
    std::uint8_t nibble = 0;
    unit->getIpdWarningLow(&nibble);
    v.ipdLow = nibble;
    unit->getIpdWarningHigh(&nibble);
    v.ipdHigh = nibble;
    // Message bits: MCO_STATE_A byte 5 bits 4-7, then byte 0 bits 6 and 7; IPD_STATE_A byte 1 bit 7.
    v.mcoFlags = {unit->isPredv(), unit->isEpkOn(), unit->isRbs(), unit->isRb(), unit->isEpkFst(), unit->isEpkSec()};
    v.ipdFlag = unit->isCourse();
    unit->getSpeed(&v.speed);
    unit->getAllowedSpeed(&v.permittedSpeed);
    unit->getTargetSpeed(&v.targetSpeed);
    unit->getTargetDistance(&v.targetDistance);
    std::uint8_t kind = 0;
    unit->getTargetKind(&kind);
    v.mcoCode1 = kind;
    std::int32_t code = 0;
    unit->getAlsnCode(&code);
    v.mcoCode2 = static_cast<std::uint32_t>(code);
    // The flag has to go with the two numbers: without it a reader could not tell a position from
    // a pair left unset.
    v.coordinatesValid = unit->getCoordinates(&v.latitude, &v.longitude);
    return v;
}

int scheduleRequestNumber() {
    return groundlink::lastScheduleRequestNumber();
}

GroundLinkValues groundLink() {
    // The data modem's and the ground data's values come from the ground link; what it does not have stays 0.
    GroundLinkValues v;
    // One copy of the link state supplies both the freshness flag and the state byte.
    const groundlink::ModemLinkState modem = groundlink::modemLinkState();
    v.inputStampFresh = modem.alive;
    v.inputByte = static_cast<std::uint32_t>(modem.state);
    // The record of the modem's input side: where the track ahead is busy.
    if (groundlink::InDevice* in = driver::LorkIODevice::in())
        v.inputRecord = {in->aheadBusyDistance(), in->aheadBusyWord(), in->aheadBusyByte()};
    // The ground data has its own presence test, independent of the modem's input side: either can
    // be missing while the other is recorded.
    if (const groundlink::SimData* data = groundlink::SimData::instance()) {
        std::int32_t locN = 0;
        std::int32_t locSeries = 0;
        data->getLocoNumbers(locN, locSeries);
        v.groundValueA = static_cast<std::uint32_t>(locN);
        v.groundValueB = static_cast<std::uint32_t>(locSeries);
        v.tableNumber = data->getDriverInfo().tableNumber;
        v.trainNumber = static_cast<std::uint32_t>(data->getTrainNumber());
        v.dataTestState = static_cast<std::uint32_t>(data->getDataTestState());
    }
    // Comes from the ground link itself, so it is filled even without ground data.
    v.scheduleRequestNumber = static_cast<std::uint32_t>(scheduleRequestNumber());
    int source = 0;
    // The call returns the schedule number and writes the kind of source into its argument, so it
    // has to come before the next line.
    v.scheduleNumber = data_loader::getScheduleSource(source);
    v.scheduleSourceKind = static_cast<std::uint32_t>(source);
    return v;
}

// The order is major, minor, build, revision, and users of the array depend on it.
std::array<int, 4> version() {
    const kernel::CVersion& v = kernel::theVersion;
    return {v.major, v.minor, v.build, v.revision};
}

std::string softwareIdentifier() {
    return std::string(kernel::theVersion.suffix);
}

bool isTailUnitInUse() {
    return driver::bhv::isBhvBrakingActive();
}

// Without a unit the payload stays as the caller prepared it.
void fillTailUnit(std::span<std::uint8_t> payload) {
    if (const driver::bhv::BhvDevice::Pointer unit = driver::bhv::BhvDevice::instance()) unit->fillRecord(payload);
}

// No size goes with the pointer, so the caller must provide room for all the object records that
// one call can write.
int collectRouteObjects(std::uint8_t* bytes) {
    return storage::collectObjectRecords(bytes);
}

// Builds a separate list in train order, so a series can work through it without going back to the
// train.
std::vector<CoachEntry> coaches() {
    std::vector<CoachEntry> list;
    for (const Coache& c : integrator::train::main().coaches()) list.push_back({c.getType(), c.getWeight()});
    return list;
}

// The same count that identity records.
int coachCount() {
    return integrator::train::main().getCoachCount();
}

// Keeps the order of the source and the limits' own units; without dynamic limits the list is
// empty.
std::vector<LimitEntry> dynamicLimits() {
    std::vector<LimitEntry> list;
    for (const auto& l : storage::vlims::getDynVlims()) list.push_back({l.begin, l.end, l.v});
    return list;
}

// The times are widened to double, which ScheduleStation uses; their unit does not change. Without
// a received schedule the list is empty.
std::vector<ScheduleStation> receivedSchedule() {
    std::vector<ScheduleStation> list;
    for (const groundlink::ScheduleEntry& e : groundlink::getSchedule())
        list.push_back({e.number, static_cast<double>(e.arrival), static_cast<double>(e.departure)});
    return list;
}

std::vector<GroundCoach> receivedCoaches() {
    std::vector<GroundCoach> list;
    // The receiver's own list: the loader's copy of it is reloaded only later, and not at all in some states.
    const groundlink::SimData* receiver = groundlink::SimData::instance();
    // Without a receiver the result is the same empty list as for a receiver that has no coaches.
    if (receiver == nullptr) return list;
    for (const groundlink::TrainSimCoach& c : receiver->getCoaches().coaches)
        list.push_back({c.asoup, c.W, c.L, c.E != 0});
    return list;
}

}  // namespace recorder::sources
