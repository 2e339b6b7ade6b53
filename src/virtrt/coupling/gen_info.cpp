/*
 * Packs this train's signal light, driving mode, speeds and brake settings into commands of a code
 * and three bytes, and keeps what the partner sends in the same form. General information is
 * offered whenever the communicator asks, and only its priority depends on whether something
 * changed. Brake settings are offered only while the synchronisation manager has them marked as
 * changed, and count as synchronised once acknowledged. Encoding and decoding share the steps and
 * field widths below, so both trains must use the same ones. Senders and receivers guard their
 * remembered values with their own locks, as communicator tasks and callers of the getters meet
 * there.
 */
#include "virtrt/coupling/gen_info.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "controller/functions.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/bitstream.h"
#include "links/sync/sync_managers.h"
#include "links/sync/units/wire.h"
#include "rt/connection/connection.h"
#include "rt/messages/bit_fields.h"
#include "storage/limits/vlims.h"

namespace virtrt {

namespace {

constexpr double kKmh = 1.0 / 3.6;         // m/s
// The step of the target speed; with 11 bits the highest value is 2047 steps, or 204.7 km/h.
constexpr double kTenthKmh = 0.1 / 3.6;    // m/s
// With a four-bit field the largest brake step that fits is 15 * 10000 = 150000 Pa.
constexpr double kPressureStep = 10000.0;  // Pa
constexpr double kCurrentStep = 10.0;      // A
constexpr double kForceStep = 10000.0;     // N
// The widths add up to 3 + 2 + 8 + 11 = 24 bits, exactly the three bytes after the code, so
// widening one field means narrowing another.
constexpr std::uint32_t kLightBits = 3, kModeBits = 2, kVLimBits = 8, kTargetBits = 11;
constexpr int kMaxStepField = 15;
constexpr int kMaxByte = 255;

// The three parameters of the brake settings: the code that carries each, its bit and weight, resent on reset.
constexpr links::SyncParamRow kPneumoRow{53, 4096, 65, true, false, 0};
constexpr links::SyncParamRow kElectroCurrentRow{227, 1024, 65, true, false, 0};
constexpr links::SyncParamRow kElectroParamsRow{54, 8192, 65, true, false, 0};

using links::wire::nearest;
using links::wire::nearestIn;
using links::wire::nearestLowByte;

logs::CLogStream& log() {
    return logs::get(logs::Virtrt);
}

}  // namespace

// --- general information ---

rt::CmdId encodeGenInfo(const VirtrtGenInfoRec& info) {
    // The fields go in as light, mode, limit, target, and `decodeGenInfo` must take them out in
    // that order. A limit of 80 km/h is written as 80, a target of 60 km/h as 600.
    rt::CmdId id = rt::makeCmdId(rt::Cmd::PresentParams);
    util::bitstream stream{id.bytes.data() + 1, 3, 0};
    rt::bits::put(stream, static_cast<std::uint32_t>(info.light), kLightBits);
    rt::bits::put(stream, static_cast<std::uint32_t>(info.ctrlMode), kModeBits);
    rt::bits::put(stream, nearestLowByte(info.maxVLim / kKmh), kVLimBits);
    rt::bits::put(stream, static_cast<std::uint32_t>(nearestIn(info.targetV / kTenthKmh, 0, (1 << kTargetBits) - 1)),
                  kTargetBits);
    return id;
}

VirtrtGenInfoRec decodeGenInfo(const rt::CmdId& id) {
    // The stream is laid over a copy, which keeps the caller's constant id out of it.
    rt::CmdId copy = id;
    util::bitstream stream{copy.bytes.data() + 1, 3, 0};
    VirtrtGenInfoRec info;
    info.light = static_cast<sensors::alsn::Light>(rt::bits::take(stream, kLightBits));
    // Two bits hold four values while `ctrlModeName` knows three modes, so a value without a name
    // can arrive; it is stored as received and shown as question marks.
    info.ctrlMode = static_cast<int>(rt::bits::take(stream, kModeBits));
    info.maxVLim = rt::bits::take(stream, kVLimBits) * kKmh;
    info.targetV = rt::bits::take(stream, kTargetBits) * kTenthKmh;
    return info;
}

VirtrtGenInfoSnd& VirtrtGenInfoSnd::instance() {
    static VirtrtGenInfoSnd sender;
    return sender;
}

void VirtrtGenInfoSnd::registerSync(rt::CRTCommandChannel& communicator) {
    communicator.addSender(this);
    // Besides being a sender, the object joins the connection, so that it can be reset together
    // with it.
    rt::CRTConnection::instance().addSyncObject(this);
}

// Reads the present state afresh on each call. Automatic driving is tested first; button mode
// needs both manual traction and an open request, and everything else counts as manual, which has
// no target speed.
VirtrtGenInfoRec VirtrtGenInfoSnd::currentInfo() {
    VirtrtGenInfoRec info;
    info.light = sensors::alsn::light();
    // The lower of the limit found at this train's position and the general maximum.
    info.maxVLim = std::min(storage::vlims::findElem(sensors::dps::x()).vel, storage::vlims::getMaxVLim());
    if (controller::isAuto()) {
        info.ctrlMode = kAutoMode;
        info.targetV = controller::getTargetVelocity();
    } else if (controller::isManualTraction() && driver::vora::isRequestOpen()) {
        info.ctrlMode = kButtonMode;
        info.targetV = _buttonTargetV;
    } else {
        info.ctrlMode = kManualMode;
        info.targetV = kNoPartnerSpeed;
    }
    return info;
}

// Light and mode must match exactly, whereas the speeds may drift within a tolerance, so that
// small variations do not raise the priority or cancel a message on its way.
bool VirtrtGenInfoSnd::differs(const VirtrtGenInfoRec& p, const VirtrtGenInfoRec& q) {
    return p.light != q.light || p.ctrlMode != q.ctrlMode || std::fabs(p.maxVLim - q.maxVLim) > kVLimTolerance ||
           std::fabs(p.targetV - q.targetV) > kTargetTolerance;
}

// Always has a message to give. The low priority needs both a recent acknowledgement and values
// that match the acknowledged ones; if either fails, the high one is used.
bool VirtrtGenInfoSnd::getMsgToSend(rt::SRTMsgToSend& msg) {
    // Collected before the lock is taken, so the controller, sensor and limit calls do not run
    // under it.
    const VirtrtGenInfoRec info = currentInfo();
    os::Lock lock(_lock);
    msg.id = encodeGenInfo(info);
    const bool quiet = os::timeSince(_lastAckTime) <= kQuietAfterAck && !differs(info, _acked);
    msg.priority = quiet ? kQuietPriority : kChangedPriority;
    msg.pendingPriority = quiet ? kQuietHold : kChangedHold;
    // Remembered because the acknowledgement does not say which values it confirms in this form;
    // `onCommandAcked` takes them from here.
    _sending = info;
    return true;
}

void VirtrtGenInfoSnd::logSent(const rt::CmdId& id) {
    log() << logs::Trace << "[sent.g] " << id << std::endl;
}

// Small differences are put into the pending message without updating `_sending`. They are thus
// measured from the values first offered, and a slow drift adds up until it exceeds the tolerance
// and cancels the message.
rt::CRTMsgSource::Check VirtrtGenInfoSnd::checkCurrentCommand(rt::CmdId& id, int&) {
    const VirtrtGenInfoRec info = currentInfo();
    os::Lock lock(_lock);
    // A change goes out at once at the high priority, through the next offer.
    if (differs(info, _sending)) return Check::Cancel;
    id = encodeGenInfo(info);
    return Check::Replace;
}

void VirtrtGenInfoSnd::onCommandAcked(const rt::CmdId&) {
    os::Lock lock(_lock);
    _lastAckTime = os::time();
    _acked = _sending;
}

void VirtrtGenInfoSnd::reset(const rt::SRTPartner&) {
    os::Lock lock(_lock);
    // Minus infinity makes the time since the last acknowledgement infinite, so the next offer has
    // the high priority even if the values equal those in `_acked`.
    _lastAckTime = -std::numeric_limits<double>::infinity();
}

VirtrtGenInfoRcv& VirtrtGenInfoRcv::instance() {
    static VirtrtGenInfoRcv receiver;
    return receiver;
}

void VirtrtGenInfoRcv::registerSync(rt::CRTCommandChannel& communicator) {
    communicator.addReceiver(this);
}

// Each getter locks for itself, so two calls in a row may return values from two different
// messages.
sensors::alsn::Light VirtrtGenInfoRcv::light() {
    os::Lock lock(_lock);
    return _info.light;
}

int VirtrtGenInfoRcv::ctrlMode() {
    os::Lock lock(_lock);
    return _info.ctrlMode;
}

double VirtrtGenInfoRcv::maxVLim() {
    os::Lock lock(_lock);
    return _info.maxVLim;
}

double VirtrtGenInfoRcv::targetV() {
    os::Lock lock(_lock);
    return _info.targetV;
}

// False leaves the message to other receivers. Decoding is done before locking, and the record is
// replaced as a whole, so a reader never finds a half-updated one.
bool VirtrtGenInfoRcv::process(const rt::CmdId& id) {
    if (id.code() != static_cast<std::uint8_t>(rt::Cmd::PresentParams)) return false;
    const VirtrtGenInfoRec info = decodeGenInfo(id);
    os::Lock lock(_lock);
    _info = info;
    return true;
}

// --- brake settings ---

VirtrtUstavkiSnd& VirtrtUstavkiSnd::instance() {
    static VirtrtUstavkiSnd senders;
    return senders;
}

VirtrtUstavkiSnd::VirtrtUstavkiSnd()
    : _pneumo(kPneumoRow.id, &pneumoCommand, "[ust.sync.ptvl] ", "PT_VL"),
      _electroCurrent(kElectroCurrentRow.id, &electroCurrentCommand, "[ust.sync.elbr] ", "ElBrUst"),
      _electroParams(kElectroParamsRow.id, &electroParamsCommand, "[ust.sync.elbr2] ", "ElBrPar") {}

void VirtrtUstavkiSnd::registerSync(rt::CRTCommandChannel& communicator) {
    communicator.addSender(&_pneumo);
    communicator.addSender(&_electroCurrent);
    communicator.addSender(&_electroParams);
    for (const auto& row : {kPneumoRow, kElectroCurrentRow, kElectroParamsRow})
        links::CSyncSendMgr::instance().addParam(row);
}

// Two brake steps share the first byte, the first step in the low half: 70000 Pa and 40000 Pa
// become 7 and 4, together 0x47. The two times follow as whole seconds.
rt::CmdId VirtrtUstavkiSnd::pneumoCommand() {
    const controller::BrakeSettings s = controller::brakeSettings();
    const int first = nearestIn(s.firstStep / kPressureStep, 0, kMaxStepField);
    const int second = nearestIn(s.secondStep / kPressureStep, 0, kMaxStepField);
    return rt::makeCmdId(rt::Cmd::SyncPneumoSettings, static_cast<std::uint8_t>(first | (second << 4)),
                         nearestLowByte(s.minLapTime), nearestLowByte(s.lastCoachReleaseTime));
}

// The current goes in steps of 10 A and the force in steps of 10000 N: 970 A is sent as 97, 500000
// N as 50.
rt::CmdId VirtrtUstavkiSnd::electroCurrentCommand() {
    const double forceLimit = controller::brakeSettings().electroForceLimit;
    return rt::makeCmdId(static_cast<std::uint8_t>(kElectroCurrentRow.id),
                         nearestLowByte(controller::getEL_BR_IarmMax() / kCurrentStep),
                         static_cast<std::uint8_t>(nearestIn(forceLimit / kForceStep, 0, kMaxByte)), 0);
}

rt::CmdId VirtrtUstavkiSnd::electroParamsCommand() {
    const controller::BrakeSettings s = controller::brakeSettings();
    return rt::makeCmdId(rt::Cmd::SyncElectroSettings, nearestLowByte(s.electroDeltaSpeed / kKmh),
                         nearestLowByte(s.electroPneumoTime), 0);
}

bool VirtrtUstavkiSnd::Source::getMsgToSend(rt::SRTMsgToSend& msg) {
    auto& manager = links::CSyncSendMgr::instance();
    if (!manager.isChanged(_id)) return false;
    // Marked as being sent before the values are read. A change arriving during `_build` then
    // marks the parameter as changed again and `checkCurrentCommand` cancels this message; in the
    // other order the change could be lost.
    manager.setSending(_id);
    msg.id = _build();
    msg.priority = kPriority;
    msg.pendingPriority = kHold;
    return true;
}

void VirtrtUstavkiSnd::Source::logSent(const rt::CmdId& id) {
    log() << logs::Info << _tag << id << std::endl;
}

rt::CRTMsgSource::Check VirtrtUstavkiSnd::Source::checkCurrentCommand(rt::CmdId&, int&) {
    // Marked changed again meanwhile: the next offer carries the new values.
    return links::CSyncSendMgr::instance().isSending(_id) ? Check::Keep : Check::Cancel;
}

void VirtrtUstavkiSnd::Source::onCommandAcked(const rt::CmdId&) {
    links::CSyncSendMgr::instance().setSynchronized(_id);
}

VirtrtUstavkiRcv& VirtrtUstavkiRcv::instance() {
    static VirtrtUstavkiRcv receiver;
    return receiver;
}

void VirtrtUstavkiRcv::registerSync(rt::CRTCommandChannel& communicator) {
    communicator.addReceiver(this);
    for (const auto& row : {kPneumoRow, kElectroCurrentRow, kElectroParamsRow})
        links::CSyncRecvMgr::instance().addParam(row);
}

// Takes a reference so that the field is read after the lock is held; a parameter by value would
// be copied by the caller before locking.
double VirtrtUstavkiRcv::_get(const double& value) {
    os::Lock lock(_lock);
    return value;
}

double VirtrtUstavkiRcv::ptStep() {
    return _get(_ptStep);
}
double VirtrtUstavkiRcv::ptNextStep() {
    return _get(_ptNextStep);
}
double VirtrtUstavkiRcv::ptMinLapTime() {
    return _get(_ptMinLapTime);
}
double VirtrtUstavkiRcv::ptReleaseTime() {
    return _get(_ptReleaseTime);
}
double VirtrtUstavkiRcv::iUstRecup() {
    return _get(_iUstRecup);
}
double VirtrtUstavkiRcv::fRecup() {
    return _get(_fRecup);
}
double VirtrtUstavkiRcv::vTolerance() {
    return _get(_vTolerance);
}
double VirtrtUstavkiRcv::ptTime() {
    return _get(_ptTime);
}

bool VirtrtUstavkiRcv::process(const rt::CmdId& id) {
    const int code = id.code();
    // The tag also serves as the test of the code: no tag means the message is not for this
    // receiver. The last branch below takes any remaining code as the electric setpoints, so a
    // code added here needs a branch of its own.
    const char* tag = code == kPneumoRow.id           ? "[recv.ust.sync.ptvl] "
                      : code == kElectroParamsRow.id  ? "[recv.ust.sync.elbr2] "
                      : code == kElectroCurrentRow.id ? "[recv.ust.sync.elbr] "
                                                      : nullptr;
    if (tag == nullptr) return false;
    logs::get(logs::Rt) << logs::Info << tag << id << std::endl;
    links::CSyncRecvMgr::instance().onReceived(code);
    os::Lock lock(_lock);
    if (code == kPneumoRow.id) {
        // Undoes the packing of `pneumoCommand`: 0x47 gives 7 * 10000 = 70000 Pa for the first
        // step and 4 * 10000 = 40000 Pa for the next.
        _ptStep = (id.bytes[1] & 0x0F) * kPressureStep;
        _ptNextStep = (id.bytes[1] >> 4) * kPressureStep;
        _ptMinLapTime = id.bytes[2];
        _ptReleaseTime = id.bytes[3];
    } else if (code == kElectroParamsRow.id) {
        _vTolerance = id.bytes[1] * kKmh;
        _ptTime = id.bytes[2];
    } else {
        _iUstRecup = id.bytes[1] * kCurrentStep;
        _fRecup = id.bytes[2] * kForceStep;
    }
    return true;
}

}  // namespace virtrt
