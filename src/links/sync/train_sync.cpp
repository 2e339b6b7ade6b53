/*
 * Computes on the master which part of the train belongs to a slave, and on the slave rebuilds the
 * train model from it. A saved train only marks the parameter as changed; the share is worked out
 * when the command sequence is built, then packed into two commands that the other end unpacks
 * with the mirror function. The receiver re-initialises its train only on a difference, then
 * derives its distance from the master and asks for the coordinate again if that distance moved.
 */
#include "links/sync/train_sync.h"

#include <algorithm>
#include <ostream>

#include "integrator/train/coach.h"
#include "integrator/train/train.h"
#include "kernel/logs/log_stream.h"
#include "kernel/util/to_int.h"
#include "links/sync/sync_unit.h"
#include "rt/messages/train_make_up.h"
#include "storage/limits/vlims.h"
#include "storage/names/route_names.h"

namespace links {

namespace {

constexpr int kParamId = CRTTrainSender::kParam.id;
constexpr int kCoordParam = static_cast<int>(rt::Cmd::SyncCoord);

// These limits match the bit fields of SlaveShare::commands(). A larger value would lose its upper
// bits there: a weight of 16384 would arrive as 0.
constexpr int kMaxByte = 255;
constexpr int kMaxWeight = 16383;  // t: 14 bits
constexpr int kMaxAxles = 1023;    // 10 bits
/// The consist's parameters came from the master locomotive.
constexpr int kSourceMaster = 6;
constexpr int kOwnTrainFile = 0;

}  // namespace

std::vector<rt::CmdId> SlaveShare::commands() const {
    // Weight and axles share byte 2 of the second command. Weight 5000 (0x1388) and 301 axles give
    // the bytes 0x88, 0x13 | 0x40 = 0x53 and 75; of() reads back 0x53 >> 6 = 1 and 75 << 2 = 300,
    // so 301 again.
    return {rt::makeCmdId(rt::Cmd::SyncTrainLength, static_cast<std::uint8_t>(masterLength),
                          static_cast<std::uint8_t>(coaches), static_cast<std::uint8_t>(length)),
            rt::makeCmdId(rt::Cmd::SyncTrainWeight, static_cast<std::uint8_t>(weight & 0xFF),
                          static_cast<std::uint8_t>(((weight >> 8) & 0x3F) | ((axles & 0x03) << 6)),
                          static_cast<std::uint8_t>((axles >> 2) & 0xFF))};
}

SlaveShare SlaveShare::of(const rt::CmdId& lengths, const rt::CmdId& weight) {
    return {lengths.bytes[1], lengths.bytes[2], lengths.bytes[3], weight.bytes[1] | ((weight.bytes[2] & 0x3F) << 8),
            (weight.bytes[2] >> 6) | (weight.bytes[3] << 2)};
}

// --- the master's sender ---

CRTTrainSender& CRTTrainSender::instance() {
    static CRTTrainSender sender;
    return sender;
}

void CRTTrainSender::registerUnit(rt::CRTCommandChannel& communicator) {
    registerSender(communicator, *this, this);
    // The share is a difference of two trains, so a change of either one has to mark it.
    integrator::train::main().addListener(this);
    integrator::train::single().addListener(this);
    CSyncSendMgr::instance().addParam(kParam);
}

void CRTTrainSender::onTrainChanged(double) {
    CSyncSendMgr::instance().setChanged(kParamId, true);
}

SlaveShare CRTTrainSender::present() {
    const CTrain& own = integrator::train::single();
    const CTrain& whole = integrator::train::rt();
    SlaveShare share;
    share.masterLength = std::clamp(own.getUslVagonCount(), 0, kMaxByte);
    share.coaches = std::clamp(whole.getCoachCount() - own.getCoachCount(), 0, kMaxByte);
    share.length = std::clamp(whole.getUslVagonCount() - share.masterLength, 0, kMaxByte);
    // The added 0.5 rounds to whole tonnes: a difference of 2499600 kg gives 2500. The clamp works
    // on 64 bits, before the narrowing to int, and turns a negative difference into 0.
    share.weight = static_cast<int>(std::clamp<std::int64_t>(
        util::toInt<std::int64_t>((whole.getMass() - own.getMass()) / 1000.0 + 0.5), 0, kMaxWeight));
    share.axles = std::clamp(whole.getAxes() - own.getAxes(), 0, kMaxAxles);
    return share;
}

// --- the slave's receiver ---

CRTTrainRcv& CRTTrainRcv::instance() {
    static CRTTrainRcv receiver;
    return receiver;
}

void CRTTrainRcv::registerUnit(rt::CRTCommandChannel& communicator) {
    registerReceiver(communicator, *this, this);
    CSyncRecvMgr::instance().addParam(CRTTrainSender::kParam);
}

int CRTTrainRcv::positionOf(const rt::CmdId& id, std::size_t, bool& last) {
    if (protocolVersion() < kFirstSyncVersion) return -1;
    return pairPosition(id, rt::Cmd::SyncTrainLength, rt::Cmd::SyncTrainWeight, last);
}

void CRTTrainRcv::onSequence(const std::vector<rt::CmdId>& received) {
    const SlaveShare share = SlaveShare::of(received.at(0), received.at(1));
    CSyncRecvMgr::instance().onReceived(kParamId);
    logs::get(logs::Rt) << logs::Info << "[sync.train] "
                        << "master len: " << share.masterLength << " slave coaches: " << share.coaches
                        << " slave len: " << share.length << " slave weight: " << share.weight << " slave axes "
                        << share.axles << std::endl;

    CTrain& own = integrator::train::single();
    const auto wholeLength = static_cast<unsigned char>((share.masterLength + share.length) & 0xFF);
    // The weight is the consist's, as the re-initialisation stores it; the train's mass also holds the locomotive.
    const bool same = own.getCoachCount() == share.coaches && own.getUslVagonCount() == share.length &&
                      own.consistWeight() / 1000.0 == share.weight && own.getAxes() == share.axles &&
                      own.wholeTrainUsl() == wholeLength;
    // The weight is compared without a tolerance, so a stored consist of 1200500 kg differs from
    // every whole number of tonnes and leads to a re-initialisation.
    if (!same) {
        own.setWholeTrainUsl(wholeLength);
        own.setSimSyncPending(true);
        // The share has no coach type, so the default is used, while getVansBrakeOut() is carried
        // over from the present train. Saving, merging and recalculating come afterwards, so that
        // they work on the re-initialised train.
        own.ReInit(share.coaches, share.length, share.weight, Train::kDefaultCoachType, own.getVansBrakeOut(),
                   share.axles, false);
        own.logParamSource(kSourceMaster);
        storage::train::saveDelayed(kOwnTrainFile);
        storage::vlims::mergeVLims(false);
        storage::recalcIntegratorCurves(true, 0.0, 0.0);
    }

    // The coordinate that the master sends is its own: this locomotive stands that far behind it.
    const double distance = share.masterLength * Train::kConditionalCoach + own.getLoco().getLength();
    rt::CTrainRT& makeUp = rt::CTrainRT::slave();
    if (makeUp.masterRecord().distance != distance) {
        makeUp.setMasterDistance(distance);
        CSyncRecvMgr::instance().needSync(kCoordParam, false);
    }
    // Set last, so whoever reads true finds the share already applied.
    _received = true;
}

}  // namespace links
